// The translation engine, its window and its sequences, on a small text
// table written here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chars.h"
#include "engine.h"
#include "reset_all.h"
#include "table_model.h"
#include "test_support.h"
#include "text_table.h"
#include "translator.h"
#include "window.h"

using qortest::capture_stdout;

namespace {

std::string box(const std::string& msg, const std::string& fn) {
  return "\n **** QOR Error Message ****\n in function " + fn + "\n error : " + msg + "\n";
}

std::string hex(const std::string& bytes) {
  std::string s;
  char h[3];
  for (char c : bytes) {
    std::snprintf(h, sizeof h, "%02X", static_cast<unsigned char>(c));
    s += h;
  }
  return s;
}

// A contraction line: group letter and the rest of the input up to '|',
// right context at 12, class and shift count at 13, output pairs at 23.
std::string rule(const std::string& in, char rcc, int iclass, int shifno, const std::string& out) {
  std::string line = in.substr(0, 1) + in.substr(1) + "|";
  line.resize(12, ' ');
  line += rcc;
  char nums[16];
  std::snprintf(nums, sizeof nums, "%x %x", iclass, shifno);
  line += nums;
  line.resize(23, ' ');
  return line + hex(out);
}

std::string count_line(const std::string& label, unsigned v) {
  std::string line = label;
  line.resize(17, ' ');
  char n[8];
  std::snprintf(n, sizeof n, "%X", v);
  return line + n;
}

struct TableOptions {
  unsigned buf_size = 10;
  unsigned inpspaces = 2;
  std::string fmt_out = "\x01";  // output of the format rules
  unsigned alphanumsign = '#';
  bool bar = true;  // '|' in the alphabet, of the letters' class
};

// Classes: 1 space, 2 letters, 3 digits and punctuation, 4 sets state
// variable 1 (only while it is N), 5 resets it (only while it is Y), 6 no
// transition and no decision. Groups: A, B, C, J, K, $, and Q last; every
// other character is written alone.
std::string test_table(const TableOptions& o = {}) {
  std::vector<std::string> t;
  t.push_back("Engine test table v. 1.0");
  for (char c : std::string("ABCJK$Q")) {
    char line[32];
    std::snprintf(line, sizeof line, "%c %x %X %X %X", c, c == '$' ? 3 : 2, c, c, c);
    t.push_back(line);
  }
  t.push_back("  1 20 20 20");
  for (char c : std::string("DEFGHILMNOPRSTUVWYZ0123456789,#.-/=\\`;")) {
    char line[32];
    std::snprintf(line, sizeof line, "%c %x %X %X %X", c, qor::is_letter(c) ? 2 : 3, c, c, c);
    t.push_back(line);
  }
  if (o.bar) t.push_back("| 2 7C 7C 7C");
  t.push_back("X 2 31 58 32");  // altsg '1', singsg 'X', ascsg '2'
  t.push_back("~ FF");
  t.push_back(count_line("window size", o.buf_size));
  t.push_back(count_line("output size", 7));
  t.push_back(count_line("max input spaces", o.inpspaces));
  t.push_back("caps 00 2C");
  char alnum[32];
  std::snprintf(alnum, sizeof alnum, "alphanum 00 %02X", o.alphanumsign);
  t.push_back(alnum);
  t.push_back("format 24");
  const std::vector<std::string> rules = {
      rule("ABOUT", ' ', 2, 5, "["),    // 1
      rule("ABOVE", ' ', 2, 5, "]"),    // 2
      rule("AND", ' ', 2, 3, "&"),      // 3
      rule("A", ' ', 2, 1, "A"),        // 4
      rule("B", ' ', 2, 1, "B"),        // 5
      rule("BE", ' ', 2, 2, "2"),       // 6: never reached, B comes first
      rule("CH", 'L', 2, 2, "*"),       // 7: only before a letter
      rule("C", ' ', 2, 1, "C"),        // 8
      rule("JJ", ' ', 6, 0, "!"),       // 9: zero shift, forever
      rule("J", ' ', 2, 1, "J"),        // 10
      rule("K", ' ', 4, 0, "^"),        // 11: zero shift, sets state variable 1
      rule("K", ' ', 5, 1, "K"),        // 12
      rule("$FILL", ' ', 6, 0, o.fmt_out),
      rule("$F", ' ', 3, 2, "#"),
      rule("$NL", ' ', 6, 0, o.fmt_out),
      rule("$STB", ' ', 6, 0, o.fmt_out),
      rule("$EV", ' ', 6, 0, o.fmt_out),
      rule("$EB", ' ', 6, 0, o.fmt_out),
      rule("$H", ' ', 6, 0, o.fmt_out),
      rule("$CS", ' ', 6, 0, o.fmt_out),
      rule("$ASC", ' ', 6, 0, o.fmt_out),
      rule("$X", ' ', 6, 0, ""),        // a format rule with empty output
      rule("Q", ' ', 2, 3, "Q"),        // shifts further than it matched
  };
  t.insert(t.end(), rules.begin(), rules.end());
  t.push_back(rule("~", ' ', 0xFF, 0, ""));
  t.push_back("1");
  t.push_back("letters      L 02 FF FF FF");
  t.push_back(count_line("state variables", 15));
  t.push_back(count_line("input classes", 6));
  t.push_back("---SR-");
  for (int n = 2; n <= 15; ++n) t.push_back("------");
  t.push_back(count_line("conditions", 2));
  t.push_back("---Y-- N--------------");
  t.push_back("----Y- Y--------------");
  std::string text;
  for (const auto& line : t) text += line + "\n";
  return text;
}

struct Case {
  std::string in;
  std::string out;
  std::uint16_t mode = 0;
};

struct Result {
  bool ok;
  std::string out;
  std::int16_t len;
  std::string console;
};

class Engine : public ::testing::Test {
 protected:
  void SetUp() override { load(); }
  void TearDown() override { qor_reset_all(); }

