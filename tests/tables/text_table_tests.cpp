#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "reset_all.h"
#include "table_fixture.h"
#include "table_model.h"
#include "test_support.h"
#include "text_table.h"

using namespace tabletest;
using qortest::capture_stdout;

namespace {

class TextTable : public ::testing::Test {
 protected:
  void SetUp() override { qor_reset_all(); }
  void TearDown() override { qor_reset_all(); }

  // A new table for the next case.
  void fresh() {
    qor_reset_all();
    t_ = std::make_unique<Table>();
  }
  Table& tb() { return *t_; }

  // Parses lines; returns the parser's result and keeps its console output.
  int parse(const std::vector<std::string>& lines) {
    int r = 0;
    out_ = capture_stdout([&] { r = readtext_string(tb(), join(lines)); });
    return r;
  }
  std::string out_;
  std::unique_ptr<Table> t_ = std::make_unique<Table>();
  qortest::KindsChecked kinds_;
};

TEST_F(TextTable, BaseTableFillsTheWholeModel) {
  ASSERT_EQ(parse(base_lines()), 1) << out_;
  EXPECT_EQ(out_, "");
  EXPECT_EQ(dump_model(tb()),
            "nsv 2 nic 3 ndtc 2 nnt 1 nat 5 nct 6 buf 10 out 7 sp 2\n"
            "caps 2C alnum 23 fmt 24 flags 0001\n"
            "version 1.0 versno 1.0\n"
            "value 20=1\nvalue 41=2\nvalue 42=3\nvalue 43=4\nvalue 7E=5\n"
            "alph 1: 20 ext 1 class 01 20 20 20\n"
            "alph 2: 41 ext 2 class 02 41 01 61\n"
            "alph 3: 42 ext 4 class 02 42 03 62\n"
            "alph 4: 43 ext 6 class 03 43 09 63\n"
            "alph 5: 7E ext 7 class FF 00 00 00\n"
            "cont 1: [] [20] br 0 rcc 20 ic 1 sh 1\n"
            "cont 2: [ND] [2F] br 3 rcc 20 ic 2 sh 3\n"
            "cont 3: [] [01] br 0 rcc 20 ic 2 sh 1\n"
            "cont 4: [UT] [0354] br 5 rcc 4C ic 2 sh 3\n"
            "cont 5: [] [03] br 0 rcc 20 ic 2 sh 1\n"
            "cont 6: [] [09] br 0 rcc 20 ic 3 sh 1\n"
            "trans 1 S--\ntrans 2 -RT\n"
            "stvar NN\n"
            "cond 1 NN\ncond 2 Y-\n"
            "decis 1 -> 1\ndecis 2 -> 2\ndecis 3 -> 0\n"
            "rcc L: 02 FF 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n");
}

TEST(BranchLinks, FollowTheRangesOfSharedBeginnings) {
  struct Case {
    const char* name;
    std::vector<std::string> ctables;
    std::vector<int> links;
  };
  const std::vector<Case> cases = {
      {"worked example", {"", "B", "BC", "BD", "C"}, {2, 5, 4, -1, 0}},
      {"worked example with AD", {"", "B", "BC", "BD", "C", "D"}, {2, 5, 4, -1, 6, 0}},
      {"single entry", {"X"}, {0}},
      {"last run shared", {"B", "BC", "BD"}, {-2, 3, 0}},
      {"identical strings", {"B", "B"}, {-2, 0}},
      {"deep subgroup returns its level", {"BCD", "BCE", "BCF", "G"}, {4, -3, -1, 0}},
      {"unsorted entries", {"C", "B", "C"}, {2, 3, 0}},
      {"two letters alone", {"", ""}, {2, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Table t;
    std::vector<cont> table(c.ctables.size() + 1);
    // Entry 1 stands for an earlier group, so numbers are table-wide.
    table[0].ctable = const_cast<char*>("");
    for (std::size_t i = 0; i < c.ctables.size(); ++i)
      table[i + 1].ctable = const_cast<char*>(c.ctables[i].c_str());
    t.contraction = table.data();
    t.nct = static_cast<std::uint16_t>(table.size());
    link_group(t, 2, static_cast<int>(table.size()));
    std::vector<int> got;
    for (std::size_t i = 1; i < table.size(); ++i) {
      int b = table[i].branch;
      got.push_back(b > 0 ? b - 1 : b);  // back to group-relative numbers
    }
    EXPECT_EQ(got, c.links);
    t.contraction = nullptr;  // the vector's, not the table's
    t.nct = 0;
  }
}

TEST_F(TextTable, VersionTokenRules) {
  struct Case {
    const char* header;
    const char* version;
    const char* versno;
  };
  const std::vector<Case> cases = {
      {"English grade 2 v. 1.10", "1.10", "1.10"},
      {"English Rev. 3 v.1.0", "3", "3"},
      {"Capital V.2.5 only", "2.5", "2.5"},
      {"No version at all", "xx.yy", "xx.yy"},
      {"Danish: a hex digit second is still text v. 1.0", "1.0", "1.0"},
      {"A Braille table v.2.0", "2.0", "2.0"},
      {"Trailing v.", "xx.yy", "xx.yy"},
      {"Ten chars v.12345.7890", "12345.7890", "12345."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    auto lines = base_lines();
    lines[kHeader] = c.header;
    ASSERT_EQ(parse(lines), 1) << out_;
    EXPECT_STREQ(tb().table_version, c.version);
    EXPECT_STREQ(tb().table_versno, c.versno);
  }
}

TEST_F(TextTable, SwitchAndFormatStartLines) {
  struct Case {
    const char* name;
    int line;
    const char* text;
    unsigned flags, caps, alnum, fmt;
    const char* output;
  };
  const std::string warn = box("qoinit", "Invalid FORMAT_START entry: FRMT, 00\nDefault of '$' being used");
  const std::vector<Case> cases = {
      {"caps off still sets the sign", kCaps, "caps 00 2D", 0x00, 0x2D, 0x23, 0x24, ""},
      {"caps switch 10 sets bits 4 and 0", kCaps, "CapsEnable 10 2C", 0x11, 0x2C, 0x23, 0x24, ""},
      {"caps fields missing apply nothing", kCaps, "CAPSENABLE 01", 0x00, 0x00, 0x23, 0x24, ""},
      {"alphanumeric on", kAlnum, "alphanum 01 23", 0x03, 0x2C, 0x23, 0x24, ""},
      {"format start 7E", kFormat, "FORMAT 7E", 0x01, 0x2C, 0x23, 0x7E, ""},
      {"FRMT warns and keeps $", kFormat, "FRMT 7E", 0x01, 0x2C, 0x23, 0x24, warn.c_str()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lines = base_lines();
    lines[static_cast<std::size_t>(c.line)] = c.text;
    ASSERT_EQ(parse(lines), 1) << out_;
    EXPECT_EQ(out_, c.output);
    EXPECT_EQ(tb().translat_flags, c.flags);
    EXPECT_EQ(tb().capsign, c.caps);
    EXPECT_EQ(tb().alphanumsign, c.alnum);
    EXPECT_EQ(tb().format_start, c.fmt);
  }
}

TEST_F(TextTable, ContractionFields) {
  struct Case {
    const char* name;
    std::string bufsize, outsize, line;
    const char* ctable;
    std::string tsign;
  };
  const std::vector<Case> cases = {
      {"input cut at buf_size - 1", "05", "07", entry_line('C', "ABCDEFG", ' ', "3 1", "09"), "ABCD",
       "\x09"},
      {"no bar: the first buf_size - 1", "04", "07", "CXYZW       " + std::string(" 3 1       09"),
       "XYZ", "\x09"},
      {"pairs beyond out_size dropped", "0A", "02", entry_line('C', "", ' ', "3 1", "010203"), "",
       "\x01\x02"},
      {"pair 00 ends the output", "0A", "07", entry_line('C', "", ' ', "3 1", "0100FF"), "", "\x01"},
      {"blanks between pairs end it", "0A", "07", entry_line('C', "", ' ', "3 1", "2C 3D"), "",
       "\x2C"},
      {"lower-case hex digits", "0A", "07", entry_line('C', "", ' ', "3 1", "2c3d"), "", "\x2C\x3D"},
      {"line too short for output", "0A", "07", "C|           3 1", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto lines = base_lines();
    lines[kBufSize] = count_line("Input buffer size", c.bufsize);
    lines[kOutSize] = count_line("Output size", c.outsize);
    lines[kInpSpaces] = count_line("Max input spaces", "01");
    lines[kFirstEntry + 5] = c.line;
    ASSERT_EQ(parse(lines), 1) << out_;
    EXPECT_STREQ(tb().contraction[5].ctable, c.ctable);
    EXPECT_EQ(std::string(tb().contraction[5].tsign), c.tsign);
    EXPECT_EQ(tb().contraction[5].iclass, 3);
    EXPECT_EQ(tb().contraction[5].shifno, 1);
  }
}

TEST_F(TextTable, DecisionsFollowTheLastMarkingLine) {
  auto lines = base_lines();
  lines[kDecis1] = "YYG NN";
  lines[kDecis2] = "FY- Y-";
  ASSERT_EQ(parse(lines), 1) << out_;
  EXPECT_EQ(tb().decis[0], tb().cond[0]);
  EXPECT_EQ(tb().decis[1], tb().cond[1]);
  EXPECT_EQ(tb().decis[2], nullptr);
}

TEST_F(TextTable, SectionEndingEarlyLeavesLaterSymbolsWithoutGroups) {
  auto lines = base_lines();
  // No groups for B and C: the space and A groups only.
  lines.erase(lines.begin() + kFirstEntry + 3, lines.begin() + kFirstEntry + 6);
  ASSERT_EQ(parse(lines), 1) << out_;
  EXPECT_EQ(tb().nct, 3);
  EXPECT_EQ(tb().alphabet[0].extent, 1);
  EXPECT_EQ(tb().alphabet[1].extent, 2);
  EXPECT_EQ(tb().alphabet[2].extent, 0);
  EXPECT_EQ(tb().alphabet[3].extent, 0);
  EXPECT_EQ(tb().alphabet[4].extent, 4);  // one past the last entry of the A group
  // Only groups before the last are linked.
  EXPECT_EQ(tb().contraction[1].branch, 0);
  EXPECT_EQ(tb().contraction[2].branch, 0);
}

TEST_F(TextTable, LimitsAtAndPastTheirBounds) {
  auto with_alphabet = [](int n) {
    auto lines = base_lines();
    std::vector<std::string> extra;
    for (int c = 0x21; static_cast<int>(extra.size()) < n - 5; ++c)
      if (c != 'A' && c != 'B' && c != 'C' && c != '~')
        extra.push_back(std::string(1, static_cast<char>(c)) + " 2 1 1 1");
    lines.insert(lines.begin() + kTerminator, extra.begin(), extra.end());
    return lines;
  };
  auto with_entries = [](int n, const char* version = "1.0") {
    auto lines = base_lines();
    lines[kHeader] = std::string("Table v. ") + version;
    std::vector<std::string> extra(static_cast<std::size_t>(n - 6), entry_line('C', "X", ' ', "3 1", "09"));
    lines.insert(lines.begin() + kEntryEnd, extra.begin(), extra.end());
    return lines;
  };
  auto with_rcc = [](int n) {
    auto lines = base_lines();
    lines[kNnt] = std::to_string(n);
    if (n == 0)
      lines.erase(lines.begin() + kRcLine);
    else
      lines.insert(lines.begin() + kRcLine, static_cast<std::size_t>(n - 1), "Right contxt M01FF");
    return lines;
  };
  auto with = [](int line, std::string text) {
    auto lines = base_lines();
    lines[static_cast<std::size_t>(line)] = text;
    return lines;
  };
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    const char* error;  // null: accepted
  };
  const std::vector<Case> cases = {
      {"200 alphabet lines", with_alphabet(200), nullptr},
      {"201 alphabet lines", with_alphabet(201), "Too many alphabet table entries: 201\n   Max: 200\n"},
      {"1250 entries", with_entries(1250), nullptr},
      {"1251 entries", with_entries(1251),
       "Too many translation table entries: 1251\n   Max: 1250 (4096 with \"+R\" in the version "
       "token)\n"},
      {"4096 entries, room named", with_entries(4096, "1.0+R"), nullptr},
      {"4097 entries, room named", with_entries(4097, "1.+CR"),
       "Too many translation table entries: 4097\n   Max: 4096\n"},
      {"buf_size 11", with(kBufSize, count_line("Input buffer size", "0B")),
       "Contraction table error: input or output buffer size too large!"},
      {"out_size 8", with(kOutSize, count_line("Output size", "8")),
       "Contraction table error: input or output buffer size too large!"},
      {"inpspaces 9", with(kInpSpaces, count_line("Max input spaces", "9")), nullptr},
      {"inpspaces = buf_size", with(kInpSpaces, count_line("Max input spaces", "0A")),
       "Error while reading max. input spaces field: 10\n"},
      {"inpspaces 0", with(kInpSpaces, count_line("Max input spaces", "0")),
       "Error while reading max. input spaces field: 0\n"},
      {"inpspaces missing", with(kInpSpaces, "Max input spaces"),
       "Error while reading max. input spaces field: 0\n"},
      {"nnt 5", with_rcc(5), nullptr},
      {"nnt 0", with_rcc(0), nullptr},
      {"nnt 6", with(kNnt, "6"), "Error while reading right context table ..\n   MAXRCC = 5; rcc = 6\n"},
      {"nnt not a number", with(kNnt, "x"),
       "Error while reading right context table ..\n   MAXRCC = 5; rcc = 0\n"},
      {"nsv 16", with(kNsv, count_line("State variables", "10")),
       "Error while reading transition table ..\n   MAXNSV = 15; MAXNIC = 35; nsv = 16; nic = 3"},
      {"nsv 0", with(kNsv, count_line("State variables", "0")),
       "Error while reading transition table ..\n   MAXNSV = 15; MAXNIC = 35; nsv = 0; nic = 3"},
      {"nic 36", with(kNic, count_line("Input classes", "24")),
       "Error while reading transition table ..\n   MAXNSV = 15; MAXNIC = 35; nsv = 2; nic = 36"},
      {"ndtc 21", with(kNdtc, count_line("Condition lines", "15")),
       "Error while reading decision / condition table ..\n   NDTC = 20, ndtc = 21\n"},
      {"ndtc 0", with(kNdtc, count_line("Condition lines", "0")),
       "Error while reading decision / condition table ..\n   NDTC = 20, ndtc = 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    int r = parse(c.lines);
    if (c.error == nullptr) {
      EXPECT_EQ(r, 1) << out_;
      EXPECT_EQ(out_, "");
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(out_, box("qoinit", c.error));
    }
  }
}

TEST_F(TextTable, RejectedLinesNameTheirError) {
  struct Case {
    const char* name;
    std::function<void(std::vector<std::string>&)> change;
    std::string error;
  };
  const std::string seq_prefix = "Table sequence error ..\nAlphabet symbol: ";
  const std::vector<Case> cases = {
      {"header reads as alphabet line", [](auto& l) { l[kHeader] = "A 1 2 3"; }, "Table header missing"},
      {"alphabet line for the blank first", [](auto& l) { l.erase(l.begin()); }, "Table header missing"},
      {"header over 80 characters", [](auto& l) { l[kHeader] = std::string(81, 'h'); },
       "Table header too long: 81 characters\n   Max: 80\n"},
      {"version token over 10", [](auto& l) { l[kHeader] = "Table v. 1.234567890"; },
       "Version token too long: 1.234567890\n   Max: 10 characters\n"},
      {"feature this program lacks", [](auto& l) { l[kHeader] = "Table v. 1.0+Z"; },
       "The table (version 1.0+Z) needs the translator feature 'Z', which this program does not "
       "have\n"},
      {"features cut by the binary header", [](auto& l) { l[kHeader] = "Table v. 1.00+C"; },
       "Version token too long for its features: 1.00+C\n   Max: 5 characters\n"},
      {"capital words not named in the version", [](auto& l) { l[kCaps] = "CAPSENABLE 21 2C"; },
       "Switch 20 (capital words and passages) needs \"+C\" in the version token: v. 1.0\n"},
      {"caps keyword", [](auto& l) { l[kCaps] = "CAPITALS 01 2C"; },
       "Invalid CAPSENABLE switch or capsign: 01, ,\n"},
      {"alphanumeric keyword", [](auto& l) { l[kAlnum] = "ALPHA 10 23"; },
       "Invalid ALPHANUMSIGNENABLE switch or alphanumsign: 16, #\n"},
      {"caps checked before alphanumeric", [](auto& l) { l[kCaps] = "X 01 2C"; l[kAlnum] = "Y 01 23"; },
       "Invalid CAPSENABLE switch or capsign: 01, ,\n"},
      {"group letter out of order",
       [](auto& l) { l[kFirstEntry + 3] = entry_line('C', "UT", ' ', "2 3", "03"); },
       seq_prefix + "'B'.\nContraction table entry 4:-\n   " + entry_line('C', "UT", ' ', "2 3", "03") +
           " **\n"},
      {"letter again after another group",
       [](auto& l) { l.insert(l.begin() + kFirstEntry + 5, entry_line('A', "X", ' ', "2 1", "01")); },
       seq_prefix + "'C'.\nContraction table entry 6:-\n   " + entry_line('A', "X", ' ', "2 1", "01") +
           " **\n"},
      {"group for the terminating entry",
       [](auto& l) { l.insert(l.begin() + kEntryEnd, entry_line('~', "", ' ', "3 1", "01")); },
       seq_prefix + "'~'.\nContraction table entry 7:-\n   " + entry_line('~', "", ' ', "3 1", "01") +
           " **\n"},
      {"transition character", [](auto& l) { l[kTrans1] = "S-X"; },
       "Invalid character(s) in transition table:\n   S-X\n"},
      {"transition row too short", [](auto& l) { l[kTrans1] = "S-"; },
       "Invalid character(s) in transition table:\n   S-\n"},
      {"fourth decision character", [](auto& l) { l[kDecis1] = "YG-Y NN"; },
       "Invalid decision table entry:\n   YG-Y NN\n"},
      {"decision character", [](auto& l) { l[kDecis1] = "YGX NN"; },
       "Invalid decision table entry:\n   YGX NN\n"},
      {"condition character", [](auto& l) { l[kDecis2] = "-Y- YX"; },
       "Invalid condition table entry:\n   YX\n"},
      {"condition too short", [](auto& l) { l[kDecis2] = "-Y- Y"; },
       "Invalid condition table entry:\n   Y\n"},
      {"file ends before the last condition line", [](auto& l) { l.pop_back(); },
       "Unexpected end of tables file:\n   Decision / condition line expected at line 28\n"},
      {"file ends inside the alphabet", [](auto& l) { l.resize(3); },
       "Unexpected end of tables file:\n   Alphabet entry expected at line 4\n"},
      {"empty file", [](auto& l) { l.clear(); }, "Table header missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    auto lines = base_lines();
    c.change(lines);
    EXPECT_EQ(parse(lines), 0);
    EXPECT_EQ(out_, box("qoinit", c.error));
  }
}

TEST_F(TextTable, DecisionLineAcceptedWhenABlankFollows) {
  auto lines = base_lines();
  lines[kDecis1] = "YG- NN";
  ASSERT_EQ(parse(lines), 1) << out_;
  lines[kDecis1] = "YG-NN";  // N is not a decision character either
  ASSERT_EQ(parse(lines), 1) << out_;
  EXPECT_STREQ(tb().cond[0], "NN");
}

TEST_F(TextTable, EveryCutOfTheFileFailsWithAReport) {
  std::string text = join(base_lines());
  for (std::size_t n = 0; n < text.size(); ++n) {
    if (n + 1 >= text.size()) break;  // only the final line feed may go
    std::string cut = text.substr(0, n);
    SCOPED_TRACE(n);
    fresh();
    int r = 1;
    out_ = capture_stdout([&] { r = readtext_string(tb(), cut); });
    EXPECT_EQ(r, 0);
    EXPECT_NE(out_.find("in function qoinit"), std::string::npos);
  }
}

TEST_F(TextTable, DosLineEndsAndCtrlZReadAsText) {
  std::string text;
  for (const auto& l : base_lines()) text += l + "\r\n";
  text += "\x1A" "garbage after the end of text\r\n";
  int r = 0;
  out_ = capture_stdout([&] { r = readtext_string(tb(), text); });
  ASSERT_EQ(r, 1) << out_;
  std::string dos = dump_model(tb());
  fresh();
  ASSERT_EQ(parse(base_lines()), 1);
  EXPECT_EQ(dos, dump_model(tb()));
}

TEST_F(TextTable, MissingFileIsReported) {
  qortest::TempDir dir;
  std::string name = dir.file("absent.txt");
  int r = 1;
  out_ = capture_stdout([&] { r = readtext(tb(), name.c_str()); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(out_, box("qoinit", "Unable to open tables file: \n" + name));
  out_ = capture_stdout([&] { r = readtext(tb(), dir.path().c_str()); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(out_, box("qoinit", "Unable to open tables file: \n" + dir.path()));
}

}  // namespace
