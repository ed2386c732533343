/*
 * Checks a function and two built programs that take a directory path from the first line of a
 * text file. The first two tests call cdfromfile inside the test process, since a child's change
 * of directory never reaches its parent. The last test runs the programs through a shell and
 * compares output and exit codes, with a companion that prints the directory so that a shell
 * function can do the cd itself.
 */
#include "cdfromfile.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

using qortest::read_file;
using qortest::ScopedCwd;
using qortest::TempDir;
using qortest::write_file;

namespace {

std::string cwd() { return std::filesystem::current_path().string(); }

// Runs cdfromfile in-process on a file holding content; returns the
// directory it left current and its exit code.
struct Result {
  int rc;
  std::string dir;
};

class CdFromFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_.file("SUB"));
    std::filesystem::create_directory(dir_.file("OTHER"));
  }
  // The content goes to path.fil whatever name says, so a test can ask for the file under another
  // spelling.
  Result change(const std::string& content, const std::string& name = "path.fil") {
    ScopedCwd here(dir_.path());
    write_file(dir_.file("path.fil"), content);
    std::string arg = name;
    char* argv[] = {const_cast<char*>("cdfromfile"), arg.data(), nullptr};
    int rc = cdfromfile(2, argv, stdout, false);
    // The result is built before here is destroyed, so cwd() still sees the directory cdfromfile
    // left.
    return {rc, cwd()};
  }
  TempDir dir_;
};

TEST_F(CdFromFile, FirstLineBecomesTheCurrentDirectory) {
  const std::string top = dir_.path();
  std::string dos = top;
  // For a top of /tmp/x the DOS row reads C:\tmp\x\SUB and must end in /tmp/x/SUB: drive dropped,
  // separators turned, CR LF removed.
  for (char& c : dos)
    if (c == '/') c = '\\';
  struct Case {
    const char* name;
    std::string content;
    std::string dir;
  };
  // Rows that change nothing expect top, where change() starts, and still exit code 0 without
  // output.
  const std::vector<Case> cases = {
      {"relative directory", "SUB\n", top + "/SUB"},
      {"drive and DOS separators, CR LF", "C:" + dos + "\\SUB\r\n", top + "/SUB"},
      {"lower-case drive letter", "c:" + top + "/OTHER\n", top + "/OTHER"},
      {"no line feed at the end", top + "/SUB", top + "/SUB"},
      {"lines after the first are not read", "SUB\nOTHER\n", top + "/SUB"},
      {"missing directory changes nothing", "C:\\NO\\SUCH\\DIR\n", top},
      {"empty file changes nothing", "", top},
      {"empty first line changes nothing", "\nSUB\n", top},
      {"Ctrl-Z ends the text", "\x1ASUB\n", top},
      {"drive alone changes nothing", "C:\n", top},
      {"line longer than a path changes nothing", std::string(PATH_MAX + 10, 'S') + "\n", top},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    Result r{};
    out = qortest::capture_stdout([&] { r = change(c.content); });
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.dir, c.dir);
    EXPECT_EQ(out, "");
  }
}

TEST_F(CdFromFile, FileNameIsFoundWithoutRegardToCase) {
  Result r = change("SUB\n", "PATH.FIL");
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.dir, dir_.path() + "/SUB");
}

struct Outcome {
  int rc;
  std::string out, err;
};

// The redirections follow cmd as a whole, so when it holds several commands they bind to the last
// one; in the shell function row that is pwd.
Outcome run(const std::string& dir, const std::string& cmd) {
  TempDir io;
  std::string sh = "cd '" + dir + "' && " + cmd + " </dev/null >'" + io.file("out") + "' 2>'" +
                   io.file("err") + "'";
  int st = std::system(sh.c_str());
  // A shell that did not exit normally gives -1, which matches no expected exit code.
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_file(io.file("out")), read_file(io.file("err"))};
}

TEST_F(CdFromFile, ProgramsMessagesAndExitCodes) {
  const std::string usage =
      "\aPlease supply (only) 1 parameter -\nthe name of a file containing the path to change to.\n";
  const std::string prog = CDFROMFILE_BIN;
  const std::string dirprog = CDFROMFILE_DIR_BIN;
  write_file(dir_.file("path.fil"), "SUB\n");
  struct Case {
    const char* name;
    std::string cmd;
    int rc;
    std::string out, err;
  };
  // Errors of the main program go to standard output. The companion sends them to standard error,
  // because the shell function takes its standard output as the directory to enter.
  const std::vector<Case> cases = {
      {"no argument", prog, 1, usage, ""},
      {"two arguments", prog + " path.fil path.fil", 1, usage, ""},
      {"missing file", prog + " nope.fil", 1, "\aError trying to open file 'nope.fil'.\n", ""},
      {"a directory is no file", prog + " SUB", 1, "\aError trying to open file 'SUB'.\n", ""},
      {"success prints nothing", prog + " path.fil", 0, "", ""},
      {"companion prints the directory", dirprog + " path.fil", 0, dir_.path() + "/SUB\n", ""},
      {"companion reports on the error output", dirprog + " nope.fil", 1, "",
       "\aError trying to open file 'nope.fil'.\n"},
      {"shell function", "cdff() { d=$(" + dirprog + " \"$1\") && [ -n \"$d\" ] && cd \"$d\"; }; cdff path.fil && pwd",
       0, dir_.path() + "/SUB\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = run(dir_.path(), c.cmd);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
}

}  // namespace
