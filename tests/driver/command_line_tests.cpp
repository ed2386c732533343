#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bounded.h"
#include "command_line.h"
#include "console.h"
#include "params.h"
#include "paths.h"
#include "test_support.h"

using qortest::capture_stdout;
using qortest::TempDir;

namespace {

std::string box(const std::string& module, const std::string& msg) {
  return "\n **** QOR Error Message ****\n in function " + module + "\n error : " + msg + "\n";
}

// A start-up directory and a program directory under a fresh temporary
// directory, recorded as main records them.
struct Places {
  TempDir tmp;
  Places() {
    std::filesystem::create_directory(start());
    std::filesystem::create_directory(progdir());
    current.drv[0] = '\0';
    copy_bounded(current.dir, start());
    qor::split_path(progdir() + "/QORONDEL", prog);
  }
  std::string start() const { return tmp.file("start"); }
  std::string progdir() const { return tmp.file("prog"); }
};

int run(std::vector<std::string> args, std::string* out) {
  args.insert(args.begin(), "QORONDEL");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int result = -1;
  *out = capture_stdout([&] {
    result = Initialise(&Auto, &SysParam, &BrlParam, static_cast<int>(args.size()), argv.data());
  });
  return result;
}

}  // namespace

TEST(CommandLine, ArgumentsAfterTheParameterFiles) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> files;  // under the temporary directory
    int result;
    std::function<void(const Places&)> check;
    std::string out = "";
  };
  std::vector<Case> cases = {
      {"source and quiet, name keeps its case",
       {"report.txt", "/q"},
       {},
       1,
       [](const Places&) {
         EXPECT_STREQ(SysParam.Source.Name, "report.txt");
         EXPECT_EQ(Auto.ScreenOn, 0);
         EXPECT_EQ(Auto.Required, 1);
         EXPECT_EQ(Auto.Brl, 1);
         EXPECT_EQ(Auto.BrlTrans, 1);
         EXPECT_EQ(Auto.BrlEmbForm, 1);
       }},
      {"no arguments: both files read, nothing requested",
       {},
       {{"start/QORSYS.LST", "Source_Ext DOC\n"}, {"prog/QORBRL.LST", "Brl_Trans_Ext BRF\n"}},
       1,
       [](const Places& t) {
         EXPECT_STREQ(SysParam.Source.Ext, "DOC");
         EXPECT_STREQ(BrlParam.Trans.Ext, "BRF");
         EXPECT_EQ(std::string(BrlParam.ParamName), t.progdir() + "/QORBRL.LST");
         EXPECT_EQ(Auto.Required, 0);
         EXPECT_EQ(Auto.Brl, 0);
         EXPECT_EQ(Auto.ScreenOn, 1);
         EXPECT_STREQ(SysParam.Source.Name, "");
       }},
      {"/CB naming a file in the program's directory only, any case",
       {"/cbmybrl.lst", "doc"},
       {{"prog/MYBRL.LST", "Brl_Trans_Grade 1\n"}},
       1,
       [](const Places& t) {
         EXPECT_EQ(std::string(BrlParam.ParamName), t.progdir() + "/MYBRL.LST");
         EXPECT_EQ(BrlParam.TransGrade, 1);
         EXPECT_STREQ(SysParam.Source.Name, "doc");
       }},
      {"/CS with a path",
       {"/CSconf/my.lst"},
       {{"start/conf/my.lst", "Source_Dir texts\n"}},
       1,
       [](const Places&) {
         EXPECT_STREQ(SysParam.ParamName, "conf/my.lst");
         EXPECT_STREQ(SysParam.Source.Dir, "texts");
       }},
      {"/CB naming a file that lies nowhere",
       {"doc", "/CBNOPE.LST"},
       {},
       0,
       [](const Places&) {},
       box("LocateFile", " Cannot find file NOPE.LST")},
      {"/FBT, /FBE, /FBX",
       {"/FBTOUT", "/fbeprint", "/FBXother", "/FB"},
       {},
       1,
       [](const Places&) {
         EXPECT_STREQ(BrlParam.Trans.Name, "OUT");
         EXPECT_STREQ(BrlParam.EmbForm.Name, "print");
         EXPECT_STREQ(SysParam.Source.Name, "");
         EXPECT_EQ(Auto.Required, 1);
       }},
      {"an embosser file name ending in a dot",
       {"doc", "/FBEout."},
       {},
       0,
       [](const Places&) {},
       box("DecodeCommandLine", "File name ends in a dot: out.")},
      {"a translated file name ending in a dot",
       {"doc", "/fbtdir/t."},
       {},
       0,
       [](const Places&) {},
       box("DecodeCommandLine", "File name ends in a dot: dir/t.")},
      {"a dot inside a name is an extension",
       {"doc", "/FBEout.e", "/FBT.x.y"},
       {},
       1,
       [](const Places&) {
         EXPECT_STREQ(BrlParam.EmbForm.Name, "out.e");
         EXPECT_STREQ(BrlParam.Trans.Name, ".x.y");
       }},
      {"two source names: the first counts",
       {"first.txt", "second.txt"},
       {},
       1,
       [](const Places&) { EXPECT_STREQ(SysParam.Source.Name, "first.txt"); }},
      {"unknown switches are ignored silently",
       {"/X", "/h", "doc"},
       {},
       1,
       [](const Places&) {
         EXPECT_STREQ(SysParam.Source.Name, "doc");
         EXPECT_EQ(Auto.ScreenOn, 1);
       }},
      {"names with directories are names",
       {"docs/report.txt", "/FBE/tmp/out/print"},
       {},
       1,
       [](const Places&) {
         EXPECT_STREQ(SysParam.Source.Name, "docs/report.txt");
         EXPECT_STREQ(BrlParam.EmbForm.Name, "/tmp/out/print");
       }},
      {"an absolute source name",
       {"/home/user/report.txt"},
       {},
       1,
       [](const Places&) { EXPECT_STREQ(SysParam.Source.Name, "/home/user/report.txt"); }},
      {"/Q after parameter files that say nothing of screens",
       {"/Q", "doc"},
       {{"start/QORBRL.LST", "Brl_Trans_Grade 1\nBrl_Line_Numbers\n"}},
       1,
       [](const Places&) {
         EXPECT_EQ(Auto.ScreenOn, 0);
         EXPECT_EQ(BrlParam.TransGrade, 1);
       }},
      {"names longer than their field are cut",
       {std::string(90, 'n'), "/FBT" + std::string(90, 't')},
       {},
       1,
       [](const Places&) {
         EXPECT_EQ(std::string(SysParam.Source.Name), std::string(80, 'n'));
         EXPECT_EQ(std::string(BrlParam.Trans.Name), std::string(80, 't'));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Places p;
    qortest::ScopedCwd cwd(p.start());
    bool have_sys = false, have_brl = false;
    for (const auto& [path, text] : c.files) {
      std::filesystem::create_directories(std::filesystem::path(p.tmp.file(path)).parent_path());
      qortest::write_file(p.tmp.file(path), text);
      have_sys |= path.ends_with("QORSYS.LST");
      have_brl |= path.ends_with("QORBRL.LST");
    }
    if (!have_sys) qortest::write_file(p.start() + "/QORSYS.LST", "");
    if (!have_brl) qortest::write_file(p.start() + "/QORBRL.LST", "");
    std::string out;
    EXPECT_EQ(run(c.args, &out), c.result);
    EXPECT_EQ(out, c.out);
    if (c.result == 1) c.check(p);
  }
}

TEST(CommandLine, AMissingBrailleConfigurationStopsInitialisation) {
  Places p;
  qortest::write_file(p.start() + "/QORSYS.LST", "Source_Ext DOC\n");
  std::string out;
  EXPECT_EQ(run({"doc"}, &out), 0);
  EXPECT_EQ(out, box("LocateFile", " Cannot find file QORBRL.LST"));
  EXPECT_STREQ(SysParam.Source.Ext, "DOC");
  EXPECT_EQ(Auto.Required, 0);  // the command line was not applied
}

TEST(CommandHelp, PrintsTheUsageText) {
  std::string out = capture_stdout([] { CommandHelp(); });
  EXPECT_EQ(out,
            "\n\nQorvane - Ondel\n------------------------------------------\n\nCommand line "
            "structure:\n\nQORONDEL [sourcename] [/CSname] [/CBname] [/FBTname] [/FBEname] [/Q]\n\n"
            "In all of the above 'name' represents a file name\n"
            "source\t\t- name of source file for processing\n"
            "/CS\t\t- name of system configuration file\n"
            "/CB\t\t- name of braille configuration file\n"
            "/FBT\t\t- translated braille file name (other than default)\n"
            "/FBE\t\t- embosser formatted braille file name (other than default)\n"
            "/Q\t\t- quiet automatic operation i.e. no screens\n\n"
            "Automatic braille translation and embosser formatting is assumed.\n"
            "For normal operation use: QORONDEL sourcename.\n");
}
