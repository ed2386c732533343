#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "binary_table.h"
#include "files.h"
#include "reset_all.h"
#include "table_fixture.h"
#include "table_model.h"
#include "test_support.h"
#include "text_table.h"

using namespace tabletest;
using qortest::capture_stdout;
using qortest::read_file;
using qortest::write_file;

namespace {

const std::string kHeaderText =
    "QOR Translation Tables\r\n   Version B1.0\r\nAlphabet: 005; contraction: 0006; classes: 03;\r\n"
    "   state table: 02; condition lines: 02; right context classes: 1\r\n\x1A";

class BinaryTable : public ::testing::Test {
 protected:
  void SetUp() override {
    qor_reset_all();
    bin_ = dir_.file("QORBRL.TAB");
  }
  void TearDown() override { qor_reset_all(); }

  // A new table for the next case.
  void fresh() {
    qor_reset_all();
    t_ = std::make_unique<Table>();
  }
  Table& tb() { return *t_; }

  // Parses lines and writes them as the binary table; returns the bytes.
  std::string compile(const std::vector<std::string>& lines) {
    std::string out = capture_stdout([&] {
      EXPECT_EQ(readtext_string(tb(), join(lines)), 1);
      // Each table is a run of its own: the file read before is no input now.
      qor::forget_run_files();
      EXPECT_EQ(writetobin(tb(), bin_.c_str()), 0);
    });
    EXPECT_EQ(out, "");
    return read_file(bin_);
  }

  int load(const std::string& bytes) {
    write_file(bin_, bytes);
    int r = -1;
    out_ = capture_stdout([&] { r = readbin(tb(), bin_.c_str()); });
    return r;
  }

  qortest::TempDir dir_;
  std::string bin_;
  std::string out_;
  std::unique_ptr<Table> t_ = std::make_unique<Table>();
  qortest::KindsChecked kinds_;
};

TEST_F(BinaryTable, RoundTripGivesTheSameModel) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
  };
  auto early_end = base_lines();
  early_end.erase(early_end.begin() + kFirstEntry + 3, early_end.begin() + kFirstEntry + 6);
  auto wide = base_lines();
  wide[kNsv] = count_line("State variables", "0F");
  wide[kNic] = count_line("Input classes", "23");
  wide[kTrans1] = std::string(35, 'S');
  wide[kTrans1 + 1] = std::string(35, 'T');
  wide.insert(wide.begin() + kTrans1 + 2, 13, std::string(35, '-'));
  wide[kNdtc + 13] = count_line("Condition lines", "14");
  wide.erase(wide.begin() + kDecis1 + 13, wide.end());
  for (int i = 0; i < 20; ++i) {
    std::string d(35, '-');
    d[static_cast<std::size_t>(i)] = 'Y';
    if (i == 0) d[34] = 'G';
    wide.push_back(d + " " + std::string(15, i % 2 ? 'Y' : '-'));
  }
  const std::vector<Case> cases = {
      {"base table", base_lines()},
      {"section ending before the last symbols", early_end},
      {"every limit of the state machine", wide},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    std::string bytes = compile(c.lines);
    std::string parsed = dump_model(tb(), false);
    std::string version = tb().table_version;
    EXPECT_EQ(load(bytes), 1) << out_;
    EXPECT_EQ(out_, "");
    EXPECT_EQ(dump_model(tb(), false), parsed);
    EXPECT_EQ(tb().table_version, version);
    EXPECT_EQ(std::string(tb().table_versno), "B" + version);
  }
}

// Feature R lets a table hold more entries than the first design; the same
// file without it is clamped to the old limit, and its extents then point
// past the table.
TEST_F(BinaryTable, RoomForMoreEntriesOnlyWhenTheVersionNamesIt) {
  auto lines = base_lines();
  lines[kHeader] = "Table v. 1.0+R";
  // In the first group: only the first entry of the last one is written.
  std::vector<std::string> extra(MAXNCT + 100, entry_line('A', "X", ' ', "2 2", "09"));
  lines.insert(lines.begin() + kFirstEntry + 3, extra.begin(), extra.end());
  std::string bytes = compile(lines);
  ASSERT_EQ(tb().nct, MAXNCT + 106);
  std::string parsed = dump_model(tb(), false);
  fresh();
  ASSERT_EQ(load(bytes), 1) << out_;
  EXPECT_EQ(tb().nct, MAXNCT + 106);
  EXPECT_TRUE(dump_model(tb(), false) == parsed);
  EXPECT_NE(bytes.find("contraction: 1356;"), std::string::npos);
  bytes.replace(bytes.find("B1.0+R"), 6, "B1.0  ");
  fresh();
  EXPECT_EQ(load(bytes), 0);
  EXPECT_EQ(out_, box("readfrombin", "Binary table initialisation error"));
}

