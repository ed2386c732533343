// The shipped English table through the built qortrans: for each rule
// family of the braille code, words and sentences with the braille the code
// gives them (six-dot braille ASCII).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "test_support.h"

namespace {

struct Row {
  const char* text;
  const char* braille;
};

// Runs every row through one qortrans call (the lines form one text) and
// compares line by line.
void expect_braille(const std::string& options, const std::vector<Row>& rows) {
  qortest::TempDir dir;
  std::string text;
  for (const Row& r : rows) text += std::string(r.text) + "\n";
  qortest::write_file(dir.file("in.txt"), text);
  program_run run = run_program(std::string(QORTRANS_PATH) + " " + options, dir.file("in.txt"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = run.out.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(run.out.substr(start, nl - start));
  ASSERT_EQ(lines.size(), rows.size()) << run.out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].text);
    EXPECT_EQ(lines[i], rows[i].braille);
  }
}

TEST(Grade1, Punctuation) {
  expect_braille("-g 1", {
      {"Yes, no; maybe: well. Why? Stop!", "YES1 NO2 MAYBE3 WELL4 WHY8 STOP6"},
      {"\"Hello,\" she said.", "8HELLO10 SHE SAID4"},
      {"'Hi' there", ",8HI0' THERE"},
      {"don't o'clock", "DON'T O'CLOCK"},
      // no single quote open: an apostrophe
      {"the players' coach, will-o'-the-wisp", "THE PLAYERS' COACH1 WILL-O'-THE-WISP"},
      {"'boys' toys' 'em", ",8BOYS0' TOYS' 'EM"},
      {"(see below) [note]", "7SEE BELOW7 ,7NOTE7'"},
      {"\"'nested'\"", "8,8NESTED0'0"},
      {"well-known", "WELL-KNOWN"},
      {"word -- word and it - and", "WORD --WORD AND IT--AND"},
      {"wait... and a*b", "WAIT''' AND A99B"},
      // 8-bit (cp1252) quotes, dash and ellipsis
      {"\x93" "Don\x92t,\x94 she said \x91twice\x92 \x96 really\x85",
       "8DON'T10 SHE SAID ,8TWICE0'--REALLY'''"},
  });
}

TEST(Grade1, Numbers) {
  expect_braille("-g 1", {
      {"12 and 3.5 and 1,000", "#AB AND #C1E AND #A'JJJ"},
      {".5 and 0.25", "#1E AND #J1BE"},
      {"3a 5th 1-2", "#C;A #ETH #A-#B"},
      {"the '80s", "THE '#HJS"},
      {"$f3/4 mile and $f10/3", "#C4 MILE AND #AJ3"},
      {"price \xC2\xA3" "5", "PRICE L#E"},
  });
}

TEST(Grade1, LetterSigns) {
  expect_braille("-g 1", {
      {"x", ";X"},
      {"a&m r&d at&t", "A@&;M ;R@&;D AT@&;T"},
      {"p. 5, a and i", ";P4 #E1 A AND ;I"},
      {"x-ray", ";X-RAY"},
      {"SW1A 1AA", ";SW#A;A #A;AA"},
      {"M25 and m25", ";M#BE AND ;M#BE"},
      {"the $asc x+y=2 $asc end", "THE X+Y=2 END"},
  });
}

TEST(Grade2, WholeWordSigns) {
  expect_braille("", {
      {"but can do every from go have just knowledge like",
       "B C D E F G H J K L"},
      {"more not people quite rather so that us very will it you as",
       "M N P Q R S T U V W X Y Z"},
      {"child shall this which out still", "* % ? : \\ /"},
      {"butter cannot so-called", "BUTT] _C S-CALL$"},
      {"know someone money", "\"K \"S\"O M\"OY"},
      {"about because friends would", "AB 2C FRS WD"},
      {"being o'clock", "2+ O'C"},
      {"b i am", ";B I AM"},
  });
}

TEST(Grade2, LowerWordSigns) {
  expect_braille("", {
      {"he was in. be quiet his own", "HE 0 IN4 2 QUIET 8 [N"},
      {"enough. were they", "5\\<4 7 !Y"},
      {"\"his\" \"in the\" to be", "8HIS0 8IN !0 6BE"},
      // touching a dash, a bracket, an oblique or a sign: spelt
      {"he--was here -- in time", "HE--WAS \"H --IN \"T"},
      {"(his own) [be] his/her", "7HIS [N7 ,7BE7' HIS_/H]"},
      {"salt & his", "SALT @& 8"},
  });
}

