// Back-translation through the built programs: qortrans -b on the hard
// cases of golden/back-rules.txt in both codes and grades, cells with no
// reading, Unicode braille in; brlproof --print on pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "golden_sets.h"
#include "run_program.h"
#include "test_support.h"

namespace {

// The rows of golden/back-rules.txt: braille, a tab, print.
using qortest::GoldenSet;
using qortest::read_sets;

program_run back(const std::string& options, const std::string& input) {
  qortest::TempDir dir;
  qortest::write_file(dir.file("in.brl"), input);
  return run_program(std::string(QORTRANS_PATH) + " -b " + options, dir.file("in.brl"));
}

TEST(BackGolden, EveryFamily) {
  const auto sets = read_sets(qortest::read_file(std::string(GOLDEN_DIR) + "/back-rules.txt"));
  ASSERT_GE(sets.size(), 8u);
  for (const GoldenSet& set : sets) {
    SCOPED_TRACE(set.name);
    program_run run = back(set.options, qortest::set_input(set));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    qortest::expect_set_output(set, run.out);
  }
}

// Cells no rule writes stay braille between the marks, one warning a line;
// Unicode braille and lower-case braille ASCII read as the same cells;
// blanks are kept.
TEST(BackTranslation, InputForms) {
  struct Case {
    const char* options;
    const char* braille;
    const char* print;
    const char* err;
  } cases[] = {
      {"-c ueb", "CAT_ DOG\n_ X\n", "cat\u27E6\u2838\u27E7 dog\n\u27E6\u2838\u27E7 it\n",
       "Warning: line 1: 1 cell with no reading, kept as braille\n"
       "Warning: line 2: 1 cell with no reading, kept as braille\n"},
      {"-c ueb", "\u2803\u2825\u281E\u281E\u283B\n", "butter\n", ""},
      {"", "b  butt]\r\n", "but  butter\n", ""},
      {"-g 1", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.braille);
    program_run run = back(c.options, c.braille);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.print);
    EXPECT_EQ(run.err, c.err);
  }
}

// The forward options mean nothing backwards and are refused.
TEST(BackTranslation, ForwardOptionsRefused) {
  for (const char* o : {"-u", "-k", "-x", "-a QOBACRO.TAB"}) {
    SCOPED_TRACE(o);
    program_run run = back(o, "B\n");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "qortrans: -b reads braille and writes print; it takes -c, -g and -t only\n");
  }
}

