// The shipped tables against their golden sets: the UEB table through the
// built qortrans (-c ueb), one set per rule family, read from
// golden/ueb-rules.txt; and the British table, which the UEB features leave
// byte for byte as it was.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "golden_sets.h"
#include "run_program.h"
#include "test_support.h"

namespace {

// The rows of golden/ueb-rules.txt: print, a tab, braille.
using qortest::GoldenSet;
using qortest::read_sets;

TEST(UebGolden, EveryRuleFamily) {
  const auto sets = read_sets(qortest::read_file(std::string(GOLDEN_DIR) + "/ueb-rules.txt"));
  ASSERT_GE(sets.size(), 10u);
  for (const GoldenSet& set : sets) {
    SCOPED_TRACE(set.name);
    qortest::TempDir dir;
    qortest::write_file(dir.file("in.txt"), qortest::set_input(set));
    program_run run = run_program(std::string(QORTRANS_PATH) + " -c ueb " + set.options,
                                  dir.file("in.txt"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    qortest::expect_set_output(set, run.out);
  }
}

// golden/ueb-rulebook.txt: print TAB braille TAB the rule of the rulebook
// that decides it ('|' lines are comments), UTF-8, one run for the file, so
// that a row's braille also shows the reader's escapes at work.
TEST(UebRulebook, EverySection) {
  std::istringstream in(qortest::read_file(std::string(GOLDEN_DIR) + "/ueb-rulebook.txt"));
  struct Row {
    std::string print, braille, rule;
  };
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '|') continue;
    const std::size_t a = line.find('\t'), b = line.find('\t', a + 1);
    ASSERT_NE(b, std::string::npos) << "not a row: " << line;
    rows.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
  }
  ASSERT_GE(rows.size(), 20u);
  qortest::TempDir dir;
  std::string text;
  for (const Row& r : rows) text += r.print + "\n";
  qortest::write_file(dir.file("in.txt"), text);
  program_run run = run_program(std::string(QORTRANS_PATH) + " -c ueb -g 2", dir.file("in.txt"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");  // nothing of it is unidentified
  std::istringstream out(run.out);
  std::string got;
  for (const Row& r : rows) {
    SCOPED_TRACE("rule " + r.rule + ": " + r.print);
    ASSERT_TRUE(static_cast<bool>(std::getline(out, got)));
    EXPECT_EQ(got, r.braille);
  }
}

// UTF-8 of one code point.
std::string utf8(unsigned long cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// Every character of data/ueb-symbols.tsv, alone on a line, comes out as its
// UEB sign: the reader's numbering and the table's rules agree all through.
TEST(UebSymbols, EveryListedCharacterGivesItsSign) {
  std::istringstream in(qortest::read_file(std::string(DATA_DIR) + "/ueb-symbols.tsv"));
  std::vector<std::pair<std::string, std::string>> rows;  // code, sign
  std::string line, text;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    ASSERT_EQ(f.size(), 5u) << line;
    rows.emplace_back(f[0], f[2]);
    text += utf8(std::stoul(f[0].substr(2), nullptr, 16)) + "\n";
  }
  ASSERT_GE(rows.size(), 300u);
  qortest::TempDir dir;
  qortest::write_file(dir.file("in.txt"), text);
  program_run run = run_program(std::string(QORTRANS_PATH) + " -c ueb -g 2", dir.file("in.txt"));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::istringstream out(run.out);
  std::string got;
  for (const auto& [code, sign] : rows) {
    ASSERT_TRUE(static_cast<bool>(std::getline(out, got)));
    EXPECT_EQ(got, sign) << code;
  }
}

// The British table has no escape byte: a character beyond its 8-bit set
// reads as it did, its plain form, or a transcriber's note that names it.
TEST(BritishTable, TakesNoUebEscapes) {
  qortest::TempDir dir;
  qortest::write_file(dir.file("in.txt"), "5\xe2\x88\x92" "3 M\xc4\x81" "ori \xce\xb1\n");
  program_run run = run_program(std::string(QORTRANS_PATH) + " -c seb -g 2", dir.file("in.txt"));
  EXPECT_EQ(run.out, "#E-#C MAORI @.<@# GREEK SMALL LR ALPHA@.>\n");
  EXPECT_NE(run.err.find("No sign for U+03B1 GREEK SMALL LETTER ALPHA (1 time): a transcriber's note"),
            std::string::npos)
      << run.err;
}

// The British word dictionary: no groupsign across a compound's parts where
// the rules let one bridge them; their neighbours as before.
TEST(BritishTable, DictionaryKeepsCompoundPartsApart) {
  qortest::TempDir dir;
  qortest::write_file(dir.file("in.txt"),
                      "postholder postholders foredoomed infrared autoworker\n"
                      "post holder doomed infra red sweetheart toenail\n");
  program_run run = run_program(std::string(QORTRANS_PATH) + " -c seb -g 2", dir.file("in.txt"));
  EXPECT_EQ(run.out, "PO/HOLD] PO/HOLD]S =EDOOM$ 9FRAR$ AUTO\"W]\n"
                     "PO/ HOLD] DOOM$ 9FRA R$ SWEETHE>T TOENAIL\n");
}

std::string runtime_file(const std::string& name) {
  const std::string q = QORTRANS_PATH;
  return q.substr(0, q.rfind('/') + 1) + name;
}

// The British table as the build compiles it is the golden file: the UEB
// table's features leave it as it was, and only the compounds of the shared
// word-structure data changed it, as rules and as its word dictionary.
TEST(BritishTable, BinaryIsUnchanged) {
  const std::string built = qortest::read_file(runtime_file("QORBRL.TAB"));
  ASSERT_FALSE(built.empty());
  EXPECT_TRUE(built == qortest::read_file(std::string(GOLDEN_DIR) + "/QORBRL.TAB"));
}

// -c seb is the default table; -c ueb and a bare -t name find the shipped
// UEB table beside qortrans.
TEST(UebGolden, CodeSwitches) {
  struct Case {
    const char* options;
    const char* braille;
  } cases[] = {
      {"", "! BBC & 'EM"},
      {"-c seb", "! BBC & 'EM"},
      {"-c ueb", ",! ,,BBC & 'EM"},
      {"-t QORUEB.TAB", ",! ,,BBC & 'EM"},
      {"-c ueb -t QORBRL.TAB", "! BBC & 'EM"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    qortest::TempDir dir;
    qortest::write_file(dir.file("in.txt"), "The BBC and 'em\n");
    program_run run = run_program(std::string(QORTRANS_PATH) + " " + c.options, dir.file("in.txt"),
                                  dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, std::string(c.braille) + "\n");
  }
}

}  // namespace
