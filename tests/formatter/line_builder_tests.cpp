#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "format_run.h"
#include "line_builder.h"
#include "line_builder_testing.h"
#include "pages_fixture.h"
#include "reset_all.h"
#include "test_support.h"

using pagestest::codes;
using pagestest::error_box;
using pagestest::Source;

namespace {

struct Built {
  std::string text;
  modeword attribs;
  std::int16_t forced;
  std::int16_t eot;
};

class Lines : public ::testing::Test {
 protected:
  void SetUp() override {
    qor_reset_all();
    errno = 0;
    run_ = std::make_unique<FormatRun>();
    ASSERT_TRUE(pagestest::load_table(run_->codes));
    pg_ = pg_settings{};
    pg_.pagecount = 1;
    pg_.abslinelength = 40;
    mode_ = 0;
  }
  void TearDown() override { qor_reset_all(); }

  // Lines until the text ends or a call fails (failed_ is then set).
  std::vector<Built> build(std::string_view input, std::uint16_t width = 40,
                           std::uint16_t pagelength = 25) {
    Source src(input);
    std::vector<Built> lines;
    modeword mode = mode_;
    std::int16_t eot = 0;
    failed_ = false;
    for (int calls = 0; calls < 200 && !eot; ++calls) {
      std::int16_t forced = 0;
      txtline* ln = QO_bembline(*run_, width, pagelength, &pg_, src.get(), &mode, &forced, &eot);
      if (ln == nullptr) {
        failed_ = !eot;
        break;
      }
      lines.push_back({ln->text, ln->attribs, forced, eot});
    }
    EXPECT_TRUE(eot || failed_) << "no end of text after 200 lines";
    mode_ = mode;
    return lines;
  }

  static std::vector<std::string> texts(const std::vector<Built>& lines) {
    std::vector<std::string> t;
    for (const Built& b : lines) t.push_back(b.text);
    return t;
  }

