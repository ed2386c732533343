#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "bounded.h"
#include "console.h"
#include "format_phase.h"
#include "format_run.h"
#include "pages_fixture.h"
#include "reset_all.h"
#include "test_support.h"

using pagestest::error_box;
using qortest::capture_stdout;
using qortest::exists;
using qortest::read_file;
using qortest::write_file;

namespace {

FileInfo info(const char* dir, const char* ext, const char* name) {
  FileInfo fi{};
  copy_bounded(fi.Dir, dir);
  copy_bounded(fi.Ext, ext);
  copy_bounded(fi.Name, name);
  return fi;
}

class FormatPhase : public ::testing::Test {
 protected:
  void SetUp() override {
    qor_reset_all();
    errno = 0;
    current.drv[0] = '\0';
    copy_bounded(current.dir, dir_.path());
    prog.drv[0] = '\0';
    copy_bounded(prog.dir, dir_.path() + "/bin/");
    table_ = dir_.file("QOBEMBFC.TAB");
    write_file(table_, pagestest::codes(pagestest::kTableText));
    in_ = dir_.file("doc.brl");
    out_ = dir_.file("doc.emb");
  }

  // The phase as the driver calls it, console captured.
  int format(const std::string& table, std::uint16_t width = 20, std::uint16_t length = 5,
             std::uint16_t start = 1, std::int16_t type = 0, std::int16_t ref = 1) {
    int r = -1;
    console_ = capture_stdout([&] {
      const FormatSettings s{.linelength = width,
                             .pagelength = length,
                             .startpage = start,
                             .header_ind = type,
                             .header_ref = ref};
      FormatRun run;
      r = braille_emb_format(run, in_.c_str(), out_.c_str(), table.c_str(), "", s);
    });
    return r;
  }