  // A fresh table and a translator for it.
  void load(const TableOptions& o = {}) {
    qor_reset_all();
    t_.reset();
    table_ = std::make_unique<Table>();
    std::string console = capture_stdout([&] { loaded_ = readtext_string(tb(), test_table(o)); });
    t_ = std::make_unique<Translator>(*table_);
    ASSERT_EQ(loaded_, 1) << console;
  }
  // A translator of a table that is not loaded.
  void empty() {
    t_.reset();
    table_ = std::make_unique<Table>();
    t_ = std::make_unique<Translator>(*table_);
  }
  Table& tb() { return *table_; }
  Translator& T() { return *t_; }

  Result tr(const std::string& in, std::uint16_t mode = 0) {
    std::vector<char> out(QOTRANS_OUTSIZE, '\x7F');
    Result r{};
    r.len = 12345;
    char* p = nullptr;
    r.console = capture_stdout([&] { p = qotrans(T(), in.c_str(), out.data(), &r.len, mode); });
    r.ok = p == out.data();
    r.out.assign(out.data(), strnlen(out.data(), out.size()));
    return r;
  }

  // Translates with a fresh table, and expects no message.
  std::string fresh(const std::string& in, std::uint16_t mode = 0, const TableOptions& o = {}) {
    load(o);
    Result r = tr(in, mode);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.console, "");
    EXPECT_EQ(r.len, static_cast<std::int16_t>(r.out.size()));
    return r.out;
  }

  // Each case on a fresh table.
  void check(const std::vector<Case>& cases, const TableOptions& o = {}) {
    for (const auto& c : cases) {
      SCOPED_TRACE("input \"" + c.in + "\"");
      EXPECT_EQ(fresh(c.in, c.mode, o), c.out);
    }
  }

  int loaded_ = 0;
  std::unique_ptr<Table> table_;
  std::unique_ptr<Translator> t_;  // after the table: destroyed first
  qortest::KindsChecked kinds_;
};

}  // namespace


namespace {
constexpr std::uint16_t CAPS = 0x0100;   // adds the capital-sign switch
constexpr std::uint16_t ALNUM = 0x0200;  // adds the alphanumeric-sign switch
constexpr std::uint16_t KEEPLF = 0x1000;  // keeps line ends
const std::string F = "\x01";             // output of the format rules
const std::string END_TEXT = F + "H " + F + "NL " + F + "H " + F + "CS " + F + "FILL312\\";
const std::string PG = "\x01PG";
}  // namespace

TEST_F(Engine, RuleSearchTakesTheFirstApplicableRuleInTableOrder) {
  check({
      {"AND", "&"},
      {"and", "&"},
      {"ANT", "ANT"},      // AND fails at T: the letter alone
      {"ABOVE", "]"},      // shares AB with ABOUT
      {"ABOUT", "["},
      {"ABOUTS", "[S"},
      {"BE", "BE"},        // B alone is listed before BE
      {"CHA", "*A"},       // right context: a letter follows
      {"CH", "CH"},        // nothing after it: the rule fails
      {"CH.", "CH."},      // a class outside the context
      {"K", "^K"},         // zero shift, then searched again in the new state
      {"AND ANT", "& ANT"},
  });
}