// A word far longer than any sign (a rule of dashes, an address) is read in
// pieces, none of them lost.
TEST(BackTranslation, VeryLongWord) {
  std::string braille, print;
  for (int i = 0; i < 400; ++i) {
    braille += "CAT-";
    print += "cat-";
  }
  program_run run = back("-c ueb -g 1", braille + "\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, print + "\n");
  EXPECT_EQ(run.err, "");
}

// brlproof --print: each page's numbers on a line of their own, the text
// without them; a word divided at its hyphen is read whole.
TEST(BrlproofPrint, PagesNumbersAndDividedWords) {
  qortest::TempDir dir;
  qortest::write_file(dir.file("story.brf"),
                      "                    ,! ,/ORY              #A\r\n"
                      "  ,! CAT SAT ON A WELL-\r\n"
                      "\"KN MAT4\r\n"
                      "\f"
                      "                                          #B\r\n"
                      "  ,X SLEPT4\r\n"
                      "\f"
                      "  ,! 5D4\r\n"
                      "\r\n"
                      "                                          #C\r\n"
                      "\f");
  program_run run = run_program(std::string(BRLPROOF_PATH) + " --print -c ueb story.brf", "", dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "--- page 1: The Story ---\n"
            "  The cat sat on a well-known mat.\n"
            "--- page 2 ---\n"
            "  It slept.\n"
            "--- page 3 ---\n"
            "  The end.\n"
            "\n");
  EXPECT_EQ(run.err, "");
}

TEST(BrlproofPrint, Errors) {
  qortest::TempDir dir;
  program_run run = run_program(std::string(BRLPROOF_PATH) + " --print -c xyz a.brf", "", dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "brlproof: -c takes ueb or seb, not xyz\n");
  run = run_program(std::string(BRLPROOF_PATH) + " --print missing.brf", "", dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("cannot open missing.brf"), std::string::npos) << run.err;
}

// A PEF book of volumes of pages, its rows given in braille ASCII.
std::string pef_of(const std::vector<std::vector<std::vector<std::string>>>& volumes) {
  static const std::string kCells = " A1B'K2L@CIF/MSP\"E3H9O6R^DJG>NTQ,*5<-U8V.%[$+X!&;:4\\0Z7(_?W]#Y)=";
  std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<pef version=\"2008-1\" xmlns=\"http://www.daisy.org/ns/2008/pef\"><head/><body>\n";
  for (const auto& v : volumes) {
    x += "<volume cols=\"40\" rows=\"25\" rowgap=\"0\" duplex=\"false\"><section>\n";
    for (const auto& page : v) {
      x += "<page>";
      for (const std::string& row : page) {
        x += "<row>";
        for (char c : row) {
          const auto dots = static_cast<unsigned>(kCells.find(c));
          x += "\xE2";
          x += static_cast<char>(0xA0 | (dots >> 6));
          x += static_cast<char>(0x80 | (dots & 0x3F));
        }
        x += "</row>";
      }
      x += "</page>\n";
    }
    x += "</section></volume>\n";
  }
  return x + "</body></pef>\n";
}

// A PEF book reads as the same pages do from an embosser file, each volume
// begun by a line of its own.
TEST(BrlproofPrint, PefBookPageByPage) {
  qortest::TempDir dir;
  qortest::write_file(dir.file("story.pef"),
                      pef_of({{{"                    ,! ,/ORY              #A", "  ,! CAT SAT ON A WELL-", "\"KN MAT4"},
                               {"                                          #B", "  ,X SLEPT4"}},
                              {{"  ,! 5D4", "", "                                          #C"}, {}}}));
  program_run run = run_program(std::string(BRLPROOF_PATH) + " --print -c ueb story.pef", "", dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "--- volume 1 ---\n"
            "--- page 1: The Story ---\n"
            "  The cat sat on a well-known mat.\n"
            "--- page 2 ---\n"
            "  It slept.\n"
            "--- volume 2 ---\n"
            "--- page 3 ---\n"
            "  The end.\n"
            "\n"
            "--- page 4 ---\n");
  EXPECT_EQ(run.err, "");
  // One volume: no volume lines.
  qortest::write_file(dir.file("one.pef"), pef_of({{{"  ,X SLEPT4"}}}));
  run = run_program(std::string(BRLPROOF_PATH) + " --print -c ueb one.pef", "", dir.path());
  EXPECT_EQ(run.out, "--- page 1 ---\n  It slept.\n");
}

// What is no PEF book, or one that could reach outside itself or grow
// without bound, is refused with its reason, and nothing is written.
TEST(BrlproofPrint, PefRefused) {
  qortest::TempDir dir;
  const std::string ns = "xmlns=\"http://www.daisy.org/ns/2008/pef\"";
  struct Case {
    const char* name;
    std::string text;
    const char* err;
  } cases[] = {
      {"entity", "<?xml version=\"1.0\"?><!DOCTYPE pef [<!ENTITY a \"aaaa\">]><pef " + ns + "/>",
       "declares entities of its own"},
      {"outside", "<?xml version=\"1.0\"?><!DOCTYPE pef SYSTEM \"http://127.0.0.1:9/pef.dtd\"><pef " + ns +
                      "><body><volume><section><page><row>&x;</row></page></section></volume></body></pef>",
       "is not a PEF book (page 1, row 1 holds more than braille cells: an entity that is not read)"},
      {"html", "<html><body>hello</body></html>", "is not a PEF book (its root element is not pef"},
      {"no body", "<pef " + ns + "><head/></pef>", "is not a PEF book (it has no body)"},
      {"letters", "<pef " + ns + "><body><volume><section><page><row>\xE2\xA0\x81</row><row>ab</row></page>"
                                   "</section></volume></body></pef>",
       "is not a PEF book (page 1, row 2 holds U+0061, which is no braille cell)"},
      {"cut", "<pef " + ns + "><body><volume><sec", "is not well-formed XML"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(dir.file("out.txt").c_str());
    qortest::write_file(dir.file("bad.pef"), c.text);
    program_run run = run_program(std::string(BRLPROOF_PATH) + " --print bad.pef out.txt", "", dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.rfind("brlproof: bad.pef ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_FALSE(qortest::exists(dir.file("out.txt")));
  }
}

// The words of a print copy without its page lines.
std::vector<std::string> print_words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("--- ", 0) == 0) continue;
    std::istringstream in(line);
    for (std::string w; in >> w;) words.push_back(w);
  }
  return words;
}

// A pupil's story handed in as a BRF (pupil/README.md): read back page by
// page, it is the print she meant, word for word; as a PEF book it reads
// the same.
TEST(BrlproofPrint, PupilsStory) {
  const std::string dir = std::string(GOLDEN_DIR) + "/../pupil";
  program_run run = run_program(std::string(BRLPROOF_PATH) + " --print -c ueb story.brf", "", dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, qortest::read_file(dir + "/story-print.txt"));
  EXPECT_EQ(print_words(run.out), print_words(qortest::read_file(dir + "/story.txt")));

  qortest::TempDir tmp;
  const std::string brf = qortest::read_file(dir + "/story.brf");
  std::vector<std::vector<std::vector<std::string>>> book(1);
  std::istringstream pages(brf);
  for (std::string page; std::getline(pages, page, '\f');) {
    if (page.empty()) continue;
    std::vector<std::string> rows;
    std::istringstream in(page);
    for (std::string row; std::getline(in, row);) rows.push_back(row.substr(0, row.find('\r')));
    book[0].push_back(rows);
  }
  qortest::write_file(tmp.file("story.pef"), pef_of(book));
  program_run pef = run_program(std::string(BRLPROOF_PATH) + " --print -c ueb story.pef", "", tmp.path());
  ASSERT_EQ(pef.status, 0) << pef.err;
  EXPECT_EQ(pef.out, run.out);
}

}  // namespace
