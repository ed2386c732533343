#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

using qortest::read_file;
using qortest::TempDir;
using qortest::write_file;

namespace {

// Two embosser pages as the formatter writes them: CR LF line ends, a form
// feed after each page, a header line padded to the page width.
const char kTwoPages[] =
    ",! ,CAT ,SAT               #A\r\n"
    "\r\n"
    "  ,XY .5 - 9 WELL-KNOWN?\r\n"
    "\f"
    "(_/ ;:) = [@] \\*\"< >$%&+!'\r\n"
    "1234567890                 #B\r\n"
    "\f";

struct Result {
  int status;
  std::string out;
  std::string err;
};

// Runs brlproof in dir with the arguments (a shell word list).
Result brlproof(const TempDir& dir, const std::string& args) {
  std::string cmd = "cd '" + dir.path() + "' && '" BRLPROOF_EXE "' " + args + " >stdout.txt 2>stderr.txt";
  int rc = std::system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_file(dir.file("stdout.txt")), read_file(dir.file("stderr.txt"))};
}

std::string golden(const char* name) { return read_file(std::string(GOLDEN_DIR) + "/" + name); }

const char kUsage[] =
    "Usage: brlproof [--page-rule] INPUT [OUTPUT]\n"
    "       brlproof --print [-c ueb|seb] [-g 1|2] INPUT [OUTPUT]\n"
    "Writes the embosser-formatted braille file INPUT as Unicode braille to\n"
    "OUTPUT, or to standard output, with the same pages and lines. INPUT may\n"
    "also be a PEF book: its rows, a form feed after each page.\n"
    "  --page-rule  show each page break as a line of rules instead of a form feed\n"
    "  --print      write the braille back as print (UTF-8), page by page, each\n"
    "               page's numbers on a line of their own; an embosser file, a BRF\n"
    "               or a PEF book (each volume begun by a line of its own)\n"
    "  -c ueb|seb   with --print: the braille code (default seb, the British code\n"
    "               before UEB)\n"
    "  -g 1|2       with --print: the grade (default 2)\n"
    "  -h, --help   this text\n"
    "  --version    the version\n";

}  // namespace

TEST(Brlproof, ProofCopyKeepsPagesAndLines) {
  TempDir dir;
  write_file(dir.file("DOC.EMB"), kTwoPages);

  Result r = brlproof(dir, "DOC.EMB proof.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir.file("proof.txt")), golden("two_pages.txt"));

  r = brlproof(dir, "--page-rule doc.emb");  // found case-blind, written to standard output
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, golden("two_pages_rule.txt"));
}

// A PEF book's rows as they are, a form feed (or the rule) after each page;
// one that is no PEF book is refused, and no proof is written.
TEST(Brlproof, PefBookAsProofCopy) {
  TempDir dir;
  write_file(dir.file("book.pef"),
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<pef version=\"2008-1\" "
             "xmlns=\"http://www.daisy.org/ns/2008/pef\"><head/><body><volume cols=\"40\" rows=\"25\" "
             "rowgap=\"0\" duplex=\"true\"><section><page><row>\u2801\u2800\u28FF</row><row/></page>"
             "<page/></section></volume></body></pef>\n");
  Result r = brlproof(dir, "book.pef proof.txt");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(dir.file("proof.txt")), "\u2801\u2800\u28FF\n\n\f\f");
  write_file(dir.file("bad.pef"), "<?xml version=\"1.0\"?><pef/>");
  r = brlproof(dir, "bad.pef proof2.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "brlproof: bad.pef is not a PEF book (its root element is not pef in the namespace "
                   "http://www.daisy.org/ns/2008/pef)\n");
  EXPECT_FALSE(qortest::exists(dir.file("proof2.txt")));
}

TEST(Brlproof, BytesThatAreNoCellsShowAsQuestionMarks) {
  TempDir dir;
  write_file(dir.file("odd.emb"), "A\tB\r\nC\rD\t\r\n\f\x1B\r\n");
  Result r = brlproof(dir, "--page-rule odd.emb");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "\u2801?\u2803\n\u2809?\u2819?\n" + std::string(
                       "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
                       "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500") +
                       "\n?\n");
  EXPECT_EQ(r.err,
            "brlproof: byte 0x09 is no braille cell, shown as ?: 2 times, first on page 1, line 1\n"
            "brlproof: byte 0x0D is no braille cell, shown as ?: 1 time, first on page 1, line 2\n"
            "brlproof: byte 0x1B is no braille cell, shown as ?: 1 time, first on page 2, line 1\n");
}

TEST(Brlproof, FailuresSayWhatWentWrong) {
  TempDir dir;
  write_file(dir.file("doc.emb"), kTwoPages);
  struct Case {
    const char* args;
    int status;
    std::string err;
  } cases[] = {
      {"", 2, kUsage},
      {"--pagerule doc.emb", 2, std::string("brlproof: unknown option --pagerule\n") + kUsage},
      {"a b c", 2, std::string("brlproof: too many file names\n") + kUsage},
      {"absent.emb", 1, "brlproof: cannot open absent.emb: No such file or directory\n"},
      {"doc.emb nodir/proof.txt", 1, "brlproof: cannot create nodir/proof.txt: No such file or directory\n"},
      {"doc.emb ./doc.emb", 1, "brlproof: ./doc.emb is the input file; name another output\n"},
      {"doc.emb /dev/full", 1, "brlproof: Not a regular file, not written: /dev/full\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Result r = brlproof(dir, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_EQ(read_file(dir.file("doc.emb")), kTwoPages) << "the input is never touched";
  EXPECT_EQ(brlproof(dir, "--help").out, kUsage);
}
