#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "layout.h"
#include "page_state.h"

namespace {

class Layouts : public ::testing::Test {
 protected:
  Layout l_{};  // the alignments' results, fresh for each test
};

std::string str(const char* s) { return s != nullptr ? s : "(null)"; }

}  // namespace

TEST_F(Layouts, TabJumpDrawsLeadersAndPlacesTheWord) {
  struct Row {
    const char* name;
    std::uint16_t stop;
    char type;
    std::uint16_t pos;
    std::uint16_t lpos;
    const char* word;
    std::uint16_t llength;
    std::string drawn;  // cells after the text, or "(null)" for a failed jump
    int column;         // where the word then begins, 1-based
  };
  const std::vector<Row> rows = {
      {"left, blank leader", 1, 'L', 20, 5, "abcd", 40, std::string(13, ' '), 20},
      {"left, dot 3 leader", 8, 'L', 20, 5, "abcd", 40, " " + std::string(12, '\''), 20},
      {"left, dots 3-6 leader", 9, 'L', 20, 5, "abcd", 40, " " + std::string(12, '-'), 20},
      {"left, short jump", 9, 'L', 20, 17, "abcd", 40, " ", 20},
      {"left, just the caller's blank", 1, 'L', 20, 18, "abcd", 40, "", 20},
      {"left, at the stop", 1, 'L', 20, 19, "abcd", 40, "(null)", 0},
      {"left, leader from the line start", 9, 'L', 20, 0, "abcd", 40, std::string(18, '-'), 20},
      {"left, word does not fit", 1, 'L', 20, 5, "abcdef", 24, "(null)", 0},
      {"right", 1, 'R', 30, 10, "abcd", 40, std::string(15, ' '), 27},
      {"right, line full", 1, 'R', 30, 10, "abcd", 11, "(null)", 0},
      {"decimal", 1, 'D', 25, 3, "#ab1c", 40, std::string(17, ' '), 22},
      {"decimal integer", 1, 'D', 25, 3, "#abc", 40, "", 5},
      {"decimal without a point", 1, 'D', 25, 3, "#a", 40, std::string(18, ' '), 23},
      {"decimal, point but no sign", 1, 'D', 25, 3, "ab1c", 40, std::string(18, ' '), 23},
      {"decimal, fraction too long", 1, 'D', 25, 3, "#ab1cde", 25, "(null)", 0},
      {"unset stop", 1, '\0', 20, 5, "abcd", 40, "(null)", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    tab tabs[QO_TABCOUNT] = {};
    tabs[r.stop - 1].type = r.type;
    tabs[r.stop - 1].pos = r.pos;
    char line[QO_LINESIZE] = {};
    std::memset(line, 'x', r.lpos);
    std::uint16_t lpos = r.lpos;
    char* res = QO_tabjump(r.stop, tabs, line, &lpos, r.llength, r.word);
    EXPECT_EQ(tabs[r.stop - 1].filler, r.stop == 8 ? '\'' : r.stop == 9 ? '-' : ' ');
    if (r.drawn == "(null)") {
      EXPECT_EQ(res, nullptr);
      EXPECT_EQ(lpos, r.lpos);
      continue;
    }
    ASSERT_EQ(res, line);
    EXPECT_EQ(std::string(line), std::string(r.lpos, 'x') + r.drawn);
    EXPECT_EQ(lpos, std::strlen(line));
    EXPECT_EQ(lpos + 2, r.column);  // the caller's blank, then the word
  }
}

TEST_F(Layouts, TabJumpToAStopOutsideOneToNine) {
  tab tabs[QO_TABCOUNT] = {};
  char line[QO_LINESIZE] = {};
  std::uint16_t lpos = 0;
  EXPECT_EQ(QO_tabjump(0, tabs, line, &lpos, 40, "a"), nullptr);
  EXPECT_EQ(QO_tabjump(10, tabs, line, &lpos, 40, "a"), nullptr);
}

TEST_F(Layouts, SetTab) {
  struct Row {
    const char* name;
    std::uint16_t number;
    char type;
    std::uint16_t pos;
    int result;
    char stored;
  };
  const std::vector<Row> rows = {
      {"decimal in lower case", 3, 'd', 20, 0, 'D'},
      {"left", 1, 'L', 40, 0, 'L'},
      {"right", 9, 'r', 1, 0, 'R'},
      {"unknown type", 3, 'X', 20, -1, 0},
      {"stop 10", 10, 'L', 20, -1, 0},
      {"stop 0", 0, 'L', 20, -1, 0},
      {"column 0", 3, 'L', 0, -1, 0},
      {"beyond the line", 3, 'L', 41, -1, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    tab tabs[QO_TABCOUNT] = {};
    for (tab& t : tabs) t.filler = '*';
    EXPECT_EQ(QO_settab(r.number, r.type, r.pos, tabs, 40), r.result);
    if (r.result == 0) {
      EXPECT_EQ(tabs[r.number - 1].type, r.stored);
      EXPECT_EQ(tabs[r.number - 1].pos, r.pos);
      EXPECT_EQ(tabs[r.number - 1].filler, '*');
    } else {
      for (const tab& t : tabs) EXPECT_EQ(t.type, 0);
    }
  }
}

TEST_F(Layouts, SetMargin) {
  struct Row {
    std::int16_t value;
    int result;
    std::int16_t stored;
  };
  const std::vector<Row> rows = {{-3, 3, -3}, {35, 35, 35}, {36, -1, 7}, {-36, -1, 7}, {0, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    std::int16_t marg = 7;
    EXPECT_EQ(QO_setmargin(r.value, &marg, 35), r.result);
    EXPECT_EQ(marg, r.stored);
  }
}

TEST_F(Layouts, FillerIsCutToTheRoom) {
  struct Row {
    const char* name;
    std::uint16_t n;
    std::uint16_t lpos;
    std::uint16_t llength;
    int added;  // -1: refused
  };
  const std::vector<Row> rows = {
      {"cut to four", 10, 36, 40, 4},
      {"fits", 3, 10, 40, 3},
      {"no room", 3, 40, 40, -1},
      {"nothing asked", 0, 10, 40, -1},
      {"line buffer bounds a long line", 200, 100, 300, 27},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    char line[QO_LINESIZE] = {};
    std::memset(line, 'x', r.lpos < QO_LINESIZE ? r.lpos : QO_LINESIZE - 1);
    std::uint16_t lpos = r.lpos;
    char* res = QO_mkfiller('-', r.n, line, &lpos, r.llength);
    if (r.added < 0) {
      EXPECT_EQ(res, nullptr);
      EXPECT_EQ(lpos, r.lpos);
    } else {
      EXPECT_EQ(res, line);
      EXPECT_EQ(lpos, r.lpos + r.added);
      EXPECT_EQ(std::string(line), std::string(static_cast<std::size_t>(r.lpos), 'x') + std::string(static_cast<std::size_t>(r.added), '-'));
    }
  }
}

TEST_F(Layouts, CentreAndRightJustify) {
  struct Row {
    const char* name;
    bool centre;
    std::size_t len;
    std::uint16_t width;
    std::uint16_t startpos;
    int blanks;  // -1: refused
  };
  const std::vector<Row> rows = {
      {"centre odd length", true, 5, 40, 0, 18},
      {"centre even length", true, 6, 40, 0, 17},
      {"centre with ten to spare", true, 30, 40, 0, 5},
      {"centre without ten to spare", true, 31, 40, 0, -1},
      {"centre after used cells", true, 5, 40, 10, 13},
      {"centre within 63 cells", true, 44, 80, 0, 18},
      {"centre beyond 63 cells", true, 50, 80, 0, -1},
      {"right with five to spare", false, 35, 40, 0, 5},
      {"right without five to spare", false, 36, 40, 0, -1},
      {"right after used cells", false, 10, 40, 5, 25},
      {"right beyond 63 cells", false, 10, 80, 0, -1},
      {"right of a text over 63", false, 70, 100, 0, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string text(r.len, 'a');
    char* res = r.centre ? QO_BEmbCentre(l_, text.c_str(), r.width, r.startpos)
                         : QO_BEmbRjust(l_, text.c_str(), r.width, r.startpos);
    if (r.blanks < 0)
      EXPECT_EQ(res, nullptr);
    else
      EXPECT_EQ(str(res), std::string(static_cast<std::size_t>(r.blanks), ' ') + text);
  }
}

TEST_F(Layouts, ResultsKeepUntilTheNextCallOfTheSameRoutine) {
  char* c = QO_BEmbCentre(l_, "ab", 40, 0);
  char* r = QO_BEmbRjust(l_, "cd", 40, 0);
  EXPECT_EQ(std::string(c), std::string(19, ' ') + "ab");
  EXPECT_EQ(std::string(r), std::string(38, ' ') + "cd");
  // Centring its own result is allowed.
  EXPECT_EQ(str(QO_BEmbCentre(l_, c + 19, 20, 0)), std::string(9, ' ') + "ab");
}

TEST_F(Layouts, PadWithBlanks) {
  char buf[8] = "abc";
  EXPECT_EQ(QO_BEmbPad(buf, 6), buf);
  EXPECT_EQ(std::string(buf), "abc   ");
  EXPECT_EQ(QO_BEmbPad(buf, 6), nullptr);  // already that long
  EXPECT_EQ(QO_BEmbPad(buf, 3), nullptr);
  EXPECT_EQ(QO_BEmbPad(buf, 8), nullptr);  // no room for the terminator
  EXPECT_EQ(std::string(buf), "abc   ");
  EXPECT_EQ(QO_BEmbPad(buf, 7), buf);
  EXPECT_EQ(std::string(buf), "abc    ");
}