// Dot-5 and dots-456 contractions anywhere in a word, one not across its
// syllables; the final-letter groupsigns never first in a word.
TEST(Grade2, InitialAndFinalLetterContractions) {
  expect_braille("", {
      {"someone lonely honest bayonet everyone", "\"S\"O L\"OLY H\"O/ BAYONET \"EY\"O"},
      {"daylight whatever nevertheless thence", "\"DLI<T :AT\"E N\"E!.S ?;E"},
      {"spirits worldly theirs", "_SS _WLY _!S"},
      {"ounce dance fence mansion unless", "\\NCE D.E F;E MAN.N UN.S"},
      {"long wonderful mention moment city", "L;G WOND];L M5;N MO;T C;Y"},
      {"finally lesson fulfil nessie", "F9,Y LESSON FULFIL NESSIE"},
  });
}

// be, con, dis, com only at the start of a word, and be, con, dis only where
// they are a syllable.
TEST(Grade2, WordStartGroupSigns) {
  expect_braille("", {
      {"become belong bely beatitude betook", "2COME 2L;G 2LY 2ATITUDE 2TOOK"},
      {"bed best been beating bench", "B$ BE/ BE5 B1T+ B5*"},
      {"dish disk dishonest cone coney", "DI% DISK 4H\"O/ C\"O C\"OY"},
      {"rebecome combine", "REBECOME -B9E"},
      // com never after a hyphen or dash (it would read as a dash)
      {"pre-compile self-confident word--come", "PRE-COMPILE SELF-3FID5T ^W--COME"},
  });
}

// Short forms inside longer words, and where they stay spelt.
TEST(Grade2, ShortFormDerivatives) {
  expect_braille("", {
      {"couldn't goodbye greatly firstly quickly", "CDN'T GDBYE GRTLY F/LY QKLY"},
      {"beforehand besides accordingly", "2FH& 2SS ACLY"},
      {"unfriendly befriended blinded blindly", "UNFRLY 2FRI5D$ BL9D$ BLLY"},
      {"newsletters grandchildren whereabouts undeclared", "NEWSLRS GR&*N \":ABS UNDCLD"},
      {"deceives conceiving rejoicing receiver", "DCVS 3CVG RJCG RCVR"},
      {"hereafter thereupon swordsman", "\"HAF \"!^U S^WSMAN"},
      {"himalaya mustard rafters", "HIMALAYA MU/>D RAFT]S"},
      {"hadn't Germany manyfold", "_HN'T G]_M _MFOLD"},
  });
}

// A groupsign does not bridge a prefix, the parts of a compound or two
// syllables; the common words keep theirs.
TEST(Grade2, NoGroupSignAcrossSyllables) {
  expect_braille("", {
      {"react reagent reassure readmit", "REACT REAG5T REASSURE READMIT"},
      {"redo redraw reread rerun", "REDO REDRAW RER1D RERUN"},
      {"preamble prerecord mishap", "PREAM# PRERECORD MISHAP"},
      {"pothole hothouse sweetheart lightheaded", "POTHOLE HOTH\\SE SWEETHE>T LI<TH1D$"},
      {"asthma suggestion guesthouse priesthood", "AS?MA SU7ES;N GUE/H\\SE PRIE/HOOD"},
      {"launder isometric ethereal weathered", "LAUND] ISOMETRIC E!R1L W1!R$"},
      {"northeast kilowatt anteroom hedgerow", "NOR?EA/ KILOWATT ANTEROOM H$GER["},
      {"anthill goatherd bighead grasshopper transships", "ANTHILL GOATH]D BIGH1D GRASSHOPP] TRANS%IPS"},
      {"reversion unfulfilled wherever", "REV].N UNFULFILL$ :]\"E"},
      {"rename filename creation meander", "RE\"N FILE\"N CRE,N ME&]"},
      {"coherent pioneer severe bottleneck", "COH]5T PIONE] SEV]E BOTTLENECK"},
      {"nonexistent nonetheless disingenuous", "NONEXI/5T N\"O!.S 49G5U\\S"},
      // the contractions stay where nothing is bridged
      {"read reach ready redden redolent", "R1D R1* R1DY R$D5 R$OL5T"},
      {"thousand therefore question", "?\\S& \"!=E \"Q"},
  });
}

TEST(Grade2, Elisions) {
  expect_braille("", {
      {"'tis 'twas give 'em up", "'TIS 'TWAS GIVE 'EM UP"},
      {"'emma'", ",8EMMA0'"},
  });
}