TEST_F(Engine, TheEleventhZeroShiftRuleInARowStops) {
  Result r = tr("JJ");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.len, -1);
  EXPECT_EQ(r.out, " !!!!!!!!!!!");  // the eleventh has written its output
  EXPECT_EQ(r.console, box("Shift count of 0 in translation table: entry 9. JJ", "accept"));
  EXPECT_EQ(T().translat_err & QOTRANS_ZEROSHIFT, QOTRANS_ZEROSHIFT);

  // Sticky: every later call fails at once without reading.
  Result again = tr("ABC");
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.len, -1);
  EXPECT_EQ(again.out, "");
  EXPECT_EQ(again.console, "");
}

TEST_F(Engine, ShortWindowStopsAndTheErrorSticks) {
  Result r = tr("Q");  // the rule shifts 3 over a string that ends after 1
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.len, -1);
  EXPECT_EQ(T().translat_err, QOTRANS_SHORT);
  Result again = tr("A");
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.len, -1);
  EXPECT_EQ(again.out, "");
}

// A character the table has no sign for is boxed and written as a
// transcriber's note that names it (the name translated by the table).
TEST_F(Engine, UnidentifiedCharactersAreReportedAndWrittenAsNotes) {
  Result r = tr("CH\xE9 A");
  EXPECT_TRUE(r.ok);
  // While in the window it satisfies no right context: CH is not contracted.
  EXPECT_EQ(r.out, "CH@.<@# LATIN SMALL LETTER E WITH ACUTE@.> A");
  EXPECT_EQ(r.console, box("Unidentified Character in file:\nCharacter     = \xE9\n"
                           "Decimal value = 233\nHex value     = E9\n",
                           "translate_chr"));
}

// The first of each unidentified character has its box; the rest are only
// counted, and the run's end names each once with its whole count: a
// control character dropped, a visible one (or a note the UTF-8 reader
// hands on, byte 2 and six digit bytes) written as a transcriber's note.
TEST_F(Engine, RepeatedUnidentifiedCharactersAreBoxedOnceAndCounted) {
  const std::string e_box = box("Unidentified Character in file:\nCharacter     = \xE9\n"
                                "Decimal value = 233\nHex value     = E9\n",
                                "translate_chr");
  const std::string one_box = box("Unidentified Character in file:\nCharacter     = \x01\n"
                                  "Decimal value = 1\nHex value     = 1\n",
                                  "translate_chr");
  const std::string e_note = "@.<@# LATIN SMALL LETTER E WITH ACUTE@.>";
  Result r = tr("A\x01 B\x01\xE9\x01");
  EXPECT_EQ(r.out, "A B" + e_note);
  EXPECT_EQ(r.console, one_box + e_box);
  Result again = tr("\xE9\x01\x02\x10\x10\x12\x16\x10\x13");  // and U+2603
  EXPECT_EQ(again.out, e_note + "@.<@# SNOWMAN@.>");
  EXPECT_EQ(again.console, "") << "counted, not boxed again";
  unsigned long notes = 0;
  EXPECT_EQ(qortest::capture_stdout([&] { notes = report_unidentified(T()); }),
            box("Unidentified character U+0001 (4 times) dropped", "translate_chr") +
                box("No sign for U+00E9 LATIN SMALL LETTER E WITH ACUTE (2 times): a transcriber's note",
                    "translate_chr") +
                box("No sign for U+2603 SNOWMAN (1 time): a transcriber's note", "translate_chr"));
  EXPECT_EQ(notes, 3u);
  // The count starts afresh: the next run boxes its first again.
  EXPECT_EQ(qortest::capture_stdout([&] { report_unidentified(T()); }), "");
  EXPECT_EQ(tr("\xE9").console, e_box);
}

TEST_F(Engine, ABarTheTableLacksIsReportedNotTakenForTheEnd) {
  load(TableOptions{.bar = false});
  Result r = tr("x|y");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, "X@.<@# VERTICAL LINE@.>Y");
  EXPECT_EQ(r.console, box("Unidentified Character in file:\nCharacter     = |\n"
                           "Decimal value = 124\nHex value     = 7C\n",
                           "translate_chr"));
}

