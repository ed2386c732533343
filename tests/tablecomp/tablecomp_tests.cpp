// The built tablecomp, run in a fresh directory with piped keys.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "binary_table.h"
#include "reset_all.h"
#include "table_fixture.h"
#include "table_model.h"
#include "test_support.h"
#include "text_table.h"

using namespace tabletest;
using qortest::read_file;
using qortest::TempDir;
using qortest::write_file;

namespace {

struct Outcome {
  int rc;
  std::string out, err;
};

// Runs a shell command line in dir with input on standard input.
Outcome run(const std::string& dir, const std::string& cmd, const std::string& input) {
  TempDir io;
  write_file(io.file("in"), input);
  std::string sh = "cd '" + dir + "' && " + cmd + " <'" + io.file("in") + "' >'" + io.file("out") +
                   "' 2>'" + io.file("err") + "'";
  int st = std::system(sh.c_str());
  return {WIFEXITED(st) ? WEXITSTATUS(st) : -1, read_file(io.file("out")), read_file(io.file("err"))};
}

const std::string kBin = TABLECOMP_BIN;
const std::string kOld = "an older binary table";

std::string box_head(const std::string& function) {
  return "\n **** QOR Error Message ****\n in function " + function + "\n error : \n";
}

class Tablecomp : public ::testing::Test {
 protected:
  void SetUp() override {
    qor_reset_all();
    write_file(dir_.file("table.txt"), join(base_lines()));
  }
  void TearDown() override { qor_reset_all(); }
  std::string d(const std::string& name) { return dir_.file(name); }
  TempDir dir_;
};

TEST_F(Tablecomp, CompilesATableThatLoadsBackTheSame) {
  Outcome r = run(dir_.path(), kBin + " table.txt QORBRL.TAB extra ignored", "");
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.out, "Initialsing text table (" + d("table.txt") + ")\nWriting binary table (" +
                       d("QORBRL.TAB") + ")\n\n");
  EXPECT_EQ(r.err, "");
  Table text, binary;
  ASSERT_EQ(readtext_string(text, join(base_lines())), 1);
  std::string parsed = dump_model(text, false);
  std::string loaded;
  std::string out = qortest::capture_stdout([&] {
    ASSERT_EQ(readbin(binary, d("QORBRL.TAB").c_str()), 1);
    loaded = dump_model(binary, false);
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(loaded, parsed);
}

TEST_F(Tablecomp, RefusalsAndTheirExitCodes) {
  const std::string syntax = "Syntax: <text-table-name> <binary-table-name>\n\n";
  const std::string same = "\n\aBinary table must not overwrite the text table!\n";
  const std::string prompt = "File already exists.  Overwrite (y\\n) ? ";
  struct Case {
    const char* name;
    std::string args, keys;
    int rc;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"no arguments", "", "", 1, syntax},
      {"one argument", "table.txt", "", 1, syntax},
      {"same name in another case", "TABLE.TXT table.txt", "", 1, same},
      {"answer n keeps the old table", "table.txt old.tab", "n", 1, prompt + "n\nok!\n"},
      {"end of input answers no", "table.txt old.tab", "", 1, prompt + "\nok!\n"},
      {"same file under another name", "table.txt ./table.txt", "", 1, same},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(d("old.tab"), kOld);
    Outcome r = run(dir_.path(), kBin + " " + c.args, c.keys);
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(d("old.tab")), kOld);
    EXPECT_EQ(read_file(d("table.txt")), join(base_lines()));
  }
}

TEST_F(Tablecomp, OverwriteAfterTheRightKey) {
  write_file(d("old.tab"), kOld);
  Outcome r = run(dir_.path(), kBin + " table.txt old.tab", "xy");
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.out, "File already exists.  Overwrite (y\\n) ? x (y\\n) ? y\n\nInitialsing text table (" +
                       d("table.txt") + ")\nWriting binary table (" + d("old.tab") + ")\n\n");
  EXPECT_EQ(read_file(d("old.tab")).substr(0, 22), "QOR Translation Tables");
}

TEST_F(Tablecomp, RejectedTextTableLeavesTheBinaryTableAlone) {
  auto lines = base_lines();
  lines[kTrans1] = "S-X";
  write_file(d("bad.txt"), join(lines));
  write_file(d("old.tab"), kOld);
  Outcome r = run(dir_.path(), kBin + " bad.txt old.tab", "y");
  EXPECT_EQ(r.rc, 255);
  EXPECT_EQ(r.out, "File already exists.  Overwrite (y\\n) ? y\n\nInitialsing text table (" + d("bad.txt") +
                       ")\n" + box_head("qoinit"));
  EXPECT_EQ(r.err.rfind("Invalid character(s) in transition table:\n   S-X\n: ", 0), 0u) << r.err;
  EXPECT_EQ(read_file(d("old.tab")), kOld);
}

TEST_F(Tablecomp, FailuresToFindOrWrite) {
  struct Case {
    const char* name;
    std::string cmd;
    int rc;
    std::string out, err;
  };
  const std::vector<Case> cases = {
      {"text table not found", kBin + " nope.txt x.tab", 1, box_head("LocateFile"),
       " Cannot find file nope.txt: No such file or directory\n"},
      {"binary table directory missing", kBin + " table.txt nodir/x.tab", 255,
       "Initialsing text table (" + d("table.txt") + ")\nWriting binary table (" + d("nodir/x.tab") +
           ")\n" + box_head("writetobin"),
       "Cannot open binary file: " + d("nodir/x.tab") + ": No such file or directory\n"},
      {"binary path too long to hold", kBin + " table.txt " + std::string(5000, 'b'), 2,
       "\nError making path: " + std::string(5000, 'b'), ""},
      {"no current directory for the path", "mkdir gone && cd gone && rmdir ../gone && " + kBin + " " +
       d("table.txt") + " x.tab", 2, "\nError making path: x.tab", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Outcome r = run(dir_.path(), c.cmd, "");
    EXPECT_EQ(r.rc, c.rc);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
  }
  EXPECT_FALSE(qortest::exists(d("x.tab")));

  // A text table name too long to hold is not looked for at all.
  Outcome r = run(dir_.path(), kBin + " " + std::string(5000, 't') + " x.tab", "");
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.out, box_head("LocateFile"));
  EXPECT_EQ(r.err.rfind(" Cannot find file ttt", 0), 0u);
}

TEST_F(Tablecomp, BareNameFoundInTheProgramsDirectory) {
  std::filesystem::create_directory(d("prog"));
  std::filesystem::create_directory(d("work"));
  std::filesystem::copy_file(kBin, d("prog/tablecomp"));
  std::filesystem::permissions(d("prog/tablecomp"), std::filesystem::perms::owner_all);
  write_file(d("prog/shipped.txt"), join(base_lines()));
  Outcome r = run(d("work"), d("prog/tablecomp") + " shipped.txt out.tab", "");
  EXPECT_EQ(r.rc, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "Initialsing text table (" + d("prog/shipped.txt") + ")\nWriting binary table (" +
                       d("work/out.tab") + ")\n\n");
  // The start-up directory comes first.
  write_file(d("work/shipped.txt"), join(base_lines()));
  r = run(d("work"), d("prog/tablecomp") + " shipped.txt out2.tab", "");
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Initialsing text table (" + d("work/shipped.txt") + ")");
}

}  // namespace
