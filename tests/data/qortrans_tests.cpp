// qortrans: its command line, the cut of long lines, the removal of format
// codes, and the program as a pipe (stopping errors, long lines, tables).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "binary_table.h"
#include "qortrans.h"
#include "run_program.h"
#include "test_support.h"

namespace {

std::string repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

TEST(QortransCut, BlocksEndBeforeASpaceAndKeepJoiningWordsWithTheNext) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t cut;
  } cases[] = {
      {"short line whole", "the cat sat", 11},
      {"cut at the last space in reach", repeat("word ", 60), 254},
      {"joining word moves on", repeat("word ", 50) + "and the " + repeat("x", 100), 249},
      {"no space: cut at the limit", repeat("x", 300), 256},
  };
  Table table;  // none loaded: no table's markers or capitals
  Translator tr{table};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(qortrans_cut(tr, c.text), c.cut);
  }
}

TEST(QortransStripCodes, CodesGoAndWordsStayApart) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"\x01" "B2 HELLO", "HELLO"},
      {"WORD \x01P NEXT", "WORD NEXT"},
      {"WORD\x01NL MORE", "WORD MORE"},
      {"END\x01PG", "END"},
      {"\x01H \x01NL \x01" "CS TEXT", "TEXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(qortrans_strip_codes(c.in), c.out);
  }
}

