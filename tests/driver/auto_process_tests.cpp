#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "auto_process.h"
#include "auto_process_testing.h"
#include "bounded.h"
#include "command_line.h"
#include "console.h"
#include "files.h"
#include "format_run.h"
#include "params.h"
#include "phase_fakes.h"
#include "test_support.h"

using qortest::capture_stdout;
using qortest::TempDir;

namespace {

std::string box(const std::string& module, const std::string& msg) {
  return "\n **** QOR Error Message ****\n in function " + module + "\n error : " + msg + "\n";
}

// A file made as the run makes its outputs, so that the run may delete it.
void write_own_file(const std::string& path, const std::string& bytes) {
  std::string err;
  FILE* f = qor::create_output(path.c_str(), false, false, &err);
  ASSERT_NE(f, nullptr) << err;
  std::fputs(bytes.c_str(), f);
  ASSERT_TRUE(qor::commit_output(f, &err)) << err;
}

// A run set up as Initialise leaves it for "QORONDEL report.txt", started in
// a fresh directory.
class AutoProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // The phases are stand-ins here, so the driver's own state is all
    // there is to reset.
    reset_auto_process();
    qor::forget_run_files();
    g_phases = PhaseFakes{};
    SetDefaultParams(&Auto, &SysParam, &BrlParam);
    Auto.Required = Auto.Brl = Auto.BrlTrans = Auto.BrlEmbForm = 1;
    copy_bounded(SysParam.Source.Name, "report.txt");
    current.drv[0] = '\0';
    copy_bounded(current.dir, tmp.path());
  }
  std::string names_file() const { return qortest::read_file(tmp.file("QORNAMES.FIL")); }
  TempDir tmp;
};

}  // namespace