TEST_F(Engine, NoTableLoaded) {
  empty();
  Result r = tr("A");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.len, 12345);  // untouched
  EXPECT_EQ(r.console, box("Translator not initialised", "qotrans"));
}

TEST_F(Engine, AddedSpacesAreTrimmed) {
  check({
      {"abc", "ABC"},
      {" abc", " ABC"},
      {"abc ", "ABC "},
      {"\t  x", " X"},  // leading white space never enters: one added space
      {"x", "X"},
      {"", ""},
  });
}

TEST_F(Engine, SignsAloneFollowStateVariables10And5) {
  check({
      {"x", "X", 0},
      {"x", "2", 5},    // ascsg
      {"x", "1", 10},   // altsg
  });
  load();
  T().stvar[4] = 'Y';
  T().stvar[9] = 'Y';
  EXPECT_EQ(tr("x").out, "1");  // 10 wins over 5
}

TEST_F(Engine, ModeForcesOneStateVariableAndSetsTheGrade) {
  struct Row {
    std::uint16_t mode;
    int sv;         // state variable to look at
    char before;    // its value before the call
    char after;
    int grade;
  };
  const std::vector<Row> rows = {
      {3, 3, 'N', 'Y', 1},  {0, 3, 'N', 'N', 2},  {20, 5, 'Y', 'N', 2},
      {15, 15, 'Y', 'N', 1}, {14, 14, 'N', 'Y', 1}, {1, 1, 'N', 'Y', 1},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.mode);
    load();
    EXPECT_EQ(getgrade(T()), 0);
    T().stvar[row.sv - 1] = row.before;
    tr("", row.mode);
    EXPECT_EQ(T().stvar[row.sv - 1], row.after);
    EXPECT_EQ(getgrade(T()), row.grade);
  }
  load();
  tr("", 0x1000 | 3);
  EXPECT_EQ(T().translat_flags & 0x10, 0x10);
  // The translator moves its own copies on, never the table's.
  EXPECT_EQ(tb().translat_flags & 0x10, 0);
  EXPECT_EQ(tb().stvar[2], 'N');
}

TEST_F(Engine, WhiteSpaceLineEndsAndDroppedCharacters) {
  check({
      {"x   y", "X  Y"},
      {"well-\nmade", "WELL-MADE"},
      {"well -\nmade", "WELL - MADE"},
      {"x\ny", "X Y"},
      {"x\ny", "X\nY", KEEPLF},
      {"x\n\ny", "X\n\nY", KEEPLF},
      {"\nx", " X"},
      {"\nx", " \nX", KEEPLF},
      {"x\ry\fz\x1Aw", "XYZW"},
      {"x|y", "X|Y"},  // a character, never the end of the string
  });
  check({{"x   y", "X Y"}}, TableOptions{.inpspaces = 1});
}

TEST_F(Engine, CapitalSignsMarkUpperCaseLettersOnly) {
  check({
      {"Abc", ",ABC", CAPS},
      {"abc", "ABC", CAPS},
      {"and", "&", CAPS},  // a lower-case word keeps its contractions
      {"AND", ",A,N,D", CAPS},
      {"And", ",&", CAPS},
      {"$nl", F + "NL", CAPS},  // none inside a format sequence
  });
}

TEST_F(Engine, AlphanumericSigns) {
  check({
      {"M25", "#M25", ALNUM},
      {"m25", "M25", ALNUM},
      {"#M25", "#M25", ALNUM},
      {"`M25", "`M25", ALNUM},
      {"M25 M25", "#M25 #M25", ALNUM},
      {"M25/M25", "#M25/#M25", ALNUM},
      {"M25-M25", "#M25-M25", ALNUM},
      {"A--4", "A--4", ALNUM},
      {"A-4", "#A-4", ALNUM},
      {"B-52", "#B-52", ALNUM},
      {"A.B.4", "#A.B.4", ALNUM},
      {"M25", ",M25", CAPS},
      {"M25", "#,M25", CAPS | ALNUM},
      {"SW1A 1AA", "#SW1A 1#AA", ALNUM},
      {"SW1A 1AA", "#,S,W1,A 1#,A,A", ALNUM | CAPS},
      // The second half has no letters after its digit: the postcode ends
      // at the next space and gives no sign to what follows.
      {"SW1 1A. The", "#SW1 1A. THE", ALNUM},
  });
  // A sign that is a blank does not end its own sequence.
  check({{"M4", " M4", ALNUM}}, TableOptions{.alphanumsign = ' '});
}

