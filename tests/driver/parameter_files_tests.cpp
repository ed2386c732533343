#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bounded.h"
#include "command_line.h"
#include "console.h"
#include "parameter_files.h"
#include "paths.h"
#include "test_support.h"

using qortest::capture_stdout;
using qortest::TempDir;

namespace {

std::string box(const std::string& module, const std::string& msg) {
  return "\n **** QOR Error Message ****\n in function " + module + "\n error : " + msg + "\n";
}

struct Records {
  AutoFlags autoflags;
  SystemParams sys;
  BrlParams brl;
  XrefEntry cxref[kConfigKeys];
  XrefEntry bxref[kBrlKeys];
  Records() {
    SetDefaultParams(&autoflags, &sys, &brl);
    Form_Config_DecodeTable(&sys, cxref);
    Form_Brl_DecodeTable(&brl, bxref);
  }
};

enum Which { kBrl, kSys };

// Decodes text from memory with the key table of one file.
std::string decode(Records& r, Which which, std::string text, int result = 1) {
  return capture_stdout([&] {
    std::FILE* f = fmemopen(text.data(), text.size(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(which == kBrl ? DecodeParameterStream(f, r.bxref, kBrlKeys)
                            : DecodeParameterStream(f, r.cxref, kConfigKeys),
              result);
    std::fclose(f);
  });
}

}  // namespace

TEST(ParameterFiles, DefaultsAreTheBuiltInOnes) {
  Records r;
  EXPECT_STREQ(r.sys.ParamName, "QORSYS.LST");
  EXPECT_STREQ(r.sys.Source.Dir, "");
  EXPECT_STREQ(r.sys.Source.Ext, "TXT");
  EXPECT_STREQ(r.brl.ParamName, "QORBRL.LST");
  EXPECT_STREQ(r.brl.Trans.Ext, "BRL");
  EXPECT_STREQ(r.brl.EmbForm.Ext, "EMB");
  EXPECT_EQ(r.brl.EmbPage.Width, 40);
  EXPECT_EQ(r.brl.EmbPage.Length, 0);
  EXPECT_EQ(r.brl.EmbPage.FirstPage, 1);
  EXPECT_EQ(r.brl.HeaderType, 3);
  EXPECT_EQ(r.brl.HeaderReflect, 1);
  EXPECT_EQ(r.brl.TransGrade, 2);
  EXPECT_STREQ(r.brl.TransTable, "QORBRL.TAB");
  EXPECT_STREQ(r.brl.AcronymTable, "QOBACRO.TAB");
  EXPECT_STREQ(r.brl.EmbFormatCode, "QOBEMBFC.TAB");
  EXPECT_STREQ(r.brl.EmbReport, "QOBRLEMB.REP");
  EXPECT_EQ(r.autoflags.Required, 0);
  EXPECT_EQ(r.autoflags.ScreenOn, 1);
}

TEST(ParameterFiles, LinesSetTheirFields) {
  struct Case {
    const char* name;
    Which which;
    std::string text;
    std::function<void(const Records&)> check;
    std::string out = "";
  };
  const std::string long_dir(100, 'd');
  std::vector<Case> cases = {
      {"key in upper case", kBrl, "BRL_TRANS_EXT   BRF\n",
       [](const Records& r) { EXPECT_STREQ(r.brl.Trans.Ext, "BRF"); }},
      {"key in lower case, leading blanks", kBrl, " \t brl_trans_ext brf\n",
       [](const Records& r) { EXPECT_STREQ(r.brl.Trans.Ext, "brf"); }},
      {"every string, integer and name key", kBrl,
       "Brl_Trans_Dir t\nBrl_Emb_Form_Dir e\nBrl_Emb_Form_Ext PRN\nBrl_Emb_Page_Width 38\n"
       "Brl_Emb_First_Page_No 3\nBrl_Header_Type 1\nBrl_Trans_Grade 1\nBrl_Trans_Table g1.tab\n"
       "Brl_Acronym_Table acro.tab\nBrl_Emb_Format_Codes fc.tab\n",
       [](const Records& r) {
         EXPECT_STREQ(r.brl.Trans.Dir, "t");
         EXPECT_STREQ(r.brl.EmbForm.Dir, "e");
         EXPECT_STREQ(r.brl.EmbForm.Ext, "PRN");
         EXPECT_EQ(r.brl.EmbPage.Width, 38);
         EXPECT_EQ(r.brl.EmbPage.FirstPage, 3);
         EXPECT_EQ(r.brl.HeaderType, 1);
         EXPECT_EQ(r.brl.TransGrade, 1);
         EXPECT_STREQ(r.brl.TransTable, "g1.tab");
         EXPECT_STREQ(r.brl.AcronymTable, "acro.tab");
         EXPECT_STREQ(r.brl.EmbFormatCode, "fc.tab");
       }},
      {"both system keys", kSys, "Source_Dir docs\nsource_ext DOC\n",
       [](const Records& r) {
         EXPECT_STREQ(r.sys.Source.Dir, "docs");
         EXPECT_STREQ(r.sys.Source.Ext, "DOC");
       }},
      {"integer 25", kBrl, "Brl_Emb_Page_Length 25\n",
       [](const Records& r) { EXPECT_EQ(r.brl.EmbPage.Length, 25); }},
      {"integer 0 keeps the previous value", kBrl, "Brl_Emb_Page_Length 25\nBrl_Emb_Page_Length 0\n",
       [](const Records& r) { EXPECT_EQ(r.brl.EmbPage.Length, 25); }},
      {"integer followed by a word", kBrl, "Brl_Emb_Page_Length 25 lines\n",
       [](const Records& r) { EXPECT_EQ(r.brl.EmbPage.Length, 25); }},
      {"integers at the ends of their ranges", kBrl,
       "Brl_Emb_Page_Width 47\nBrl_Emb_First_Page_No 65535\nBrl_Trans_Grade +1\nBrl_Header_Type 1\n",
       [](const Records& r) {
         EXPECT_EQ(r.brl.EmbPage.Width, 47);
         EXPECT_EQ(r.brl.EmbPage.FirstPage, 65535);
         EXPECT_EQ(r.brl.TransGrade, 1);
         EXPECT_EQ(r.brl.HeaderType, 1);
       }},
      {"No turns headings off", kBrl, "Brl_Anticipatory_Headings No\n",
       [](const Records& r) { EXPECT_EQ(r.brl.HeaderReflect, 0); }},
      {"Yes turns them on again", kBrl, "Brl_Anticipatory_Headings no\nBrl_Anticipatory_Headings yes\n",
       [](const Records& r) { EXPECT_EQ(r.brl.HeaderReflect, 1); }},
      {"yes and no in any case, a word after them a comment", kBrl,
       "Brl_Anticipatory_Headings nO  \t\nBrl_Interpoint YES both sides\n",
       [](const Records& r) {
         EXPECT_EQ(r.brl.HeaderReflect, 0);
         EXPECT_EQ(r.brl.Interpoint, 1);
       }},
      {"the PEF file is off until asked for", kBrl, "Brl_Emb_Form_Ext BRF\n",
       [](const Records& r) { EXPECT_EQ(r.brl.PefFile, 0); }},
      {"Yes asks for the PEF file", kBrl, "brl_pef_file yes\n",
       [](const Records& r) { EXPECT_EQ(r.brl.PefFile, 1); }},
      {"the book's keys are off until asked for", kBrl, "Brl_Emb_Form_Ext BRF\n",
       [](const Records& r) {
         EXPECT_EQ(r.brl.PrintPageInd + r.brl.HeaderPpTop + r.brl.VolumePages + r.brl.RunningNumbers +
                       r.brl.ContentsPage + r.brl.Interpoint + r.brl.NotePlacement,
                   0);
         EXPECT_STREQ(r.brl.BrailleCode, "");
       }},
      {"the book's keys", kBrl,
       "Brl_Print_Page_Indicators Yes\nBrl_Braille_Code UEB\nBrl_Header_Print_Page_At_Top yes\n"
       "Brl_Volume_Pages 70\nBrl_Running_Page_Numbers Yes\nBrl_Contents_Page Yes\nBrl_Interpoint Yes\n",
       [](const Records& r) {
         EXPECT_EQ(r.brl.PrintPageInd, 1);
         EXPECT_STREQ(r.brl.BrailleCode, "UEB");
         EXPECT_EQ(r.brl.HeaderPpTop, 1);
         EXPECT_EQ(r.brl.VolumePages, 70);
         EXPECT_EQ(r.brl.RunningNumbers, 1);
         EXPECT_EQ(r.brl.ContentsPage, 1);
         EXPECT_EQ(r.brl.Interpoint, 1);
       }},
      {"Imported: indicators for an imported document only", kBrl,
       "Brl_Print_Page_Indicators imported\n",
       [](const Records& r) { EXPECT_EQ(r.brl.PrintPageInd, PRINTPAGE_IMPORTED); }},
      {"a braille code in any case, trailing blanks not part of it", kBrl, "Brl_Braille_Code ueb  \n",
       [](const Records& r) { EXPECT_STREQ(r.brl.BrailleCode, "UEB"); }},
      {"SEB after UEB", kBrl, "Brl_Braille_Code UEB\nBrl_Braille_Code seb\n",
       [](const Records& r) { EXPECT_STREQ(r.brl.BrailleCode, "SEB"); }},
      {"note placement in any case; after the paragraph without the key", kBrl, "Brl_Note_Placement chapter\n",
       [](const Records& r) { EXPECT_EQ(r.brl.NotePlacement, NOTES_CHAPTER); }},
      {"the last note placement stands", kBrl, "Brl_Note_Placement End\nBrl_Note_Placement PARAGRAPH c\n",
       [](const Records& r) { EXPECT_EQ(r.brl.NotePlacement, NOTES_AFTER_PARAGRAPH); }},
      {"Yes and No after Imported", kBrl, "Brl_Print_Page_Indicators Imported\nBrl_Print_Page_Indicators No\n",
       [](const Records& r) { EXPECT_EQ(r.brl.PrintPageInd, 0); }},
      {"ignored system keys with and without a value", kSys, "Network\nNetwork novell\nPause 3\n",
       [](const Records&) {}},
      {"ignored braille keys", kBrl, "Brl_Emb_CWT 7\nBrl_Line_Numbers yes\n", [](const Records&) {}},
      {"key without a value changes nothing", kBrl, "Brl_Trans_Ext\nBrl_Emb_Page_Width   \n",
       [](const Records& r) {
         EXPECT_STREQ(r.brl.Trans.Ext, "BRL");
         EXPECT_EQ(r.brl.EmbPage.Width, 40);
       }},
      {"trailing blanks of a string are kept", kSys, "Source_Dir /data/docs  \n",
       [](const Records& r) { EXPECT_STREQ(r.sys.Source.Dir, "/data/docs  "); }},
      {"blank lines are skipped", kBrl, "\n   \n\t\nBrl_Trans_Grade 1",
       [](const Records& r) { EXPECT_EQ(r.brl.TransGrade, 1); }},
      {"values that fill their fields", kBrl,
       "Brl_Trans_Ext ABCD\nBrl_Trans_Dir " + long_dir.substr(0, 80) + "\n",
       [&](const Records& r) {
         EXPECT_STREQ(r.brl.Trans.Ext, "ABCD");
         EXPECT_EQ(std::string(r.brl.Trans.Dir), long_dir.substr(0, 80));
       }},
      {"an overlong line is one line", kBrl,
       "Brl_Emb_Page_Width 38" + std::string(150, ' ') + "x\n",
       [](const Records& r) { EXPECT_EQ(r.brl.EmbPage.Width, 38); }},
      {"a line past the cap is reported and passed over, never read in part", kBrl,
       "Brl_Trans_Grade 1" + std::string(PARAM_LINE_MAX, ' ') + "Brl_Trans_Ext ZZZ\nBrl_Emb_Page_Width 38\n",
       [](const Records& r) {
         EXPECT_EQ(r.brl.TransGrade, 2);
         EXPECT_STREQ(r.brl.Trans.Ext, "BRL");
         EXPECT_EQ(r.brl.EmbPage.Width, 38);
       },
       box("DecodeParameterFile", " Parameter line 1 too long (more than 65536 characters)")},
      {"semicolon line is reported and skipped", kBrl, ";comment\nBrl_Trans_Grade 1\n",
       [](const Records& r) { EXPECT_EQ(r.brl.TransGrade, 1); },
       box("DecodeParameterFile", " Invalid parameter line:\n ;comment\n")},
      {"unknown word is reported, last line without line feed", kBrl, "Brl_Trans_Grade 1\nColour red",
       [](const Records& r) { EXPECT_EQ(r.brl.TransGrade, 1); },
       box("DecodeParameterFile", " Invalid parameter line:\n Colour red")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Records r;
    std::string out = decode(r, c.which, c.text);
    c.check(r);
    EXPECT_EQ(out, c.out);
  }
}

// A number that is no number, or outside what the run can use, is named with
// its key and the accepted values; the field keeps its value, the other
// lines are still read, and the file counts as bad.
TEST(ParameterFiles, BadIntegersAreReportedWithTheirRange) {
  struct Case {
    std::string line;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"Brl_Emb_Page_Width wide", "Brl_Emb_Page_Width: wide is not a number (1 to 47)"},
      {"Brl_Emb_Page_Width 32x", "Brl_Emb_Page_Width: 32x is not a number (1 to 47)"},
      {"Brl_Emb_Page_Width -", "Brl_Emb_Page_Width: - is not a number (1 to 47)"},
      {"Brl_Emb_Page_Width 48", "Brl_Emb_Page_Width: 48 is out of range (1 to 47)"},
      {"Brl_Emb_Page_Length 1",
       "Brl_Emb_Page_Length: 1 is out of range (0, or 2 to 32; 3 to 33 with header type 3)"},
      {"Brl_Emb_Page_Length 34",
       "Brl_Emb_Page_Length: 34 is out of range (0, or 2 to 32; 3 to 33 with header type 3)"},
      // No longer kept modulo 65536, where it was 34463.
      {"Brl_Emb_First_Page_No 99999", "Brl_Emb_First_Page_No: 99999 is out of range (1 to 65535)"},
      {"Brl_Emb_First_Page_No 99999999999999999999",
       "Brl_Emb_First_Page_No: 99999999999999999999 is out of range (1 to 65535)"},
      {"Brl_Header_Type 4", "Brl_Header_Type: 4 is out of range (1, 2 or 3)"},
      {"Brl_Trans_Grade 3", "Brl_Trans_Grade: 3 is out of range (1 or 2)"},
      {"Brl_Trans_Grade -1", "Brl_Trans_Grade: -1 is out of range (1 or 2)"},
      {"brl_trans_grade abc", "Brl_Trans_Grade: abc is not a number (1 or 2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Records r;
    const Records before;
    std::string out = decode(r, kBrl, c.line + "\nBrl_Trans_Ext TXB\n", -1);
    EXPECT_EQ(out, box("DecodeParameterFile", c.message));
    EXPECT_EQ(r.brl.EmbPage.Width, before.brl.EmbPage.Width);
    EXPECT_EQ(r.brl.EmbPage.Length, before.brl.EmbPage.Length);
    EXPECT_EQ(r.brl.EmbPage.FirstPage, before.brl.EmbPage.FirstPage);
    EXPECT_EQ(r.brl.HeaderType, before.brl.HeaderType);
    EXPECT_EQ(r.brl.TransGrade, before.brl.TransGrade);
    EXPECT_STREQ(r.brl.Trans.Ext, "TXB");
  }
}

// A yes/no or named value that is none of the key's names, or a string
// longer than its field, is named with its key and what the key takes; the
// field keeps its value and the file counts as bad.
TEST(ParameterFiles, BadNamesAndLongStringsAreReported) {
  struct Case {
    std::string line;
    std::string message;
  };
  const std::string d81(81, 'd');
  const std::vector<Case> cases = {
      {"Brl_Interpoint Maybe", "Brl_Interpoint: Maybe is not a choice (Yes or No)"},
      {"Brl_Anticipatory_Headings N", "Brl_Anticipatory_Headings: N is not a choice (Yes or No)"},
      {"Brl_Anticipatory_Headings Yesterday", "Brl_Anticipatory_Headings: Yesterday is not a choice (Yes or No)"},
      {"Brl_Pef_File Nope", "Brl_Pef_File: Nope is not a choice (Yes or No)"},
      {"Brl_Keep_Line_Ends 1", "Brl_Keep_Line_Ends: 1 is not a choice (Yes or No)"},
      {"Brl_Print_Page_Indicators maybe",
       "Brl_Print_Page_Indicators: maybe is not a choice (Yes, No or Imported)"},
      {"Brl_Print_Page_Indicators Importedly",
       "Brl_Print_Page_Indicators: Importedly is not a choice (Yes, No or Imported)"},
      {"Brl_Braille_Code EBAE", "Brl_Braille_Code: EBAE is not a choice (SEB or UEB)"},
      {"Brl_Braille_Code UEB2", "Brl_Braille_Code: UEB2 is not a choice (SEB or UEB)"},
      {"Brl_Note_Placement Page", "Brl_Note_Placement: Page is not a choice (Paragraph, Chapter or End)"},
      {"Brl_Trans_Ext BRAILLE", "Brl_Trans_Ext: BRAILLE is too long (at most 4 characters)"},
      {"Brl_Trans_Dir " + d81, "Brl_Trans_Dir: " + d81.substr(0, 20) + " is too long (at most 80 characters)"},
      {"Brl_Trans_Table " + d81, "Brl_Trans_Table: " + d81.substr(0, 20) + " is too long (at most 80 characters)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Records r;
    r.brl.Interpoint = r.brl.PefFile = r.brl.KeepLineEnds = 1;
    r.brl.PrintPageInd = PRINTPAGE_IMPORTED;
    std::string out = decode(r, kBrl, c.line + "\nBrl_Trans_Grade 1\n", -1);
    EXPECT_EQ(out, box("DecodeParameterFile", c.message));
    EXPECT_EQ(r.brl.Interpoint + r.brl.PefFile + r.brl.KeepLineEnds + r.brl.HeaderReflect, 4);
    EXPECT_EQ(r.brl.PrintPageInd, PRINTPAGE_IMPORTED);
    EXPECT_STREQ(r.brl.BrailleCode, "");
    EXPECT_STREQ(r.brl.Trans.Ext, "BRL");
    EXPECT_STREQ(r.brl.EmbForm.Ext, "EMB");
    EXPECT_STREQ(r.brl.Trans.Dir, "");
    EXPECT_STREQ(r.brl.TransTable, "QORBRL.TAB");
    EXPECT_EQ(r.brl.TransGrade, 1);
  }
  // The system file's strings as well.
  Records r;
  EXPECT_EQ(decode(r, kSys, "Source_Ext TEXT1\n", -1),
            box("DecodeParameterFile", "Source_Ext: TEXT1 is too long (at most 4 characters)"));
  EXPECT_STREQ(r.sys.Source.Ext, "TXT");
}

// A volume holds at least a title page, a page of text and the end text's
// page, and the title's blank back with interpoint.
TEST(ParameterFiles, VolumePagesAreCheckedAgainstTheLeastAVolumeHolds) {
  struct Case {
    std::int16_t pages;
    std::int16_t interpoint;
    bool ok;
  };
  const std::vector<Case> cases = {{0, 0, true},  {0, 1, true},  {1, 0, false}, {2, 0, false},
                                   {3, 0, true},  {3, 1, false}, {4, 1, true},  {70, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pages) + " " + std::to_string(c.interpoint));
    Records r;
    r.brl.VolumePages = c.pages;
    r.brl.Interpoint = c.interpoint;
    int ok = -1;
    std::string out = capture_stdout([&] { ok = CheckVolumePages(&r.brl); });
    EXPECT_EQ(ok, c.ok ? 1 : 0);
    EXPECT_EQ(out, c.ok ? "" : box("DecodeParameterFile", "Brl_Volume_Pages: " + std::to_string(c.pages) +
                                                              " is out of range (0 for one volume, or 3 to 32767; "
                                                              "4 to 32767 with Brl_Interpoint)"));
  }
  Records r;
  EXPECT_EQ(decode(r, kBrl, "Brl_Volume_Pages -3\n", -1),
            box("DecodeParameterFile", "Brl_Volume_Pages: -3 is out of range (0 for one volume, or 3 to 32767; "
                                       "4 to 32767 with Brl_Interpoint)"));
}

// The page length the store can hold depends on whether the header line
// counts as one of the page's lines.
TEST(ParameterFiles, PageLengthIsCheckedAgainstTheHeaderType) {
  struct Case {
    std::uint16_t length;
    std::int16_t header;
    bool ok;
  };
  const std::vector<Case> cases = {{0, 3, true},   {2, 1, true},   {2, 3, false}, {3, 3, true},
                                   {32, 2, true},  {33, 2, false}, {33, 3, true}, {25, 3, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " " + std::to_string(c.header));
    Records r;
    r.brl.EmbPage.Length = c.length;
    r.brl.HeaderType = c.header;
    int ok = -1;
    std::string out = capture_stdout([&] { ok = CheckPageLength(&r.brl); });
    EXPECT_EQ(ok, c.ok ? 1 : 0);
    EXPECT_EQ(out, c.ok ? "" : box("DecodeParameterFile", "Brl_Emb_Page_Length: " + std::to_string(c.length) +
                                                              " is out of range (0, or 2 to 32; 3 to 33 "
                                                              "with header type 3)"));
  }
}

// A parameter file on disk: found by the start-up and program directories,
// read in text mode.
class ParameterFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(start());
    std::filesystem::create_directory(progdir());
    current.drv[0] = '\0';
    copy_bounded(current.dir, start());
    qor::split_path(progdir() + "/QORONDEL", prog);
  }
  std::string start() const { return tmp.file("start"); }
  std::string progdir() const { return tmp.file("prog"); }
  TempDir tmp;
  qortest::KindsChecked kinds_;
};

TEST_F(ParameterFileOnDisk, ReadsDosLinesFromTheProgramDirectory) {
  qortest::write_file(progdir() + "/QORBRL.LST",
                      "Brl_Trans_Ext BRF\r\nBrl_Trans_Dir out \r\n\x1a"
                      "Brl_Trans_Grade 1\r\n");
  Records r;
  int result = 0;
  std::string out = capture_stdout([&] { result = DecodeParameterFile(r.brl.ParamName, r.bxref, kBrlKeys); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(std::string(r.brl.ParamName), progdir() + "/QORBRL.LST");
  EXPECT_STREQ(r.brl.Trans.Ext, "BRF");
  EXPECT_STREQ(r.brl.Trans.Dir, "out ");
  EXPECT_EQ(r.brl.TransGrade, 2);  // behind the Ctrl-Z
}

TEST_F(ParameterFileOnDisk, AMissingOrUnreadableFileIsReported) {
  Records r;
  int result = 1;
  std::string out = capture_stdout([&] { result = DecodeParameterFile(r.brl.ParamName, r.bxref, kBrlKeys); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, box("LocateFile", " Cannot find file QORBRL.LST"));

  std::filesystem::create_directory(start() + "/QORBRL.LST");
  out = capture_stdout([&] { result = DecodeParameterFile(r.brl.ParamName, r.bxref, kBrlKeys); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, box("QOR_fopen", "Not a regular file, not read: " + start() + "/QORBRL.LST"));
}