TEST_F(AutoProcess, MemoryProbeNeedsRoomFor112Blocks) {
  struct Case {
    std::size_t room;
    int result;
    std::string out;
  };
  const std::vector<Case> cases = {
      {111, 0,
       "Checking available memory...\nNot enough memory available to run QORONDEL (only 111 "
       "blocks, need at least 112).\nIncrease available memory or run the translate phase outside "
       "of WordPerfect.\n"},
      {0, 0,
       "Checking available memory...\nNot enough memory available to run QORONDEL (only 0 "
       "blocks, need at least 112).\nIncrease available memory or run the translate phase outside "
       "of WordPerfect.\n"},
      {112, 1, "Checking available memory...\nEnough memory is available (112 blocks).\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    set_probe_room(c.room);
    int result = -1;
    EXPECT_EQ(capture_stdout([&] { result = check_ondel_mem(); }), c.out);
    EXPECT_EQ(result, c.result);
  }
  reset_auto_process();
  EXPECT_EQ(capture_stdout([] { check_ondel_mem(); }),
            "Checking available memory...\nEnough memory is available (260 blocks).\n");
}

TEST_F(AutoProcess, PhasesRunInOrderAndStopAtTheFirstFailure) {
  const std::string trans = "ConfirmVitalTrans(report.txt,)";
  const std::string translate = "braille_translate(/docs/report.txt,/brl/report.BRL,QORBRL.TAB,0,2,1)";
  const std::string form = "ConfirmVitalEmbForm(/docs/report.txt,/brl/report.BRL,/brl/report,)";
  const std::string format =
      "braille_emb_format(/brl/report.BRL,/emb/report.EMB,QOBEMBFC.TAB,QOBRLEMB.REP,40,0,1,3,1,0,1)";
  struct Case {
    const char* name;
    int PhaseFakes::*fail;  // the step that fails, or null
    int result;
    std::vector<std::string> calls;
    const char* embossable;
    const char* intermediate;
  };
  const std::vector<Case> cases = {
      {"all succeed", nullptr, kExitDone, {trans, translate, form, format}, "/emb/report.EMB",
       "/brl/report.BRL"},
      {"no source", &PhaseFakes::confirm_trans, kExitUsage, {trans}, "", ""},
      {"translate fails", &PhaseFakes::translate, kExitFile, {trans, translate}, "", ""},
      {"no format input", &PhaseFakes::confirm_form, kExitUsage, {trans, translate, form}, "", ""},
      // The names are kept before the format phase runs.
      {"format fails", &PhaseFakes::format, kExitFile, {trans, translate, form, format},
       "/emb/report.EMB", "/brl/report.BRL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.fail != nullptr) g_phases.*c.fail = 0;
    copy_bounded(EmbossableFilename, "stale");
    FormatRun run;
    EXPECT_EQ(BrlAutoProcess(run), c.result);
    EXPECT_EQ(g_phases.calls, c.calls);
    EXPECT_STREQ(EmbossableFilename, c.embossable);
    EXPECT_STREQ(IntermediateFilename, c.intermediate);
  }
}

TEST_F(AutoProcess, SettingsReachThePhases) {
  BrlParam.TransGrade = 1;
  copy_bounded(BrlParam.TransTable, "g1.tab");
  copy_bounded(BrlParam.EmbFormatCode, "codes.tab");
  BrlParam.EmbPage = Page{38, 25, 3};
  BrlParam.HeaderType = 2;
  BrlParam.HeaderReflect = 0;
  Auto.ScreenOn = 0;
  FormatRun run;
  EXPECT_EQ(BrlAutoProcess(run), kExitDone);
  ASSERT_EQ(g_phases.calls.size(), 4u);
  EXPECT_EQ(g_phases.calls[1], "braille_translate(/docs/report.txt,/brl/report.BRL,g1.tab,0,1,0)");
  EXPECT_EQ(g_phases.calls[3],
            "braille_emb_format(/brl/report.BRL,/emb/report.EMB,codes.tab,QOBRLEMB.REP,38,25,3,2,0,0,0)");
  EXPECT_EQ(BrlParam.TransInit, 1);
}

TEST_F(AutoProcess, NamesFileHoldsTheEmbosserFileAndTheIntermediateGoes) {
  struct Case {
    const char* name;
    std::string embossable;
    std::string line;  // the names file's line, without its line end
  };
  const std::vector<Case> cases = {
      {"nothing formatted", "", tmp.path() + "/"},
      {"bare name", "report.EMB", tmp.path() + "/report.EMB"},
      {"relative directory kept", "out/report.EMB", "out/report.EMB"},
      {"full path", "/emb/report.EMB", "/emb/report.EMB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_own_file(tmp.file("report.BRL"), "braille");
    copy_bounded(EmbossableFilename, c.embossable);
    copy_bounded(IntermediateFilename, "report.BRL");
    EXPECT_EQ(capture_stdout([] {
                EXPECT_TRUE(StoreMacroFilenames());
                RemoveIntermediateFile();
              }),
              "");
    EXPECT_EQ(names_file(), c.line + "\r\n");
    EXPECT_FALSE(qortest::exists(tmp.file("report.BRL")));
  }
}

TEST_F(AutoProcess, OnlyARegularFileIsDeleted) {
  std::filesystem::create_directory(tmp.file("sub"));
  for (const std::string& intermediate : {std::string(""), tmp.path() + "/sub", std::string("sub")}) {
    SCOPED_TRACE(intermediate);
    EmbossableFilename[0] = '\0';
    copy_bounded(IntermediateFilename, intermediate);
    RemoveIntermediateFile();
    EXPECT_TRUE(std::filesystem::is_directory(tmp.file("sub")));
    EXPECT_TRUE(std::filesystem::is_directory(tmp.path()));
  }
}

TEST_F(AutoProcess, ANameTooLongToCompleteIsNeverCut) {
  std::string deep = tmp.path() + "/";
  deep += std::string(76 - deep.size(), 'd');
  std::filesystem::create_directory(deep);
  copy_bounded(current.dir, deep);
  qortest::write_file(deep + "/abc", "unrelated");
  copy_bounded(EmbossableFilename, "abcdefgh.EMB");
  copy_bounded(IntermediateFilename, "abcdefgh.BRL");
  StoreMacroFilenames();
  RemoveIntermediateFile();
  EXPECT_EQ(qortest::read_file(deep + "/QORNAMES.FIL"), "abcdefgh.EMB\r\n");
  EXPECT_TRUE(qortest::exists(deep + "/abc"));
}

TEST_F(AutoProcess, ANamesFileThatCannotBeWrittenKeepsTheIntermediateAndFailsTheRun) {
  std::filesystem::create_directory(tmp.file("QORNAMES.FIL"));
  g_phases.intermediate = tmp.file("report.BRL");
  qortest::write_file(g_phases.intermediate, "braille");
  Auto.ScreenOn = 0;
  int status = -1;
  EXPECT_EQ(capture_stdout([&] { status = QORAutoProcess(); }),
            box("QOR_fopen", "Not a regular file, not written: " + tmp.path() + "/QORNAMES.FIL"));
  EXPECT_EQ(status, kExitFile);
  EXPECT_TRUE(qortest::exists(g_phases.intermediate));
}

TEST_F(AutoProcess, WholeRunNamesOnlyACompleteEmbosserFileAndPausesUnlessQuiet) {
  struct Case {
    const char* name;
    int PhaseFakes::*fail;
    std::int16_t brl;
    std::int16_t screen;
    int status;
    std::string out;
    std::string names;
  };
  const std::string pause = "\n\aPress any key to continue ";
  const std::string done = "Embosser file /emb/report.EMB: 0 pages\n";
  // Only a complete embosser file is named in the names file.
  const std::vector<Case> cases = {
      {"formatted", nullptr, 1, 1, kExitDone, done + pause, "/emb/report.EMB\r\n"},
      {"quiet", nullptr, 1, 0, kExitDone, "", "/emb/report.EMB\r\n"},
      {"translate fails", &PhaseFakes::translate, 1, 1, kExitFile, pause, ""},
      {"format fails", &PhaseFakes::format, 1, 0, kExitFile, "", ""},
      {"no braille processing", nullptr, 0, 1, kExitUsage, pause, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::filesystem::remove(tmp.file("QORNAMES.FIL"));  // as QorondelMain does first
    if (c.fail != nullptr) g_phases.*c.fail = 0;
    Auto.Brl = c.brl;
    Auto.ScreenOn = c.screen;
    qortest::PipedStdin keys("kx");
    int status = -1;
    EXPECT_EQ(capture_stdout([&] { status = QORAutoProcess(); }), c.out);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(names_file(), c.names);
    EXPECT_EQ(g_phases.calls.empty(), c.brl == 0);
  }
}

TEST_F(AutoProcess, AStartUpDirectoryTooLongForItsFieldStopsTheRun) {
  std::string deep = tmp.path();
  while (deep.size() <= 80) deep += "/deeper";
  std::filesystem::create_directories(deep);
  qortest::ScopedCwd cwd(deep);
  char prog_name[] = "QORONDEL";
  char doc[] = "doc";
  char* argv[] = {prog_name, doc, nullptr};
  int status = -1;
  EXPECT_EQ(capture_stdout([&] { status = QorondelMain(2, argv); }),
            box("main", "Start-up directory or program path longer than 80 characters"));
  EXPECT_EQ(status, kExitFile);
  EXPECT_TRUE(g_phases.calls.empty());
}

TEST_F(AutoProcess, AFailedMemoryCheckEndsWith255BeforeAnythingIsRead) {
  set_probe_room(111);
  qortest::ScopedCwd cwd(tmp.path());
  char prog_name[] = "QORONDEL";
  char doc[] = "doc";
  char* argv[] = {prog_name, doc, nullptr};
  int status = -1;
  EXPECT_EQ(capture_stdout([&] { status = QorondelMain(2, argv); }),
            "Checking available memory...\nNot enough memory available to run QORONDEL (only 111 "
            "blocks, need at least 112).\nIncrease available memory or run the translate phase "
            "outside of WordPerfect.\n");
  EXPECT_EQ(status, 255);
  EXPECT_TRUE(g_phases.calls.empty());
}
