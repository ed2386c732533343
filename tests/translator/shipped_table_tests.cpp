// The translation pass with the shipped tables, as properties over many
// texts: the engine's shortcuts change no byte (the sample documents, the
// fuzzing seeds, a long prose text and a text of every construct the engine
// treats apart, in both grades), and the braille of a passage does not
// depend on where the pass cuts its blocks.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "binary_table.h"
#include "dollar_words.h"
#include "engine_testing.h"
#include "file_translation_testing.h"
#include "reset_all.h"
#include "shared.h"
#include "table_model.h"
#include "test_support.h"
#include "text_table.h"
#include "translator.h"

using qortest::capture_stdout;
using qortest::read_file;
using qortest::TempDir;
using qortest::write_file;

namespace {

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Words, signs and codes that take the engine's less common paths: dashes,
// quotes, brackets, numbers, fractions, postcodes, letter-digit groups,
// codes, capitals, apostrophes, 8-bit letters, line ends and long words.
// Drawn in a fixed pseudo-random order, so the text is the same every run.
std::string mixed_text(std::size_t size) {
  static const char* const pieces[] = {
      "the",      "and",       "of",        "with",    "--",       "-",       "- ",
      "\"quote\"", "'single'", "(bracket)", "[note]",  "12",       "3.5",     "1,000",
      "$f3/4",    "$f10/3,",   "$f1/2.",    "SW1A 1AA", "M25",     "B-52",    "$p",
      "$nl",      "$cs",       "$hd Head $nl", "$asc a+b=c $asc", "$alt xy $alt", "$ev3",
      "$eb",      "$b3",       "$stb1l20",  "$#1",     "$fill=5",  "Capital", "ALL CAPS",
      "don't",    "o'clock",   "'tis",      "players'", "caf\xe9", "\xa3\x35", "\x93q\x94",
      "\n",       "\n\n",      "-\n",       "\t",      "well-known", "so-called", "p.",
      "x",        "a",         "b",         "i",       "knowledge", "someone", "therefore",
      "antidisestablishmentarianism",       "supercalifragilistic", "...", "!", "?", ";",
      ":",        ",",         "/",         "&",       "*",        "#",       "%",
      "x+y=z",    "a<b>c",     "~",         "@",       "_",        "$HOME",   "$100",
      "$ewi",     "$epb",      "$elu",      "$eei",    "$li",      "$tn",     "$te",
  };
  constexpr std::size_t npieces = sizeof pieces / sizeof pieces[0];
  std::string s;
  std::uint32_t r = 12345;
  while (s.size() < size) {
    r = r * 1103515245u + 12345u;
    s += pieces[(r >> 16) % npieces];
    s += (r >> 8) % 7 == 0 ? "" : " ";
  }
  return s;
}

struct Source {
  std::string name;
  std::string text;
};

std::vector<Source> sources() {
  std::vector<Source> v;
  std::string prose;
  for (const auto& f : files_in(EXAMPLES_DIR)) {
    if (f.size() < 4 || f.substr(f.size() - 4) != ".txt") continue;
    v.push_back({f, read_file(f)});
    prose += v.back().text + "\n\n";
  }
  // The fuzzing seeds of qotrans: a flag byte, then text.
  std::string seeds;
  for (const auto& f : files_in(QOTRANS_CORPUS)) {
    std::string t = read_file(f);
    if (!t.empty()) seeds += t.substr(1) + "\n";
  }
  v.push_back({"qotrans seeds", seeds});
  // Prose of some length: with the samples, the shared prose and word
  // corpus and the licence texts a Debian system ships, each when present.
  for (const char* f : {"/work/shared/tools/g2compare/corpus/dev/prose.txt",
                        "/work/shared/tools/g2compare/corpus/dev/words.txt",
                        "/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/Apache-2.0",
                        "/usr/share/common-licenses/GFDL-1.3", "/usr/share/common-licenses/MPL-2.0"}) {
    const std::string t = read_file(f);
    if (!t.empty()) prose += t + "\n\n";
  }
  while (prose.size() < 200000) prose += prose;
  v.push_back({"long prose", prose});
  v.push_back({"mixed constructs", mixed_text(60000)});
  // Runs that the pass cuts into blocks of a word or two: hyphens with and
  // without line ends, words joined by hyphens and dashes, joining words
  // and emphasis markers in a row.
  std::string runs = std::string(3000, '-') + "\n";
  for (std::size_t i = 0; i < 40; ++i) runs += std::string(70 + i % 3, '-') + "\n";
  for (int i = 0; i < 300; ++i) runs += i % 7 == 0 ? "well--known---word-by-word " : "of the and in-- ";
  for (int i = 0; i < 200; ++i) runs += i % 3 == 0 ? "$ewi -- $ewi $tn of -- " : "$b $i - -- \x97 ";
  // Capital words beside runs of hyphens with and without a letter.
  for (int i = 0; i < 100; ++i) runs += i % 2 == 0 ? "THE NEWS ------ ABC--- " : "-----------X WORD-- --- \n";
  v.push_back({"runs of joining words", runs});
  return v;
}

struct Outcome {
  int result;
  std::string braille;
  std::string console;
};

class ShippedTable : public ::testing::Test {
 protected:
  void TearDown() override {
    qor_reset_all();
  }

