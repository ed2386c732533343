#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "acronyms.h"
#include "reset_all.h"
#include "test_support.h"
#include "translator.h"

using qortest::capture_stdout;
using qortest::TempDir;
using qortest::write_file;

namespace {

std::string box(const std::string& msg, const std::string& fn) {
  return "\n **** QOR Error Message ****\n in function " + fn + "\n error : " + msg + "\n";
}

// n records "Z0001|r1" ... all beginning with the same byte.
std::string numbered_records(int n) {
  std::string s;
  char line[32];
  for (int i = 1; i <= n; ++i) {
    std::snprintf(line, sizeof line, "Z%04d|r%d\n", i, i);
    s += line;
  }
  return s;
}

class Acronyms : public ::testing::Test {
 protected:
  void SetUp() override { qor_reset_all(); }
  void TearDown() override { qor_reset_all(); }

  // A new translator for the next case; the acronym table needs no
  // translation table.
  void fresh() {
    qor_reset_all();
    t_ = std::make_unique<Translator>(table_);
  }
  Translator& T() { return *t_; }

  int load(const std::string& table) {
    write_file(dir.file("acro.tab"), table);
    return read_acronym_table(T(), dir.file("acro.tab").c_str());
  }

  std::string apply(const std::string& text) {
    std::vector<char> buf(std::max(text.size() + 1, acronym_room(T(), text.size())));
    std::copy(text.begin(), text.end(), buf.begin());
    process_acronyms(T(), buf.data(), buf.size());
    return buf.data();
  }