TEST_F(BinaryTable, HeaderIsPlainTextEndedByCtrlZ) {
  std::string bytes = compile(base_lines());
  EXPECT_EQ(bytes.substr(0, kHeaderText.size()), kHeaderText);
}

TEST_F(BinaryTable, OnlyTheFirstEntryOfTheLastGroupIsWritten) {
  auto lines = base_lines();
  lines.insert(lines.begin() + kEntryEnd, entry_line('C', "AT", ' ', "3 2", "0901"));
  std::string bytes = compile(lines);
  ASSERT_EQ(tb().nct, 7);
  EXPECT_EQ(tb().alphabet[4].extent, 7);
  ASSERT_EQ(load(bytes), 1) << out_;
  EXPECT_EQ(tb().nct, 7);
  EXPECT_STREQ(tb().contraction[5].ctable, "");
  // Left zero-filled, with empty strings the rule search can read.
  EXPECT_STREQ(tb().contraction[6].ctable, "");
  EXPECT_STREQ(tb().contraction[6].tsign, "");
  EXPECT_EQ(tb().contraction[6].iclass, 0);
  EXPECT_EQ(tb().contraction[6].branch, 0);
}

// Reads the class entries of each condition line from a written table.
std::vector<std::vector<unsigned>> decision_entries(const std::string& path) {
  std::vector<std::vector<unsigned>> lines;
  FILE* f = std::fopen(path.c_str(), "rb");
  Table scramble;  // the mask state of this read alone
  int c;
  while ((c = std::getc(f)) != EOF && c != 0x1A) {
  }
  e_begin(scramble);
  unsigned char b[64];
  e_read(scramble, b, 2, f);
  int sv = b[0];
  e_read(scramble, b, 2, f);
  int ic = b[0];
  for (int i = 0; i < sv; ++i) e_read(scramble, b, static_cast<std::uint16_t>(ic), f);
  e_read(scramble, b, static_cast<std::uint16_t>(sv), f);
  e_read(scramble, b, 2, f);
  int n = b[0];
  for (int i = 0; i < n; ++i) {
    lines.emplace_back();
    for (;;) {
      e_read(scramble, b, 1, f);
      if (b[0] == ',') break;
      e_putback(scramble, b[0], f, 1);
      e_read(scramble, b, 2, f);
      lines.back().push_back(static_cast<unsigned>(b[0] | (b[1] << 8)));
    }
    e_read(scramble, b, static_cast<std::uint16_t>(sv), f);
  }
  std::fclose(f);
  return lines;
}