  // table: 0 the British table, 1 the UEB table; codes: the format code
  // file whose codes the translation knows (none: every dollar word a code).
  Outcome translate(const std::string& src, int grade, std::uint16_t flags = 0,
                    bool shortcuts = true, int table = 0, const char* codes = nullptr) {
    qor_reset_all();
    set_engine_shortcuts(shortcuts);
    Outcome o{};
    const std::string bin = dir.file(table == 0 ? "english.tab" : "ueb.tab");
    // Standard output alone: the warnings on standard error are read apart.
    o.console = qortest::capture_stdout_alone([&] {
      // Compiled once.
      if (!compiled_[table]) {
        Table text;
        if (readtext(text, table == 0 ? ENGLISH_TXT : UEB_TXT) != 1 || writetobin(text, bin.c_str()) != 0)
          return;
        compiled_[table] = true;
      }
      // A table and a translator of its own for each pass.
      Table t;
      if (readbin(t, bin.c_str()) != 1) return;
      Translator tr{t};
      if (codes != nullptr && learn_format_codes(tr, codes) != 1) return;
      tr.translat_flags |= flags;
      // Each pass is a run of its own: the last one's translated file goes.
      std::remove(dir.file("out.brl").c_str());
      o.result = translatefile(tr, src.c_str(), dir.file("out.brl").c_str(), grade, 0);
    });
    o.braille = read_file(dir.file("out.brl"));
    return o;
  }