  qortest::TempDir dir_;
  std::string table_, in_, out_, console_;
  qortest::KindsChecked kinds_;
};

TEST_F(FormatPhase, NamesTheOutputAfterTheInput) {
  struct Case {
    const char* name;
    const char* source;
    const char* dest;
    const char* tempdest;
    const char* destname;
  } cases[] = {
      {"output named nowhere", "c:\\docs\\report.brl", "", "/data/emb/report.EMB", "report"},
      {"output named", "report", "final", "/data/emb/final.EMB", "final"},
      {"output with its own directory", "report", "/x/final.txt", "/x/final.txt", "/x/final.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileInfo src = info("/data/trans", "BRL", c.source);
    FileInfo dst = info("/data/emb", "EMB", c.dest);
    char tempsource[81] = "x", tempdest[81] = "x";
    EXPECT_EQ(ConfirmVitalEmbForm(tempsource, tempdest, &src, &dst), 1);
    EXPECT_STREQ(tempdest, c.tempdest);
    EXPECT_STREQ(dst.Name, c.destname);
  }
  FileInfo src = info("/data/trans", "BRL", "report");
  FileInfo dst = info("/data/emb", "EMB", "");
  char tempsource[81], tempdest[81];
  ConfirmVitalEmbForm(tempsource, tempdest, &src, &dst);
  EXPECT_STREQ(tempsource, "/data/trans/report.BRL");
  EXPECT_STREQ(src.Name, "report");
}

TEST_F(FormatPhase, BlankInputNameIsRefused) {
  FileInfo src = info("/data/trans", "BRL", "   ");
  FileInfo dst = info("/data/emb", "EMB", "");
  char tempsource[81], tempdest[81];
  int r = 1;
  std::string out = capture_stdout([&] { r = ConfirmVitalEmbForm(tempsource, tempdest, &src, &dst); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(out, error_box("ConfirmVitalEmbForm", " No source file specified for formatting ! "));
}

TEST_F(FormatPhase, ANameTooLongToWidenIsRefusedNotCut) {
  const std::string name(60, 'n');
  FileInfo src = info("/a/directory/of/thirty/characters", "BRL", name.c_str());
  FileInfo dst = info("/data/emb", "EMB", "");
  char tempsource[81], tempdest[81];
  int r = 1;
  std::string out = capture_stdout([&] { r = ConfirmVitalEmbForm(tempsource, tempdest, &src, &dst); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(out, error_box("ConfirmVitalEmbForm", "File name too long: " + name));
}

TEST_F(FormatPhase, FailuresBeforeTheRunCreateNoOutput) {
  struct Case {
    const char* name;
    bool input;
    std::string table;
    std::uint16_t width;
    std::string box;
  };
  const std::string bad = dir_.file("bad.tab");
  write_file(bad, "a header line and no records\n");
  const Case cases[] = {
      {"missing input", false, table_, 20, error_box("braille_emb_format", "File " + in_ + " does not exist")},
      {"missing format code file", true, "nofile.tab", 20, error_box("LocateFile", " Cannot find file nofile.tab")},
      {"format code file not where its directory says", true, dir_.file("sub/QOBEMBFC.TAB"), 20,
       error_box("LocateFile", " Cannot find file " + dir_.file("sub/QOBEMBFC.TAB"))},
      {"bad format code file", true, bad, 20,
       error_box("QO_GetBFormatCodes", "Incorrect format code file: " + bad)},
      {"page too wide", true, table_, 48,
       error_box("QO_formatexec", "Page width 48 not supported: 1 to 47 characters")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(in_.c_str());
    if (c.input) write_file(in_, "abc");
    EXPECT_EQ(format(c.table, c.width), 0);
    EXPECT_EQ(console_, c.box);
    EXPECT_FALSE(exists(out_));
  }
}

// No braille word, only blanks and format codes, is nothing to format.
TEST_F(FormatPhase, EmptyInputGivesAnEmptyOutput) {
  for (const char* input : {"", " \r\n", "\x01P \x01PP12\r\n\x01" "CS  \x01NL\r\n"}) {
    SCOPED_TRACE(input);
    write_file(in_, input);
    write_file(out_, "old pages");
    EXPECT_EQ(format(table_), 1);
    EXPECT_EQ(console_, error_box("QO_formatexec", "Empty file .. Nothing to format!"));
    ASSERT_TRUE(exists(out_));
    EXPECT_EQ(read_file(out_), "");
  }
  // One braille word among the codes is a page.
  write_file(in_, "\x01P \x01" "CS AB \x01NL\r\n");
  EXPECT_EQ(format(table_), 1);
  EXPECT_EQ(console_, "");
  EXPECT_NE(read_file(out_).find("AB"), std::string::npos);
}

TEST_F(FormatPhase, ReportFileIsCreatedEmptyOnlyWhenAsked) {
  write_file(in_, "abc");
  const std::string report = dir_.file("QOBRLEMB.REP");
  for (std::int16_t flag : {std::int16_t{0}, std::int16_t{1}}) {
    SCOPED_TRACE(flag);
    int r = 0;
    console_ = capture_stdout([&] {
      const FormatSettings s{.linelength = 20, .pagelength = 5, .header_ind = HDR_NONE, .reportflag = flag};
      FormatRun run;
      r = braille_emb_format(run, in_.c_str(), out_.c_str(), table_.c_str(), report.c_str(), s);
    });
    EXPECT_EQ(r, 1) << console_;
    EXPECT_EQ(exists(report), flag == 1);
  }
  EXPECT_EQ(read_file(report), "");
  EXPECT_EQ(read_file(out_), "abc\r\n\f");
}

// The document never stops the phase: a code it cannot carry out is a
// warning, and the run completes.
TEST_F(FormatPhase, ACodeThatCannotBeCarriedOutIsAWarning) {
  write_file(in_, pagestest::codes("a ~NL b ~NL c ~#5 d"));
  const int r = format(table_, 20, 2, 1, 1);
  std::string warnings;
  EXPECT_EQ(r, 1);
  EXPECT_EQ(pagestest::take_warnings(console_, &warnings), "");
  EXPECT_EQ(warnings, "Warning: $#5 at word 6: tab stop 5 not set, or the word does not fit after it; taken as a blank\n");
  EXPECT_EQ(read_file(out_), "a\r\nb\r\n\fc\r\nd\r\n\f");
}

// A run that cannot write its pages (a file that may not grow past 3000
// bytes) leaves the earlier embosser file as it was.
TEST_F(FormatPhase, FailedRunLeavesTheEarlierFile) {
  write_file(out_, "earlier");
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "abc ~NL ";
  write_file(in_, pagestest::codes(text));
  int r;
  {
    qortest::FileSizeLimit small(3000);
    r = format(table_, 20, 5, 1, 1);
  }
  EXPECT_EQ(r, 0);
  EXPECT_NE(console_.find("Error writing to formatted file"), std::string::npos) << console_;
  EXPECT_EQ(read_file(out_), "earlier");
}

// Translated braille inputs and the embosser files they give, byte for byte.
TEST_F(FormatPhase, GoldenFiles) {
  struct Case {
    const char* name;
    std::uint16_t width, length, start;
    std::int16_t type, ref;
  } cases[] = {
      {"book", 32, 10, 1, 0, 1},
      {"numbered", 24, 5, 3, 2, 0},
      {"flow", 20, 0, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const std::string golden = std::string(QOR_GOLDEN_DIR) + "/" + c.name;
    write_file(in_, read_file(golden + ".brl"));
    EXPECT_EQ(format(table_, c.width, c.length, c.start, c.type, c.ref), 1) << console_;
    EXPECT_EQ(console_, "");
    EXPECT_EQ(read_file(out_), read_file(golden + ".emb"));
  }
}

}  // namespace