TEST_F(BinaryTable, NullDecisionsAreFlaggedUnderTheFirstLineOnly) {
  struct Case {
    const char* name;
    const char* line1;
    const char* line2;
    std::vector<std::vector<unsigned>> entries;
  };
  const std::vector<Case> cases = {
      {"class 3 has no line", "YG- NN", "-Y- Y-", {{0x0000, 0x8002}, {0x0001}}},
      {"every class has a line", "Y-Y NN", "-Y- Y-", {{0x0000, 0x0002}, {0x0001}}},
      {"all null", "GGG NN", "--- Y-", {{0x8000, 0x8001, 0x8002}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    auto lines = base_lines();
    lines[kDecis1] = c.line1;
    lines[kDecis2] = c.line2;
    compile(lines);
    EXPECT_EQ(decision_entries(bin_), c.entries);
  }
}

TEST_F(BinaryTable, EveryCutFailsWithItsMessage) {
  std::string bytes = compile(base_lines());
  std::size_t header = kHeaderText.size();
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    fresh();
    EXPECT_EQ(load(bytes.substr(0, n)), 0);
    if (n < header) {
      EXPECT_EQ(out_, box("readfrombin", "Invalid binary table file"));
    } else {
      std::string eof = box("e_read", "Cannot read from file:\npos. " + std::to_string(n) +
                                          " .. Attempt to read beyond end-of-file");
      EXPECT_EQ(out_.substr(0, eof.size()), eof);
      EXPECT_GT(out_.size(), eof.size());  // and the section's own message
    }
  }
  fresh();
  EXPECT_EQ(load(bytes), 1);
}

TEST_F(BinaryTable, SectionMessagesFollowTheReadError) {
  std::string bytes = compile(base_lines());
  std::size_t h = kHeaderText.size();
  auto eof_at = [](std::size_t pos) {
    return box("e_read", "Cannot read from file:\npos. " + std::to_string(pos) +
                             " .. Attempt to read beyond end-of-file");
  };
  struct Case {
    const char* name;
    std::size_t cut;
    std::string tail;
  };
  // Body layout of the base table: nsv nic, 2 rows of 3, stvar 2, ndtc,
  // line 1: 2 entries, comma, 2 bytes; line 2: 1 entry, comma, 2 bytes.
  std::size_t decisions = h + 4 + 6 + 2;
  std::size_t settings = decisions + 2 + 4 + 1 + 2 + 2 + 1 + 2;
  std::size_t rcc = settings + 11;
  std::size_t counts = rcc + 2 + 21;
  std::size_t lookup = counts + 4;
  const std::vector<Case> cases = {
      {"transition table", h + 1, box("readfrombin", "Error reading transition table from binary file.")},
      {"decisions", decisions + 3,
       box("readfrombin", "Error reading decision/condition table from binary file.")},
      {"settings", settings + 1, box("readfrombin", "Error reading miscellaneous settings from binary file.")},
      {"right context", rcc + 5, box("readfrombin", "Error reading rcc table from binary file.")},
      {"counts", counts + 1, box("readfrombin", "Binary table initialisation error")},
      {"value", lookup + 10, "Error reading alphabet table's extent or value to binary file.\n"},
      {"first alphabet entry", lookup + 256 + 10 + 1,
       box("readfrombin",
           "Error reading alphabet/contraction table from binary file.\nAlphabet entry: 1 ( ); "
           "contraction entry:  \n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    EXPECT_EQ(load(bytes.substr(0, c.cut)), 0);
    EXPECT_EQ(out_, eof_at(c.cut) + c.tail);
  }
}

TEST_F(BinaryTable, FilesThatAreNoBinaryTable) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  auto far_point = base_lines();
  far_point[kHeader] = "Table v. 12345.6";
  std::string far_bytes = compile(far_point);
  const std::vector<Case> cases = {
      {"a text table", join(base_lines())},
      {"point beyond the fifth character", far_bytes},
      {"empty file", ""},
      {"header without Ctrl-Z", "QOR Translation Tables\r\n   Version B1.0\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    EXPECT_EQ(load(c.bytes), 0);
    EXPECT_EQ(out_, box("readfrombin", "Invalid binary table file"));
  }
}

TEST_F(BinaryTable, FeaturesOfTheVersionTokenMustBeKnown) {
  auto lines = base_lines();
  lines[kHeader] = "Table v. 1.0+C";
  lines[kCaps] = "CAPSENABLE 21 2C";
  std::string bytes = compile(lines);
  fresh();
  EXPECT_EQ(load(bytes), 1) << out_;
  EXPECT_EQ(tb().translat_flags & 0x20, 0x20);
  EXPECT_STREQ(tb().table_version, "1.0+C");
  bytes.replace(bytes.find("B1.0+C"), 6, "B1.0+Q");
  fresh();
  EXPECT_EQ(load(bytes), 0);
  EXPECT_EQ(out_, box("readfrombin", "The translation table (version 1.0+Q) needs the translator "
                                     "feature 'Q', which this program does not have"));
  EXPECT_FALSE(table_loaded(tb()));
}

// A body written item by item, after a valid header.
struct Crafted {
  std::string path;
  FILE* f;
  Table scramble;  // the mask state of this write alone
  explicit Crafted(const std::string& p) : path(p), f(std::fopen(p.c_str(), "wb")) {
    std::fputs("QOR Translation Tables\r\n   Version B1.0\r\n\x1A", f);
    e_begin(scramble);
  }
  void u16(unsigned v) {
    unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    e_write(scramble, b, 2, f);
  }
  void bytes(const char* s, std::uint16_t n) { e_write(scramble, s, n, f); }
  void close() { std::fclose(f); }
};

TEST_F(BinaryTable, CountsAboveTheirLimitsAreClamped) {
  Crafted c(bin_);
  c.u16(20);  // nsv
  c.u16(40);  // nic
  c.close();
  out_ = capture_stdout([&] { EXPECT_EQ(readbin(tb(), bin_.c_str()), 0); });
  EXPECT_EQ(tb().nsv, 15);
  EXPECT_EQ(tb().nic, 35);
}

TEST_F(BinaryTable, ClassEntryBeyondNicIsNotStored) {
  Crafted c(bin_);
  c.u16(1);  // nsv
  c.u16(1);  // nic
  c.bytes("S", 1);
  c.bytes("N", 1);
  c.u16(1);  // ndtc
  c.u16(0);
  c.u16(40);  // beyond every class
  c.u16(0x8000 | 36);
  c.bytes(",", 1);
  c.bytes("Y", 1);
  c.close();
  out_ = capture_stdout([&] { EXPECT_EQ(readbin(tb(), bin_.c_str()), 0); });
  EXPECT_EQ(tb().decis[0], tb().cond[0]);
  EXPECT_STREQ(tb().cond[0], "Y");
  EXPECT_NE(out_.find("Error reading miscellaneous settings"), std::string::npos);
}

TEST_F(BinaryTable, DamagedLookupIsRefused) {
  std::string bytes = compile(base_lines());
  std::size_t lookup = kHeaderText.size() + 4 + 6 + 2 + 2 + 4 + 1 + 2 + 2 + 1 + 2 + 11 + 2 + 21 + 4;
  // Every byte of the value item shares one mask byte: flip one entry to 0xEE.
  std::size_t at = lookup + 'Z';
  bytes[at] = static_cast<char>(bytes[at] ^ 0xEE);
  EXPECT_EQ(load(bytes), 0);
  EXPECT_EQ(out_, box("readfrombin", "Binary table initialisation error"));
}

TEST_F(BinaryTable, ScrambledItems) {
  std::string path = dir_.file("items.bin");
  FILE* f = std::fopen(path.c_str(), "wb");
  e_begin(tb());
  EXPECT_EQ(e_write(tb(), "AB", 2, f), 0);
  std::uint16_t before = tb().xormask;
  EXPECT_EQ(e_write(tb(), "", 0, f), 0);  // an empty item still turns the mask
  EXPECT_NE(tb().xormask, before);
  EXPECT_EQ(e_write(tb(), "C", 1, f), 0);
  std::fclose(f);
  std::string raw = read_file(path);
  ASSERT_EQ(raw.size(), 3u);
  EXPECT_EQ(raw[0] ^ raw[1], 'A' ^ 'B');  // one mask byte per item
  EXPECT_NE(raw.substr(0, 2), "AB");

  f = std::fopen(path.c_str(), "rb");
  e_begin(tb());
  char b[3] = {};
  EXPECT_EQ(e_read(tb(), b, 2, f), 0);
  EXPECT_EQ(std::string(b, 2), "AB");
  EXPECT_EQ(e_read(tb(), b, 0, f), 0);
  EXPECT_EQ(e_read(tb(), b, 1, f), 0);
  EXPECT_EQ(b[0], 'C');
  std::string out = capture_stdout([&] {
    EXPECT_EQ(e_putback(tb(), 'C', f, 1), 0);
    EXPECT_EQ(e_putback(tb(), 'C', f, 1), -1);
  });
  EXPECT_EQ(out, box("e_putback", "This function cannot be called for 2 subsequent characters"));
  EXPECT_EQ(e_read(tb(), b, 1, f), 0);
  EXPECT_EQ(b[0], 'C');
  out = capture_stdout([&] {
    EXPECT_EQ(e_read(tb(), b, 1, f), -1);
    EXPECT_EQ(e_read(tb(), b, 1, f), -1);  // latched: silent
  });
  EXPECT_EQ(out, box("e_read", "Cannot read from file:\npos. 3 .. Attempt to read beyond end-of-file"));
  std::fclose(f);
}

TEST_F(BinaryTable, WriterRefusesAnUnusableTable) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
  };
  auto empty = base_lines();
  empty.erase(empty.begin() + kFirstEntry, empty.begin() + kEntryEnd);
  auto no_out = base_lines();
  no_out[kOutSize] = count_line("Output size", "0");
  const std::vector<Case> cases = {{"no contraction entries", empty}, {"out_size 0", no_out}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    std::string out = capture_stdout([&] {
      ASSERT_EQ(readtext_string(tb(), join(c.lines)), 1);
      EXPECT_EQ(writetobin(tb(), bin_.c_str()), -1);
    });
    EXPECT_EQ(out, "Text table initialisation error\n");
  }
}

TEST_F(BinaryTable, WriterReportsAFileItCannotCreate) {
  ASSERT_EQ(readtext_string(tb(), join(base_lines())), 1);
  std::string name = dir_.file("no/such/dir.tab");
  std::string out = capture_stdout([&] { EXPECT_EQ(writetobin(tb(), name.c_str()), -1); });
  EXPECT_EQ(out, box("writetobin", "Cannot open binary file: " + name));
}

TEST_F(BinaryTable, ReleaseEmptiesTheModel) {
  compile(base_lines());
  ASSERT_TRUE(table_loaded(tb()));
  release_table(tb());
  EXPECT_FALSE(table_loaded(tb()));
  EXPECT_EQ(tb().alphabet, nullptr);
  EXPECT_EQ(tb().contraction, nullptr);
  EXPECT_EQ(tb().stvar, nullptr);
  EXPECT_EQ(tb().cond[0], nullptr);
  EXPECT_EQ(tb().decis[0], nullptr);
  release_table(tb());  // an empty table: nothing to do
}

}  // namespace
