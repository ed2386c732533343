#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "bounded.h"
#include "console.h"
#include "files.h"
#include "terminal.h"
#include "test_support.h"

using qortest::capture_stdout;
using qortest::TempDir;

namespace {

void set_current(const std::string& dir) {
  current.drv[0] = '\0';
  copy_bounded(current.dir, dir);
}

void set_prog_dir(const std::string& dir) {
  prog.drv[0] = '\0';
  copy_bounded(prog.dir, dir + "/");
  copy_bounded(prog.name, "QORONDEL");
  prog.ext[0] = '\0';
}

FileInfo info(const char* dir, const char* ext) {
  FileInfo fi{};
  copy_bounded(fi.Dir, dir);
  copy_bounded(fi.Ext, ext);
  return fi;
}

}  // namespace

TEST(ErrorBox, PrintsTheThreePiecesWithNothingBetween) {
  std::string out = capture_stdout([] { QOR_Error("Something failed", "readfrombin", -1, -1); });
  EXPECT_EQ(out, "\n **** QOR Error Message ****\n in function readfrombin\n error : Something failed\n");
}

TEST(ErrorBox, QoErrorAddsTheSystemMessageOnlyForANonZeroErrno) {
  errno = 0;
  int r = 0;
  std::string out =
      capture_stdout([&] { r = QO_error(qor::Code::format_book, "QO_getword", "Bad code %s%d", "TB", 7); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(out, "\n **** QOR Error Message ****\n in function QO_getword\n error : Bad code TB7\n");

  errno = ENOENT;
  out =
      capture_stdout([&] { r = QO_error(qor::Code::format_book, "BRLEmbForm", "Cannot open %s", "x.brl"); });
  EXPECT_EQ(r, ENOENT);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(out,
            "\n **** QOR Error Message ****\n in function BRLEmbForm\n error : Cannot open x.brl: No "
            "such file or directory\n");
  errno = 0;
}

TEST(ErrorBox, QorFopenReportsAndClearsErrno) {
  TempDir dir;
  std::string name = dir.file("missing.txt");
  FILE* f = nullptr;
  std::string out = capture_stdout([&] { f = QOR_fopen(name.c_str(), "r"); });
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(out, "\n **** QOR Error Message ****\n in function QOR_fopen\n error : Error while opening file: " +
                     name + "\n");
}

TEST(Confirm, RepeatsThePromptUntilYOrNAndTakesEndOfInputAsNo) {
  struct Case {
    const char* keys;
    int result;
    int prompts;
  } cases[] = {{"xy", 1, 2}, {"Y", 1, 1}, {"n", 0, 1}, {"N", 0, 1}, {"", 0, 1}, {"ab", 0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    qortest::PipedStdin keys(c.keys);
    int r = -1;
    std::string out = capture_stdout([&] { r = Confirm("Abort Translation !", 12, 25); });
    EXPECT_EQ(r, c.result);
    std::string expected = "\n **** QOR Confirmation Message ****\n Abort Translation !";
    const char* k = c.keys;
    for (int i = 0; i < c.prompts; ++i) {
      expected += "Are you sure (y\\n) ? ";
      if (*k) expected += *k++;
    }
    EXPECT_EQ(out, expected);
  }
}

TEST(LocateFile, StartupDirectoryFirstThenProgramDirectory) {
  TempDir start, progdir;
  set_current(start.path());
  set_prog_dir(progdir.path());
  qortest::write_file(progdir.file("QORBRL.TAB"), "p");
  qortest::write_file(progdir.file("both.lst"), "p");
  qortest::write_file(start.file("both.lst"), "s");

  char name[81] = "QORBRL.TAB";
  EXPECT_EQ(LocateFile(name), 1);
  EXPECT_EQ(std::string(name), progdir.file("QORBRL.TAB"));

  copy_bounded(name, "BOTH.LST");  // found case-blind, in the start-up directory
  EXPECT_EQ(LocateFile(name), 1);
  EXPECT_EQ(std::string(name), start.file("both.lst"));

  copy_bounded(name, "nowhere.tab");
  std::string out = capture_stdout([&] { EXPECT_EQ(LocateFile(name), 0); });
  EXPECT_STREQ(name, "nowhere.tab");
  EXPECT_EQ(out, "\n **** QOR Error Message ****\n in function LocateFile\n error :  Cannot find file nowhere.tab\n");
  EXPECT_EQ(errno, 0);
}

TEST(LocateFile, ANameWithADirectoryIsLookedForNowhereElse) {
  TempDir start, progdir, other;
  set_current(start.path());
  set_prog_dir(progdir.path());
  qortest::write_file(progdir.file("T.TAB"), "p");
  qortest::write_file(start.file("T.TAB"), "s");
  std::string given = other.file("T.TAB");
  char name[81];
  copy_bounded(name, given);
  std::string out = capture_stdout([&] { EXPECT_EQ(LocateFile(name), 0); });
  EXPECT_EQ(out, "\n **** QOR Error Message ****\n in function LocateFile\n error :  Cannot find file " + given + "\n");
  copy_bounded(name, "A:\\NOPE.TAB");
  capture_stdout([&] { EXPECT_EQ(LocateFile(name), 0); });
  copy_bounded(name, start.file("T.TAB"));
  EXPECT_EQ(LocateFile(name), 1);
  EXPECT_EQ(std::string(name), start.file("T.TAB"));
}

TEST(LocateFile, RootStartupDirectoryGetsOneSeparator) {
  set_current("/");
  set_prog_dir("/nonexistent-qor-dir");
  char name[81] = "proc";
  EXPECT_EQ(LocateFile(name), 1);
  EXPECT_STREQ(name, "/proc");
}

TEST(Trimstr, SqueezesBlanksOnly) {
  struct Case {
    const char *in, *out;
  } cases[] = {{"  a   b  ", "a b"}, {"    ", ""}, {"", ""}, {"a\tb  c", "a\tb c"}, {"x", "x"}};
  for (const Case& c : cases) {
    char buf[32];
    copy_bounded(buf, c.in);
    EXPECT_EQ(trimstr(buf), buf);
    EXPECT_STREQ(buf, c.out) << '"' << c.in << '"';
  }
}

TEST(FullNames, ProduceFullNameWidensAgainstTheDefaults) {
  set_current("/data/docs");
  struct Case {
    const char *name, *dir, *ext, *out;
  } cases[] = {
      {"DOC", "", "BRL", "/data/docs/DOC.BRL"},
      {"DOC.TXT", "", "BRL", "/data/docs/DOC.TXT"},
      {"A:DOC", "", "BRL", "A:DOC.BRL"},
      {"DOC", "/data/work/", "BRL", "/data/work/DOC.BRL"},
      {"DOC", "/data/work", "", "/data/work/DOC"},
      {"sub/DOC", "/data/work/", "BRL", "sub/DOC.BRL"},
  };
  for (const Case& c : cases) {
    char name[81];
    copy_bounded(name, c.name);
    EXPECT_TRUE(ProduceFullName(name, info(c.dir, c.ext)));
    EXPECT_STREQ(name, c.out) << c.name;
  }
  char longname[81];
  copy_bounded(longname, std::string(70, 'x'));
  EXPECT_FALSE(ProduceFullName(longname, info("/data/docs/", "BRL")));
  EXPECT_EQ(std::strlen(longname), 80u);
}

TEST(FullNames, StoreFullNameKeepsOnlyWhatDiffersFromTheDefaults) {
  struct Case {
    const char *name, *dir, *ext, *stored;
  } cases[] = {
      {"/data/work/REPORT.BRL", "/data/work/", "BRL", "REPORT"},
      {"/data/other/REPORT.BRL", "/data/work/", "BRL", "/data/other/REPORT"},
      {"/data/work/REPORT.TXT", "/data/work/", "BRL", "REPORT.TXT"},
      {"/data/work/REPORT.brl", "/data/work", "BRL", "REPORT"},
      {"C:\\WORK\\REPORT.BRL", "C:\\WORK\\", "BRL", "REPORT"},
      {"C:\\OTHER\\REPORT.BRL", "C:\\WORK\\", "BRL", "C:\\OTHER\\REPORT"},
      {"REPORT", "/data/work/", "BRL", "REPORT"},
      {"/data/work/a.keep.me.BRL", "/data/work/", "BRL", "a.keep.me.BRL"},
  };
  for (const Case& c : cases) {
    FileInfo fi = info(c.dir, c.ext);
    StoreFullName(c.name, fi);
    EXPECT_STREQ(fi.Name, c.stored) << c.name;
    EXPECT_STREQ(fi.Dir, c.dir);
  }
}

// A phase's output named after its source keeps every dot of the source's
// name, through both phases: the translated file's stored name gives the
// embosser file its name in turn.
TEST(FullNames, OutputsNamedAfterADottedSourceKeepItsWholeName) {
  set_current("/data/docs");
  struct Case {
    const char *source, *brl, *emb;
  } cases[] = {
      {"REPORT.TXT", "/data/docs/REPORT.BRL", "/data/docs/REPORT.EMB"},
      {"a.keep.me.txt", "/data/docs/a.keep.me.BRL", "/data/docs/a.keep.me.EMB"},
      {"v1.2", "/data/docs/v1.BRL", "/data/docs/v1.EMB"},
  };
  for (const Case& c : cases) {
    FileInfo src = info("", "TXT"), brl = info("", "BRL"), emb = info("", "EMB");
    copy_bounded(src.Name, c.source);
    char s[81], d[81];
    ASSERT_EQ(ConfirmPhaseNames(s, d, &src, &brl, "none", "test"), 1) << c.source;
    EXPECT_STREQ(d, c.brl) << c.source;
    ASSERT_EQ(ConfirmPhaseNames(s, d, &brl, &emb, "none", "test"), 1) << c.source;
    EXPECT_STREQ(s, c.brl) << c.source;
    EXPECT_STREQ(d, c.emb) << c.source;
  }
}

TEST(CtrlCHandler, SetsTheAbortFlagAndStaysInstalled) {
  abrt = 0;
  qor::install_interrupt_handler(ctrlchandler);
  std::raise(SIGINT);
  EXPECT_EQ(abrt, 1);
  abrt = 0;
  std::raise(SIGINT);  // a second interrupt reaches the handler again
  EXPECT_EQ(abrt, 1);
  abrt = 0;
  signal(SIGINT, SIG_DFL);
}