TEST_F(Engine, WordCount) {
  const std::vector<std::pair<std::string, unsigned>> rows = {
      {"ONE TWO", 2}, {"ONE", 1}, {"ONE  TWO ", 2}, {"$nl x", 1}, {"", 0},
      {"X", 0}};  // a string of one character gets no added space
  for (const auto& [in, words] : rows) {
    SCOPED_TRACE(in);
    load();
    tr(in);
    EXPECT_EQ(T().nwords, words);
  }
}

TEST_F(Engine, Fractions) {
  check({
      {"$f3/4", "#C4"},
      {"$f3/4 x", "#C4 X"},
      {"$f3/4s", "#C4;S"},
      {"$f3/4.", "#C4,."},
      {"$f3/4=", "#C4="},
      {"$f10/4", "#AJ4"},
      {"$F1/25-x", "#A25-X"},
      {"$f3/4$nl", "#C4" + F + "NL"},  // no comma before a code
  });
  load();
  Result r = tr("$f3 abcdefghij");  // no '/': the window is taken as it is
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, "#CJABCDEFGH;IJ");
  EXPECT_EQ(T().translat_err, QOTRANS_NOSLASH);
}

TEST_F(Engine, FormatSequences) {
  check({
      {"$nl", F + "NL"},
      {"$nl x", F + "NL X"},
      {"$stb5,10", F + "STB5,10"},
      {"$fill312", F + "FILL312"},
      {"$x12", ""},  // empty rule output: the whole sequence goes
      {"x $x12 y", "X  Y"},
  });
}

TEST_F(Engine, EndOfVolumeAndEndOfBook) {
  check({
      {"$ev12 x", F + "EV" + END_TEXT + "END OF V12" + PG + " X"},
      {"$eb", F + "EB" + END_TEXT + "THE END" + PG},
      {"$ev 7 x", F + "EV" + END_TEXT + "END OF V7" + PG + " X"},
      {"$ev007", F + "EV" + END_TEXT + "END OF V7" + PG},
      {"$ev1234", F + "EV" + END_TEXT + "END OF V1234" + PG},
  });
  load();
  Result r = tr("$evx");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, F + "EVX");
  EXPECT_EQ(T().translat_err, QOTRANS_NOVOLUME);
}

TEST_F(Engine, NestedEndTextRestoresTheWindowAndSharesTheState) {
  load();
  T().stvar[2] = 'Y';  // state variable 3: the end text in grade 1
  Result r = tr("$eb and x");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, F + "EB" + END_TEXT + "THE END" + PG + " & X");
  EXPECT_EQ(getgrade(T()), 1);  // set by the nested call
}

TEST_F(Engine, AnEndTextTooLongForItsAreaStops) {
  load(TableOptions{.fmt_out = "\x01\x01\x01\x01\x01\x01\x01"});
  Result r = tr("$ev12");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.console, box("Braille output too long", "no_cont"));
  EXPECT_EQ(T().translat_err & (QOTRANS_OVERFLOW | QOTRANS_NESTED), QOTRANS_OVERFLOW | QOTRANS_NESTED);
}

// Where the output area has no room for the name as well as for the rest
// of the string, the note holds the sign alone.
TEST_F(Engine, ANoteWithoutRoomForItsNameHoldsTheSignAlone) {
  char out[40];
  std::int16_t len = 0;
  capture_stdout([&] { EXPECT_NE(qotrans_bounded(T(), "x\xE9y", out, sizeof out, &len, 0), nullptr); });
  EXPECT_STREQ(out, "X@.<@#@.>Y");
  EXPECT_EQ(T().translat_err, 0);
  capture_stdout([&] { EXPECT_EQ(report_unidentified(T()), 1u); });
}

TEST_F(Engine, OutputNeverPassesItsCapacity) {
  char out[8];
  std::memset(out, '\x7F', sizeof out);
  std::int16_t len = 0;
  std::string console =
      capture_stdout([&] { EXPECT_EQ(qotrans_bounded(T(), "xyz", out, 3, &len, 0), nullptr); });
  EXPECT_EQ(len, -1);
  EXPECT_STREQ(out, " X");
  EXPECT_EQ(out[3], '\x7F');
  EXPECT_EQ(console, box("Braille output too long", "no_cont"));
}