TEST(QortransArgs, OptionsAndUsageErrors) {
  struct Case {
    std::vector<const char*> argv;
    int result;
    const char* err;
  } cases[] = {
      {{"qortrans", "-g", "1", "-t", "my.tab", "-a", "acro.tab", "-x", "-k", "-u", "in.txt"}, 1, ""},
      {{"qortrans", "-g", "3"}, -1, "qortrans: grade must be 1 or 2, not 3\n"},
      {{"qortrans", "-t"}, -1, "qortrans: -t needs a file name\n"},
      {{"qortrans", "-c"}, -1, "qortrans: -c needs a braille code (ueb or seb)\n"},
      {{"qortrans", "-c", "UEB1"}, -1, "qortrans: the code must be ueb or seb, not UEB1\n"},
      {{"qortrans", "-z"}, -1,
       "qortrans: unknown option -z (qortrans -h for help)\n"
       "usage: qortrans [-g 1|2] [-c ueb|seb | -t TABLE] [-a ACRONYMS] [-x] [-k] [-u] [FILE]\n"
       "       qortrans -b [-g 1|2] [-c ueb|seb | -t TABLE] [FILE]\n"},
      // After --, a name whatever it begins with.
      {{"qortrans", "--", "-z", "-y"}, -1, "qortrans: one input file only (-z and -y)\n"},
      {{"qortrans", "a.txt", "b.txt"}, -1, "qortrans: one input file only (a.txt and b.txt)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.err);
    qortrans_options o;
    char* err_text = nullptr;
    std::size_t err_len = 0;
    FILE* err = open_memstream(&err_text, &err_len);
    int r = qortrans_args(static_cast<int>(c.argv.size()), const_cast<char**>(c.argv.data()), o,
                          stdout, err);
    std::fclose(err);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(std::string(err_text, err_len), c.err);
    std::free(err_text);
    if (r == 1) {
      EXPECT_EQ(o.grade, 1);
      EXPECT_EQ(o.table, "my.tab");
      EXPECT_EQ(o.acronyms, "acro.tab");
      EXPECT_TRUE(o.trace && o.keep_codes && o.unicode);
      EXPECT_EQ(o.input, "in.txt");
    }
  }
}

class QortransRun : public ::testing::Test {
 protected:
  program_run run(const std::string& options, const std::string& input) {
    qortest::write_file(dir.file("in.txt"), input);
    return run_program(std::string(QORTRANS_PATH) + " " + options, dir.file("in.txt"));
  }
  qortest::TempDir dir;
};

// A stopping error is reported; the lines after it are translated as
// usual. The table here is the shipped one with "the" made a zero-shift
// rule, which the engine stops on after ten in a row.
TEST_F(QortransRun, GoesOnAfterAStoppingError) {
  std::string text = qortest::read_file(ENGLISH_TXT);
  const std::string rule = "\nTHE|         09 3";
  const std::size_t at = text.find(rule);
  ASSERT_NE(at, std::string::npos);
  text[at + rule.size() - 1] = '0';
  qortest::write_file(dir.file("stop.txt"), text);
  ASSERT_EQ(std::system((std::string(TABLECOMP_PATH) + " " + dir.file("stop.txt") + " " +
                         dir.file("stop.tab") + " </dev/null >/dev/null 2>&1").c_str()),
            0);
  program_run r = run("-t " + dir.file("stop.tab"), "the\nand the cat\ncat\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "CAT\n");
  EXPECT_NE(r.err.find("qortrans: line 1: translation stopped (error bits 0x40); "
                       "the braille of the line is incomplete\n"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("qortrans: line 2: translation stopped"), std::string::npos) << r.err;
}

TEST_F(QortransRun, LongLinesAreTranslatedWhole) {
  program_run r = run("", repeat("the cat sat ", 100) + "\n");
  EXPECT_EQ(r.status, 0) << r.err;
  std::string want = repeat("! CAT SAT ", 100);
  want.pop_back();
  EXPECT_EQ(r.out, want + "\n");
}

// A line longer than a piece is read in pieces: a character, a CR LF or a
// block may stand across the cut, and the braille is that of the whole line.
TEST_F(QortransRun, LinesLongerThanAPieceAreTheSameAsWhole) {
  const std::string words = repeat("the cat sat ", 5461);  // 65532 bytes
  ASSERT_EQ(words.size() + 3, QORTRANS_SEGMENT - 1);
  program_run tail = run("-g 1", "caf\xc3\xa9 dog\n");
  ASSERT_EQ(tail.status, 0) << tail.err;
  std::string cut_cr = std::string(QORTRANS_SEGMENT - 1, 'x') + "\r\n";
  program_run r = run("-g 1", words + "caf\xc3\xa9 dog\r\n" + cut_cr + "end\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, repeat("THE CAT SAT ", 5461) + tail.out + std::string(QORTRANS_SEGMENT - 1, 'X') +
                       "\nEND\n");
}

// A line of just a piece's length: its line feed, or the end of the input,
// comes alone in the next piece.
TEST_F(QortransRun, ALineOfJustAPieceEndsThere) {
  const std::string x(QORTRANS_SEGMENT, 'x'), y(QORTRANS_SEGMENT, 'y');
  program_run r = run("-g 1", x + "\nend\n" + y);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::string(QORTRANS_SEGMENT, 'X') + "\nEND\n" + std::string(QORTRANS_SEGMENT, 'Y') + "\n");
}

// Blanks that end a piece are taken, not held for the next: a line of
// nothing but blanks (or NULs, which are dropped) never gathers in memory,
// and the braille is that of the whole line.
TEST_F(QortransRun, BlanksThatEndAPieceAreTakenNotHeld) {
  const std::string table = dir.file("t.tab");
  ASSERT_EQ(std::system((std::string(TABLECOMP_PATH) + " " + ENGLISH_TXT + " " + table +
                         " </dev/null >/dev/null 2>&1").c_str()),
            0);
  Table t;
  ASSERT_EQ(qortest::capture_stdout([&] { readbin(t, table.c_str()); }), "");
  Translator tr{t};
  qortrans_options o;
  o.grade = 1;
  qortrans_line_state st;
  std::string braille;
  std::uint16_t failed = 0;
  bool stop = false;
  const std::string blanks(3 * QORTRANS_BLOCK, ' ');
  for (const std::string& piece : {"cat" + blanks, blanks, blanks}) {
    EXPECT_EQ(qortrans_blocks(tr, piece, false, o, st, braille, failed, stop), piece.size());
  }
  EXPECT_EQ(qortrans_blocks(tr, "dog", true, o, st, braille, failed, stop), 3u);
  // The first braille of a translator names its grade for the formatter.
  EXPECT_EQ(qortrans_strip_codes(braille), qortrans_strip_codes(qortrans_line(tr, "cat" + blanks + "dog", o, failed)));
  EXPECT_EQ(qortrans_strip_codes(braille), "CAT DOG");
  EXPECT_EQ(failed, 0);

  program_run r = run("-g 1", "a" + std::string(5 * QORTRANS_SEGMENT, '\0') + "b \x01\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "AB\n");
  EXPECT_EQ(r.err, "\n **** QOR Error Message ****\n in function utf8_report\n error : Unidentified character "
                   "U+0000 (327680 times) dropped\n"
                   "\n **** QOR Error Message ****\n in function utf8_report\n error : Unidentified character "
                   "U+0001 (1 time) dropped\n");
}

TEST_F(QortransRun, AWordLongerThanABlockStaysOneWord) {
  program_run r = run("-g 1", repeat("abcdefghij", 60) + "\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, repeat("ABCDEFGHIJ", 60) + "\n");
}

TEST_F(QortransRun, FileArgumentCrLfAndEmptyLines) {
  qortest::write_file(dir.file("doc.txt"), "one\r\n\r\ntwo");
  program_run r = run_program(std::string(QORTRANS_PATH) + " -g 1 " + dir.file("doc.txt"), "");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "ONE\n\nTWO\n");
}

TEST_F(QortransRun, AcronymTable) {
  qortest::write_file(dir.file("acro.tab"), "| test\nNATO|North Atlantic\n");
  program_run r = run("-g 1 -a " + dir.file("acro.tab"), "the NATO summit\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "THE NORTH ATLANTIC SUMMIT\n");
}

TEST_F(QortransRun, TraceShowsEveryStepBeforeTheLine) {
  program_run r = run("-x", "but\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("rule  [BUT |"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"BUT\" -> \"B\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 2), "B\n");
}

TEST_F(QortransRun, UnicodeBraille) {
  program_run r = run("-u", "but\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\xE2\xA0\x83\n");  // dots 1 2
}

TEST_F(QortransRun, Utf16AndUtf32AreRefusedAndUnknownBytesCounted) {
  for (const std::string& mark : {std::string("\xFF\xFE"), std::string("\xFE\xFF"),
                                  std::string("\xFF\xFE\0\0", 4), std::string("\0\0\xFE\xFF", 4)}) {
    program_run r = run("", mark + "t\0h\0e\0\n\0");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "qortrans: standard input is UTF-16 or UTF-32 text (it begins with a byte-order "
                     "mark); give it as UTF-8\n");
  }
  program_run r = run("-g 1", "a\x81" "b\x81\n\x81\x02" "c\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "AB\n;C\n");  // the letter sign: c alone is a word
  EXPECT_EQ(r.err,
            "\n **** QOR Error Message ****\n in function utf8_report\n error : Unidentified character "
            "U+0081 (3 times) dropped\n"
            "\n **** QOR Error Message ****\n in function utf8_report\n error : Unidentified character "
            "U+0002 (1 time) dropped\n");
}

TEST_F(QortransRun, AnOutputThatCannotBeWrittenEndsTheRunWith3) {
  struct Case {
    const char* name;
    std::string command;
    std::string err;
  } cases[] = {
      {"full disk", " > /dev/full", "qortrans: error writing standard output: No space left on device\n"},
      {"closed pipe, SIGPIPE ignored", " | head -c 10 > /dev/null; exit ${PIPESTATUS[0]}",
       "qortrans: error writing standard output: Broken pipe\n"},
  };
  qortest::write_file(dir.file("in.txt"), repeat("the cat sat on the mat\n", 100000));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    program_run r = run_program("bash -c 'trap \"\" PIPE; " + std::string(QORTRANS_PATH) + " " +
                                    dir.file("in.txt") + c.command + "'", "");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(QortransRun, AnOutputThatIsTheInputIsRefused) {
  qortest::write_file(dir.file("in.txt"), "the cat\n");
  for (const std::string& tail : {" " + dir.file("in.txt") + " >> " + dir.file("in.txt"),
                                  " < " + dir.file("in.txt") + " >> " + dir.file("in.txt")}) {
    SCOPED_TRACE(tail);
    program_run r = run_program("bash -c '" + std::string(QORTRANS_PATH) + tail + "'", "");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "qortrans: the output is the input file; name another output\n");
    EXPECT_EQ(qortest::read_file(dir.file("in.txt")), "the cat\n");
  }
}

TEST_F(QortransRun, MissingTableIsReportedOnStandardError) {
  program_run r = run("-t " + dir.file("none.tab"), "text\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("**** QOR Error Message ****"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("qortrans: cannot load the translation table"), std::string::npos);
}

}  // namespace