  TempDir dir;
  Table table_;
  std::unique_ptr<Translator> t_ = std::make_unique<Translator>(table_);
  qortest::KindsChecked kinds_;
};

TEST_F(Acronyms, ReplacesEntriesThatStandAsWords) {
  const std::string nato = "NATO|North Atlantic Treaty Organisation\n";
  struct Case {
    const char* name;
    std::string table;
    std::string text;
    std::string expected;
  } cases[] = {
      {"alone", nato, "the NATO summit", "the North Atlantic Treaty Organisation summit"},
      {"start and end of block", nato, "NATO", "North Atlantic Treaty Organisation"},
      {"in brackets", nato, "(NATO)", "(North Atlantic Treaty Organisation)"},
      {"before a hyphen", nato, "NATO-led", "North Atlantic Treaty Organisation-led"},
      {"after a hyphen", nato, "pre-NATO", "pre-North Atlantic Treaty Organisation"},
      {"after tab and line feed", "NATO|N\n", "a\tNATO\nNATO.", "a\tN\nN."},
      {"trailing letter", nato, "NATOs", "NATOs"},
      {"trailing digit or $", "NATO|N\n", "NATO2 NATO$", "NATO2 NATO$"},
      {"trailing letter with tl", "NATO|N|tl\n", "NATOs", "Ns"},
      {"after $", nato, "$NATO", "$NATO"},
      {"after =", nato, "=NATO", "=NATO"},
      {"after grave", nato, "`NATO", "`NATO"},
      {"inside a word", nato, "XNATO", "XNATO"},
      {"exact case only", "NATO|N\n", "NATO Nato nato", "N Nato nato"},
      {"ci any case", "NATO|N|ci\n", "NATO Nato nato", "N N N"},
      {"ci field in any case, later field", "NATO|N|x|CI\n", "nato", "N"},
      {"one letter before full stop", "A|ay\n", "A. A b A, c", "A. ay b ay, c"},
      {"longer entry first", "NAT|x\nNATO|y\n", "NATO NAT", "y x"},
      {"line without bar deletes", "ABC\n", "x ABC y", "x  y"},
      {"empty replacement deletes", "ABC|\n", "x ABC y", "x  y"},
      {"deletion at block start", "ABC\n", "ABC def ABC", " def "},
      {"blanks belong to the fields", " a|b \n", "( a y", "(b  y"},
      {"replacement ending in a letter", "ab|xy|tl\ncd|Q\n", "abcd", "xycd"},
      {"replacement ending in a blank", "ab|xy |tl\ncd|Q\n", "abcd", "xy Q"},
      {"replacement not searched again", "ab|ab ab\n", "ab", "ab ab"},
      {"earlier of two equal entries wins", "NATO|first\nNATO|second\n", "NATO", "first"},
      {"dos line ends", "NATO|N\r\n", "NATO x", "N x"},
      {"last line without line feed", "NATO|N", "NATO", "N"},
      {"more than 255 with one first byte", numbered_records(300), "Z0001 Z0300 Z0150",
       "r1 r300 r150"},
      {"ten first bytes", "a1|A\nb1|B\nc1|C\nd1|D\ne1|E\nf1|F\ng1|G\nh1|H\ni1|I\nj1|J|ci\n", "x J1 y a1 k1",
       "x J y A k1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    ASSERT_EQ(load(c.table), 1);
    EXPECT_EQ(apply(c.text), c.expected);
  }
}

TEST_F(Acronyms, LoadLimitsAndSkippedLines) {
  const std::string line120 = std::string(118, 'x') + "|y\n";
  struct Case {
    const char* name;
    std::string table;
    int result;
    std::string console;
  } cases[] = {
      {"511 records", numbered_records(511), 1, ""},
      {"comments and empty lines do not count", "|comment\n\n" + numbered_records(511), 1, ""},
      {"one comment more", numbered_records(511) + "|c\n", 0,
       box("Too many acronyms\nMax: 512", "read_acronym_table")},
      {"one empty line more", numbered_records(511) + "\n", 0,
       box("Too many acronyms\nMax: 512", "read_acronym_table")},
      {"120 characters", line120, 1, ""},
      {"121 characters", "a|b\nc|d\n" + std::string(121, 'x') + "\n", 0,
       box("Entry 3 too long.\nMax. should be 120", "read_acronym_table")},
      {"long last line without line feed", std::string(121, 'x'), 0,
       box("Entry 1 too long.\nMax. should be 120", "read_acronym_table")},
      {"empty file", "", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    int r = -1;
    std::string out = capture_stdout([&] { r = load(c.table); });
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(out, c.console);
  }
}

TEST_F(Acronyms, MissingTableIsReportedByTheOpen) {
  std::string name = dir.file("none.tab");
  int r = -1;
  std::string out = capture_stdout([&] { r = read_acronym_table(T(), name.c_str()); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(out, box("Error while opening file: " + name, "QOR_fopen"));
}

TEST_F(Acronyms, ReplacementsNeverWriteBeyondTheBuffer) {
  ASSERT_EQ(load("A|a long replacement\n"), 1);
  char small[16] = "A b A";
  process_acronyms(T(), small, sizeof small);
  EXPECT_STREQ(small, "A b A");  // nothing fits; nothing is lost

  std::string text;
  for (int i = 0; i < 128; ++i) text += "A ";
  std::string expected;
  for (int i = 0; i < 128; ++i) expected += "a long replacement ";
  EXPECT_EQ(apply(text), expected);
}

TEST_F(Acronyms, ClosedTableReplacesNothing) {
  ASSERT_EQ(load("NATO|N\n"), 1);
  close_acronym_table(T());
  EXPECT_EQ(apply("NATO"), "NATO");
}

// Positive when the first sorts before the second in ascending order.
TEST(AcroCompare, IsTheNegatedUnsignedComparison) {
  char nat[] = "NAT", nato[] = "NATO", high[] = "\xe9t\xe9";
  acro a{nat, nullptr, 0, 0}, b{nato, nullptr, 0, 0}, h{high, nullptr, 0, 0};
  EXPECT_GT(acro_compare(&a, &b), 0);
  EXPECT_LT(acro_compare(&b, &a), 0);
  EXPECT_EQ(acro_compare(&a, &a), 0);
  EXPECT_GT(acro_compare(&b, &h), 0);
}

}  // namespace