TEST_F(Engine, LongAndOddInputsStayInBounds) {
  // Blocks of the size the file translation hands over, full of what makes
  // the output grow, and a long string of every byte value.
  std::vector<std::string> inputs;
  std::string s;
  while (s.size() < QOTRANS_INSIZE) s += "$ev999 ";
  inputs.push_back(s.substr(0, QOTRANS_INSIZE));
  s.clear();
  while (s.size() < QOTRANS_INSIZE) s += "$f1234/567 ";
  inputs.push_back(s.substr(0, QOTRANS_INSIZE));
  s.clear();
  while (s.size() < QOTRANS_INSIZE) s += "SW1A 1AA A1/";
  inputs.push_back(s.substr(0, QOTRANS_INSIZE));
  s.clear();
  for (int i = 0; i < 20000; ++i) s += static_cast<char>(1 + (i * 7919) % 255);
  inputs.push_back(s);
  inputs.push_back(std::string(5000, '$'));
  inputs.push_back("$f");
  inputs.push_back("$f1");
  inputs.push_back("$stb");
  inputs.push_back("$fill");
  for (const auto& in : inputs) {
    for (std::uint16_t mode : {std::uint16_t{0}, std::uint16_t{3}, std::uint16_t{CAPS | ALNUM | KEEPLF}}) {
      SCOPED_TRACE(in.substr(0, 20));
      load();
      Result r = tr(in, mode);
      EXPECT_EQ(r.ok, r.len >= 0);
      if (r.ok) {
        EXPECT_EQ(r.out.size(), static_cast<std::size_t>(r.len));
      }
      EXPECT_LT(r.out.size(), QOTRANS_OUTSIZE);
    }
  }
}

TEST_F(Engine, TraceShowsEveryStep) {
  char* buf = nullptr;
  std::size_t size = 0;
  FILE* f = open_memstream(&buf, &size);
  ASSERT_NE(f, nullptr);
  qotrans_set_trace(T(), f);
  Result r = tr("AND");
  qotrans_set_trace(T(), nullptr);
  std::fclose(f);
  EXPECT_EQ(r.out, "&");
  const std::string sv(15, 'N');
  EXPECT_EQ(std::string(buf, size),
            "sign  [ AND |||||] -> \" \" out \" \" sv " + sv + "\n" +
                "rule  [AND ||||||] #3 \"AND\" -> \"&\" out \" &\" sv " + sv + "\n" +
                "sign  [ |||||||||] -> \" \" out \" & \" sv " + sv + "\n");
  std::free(buf);
}

// What the search derives from a table (its hops through each group, its
// state masks) belongs to that table: a table loaded after it, with no
// reset between, is searched by its own rules.
TEST_F(Engine, ATableLoadedLaterIsSearchedByItsOwnRules) {
  for (const char* in : {"AND", "ABOUT", "ANT", "K"}) tr(in);  // the first table, searched
  std::string text = test_table();
  const std::string and_rule = rule("AND", ' ', 2, 3, "&") + "\n";
  const std::size_t at = text.find(and_rule);
  ASSERT_NE(at, std::string::npos);
  text.erase(at, and_rule.size());
  text.insert(text.find(rule("ABOUT", ' ', 2, 5, "[")), and_rule);  // AND first in its group
  text.replace(text.find("---SR-"), 6, "---RS-");  // class 4 resets, class 5 sets
  int loaded = 0;
  std::string console = capture_stdout([&] { loaded = readtext_string(tb(), text); });
  ASSERT_EQ(loaded, 1) << console;
  const std::vector<Case> cases = {{"AND", "&"}, {"ABOUT", "["}, {"ANT", "ANT"}, {"AN", "AN"}};
  for (const auto& c : cases) {
    SCOPED_TRACE("input \"" + c.in + "\"");
    Result r = tr(c.in);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.out, c.out);
  }
  // K's rule of class 4 now never moves state variable 1 to Y: it repeats.
  Result k = tr("K");
  EXPECT_FALSE(k.ok);
  EXPECT_EQ(k.console, box("Shift count of 0 in translation table: entry 11. K", "accept"));
}

// A state variable holding neither Y nor N (a damaged table can load one)
// agrees with no condition but '-', and a rule's '-' leaves it as it is.
TEST_F(Engine, AStateVariableOtherThanYOrNMatchesNoCondition) {
  T().stvar[0] = 'X';
  Result r = tr("K");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.out, "K");  // neither K rule's condition holds
  EXPECT_EQ(T().stvar[0], 'X');
  T().stvar[0] = 'N';
  EXPECT_EQ(tr("K").out, "^K");
}