  TempDir dir;
  bool compiled_[2] = {false, false};
};

// Standard error of fn, through a file.
template <class Fn>
std::string capture_stderr(const TempDir& dir, Fn&& fn) {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  FILE* f = std::fopen(dir.file("stderr").c_str(), "w");
  dup2(fileno(f), STDERR_FILENO);
  fn();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::fclose(f);
  return read_file(dir.file("stderr"));
}

TEST_F(ShippedTable, ThePlainEngineWritesTheSameBraille) {
  // As the table gives them, and with capital signs and kept line ends.
  const std::uint16_t flag_sets[] = {0, 0x11};
  for (const Source& s : sources()) {
    const std::string src = dir.file("src.txt");
    write_file(src, s.text);
    for (int table : {0, 1})
    for (int grade : {1, 2}) {
      for (std::uint16_t flags : flag_sets) {
        SCOPED_TRACE(s.name + (table == 0 ? "" : ", UEB") + ", grade " + std::to_string(grade) +
                     ", flags " + std::to_string(flags));
        Outcome fast, plain;
        const std::string fast_warned = capture_stderr(
            dir, [&] { fast = translate(src, grade, flags, true, table, FORMAT_CODES); });
        const std::string plain_warned = capture_stderr(
            dir, [&] { plain = translate(src, grade, flags, false, table, FORMAT_CODES); });
        EXPECT_EQ(fast_warned, plain_warned);
        EXPECT_EQ(fast.result, 1) << fast.console.substr(0, 400);
        EXPECT_EQ(fast.result, plain.result);
        EXPECT_FALSE(fast.braille.empty());
        // The first difference, rather than two long texts.
        const auto at = std::mismatch(fast.braille.begin(), fast.braille.end(),
                                      plain.braille.begin(), plain.braille.end());
        const std::size_t pos = static_cast<std::size_t>(at.first - fast.braille.begin());
        EXPECT_EQ(fast.braille.size(), plain.braille.size());
        EXPECT_TRUE(fast.braille == plain.braille)
            << "first difference at byte " << pos << ":\n fast:  "
            << fast.braille.substr(pos > 40 ? pos - 40 : 0, 100) << "\n plain: "
            << plain.braille.substr(pos > 40 ? pos - 40 : 0, 100);
        EXPECT_TRUE(fast.console == plain.console);
      }
    }
  }
}

// The engine's word memo replays a run of steps wherever the window shows
// what the run read. Strings as the file translation hands them to qotrans,
// one call each, where a replay could read past what it knew: a word again
// at the end of a string or before a kept line end that ends it, words
// longer than the window, capitals, passages, digits and postcodes, blanks
// and line ends that shift drops. The fast engine writes the plain one's
// braille, call by call.
TEST_F(ShippedTable, TheWordMemoWritesWhatThePlainEngineWrites) {
  const std::vector<std::vector<std::string>> calls = {
      {"a", "a\n"},  // a run that ended on a line end went on to the end of the string
      {"the cat and the dog", "the cat and the", "the", "the\n", "the cat\nand the\n"},
      {"and and and", "and and\n\nand", "an and", "and,and;and. and"},
      {"uniformly charming extraordinarily", "uniformly charming", "charming uniformly\n"},
      {"He said, \"Henry.\" He said, \"Henry.\"", "HE SAID HENRY IS HERE", "He I am I a",
       "THE BIG BAD WOLF and THE BIG BAD WOLF. THE", "McDonald McDonald McD"},
      {"SW1A 1AA and SW1A 1AA", "B52 and B52 and AB12 3CD", "12 and 3.5 and 12 and 3.5"},
      {"two  blanks  here  two  blanks", "a -\nhyphen -\nends", "tab\tand\ttab\r\nline\r\n"},
      {"$nl and $nl", "a $HOME and a $HOME", "$f3/4 and $f3/4", "the end $ev3 the end"},
  };
  const std::string bin0 = dir.file("english.tab"), bin1 = dir.file("ueb.tab");
  for (int table : {0, 1}) {
    qor_reset_all();
    Table text;
    ASSERT_EQ(readtext(text, table == 0 ? ENGLISH_TXT : UEB_TXT), 1);
    ASSERT_EQ(writetobin(text, (table == 0 ? bin0 : bin1).c_str()), 0);
  }
  std::vector<char> out(QOTRANS_OUTSIZE);
  for (int table : {0, 1})
  for (const std::uint16_t mode : {std::uint16_t{0}, std::uint16_t{3}})
  for (const std::uint16_t flags : {std::uint16_t{0}, std::uint16_t{0x10}, std::uint16_t{0x20},
                                    std::uint16_t{0x31}}) {
    for (const auto& strings : calls) {
      std::string braille[2];
      for (bool shortcuts : {true, false}) {
        qor_reset_all();
        set_engine_shortcuts(shortcuts);
        Table t;
        ASSERT_EQ(readbin(t, (table == 0 ? bin0 : bin1).c_str()), 1);
        Translator tr{t};
        ASSERT_EQ(learn_format_codes(tr, FORMAT_CODES), 1);
        tr.translat_flags |= flags;
        // Twice over, so that the second time the runs of the first replay.
        for (int round = 0; round < 2; ++round)
          for (const std::string& text : strings) {
            std::int16_t len = 0;
            if (qotrans(tr, text.c_str(), out.data(), &len, mode) == nullptr) break;
            braille[shortcuts].append(out.data(), static_cast<std::size_t>(len)).push_back('|');
          }
      }
      SCOPED_TRACE(strings[0] + (table == 0 ? "" : ", UEB") + ", mode " + std::to_string(mode) +
                   ", flags " + std::to_string(flags));
      EXPECT_EQ(braille[1], braille[0]);
    }
  }
  qor_reset_all();
}

// Texts whose braille hangs on what stands before and after each word.
const char* const kPassages[] = {
    "A waterproof coat -- the forecast said rain -- and wind.",
    "It was cold - and wet - all day.",
    "\"Quoted words,\" she said, 'and single ones.' \"'Nested'\"",
    "(bracketed words) and [square ones] and {braces} here.",
    "Numbers 12 and 3.5 and 1,000 and .5 and the '80s today.",
    "Fractions $f3/4 and $f1/2. and $f10/3, here",
    "Postcode SW1A 1AA and the M25 and B-52 roads.",
    "Codes $nl then $p and $cs centred $sl2 and $b3 there",
    "Dollar words $HOME and $PATH and $5 and $nl. here",
    "Capitals ALL CAPS and Capital Words and I.",
    "Apostrophes don't o'clock 'tis players' 'em.",
    "Long words antidisestablishmentarianism supercalifragilisticexpialidocious",
    "Joining words and the of with for in to into by was were his enough be a the",
    "Signs a&m x*y 50% #1 user@host back\\slash x=y+z a<b>c ~ under_score",
    "THE BIG BAD WOLF ran to the BBC and the MPs, A NEW DAY DAWNS.",
    "Markers here$eeb; $li item and a note$te, and so on.",
    "Marked $ewi one and $epb a b c $elb d$eeb and $tn a note$te end.",
};

std::string filler(int words) {
  std::string s;
  for (int i = 0; i < words; ++i) s += "x ";
  return s;
}

// The braille of a passage alone equals the tail of its braille after N
// words of filler, for every N that moves a block boundary across it. The
// passage alone opens with the paragraph indent, which the filler takes.
TEST_F(ShippedTable, TheBrailleOfAPassageDoesNotDependOnTheBlockCut) {
  const std::string indent = "\x01" "B2 ";
  const std::string src = dir.file("src.txt");
  for (const char* passage : kPassages) {
    for (int table : {0, 1})
    for (int grade : {1, 2}) {
      write_file(src, passage);
      Outcome alone;
      const std::string warned =
          capture_stderr(dir, [&] { alone = translate(src, grade, 0, true, table, FORMAT_CODES); });
      ASSERT_EQ(alone.result, 1) << alone.console;
      ASSERT_EQ(alone.braille.substr(0, indent.size()), indent);
      const std::string tail = " " + alone.braille.substr(indent.size());
      // 2 bytes a filler word: the boundary stops at every byte pair.
      const int len = static_cast<int>(std::strlen(passage));
      const int first = std::max(0, (static_cast<int>(INBLOCK) - len) / 2 - 3);
      for (int n = first; n <= static_cast<int>(INBLOCK) / 2 + 2; ++n) {
        SCOPED_TRACE(std::string(passage) + (table == 0 ? "" : ", UEB") + ", grade " +
                     std::to_string(grade) + ", " + std::to_string(n) + " filler words");
        write_file(src, filler(n) + passage);
        Outcome cut;
        const std::string cut_warned =
            capture_stderr(dir, [&] { cut = translate(src, grade, 0, true, table, FORMAT_CODES); });
        ASSERT_EQ(cut.result, 1) << cut.console;
        EXPECT_EQ(cut.console, alone.console);
        EXPECT_EQ(cut_warned, warned);
        const std::size_t at = cut.braille.size() >= tail.size() ? cut.braille.size() - tail.size() : 0;
        if (cut.braille.substr(at) != tail) {
          ADD_FAILURE() << "alone: " << tail << "\nafter filler: " << cut.braille.substr(at > 20 ? at - 20 : 0);
          break;
        }
      }
    }
  }
}

// A dollar word is a format code only when it is one; any other is text,
// the dollar sign as the table writes it (4) and the word, and is reported
// once. The passage goes through the file translation, as QORONDEL runs it,
// with the shipped format code file.
TEST_F(ShippedTable, DollarWordsAreCodesOnlyWhenTheyAreCodes) {
  struct Case {
    const char* text;
    const char* braille;  // null: as when every dollar word was a code
    const char* warnings;
  } cases[] = {
      // codes without parameters, in either case
      {"a $nl b $P c $Cs d $pg e", "\x01" "B2 A \x01NL ;B \x01P ;C \x01" "CS ;D \x01PG ;E", ""},
      {"$hd Head $nl $hdo x $nl $h $ft $tt $block $rm $sp $g $cpypp $bpa $bpr", nullptr, ""},
      // codes with the parameters their record accepts
      {"$b3 a $stb1l20 b $fill=5 c $pp12 d $#1 e $sl2 f $m5 g $mr3 h $tab9 i $ln4",
       "\x01" "B3 A \x01STB1L20 ;B \x01" "FILL=5 ;C \x01PP12 ;D \x01#1 ;E \x01SL2 ;F \x01M5 ;G "
       "\x01MR3 ;H \x01TAB9 I \x01LN4", ""},
      {"$bp5 and $b and $sl", nullptr, ""},  // a missing number takes the default
      // the translator's own sequences
      {"$f3/4 mile $asc x+y $asc $alt ab $alt", "#C4 MILE \x01" "ASC X+Y \x01" "ASC  AB ", ""},
      {"the end $ev3 more", nullptr, ""},
      // the table's own markers, those that close something also before
      // punctuation
      {"$ewi one, $epb a b c $elb d$eeb, $li x $tn a note$te. $tn b$te", nullptr, ""},
      // no code: text, reported once per word
      // a fraction without its stroke or denominator
      {"$f3 b $f3/x c", "\x01" "B2 4F#C ;B 4F#C_/;X ;C",
       "Warning: Not a format code, kept as text: $f3\n"
       "Warning: Not a format code, kept as text: $f3/x\n"},
      {"$HOME and $PATH and $HOME", "\x01" "B2 4HOME & 4PA? & 4HOME",
       "Warning: Not a format code, kept as text: $HOME\n"
       "Warning: Not a format code, kept as text: $PATH\n"},
      {"$bx $table $nl. $pgs", "\x01" "B2 4BX 4TA# 4NL4 4PGS",
       "Warning: Not a format code, kept as text: $bx\n"
       "Warning: Not a format code, kept as text: $table\n"
       "Warning: Not a format code, kept as text: $nl.\n"
       "Warning: Not a format code, kept as text: $pgs\n"},
      // a word is named once, at its first dollar sign
      {"she swore \"$#$%#^%!\" and left", "\x01" "B2 %E SWORE 84@#43P@#,3P60 & LEFT",
       "Warning: Not a format code, kept as text: $#$%#^%!\"\n"},
      // a word that a dollar sign opens and that is no code is text as
      // written, a later dollar sign in it too: no code hides inside it
      {"a $$b c and $x$p d x$$b", "\x01" "B2 A 44B ;C & 4X4P ;D ;X44B",
       "Warning: Not a format code, kept as text: $$b\n"
       "Warning: Not a format code, kept as text: $x$p\n"},
      // the dollar sign before a digit or alone: no word, no warning
      {"cost $5 or $100 or $ 3", "\x01" "B2 CO/ 4#E OR 4#AJJ OR 4 #C", ""},
  };
  const std::string src = dir.file("src.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(src, c.text);
    Outcome o;
    const std::string warnings = capture_stderr(dir, [&] { o = translate(src, 2, 0, true, 0, FORMAT_CODES); });
    ASSERT_EQ(o.result, 1) << o.console;
    EXPECT_EQ(warnings, c.warnings);
    if (c.braille != nullptr) {
      EXPECT_EQ(o.braille, c.braille);
    } else {
      // The same braille as before any code was known: all of them codes.
      const Outcome all = translate(src, 2);
      EXPECT_EQ(o.braille, all.braille);
    }
  }
}

}  // namespace

// UEB: a line's first word keeps its capital sign whatever code ended the
// line before, with line ends kept or not, with the shortcuts or without.
TEST_F(ShippedTable, ALinesFirstWordAfterACodeKeepsItsCapitalSign) {
  for (const char* code : {"$nl", "$p", "$h", "$l", "$ewi"}) {
    for (std::uint16_t flags : {std::uint16_t{0}, std::uint16_t{0x10}}) {
      for (bool shortcuts : {true, false}) {
        SCOPED_TRACE(std::string(code) + " flags " + std::to_string(flags) + (shortcuts ? "" : " plain"));
        write_file(dir.file("in.txt"), std::string("Text ") + code + "\nDear Ann\n");
        const Outcome o = translate(dir.file("in.txt"), 2, flags, shortcuts, 1);
        EXPECT_EQ(o.result, 1) << o.console;
        EXPECT_NE(o.braille.find(",DE> ,ANN"), std::string::npos) << o.braille;
      }
    }
  }
}