// Accented letters: the accent sign (dot 4) before the plain letter, in both
// grades, from Latin-1 bytes and from UTF-8; the signs of Latin-1.
TEST(EightBit, AccentsAndSigns) {
  const std::vector<Row> rows = {
      {"caf\xe9 na\xefve r\xe9sum\xe9", "CAF@E NA@IVE R@ESUM@E"},
      {"\xc9" "COLE se\xf1or fa\xe7" "ade Z\xf6" "e", "@ECOLE SE@NOR FA@CADE Z@OE"},
      {"\xe0 \xe2 \xe4 \xe8 \xea \xeb \xee \xf4 \xf9 \xfb \xfc", "@A @A @A @E @E @E @I @O @U @U @U"},
      {"\xc0 \xc2 \xc4 \xc8 \xca \xcb \xce \xcf \xd4 \xd9 \xdb \xdc \xc7 \xd1",
       "@A @A @A @E @E @E @I @I @O @U @U @U @C @N"},
      {"\xa3" "5 \xa7 3 \xa9 1990", "L#E ^S #C ^C #AIIJ"},
      {"20\xb0" "c \xbd \xbc \xbe 2\xbd", "#BJ^J;C #A2 #A4 #C4 #B#A2"},
      {"\xabyes\xbb 10\xa0kg", "8YES0 #AJ KG"},
  };
  expect_braille("-g 1", rows);
  expect_braille("", {
      {"cr\xe8me br\xfbl\xe9" "e M\xfcller stra\xdf" "e", "CR@EME BR@UL@EE M@ULL] /RASSE"},
      {"\xab" "be\xbb", "8BE0"},
  });
  expect_braille("", {
      {"caf\xc3\xa9 M\xc3\xbcller \xc3\x89" "cole \xc2\xa3" "5", "CAF@E M@ULL] @ECOLE L#E"},
      {"cafe\xcc\x81 \xc2\xbd", "CAF@E #A2"},
  });
}

TEST(Grade2, JoinedWords) {
  expect_braille("", {
      {"go to the shop", "G 6! %OP"},
      {"to be into town by the way", "6BE 96T[N 0! WAY"},
      {"and the cat", "&! CAT"},
      {"of the with a and then", "(!)A& !N"},
  });
}

TEST(Grade2, GroupSigns) {
  expect_braille("", {
      {"church through thing ring ingot shout", "*UR* \"? ?+ R+ 9GOT %\\T"},
      {"kindness nation station motion sound", "K9D;S N,N /,N MO;N S.D"},
      {"effort rubber meat fear", "EF=T RU2] M1T FE>"},
      {"complete concern display", "-PLETE 3C]N 4PLAY"},
      {"12 cats and 3.5", "#AB CATS & #C1E"},
  });
}

// Format sequences: byte 1, the code in capitals, its parameters (-k keeps
// them in the output).
TEST(FormatSequences, CopiedForTheFormatter) {
  expect_braille("-g 1 -k", {
      {"$cs Title", "\x01" "CS TITLE"},
      {"text $nl more", "TEXT \x01NL MORE"},
      {"$b5 x", "\x01" "B5 ;X"},
      {"$stb5,10 a", "\x01STB5,10 A"},
      {"$fill312 a", "\x01" "FILL312 A"},
      {"$ev2 next",
       "\x01" "EV\x01H \x01NL \x01H \x01" "CS \x01" "FILL312\x01\\ END OF ;V#B\x01PG NEXT"},
      {"$pp12 page", "\x01PP12 PAGE"},
      {"$p new", "\x01P NEW"},
  });
}

// The print symbols with a sign of their own (SYMBOLS in make_english.py),
// the same in both grades, never the cell that merely looks like them; in
// "$asc" mode each is its braille ASCII cell.
TEST(Signs, PrintSymbols) {
  const std::vector<Row> rows = {
      {"x = y + z", ";X \"7 ;Y \"6 ;Z"},
      {"a<b and c>d", "A@<B AND ;C@>D"},
      {"~ and | and @ and _", "@9 AND _\\ AND @A AND _-"},
      {"a|b", "A_\\B"},
      {"$asc a|b ~ {x} $asc", "A\\B ^ [X]"},
  };
  expect_braille("-g 1", rows);
  expect_braille("", {
      {"x = y + z", ";X \"7 ;Y \"6 ;Z"},
      {"the | and the ~", "! _\\ &! @9"},
  });
}

// The capitals switch of the table (off as shipped): with it on, each
// capital letter gets the capital sign, dot 6.
TEST(Capitals, TheSwitchOn) {
  qortest::TempDir dir;
  std::string table = qortest::read_file(ENGLISH_TXT);
  const std::string off = "\ncaps_sign 00 5E\n";
  std::size_t at = table.find(off);
  ASSERT_NE(at, std::string::npos);
  table.replace(at, off.size(), "\ncaps_sign 01 5E\n");
  qortest::write_file(dir.file("caps.txt"), table);
  program_run made = run_program(std::string(TABLECOMP_PATH) + " caps.txt caps.tab", "", dir.path());
  ASSERT_EQ(made.status, 0) << made.out;
  expect_braille("-t " + dir.file("caps.tab"), {
      {"But Mary said \"Yes.\"", ",B ,M>Y SD 8,YES40"},
      {"The BBC and I", ",! ,B,B,C & ,I"},
  });
}

}  // namespace