  std::unique_ptr<FormatRun> run_;  // fresh for each case
  pg_settings pg_{};
  modeword mode_ = 0;
  bool failed_ = false;
  qortest::KindsChecked kinds_;
};

std::string sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

TEST_F(Lines, PlacesWordsBlanksAndCodes) {
  struct Case {
    const char* name;
    std::string input;
    std::uint16_t width;
    std::int16_t lmarg;
    std::int16_t rmarg;
    std::vector<std::string> lines;
  };
  const std::string w60(60, 'x');
  const std::string w39(39, 'y');
  const Case cases[] = {
      {"paragraph with margin 2", "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii", 40, 2, 0,
       {"  aaaa bbbb cccc dddd eeee ffff gggg", "  hhhh iiii"}},
      {"right margin", "aaaa bbbb cccc", 11, 0, 3, {"aaaa", "bbbb", "cccc"}},
      {"SP before a word that fits", "ab ~SP cd", 40, 0, 0, {"ab   cd"}},
      {"SP before a word for the next line", "abcdefgh ~SP ijklmn", 10, 1, 0,
       {" abcdefgh", "   ijklmn"}},
      {"B 5 that fits", "ab ~B5 cd", 40, 0, 0, {"ab     cd"}},
      {"B 5 that does not", "abc ~B5 defg", 10, 0, 0, {"abc defg"}},
      {"TAB 20", "abc ~TAB20 def", 40, 0, 0, {"abc" + sp(16) + "def"}},
      {"TAB behind the write position", "abcdefghijklmnopqrstu ~TAB20 def", 40, 0, 0,
       {"abcdefghijklmnopqrstu def"}},
      {"word longer than a line is cut", w60, 40, 2, 0, {"  " + w60.substr(0, 38), "  " + w60.substr(38)}},
      {"owed blanks give way on an empty line", "~SP " + w39 + " end", 40, 0, 0, {" " + w39, "end"}},
      {"hyphenated word divided", "abc self-control", 12, 0, 0, {"abc self-", "control"}},
      {"joined words divided", "abcdef !(&=", 9, 0, 0, {"abcdef !(", "&="}},
      {"FILL", "ab ~FILL'5 cd", 40, 0, 0, {"ab''''' cd"}},
      {"FILL cut to the room", "abcdef ~FILL-9", 10, 0, 0, {"abcdef----"}},
      {"99", "ab ~99 cd", 40, 0, 0, {"ab99 99 99 cd"}},
      {"99 that does not fit goes to the next line", "abcdef ~99 x", 10, 0, 0, {"abcdef", "99 99 99 x"}},
      {"CPYPP", "~PPxiv ab ~CPYPP cd", 40, 0, 0, {"ab;XIV cd"}},
      {"CPYPP cut on an empty line", "~PPabcdefgh ~CPYPP", 5, 0, 0, {";ABCD"}},
      {"left margin code counts from the next line", "~M4 ab ~NL cd", 40, 0, 0, {"ab", "    cd"}},
      {"tab stop and jump", "~STB1L10 ab ~#1 cd", 40, 0, 0, {"ab" + sp(7) + "cd"}},
      {"jump at the line start lands on the stop", "~STB1L10 ~#1 cd", 40, 2, 0, {sp(9) + "cd"}},
      {"leaders of stop 9 at the line start", "~STB9L10 ~#9 cd", 40, 0, 0, {"-------- cd"}},
      {"jump failing mid-line succeeds on the next", "~STB1L10 abcdefghij ~#1 xyz", 40, 2, 0,
       {"  abcdefghij", sp(9) + "xyz"}},
      {"a code read ahead after a failed jump is kept", "~STB1L10 abcdefghij ~#1 ~FILL-3 xyz", 40, 0, 0,
       {"abcdefghij", sp(8) + "--- xyz"}},
      {"two jumps measure against the full width", "~STB1L10 ~STB2L38 a ~#1 b ~#2 c", 40, 0, 5,
       {"a" + sp(8) + "b" + sp(27) + "c"}},
      {"backslash code ends a centred line", "~CS abc ~\\ def", 40, 0, 0, {"", "abc", "def"}},
      {"backslash code in plain text does nothing", "abc ~\\ def", 40, 0, 0, {"abc def"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    pg_.lmarg = c.lmarg;
    pg_.rmarg = c.rmarg;
    pg_.abslinelength = c.width;
    EXPECT_EQ(texts(build(c.input, c.width)), c.lines);
    EXPECT_FALSE(failed_);
  }
}

TEST_F(Lines, GradeTwoPutsThePrefixBackAfterADivision) {
  pg_.grade = 2;
  EXPECT_EQ(texts(build("abc self-control", 12)), (std::vector<std::string>{"abc self-", "3trol"}));
  EXPECT_EQ(texts(build("~G abc self-control", 12)), (std::vector<std::string>{"abc self-", "control"}));
}

TEST_F(Lines, ModeBitsAndLineAttributes) {
  struct Case {
    const char* name;
    std::string input;
    modeword start;
    std::vector<std::string> lines;
    std::vector<modeword> attribs;
    modeword end;
  };
  const Case cases[] = {
      {"NL on an empty line takes the mode word", "~NL abc", TT_BIT, {"", "abc"}, {TT_BIT, 0}, 0},
      {"H mid-line reaches the line only by NL", "ab ~H cd ~NL ef", 0, {"ab cd", "ef"}, {H_BIT, 0}, 0},
      {"H then FT", "~H ab ~FT", 0, {"ab"}, {0}, FT_BIT},
      {"CS ends the line and clears RM", "ab ~CS cd", RM_BIT, {"ab", "cd"}, {RM_BIT, CS_BIT}, CS_BIT},
      {"RM clears CS", "~RM cd", CS_BIT, {"", "cd"}, {CS_BIT, RM_BIT}, RM_BIT},
      {"HD replaces the mode word", "~HD title", CS_BIT | TT_BIT, {"", "title"}, {CS_BIT | TT_BIT, HD_BIT},
       HD_BIT},
      {"a code at the margin clears HD from the line", "~HD ~TT title", 0, {"", "title"}, {0, 0},
       HD_BIT | TT_BIT},
      {"HDO", "~HDO x", 0, {"", "x"}, {0, HDO_BIT}, HDO_BIT},
      {"block lines carry BLOCK", "~BLOCK aaaaaa bbbbbb ~NL c", 0, {"", "aaaaaa", "bbbbbb", "c"},
       {0, BLOCK_BIT, BLOCK_BIT, 0}, 0},
      {"SL sets the bit and ends the line", "ab ~SL3 cd", 0, {"ab", "cd"}, {0, SL_BIT}, SL_BIT},
      {"SL 0 does nothing", "ab ~SL0 cd", 0, {"ab cd"}, {0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    mode_ = c.start;
    std::vector<Built> lines = build(c.input, 10);
    EXPECT_EQ(texts(lines), c.lines);
    std::vector<modeword> attribs;
    for (const Built& b : lines) attribs.push_back(b.attribs);
    EXPECT_EQ(attribs, c.attribs);
    EXPECT_EQ(mode_, c.end);
  }
  SetUp();
  build("~SL3 x");
  EXPECT_EQ(pg_.blanklines, 3);
}

TEST_F(Lines, PageBreakCodes) {
  struct Case {
    const char* name;
    const char* input;
    std::uint16_t linecount;
    std::vector<std::string> lines;
    std::vector<std::int16_t> forced;
  };
  const Case cases[] = {
      {"LN 5 with 3 of 25 lines left", "~LN5 abc", 22, {"", "abc"}, {1, 0}},
      {"LN 3 with 3 left on an empty line", "~LN3 abc", 22, {"abc"}, {0}},
      {"LN 3 with 3 left after text", "ab ~LN3 abc", 22, {"ab", "abc"}, {1, 0}},
      {"PG", "ab ~PG cd", 0, {"ab", "cd"}, {1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    pg_.linecount = c.linecount;
    mode_ = TT_BIT;
    std::vector<Built> lines = build(c.input);
    EXPECT_EQ(texts(lines), c.lines);
    std::vector<std::int16_t> forced;
    for (const Built& b : lines) forced.push_back(b.forced);
    EXPECT_EQ(forced, c.forced);
    if (c.forced[0] == 1) {
      EXPECT_EQ(mode_, 0u);
    }
  }
}

TEST_F(Lines, TheLastWordThatDoesNotFitComesOnOneMoreLine) {
  std::vector<Built> lines = build("aaaa bbbb", 6);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "aaaa");
  EXPECT_EQ(lines[0].eot, 0);
  EXPECT_EQ(lines[1].text, "bbbb");
  EXPECT_EQ(lines[1].eot, 1);
}

TEST_F(Lines, PageNumberAndMarginCodes) {
  build("~BP7 ~BPR ~MR3 ~M2 ~PPa12 x");
  EXPECT_EQ(pg_.pagecount, 7);
  EXPECT_EQ(pg_.paginat_ind, 1);
  EXPECT_EQ(pg_.rmarg, 3);
  EXPECT_EQ(pg_.lmarg, 2);
  EXPECT_STREQ(pg_.pp, ";A12");
  build("~BPA x");
  EXPECT_EQ(pg_.paginat_ind, 0);
}

// A code that cannot be carried out where it stands is named with its word
// in one warning line and taken as a blank; every word is placed.
TEST_F(Lines, CodesThatCannotBeCarriedOutAreWarnedAndTakenAsBlanks) {
  struct Case {
    const char* name;
    const char* input;
    std::uint16_t width;
    std::vector<std::string> lines;
    std::string warning;  // after "Warning: "
  };
  const Case cases[] = {
      {"tab jump to an unset stop, mid-line and again on the next", "abc ~#3 def", 40, {"abc", "def"},
       "$#3 at word 2: tab stop 3 not set, or the word does not fit after it"},
      {"tab jump to an unset stop on an empty line", "~#3 def", 40, {"", "def"},
       "$#3 at word 1: tab stop 3 not set, or the word does not fit after it"},
      {"tab jump whose word does not fit after the stop", "~STB1L35 ~#1 abcdefghij", 40, {"", "abcdefghij"},
       "$#1 at word 2: tab stop 1 not set, or the word does not fit after it"},
      {"FILL of nothing", "ab ~FILL-0 cd", 40, {"ab cd"}, "$FILL-0 at word 2: no room on the line for a fill of 0"},
      {"FILL on a full line", "abcdefghij ~FILL-3 x", 10, {"abcdefghij", "x"},
       "$FILL-3 at word 2: no room on the line for a fill of 3"},
      {"BP out of range", "~BP-1 x", 40, {"x"}, "$BP-1 at word 1: page number -1 out of range 0 to 32767"},
      {"right margin beyond the line", "~MR50 x", 40, {"x"}, "$MR50 at word 1: right margin 50 past the line of 40"},
      {"left margin beyond the line less 5", "ab ~M36 x", 40, {"ab x"},
       "$M36 at word 2: left margin 36 past the line of 40 less 5"},
      {"tab stop of no type", "~STB1X10 ab", 40, {"ab"},
       "$STB1X10 at word 1: no tab stop 1 of type X at column 10: stops 1 to 9, types L, R, D, columns 1 to 40"},
      {"tab stop past the line", "ab ~STB2L41 cd", 40, {"ab cd"},
       "$STB2L41 at word 2: no tab stop 2 of type L at column 41: stops 1 to 9, types L, R, D, columns 1 to 40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    pg_.abslinelength = c.width;
    std::vector<Built> lines;
    std::string out;
    const std::string warnings =
        pagestest::capture_stderr([&] { out = qortest::capture_stdout_alone([&] { lines = build(c.input, c.width); }); });
    EXPECT_FALSE(failed_);
    EXPECT_EQ(out, "");
    EXPECT_EQ(texts(lines), c.lines);
    EXPECT_EQ(warnings, "Warning: " + c.warning + "; taken as a blank\n");
  }
}

TEST_F(Lines, ResetCallEmptiesTheWaitingWord) {
  Source src("aaaa bbbb cccc");
  modeword mode = 0;
  std::int16_t eot = 0, forced = 0;
  txtline* ln = QO_bembline(*run_, 6, 25, &pg_, src.get(), &mode, &forced, &eot);
  ASSERT_NE(ln, nullptr);
  EXPECT_STREQ(ln->text, "aaaa");
  EXPECT_EQ(QO_bembline(*run_, 6, 25, &pg_, nullptr, &mode, &forced, &eot), nullptr);
  Source other("zz");
  ln = QO_bembline(*run_, 6, 25, &pg_, other.get(), &mode, &forced, &eot);
  ASSERT_NE(ln, nullptr);
  EXPECT_STREQ(ln->text, "zz");
}

// Two runs share nothing: lines built from two documents in turn, each with
// its own run, are the lines each builds alone. The documents keep codes
// waiting, tab stops, a look-ahead, margins and words cut across lines.
TEST_F(Lines, TwoRunsSideBySideBuildWhatEachBuildsAlone) {
  const std::string w50(50, 'q');
  const std::string docs[2] = {
      "~STB1L10 abcdefghij ~#1 xyz ~M4 ab ~NL cd ~SP " + w50 + " ~FILL'5 end",
      "~HD head ~NL ~CS centred ~\\ ~B5 one two three four five six seven eight nine ten ~SL2 z",
  };
  auto build_lines = [](FormatRun& run, pg_settings& pg, modeword& mode, std::FILE* src, std::int16_t& eot) {
    std::int16_t forced = 0;
    txtline* ln = QO_bembline(run, 20, 25, &pg, src, &mode, &forced, &eot);
    return ln == nullptr ? std::string("(null)") : std::string(ln->text) + "|" + std::to_string(ln->attribs);
  };
  struct Doc {
    FormatRun run;
    pg_settings pg{};
    modeword mode = 0;
    std::int16_t eot = 0;
  };
  auto start = [](Doc& d) {
    ASSERT_TRUE(pagestest::load_table(d.run.codes, 20, 25));
    d.pg.pagecount = 1;
    d.pg.abslinelength = 20;
  };
  std::vector<std::string> alone[2], together[2];
  for (int i = 0; i < 2; ++i) {
    Doc d;
    start(d);
    Source src(docs[i]);
    for (int n = 0; n < 50 && !d.eot; ++n) alone[i].push_back(build_lines(d.run, d.pg, d.mode, src.get(), d.eot));
  }
  Doc a, b;
  start(a);
  start(b);
  Source sa(docs[0]), sb(docs[1]);
  for (int n = 0; n < 50 && !(a.eot && b.eot); ++n) {
    if (!a.eot) together[0].push_back(build_lines(a.run, a.pg, a.mode, sa.get(), a.eot));
    if (!b.eot) together[1].push_back(build_lines(b.run, b.pg, b.mode, sb.get(), b.eot));
  }
  for (const auto& lines : alone) {
    EXPECT_GT(lines.size(), 3u);
    EXPECT_LT(lines.size(), 50u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "(null)"), 0);
  }
  EXPECT_EQ(together[0], alone[0]);
  EXPECT_EQ(together[1], alone[1]);
}

}  // namespace

// The three lists of format codes agree: every record of the shipped format
// code file and every code the table generator makes a rule for has a
// record and an action in the line builder.
TEST(FormatCodeList, EveryCodeHasAnAction) {
  std::vector<std::string> file_codes;
  std::string console = qortest::capture_stdout([&] {
    FormatCodeTable table;
    ASSERT_TRUE(QO_GetBFormatCodes(QOR_FORMAT_CODE_FILE, 40, 25, table));
    for (const QO_FCode& r : table.records) {
      std::string core(r.in + 1);
      while (!core.empty() && core.back() >= 'a' && core.back() <= 'z') core.pop_back();
      file_codes.push_back(core);
    }
  });
  EXPECT_EQ(console, "");
  EXPECT_GT(file_codes.size(), 20u);

  // The generator's list, read from the script without running it.
  const std::string cmd = std::string(QOR_PYTHON) +
                          " -c \"import ast,sys; t=ast.parse(open(sys.argv[1]).read()); "
                          "print(*next(ast.literal_eval(n.value) for n in t.body "
                          "if isinstance(n, ast.Assign) and getattr(n.targets[0], 'id', '') == 'FORMAT_CODES'))\" " +
                          QOR_MAKE_ENGLISH;
  std::FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::vector<std::string> generator_codes;
  char word[64];
  while (std::fscanf(p, "%63s", word) == 1) generator_codes.push_back(word);
  EXPECT_EQ(pclose(p), 0) << cmd;
  EXPECT_GT(generator_codes.size(), 20u);

  for (const std::string& code : file_codes) {
    SCOPED_TRACE("format code file: " + code);
    EXPECT_TRUE(line_builder_has_action(code.c_str()));
  }
  for (const std::string& code : generator_codes) {
    SCOPED_TRACE("make_english.py FORMAT_CODES: " + code);
    EXPECT_TRUE(line_builder_has_action(code.c_str()));
  }
}
