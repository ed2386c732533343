#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bounded.h"
#include "files.h"
#include "format_codes.h"
#include "test_support.h"

using qortest::capture_stdout;

namespace {

// Byte 1 is written as ^ in the tables below.
std::string fc(std::string s) {
  for (char& c : s)
    if (c == '^') c = QO_FCSTART;
  return s;
}

std::string shown(std::string s) {
  for (char& c : s)
    if (c == QO_FCSTART) c = '^';
  return s;
}

std::string box(const std::string& module, const std::string& msg) {
  return "\n **** QOR Error Message ****\n in function " + module + "\n error : " + msg + "\n";
}

using Table = std::optional<FormatCodeTable>;

// Loads a table from memory through a text-mode stream, as from the file;
// none after a failure.
Table load(const std::string& text, std::uint16_t linelen = 40, std::uint16_t pagelen = 25,
           std::string* console = nullptr) {
  std::string bytes = fc(text);
  std::FILE* raw = fmemopen(bytes.data(), bytes.size(), "r");
  std::FILE* fp = qor::text_stream(raw, false);
  FormatCodeTable table;
  bool ok = false;
  std::string out = capture_stdout([&] { ok = QO_ReadBFormatCodes(fp, "test.fc", linelen, pagelen, table); });
  std::fclose(fp);
  if (console != nullptr) *console = out;
  if (!ok) {
    EXPECT_TRUE(table.records.empty());
    return std::nullopt;
  }
  return table;
}

std::string describe(const QO_FCode* r) {
  std::string red = r->reduceto == '\0' ? "-" : std::string(1, r->reduceto);
  return shown(r->in) + " " + shown(r->out) + " " + std::to_string(r->r1) + " " +
         std::to_string(r->r2) + " " + red + " " + std::to_string(r->dflt);
}

std::vector<std::string> describe(const Table& table) {
  std::vector<std::string> v;
  if (table)
    for (const QO_FCode& r : table->records) v.push_back(describe(&r));
  return v;
}

class FormatCodes : public ::testing::Test {
 protected:
  qortest::KindsChecked kinds_;
};

}  // namespace

TEST_F(FormatCodes, LoadsRecordsWithDefaultsAndBounds) {
  struct Row {
    const char* name;
    std::string file;
    std::vector<std::string> records;
  };
  const std::string head = "Format codes\nfree text\n\n";
  const std::vector<Row> rows = {
      {"last line without a line end", head + "^NL ^NL\n^PG ^PG",
       {"^NL ^NL 0 0 - 0", "^PG ^PG 0 0 - 0"}},
      {"CR LF line ends", "head\r\n\r\n^NL ^NL\r\n^Bn ^Bl 0 10 - 1\r\n",
       {"^NL ^NL 0 0 - 0", "^Bn ^Bl 0 10 - 1"}},
      {"trailing empty lines are no records", head + "^NL ^NL\n\n\n", {"^NL ^NL 0 0 - 0"}},
      {"blank line among the records", head + "^NL ^NL\n   \n^PG ^PG\n",
       {"^NL ^NL 0 0 - 0", "^PG ^PG 0 0 - 0"}},
      {"Ctrl-Z ends the file", head + "^NL ^NL\n\x1a^PG ^PG\n", {"^NL ^NL 0 0 - 0"}},
      {"five fields, a digit fifth", head + "^Bn ^Bl 0 10 3\n", {"^Bn ^Bl 0 10 - 3"}},
      {"five fields, a letter fifth", head + "^Bn ^Bl 0 10 x\n", {"^Bn ^Bl 0 10 x 0"}},
      {"a fifth field of two digits", head + "^Bn ^Bl 0 10 12\n", {"^Bn ^Bl 0 10 1 2"}},
      {"default right after reduceto", head + "^Bn ^Bl 1 10 p7\n", {"^Bn ^Bl 1 10 p 7"}},
      {"reduceto P to the page length", head + "^LNn ^LNl 1 50 P 1\n", {"^LNn ^LNl 1 25 p 1"}},
      {"reduceto p keeps a smaller bound", head + "^LNn ^LNl 1 20 p 1\n", {"^LNn ^LNl 1 20 p 1"}},
      {"reduceto l to the line length", head + "^Mn ^Ml 0 100 l 0\n", {"^Mn ^Ml 0 40 l 0"}},
      {"reduceto m", head + "^BPn ^BPl 0 0 m 1\n", {"^BPn ^BPl 0 32767 m 1"}},
      {"default above no upper bound", head + "^Bn ^Bl 1 0 - 5\n", {"^Bn ^Bl 1 0 - 0"}},
      {"default below the lower bound", head + "^Bn ^Bl 1 10 - -2\n", {"^Bn ^Bl 1 10 - 1"}},
      {"default 0 stays", head + "^Bn ^Bl 5 10 - 0\n", {"^Bn ^Bl 5 10 - 0"}},
      {"default above the upper bound", head + "^Bn ^Bl 1 10 - 50\n", {"^Bn ^Bl 1 10 - 10"}},
      {"a record line over 78 characters", head + "^NL ^NL" + std::string(90, ' ') + "\n",
       {"^NL ^NL 0 0 - 0"}},
      {"a header line over 78 characters", std::string(79, 'h') + "\n\n^NL ^NL\n",
       {"^NL ^NL 0 0 - 0"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string console;
    Table table = load(r.file, 40, 25, &console);
    ASSERT_TRUE(table) << console;
    EXPECT_EQ(console, "");
    EXPECT_EQ(describe(table), r.records);
  }
}

TEST_F(FormatCodes, RefusesABadFileNamingTheRecord) {
  const std::string head = "h\n\n";
  std::string many = head;
  for (int i = 0; i < 128; ++i) many += "^NL ^NL\n";
  struct Row {
    const char* name;
    std::string file;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"no end of the header", "only\na header\n", "Incorrect format code file: test.fc"},
      {"no record", head, "Record 1 of format code file not read"},
      {"only empty lines after the header", head + "\n\n", "Record 1 of format code file not read"},
      {"one field", head + "^NL ^NL\n^PG\n", "Record 2 field 1 incorrect"},
      {"in over 9 characters", head + "^ABCDEFGHI ^NL\n", "Record 1 field 1 too long"},
      {"out over 29 characters", head + "^NL " + std::string(30, 'x') + "\n",
       "Record 1 field 2 too long"},
      {"more than 127 records", many, "Too many records in format code file: record 128"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string console;
    EXPECT_FALSE(load(r.file, 40, 25, &console));
    EXPECT_EQ(console, box("QO_GetBFormatCodes", r.message));
  }
  // The limits themselves load.
  many = head;
  for (int i = 0; i < 127; ++i) many += "^ABCDEFGH " + std::string(29, 'x') + "\n";
  EXPECT_EQ(describe(load(many)).size(), 127u);
}

TEST_F(FormatCodes, LoadsTheFileInTextMode) {
  qortest::TempDir dir;
  const std::string name = dir.file("QOBEMBFC.TAB");
  qortest::write_file(name, fc("codes\r\n\r\n^NL ^NL\r\n^PG ^PG\r\n\x1a"));
  Table table{FormatCodeTable{}};
  bool ok = false;
  std::string out = capture_stdout([&] { ok = QO_GetBFormatCodes(name.c_str(), 40, 25, *table); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(out, "");
  EXPECT_EQ(describe(table), (std::vector<std::string>{"^NL ^NL 0 0 - 0", "^PG ^PG 0 0 - 0"}));

  // A failed load leaves the table as it was.
  out = capture_stdout([&] { ok = QO_GetBFormatCodes(dir.file("absent.tab").c_str(), 40, 25, *table); });
  EXPECT_FALSE(ok);
  EXPECT_NE(out, "");
  EXPECT_EQ(describe(table).size(), 2u);
}

TEST_F(FormatCodes, LookupTakesTheFirstRecordWhoseCoreIsAPrefix) {
  Table table = load(
      "h\n\n^BLOCK ^BLOCK\n^BPn ^BPl\n^Bn ^Bl\n^CPYPP ^CPYPP\n^CS ^CS\n^ASC ^asc\n^Mn ^Ml\n");
  ASSERT_TRUE(table);
  struct Row {
    const char* word;
    const char* in;  // of the record found, "" for none
  };
  const std::vector<Row> rows = {
      {"^bp12", "^BPn"},  {"^BP", "^BPn"},    {"^B5", "^Bn"},    {"^BLA", "^Bn"},
      {"^block", "^BLOCK"}, {"^CSX", "^CS"},   {"^CPYPP", "^CPYPP"}, {"^asc", "^ASC"},
      {"^C", ""},         {"^", ""},          {"^X", ""},        {"M5", ""},
      {"^m-3", "^Mn"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.word);
    char buffer[QO_FCOUTSIZE] = "untouched";
    const QO_FCode* rec = isFC(fc(r.word).c_str(), buffer, *table);
    if (*r.in == '\0') {
      EXPECT_EQ(rec, nullptr);
      EXPECT_EQ(std::string(buffer), "untouched");
    } else {
      ASSERT_NE(rec, nullptr);
      EXPECT_EQ(shown(rec->in), r.in);
      EXPECT_EQ(std::string(buffer), rec->out);
    }
  }
}

TEST_F(FormatCodes, ParsesParametersAgainstTheRecord) {
  struct Row {
    const char* name;
    const char* in;
    std::int16_t r1, r2, dflt;
    const char* word;
    std::int16_t npar1, npar2;  // after the parse, from 7 and 8
    const char* spar;           // after the parse, from "old"
    const char* core;
  };
  const std::vector<Row> rows = {
      {"number", "^MRn", 0, 0, 1, "^MR38", 38, 8, "old", "^MR"},
      {"written 0 stays 0", "^Bn", 0, 10, 3, "^B0", 0, 8, "old", "^B"},
      {"missing gives the default", "^Bn", 0, 10, 3, "^B", 3, 8, "old", "^B"},
      {"non-digit gives the default", "^Bn", 0, 10, 3, "^BX", 3, 8, "old", "^B"},
      {"ending the word, not bounded", "^Bn", 0, 10, 3, "^B50", 50, 8, "old", "^B"},
      {"followed by text, bounded above", "^Bn", 0, 10, 3, "^B50X", 10, 8, "old", "^B"},
      {"followed by a blank, not bounded", "^Bn", 0, 10, 3, "^B50 ", 50, 8, "old", "^B"},
      {"no upper bound with r2 0", "^Bn", 0, 0, 3, "^B50X", 50, 8, "old", "^B"},
      {"negative last number rises to r1", "^Bn", 1, 10, 3, "^B-3", 1, 8, "old", "^B"},
      {"negative within bounds", "^Bn", -5, 10, 3, "^B-3", -3, 8, "old", "^B"},
      {"two numbers and a type", "^STBncn", 0, 0, 0, "^STB3L20", 3, 20, "L", "^STB"},
      {"filler and count", "^FILLcn", 0, 0, 1, "^FILL-5", 5, 8, "-", "^FILL"},
      {"string", "^PPs", 0, 0, 0, "^PPxiv", 7, 8, "xiv", "^PP"},
      {"string cut to 19", "^PPs", 0, 0, 0, "^PP12345678901234567890123", 7, 8,
       "1234567890123456789", "^PP"},
      {"l keeps", "^Mn", 0, 0, 0, "^Ml", 7, 8, "old", "^M"},
      {"i adds", "^Bn", 0, 0, 0, "^Bii", 9, 8, "old", "^B"},
      {"d subtracts", "^Bn", 0, 0, 0, "^Bd", 6, 8, "old", "^B"},
      {"d stops at 0", "^Bn", 0, 0, 0, "^Bdddddddddd", 0, 8, "old", "^B"},
      {"i then d", "^Bn", 0, 0, 0, "^Bidd", 6, 8, "old", "^B"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    QO_FCode rec{};
    copy_bounded(rec.in, sizeof rec.in, fc(r.in));
    rec.r1 = r.r1;
    rec.r2 = r.r2;
    rec.dflt = r.dflt;
    FCparam p{7, 8, "old"};
    char core[QO_FCCORESIZE] = "garbage";
    EXPECT_EQ(QO_getFCparams(fc(r.word).c_str(), &p, core, &rec), &p);
    EXPECT_EQ(p.npar1, r.npar1);
    EXPECT_EQ(p.npar2, r.npar2);
    EXPECT_STREQ(p.spar, r.spar);
    EXPECT_EQ(shown(core), r.core);
  }
}

TEST_F(FormatCodes, AFileCutAtAnyLengthLoadsOrFailsWithAMessage) {
  const std::string file = "codes\n\n^NL ^NL\n^BPn ^BPl 0 0 m 1\n^Mn ^Ml 0 40 l 2\n^PAR ^NL^B2^SP\n";
  for (std::size_t len = 0; len <= file.size(); ++len) {
    SCOPED_TRACE(len);
    std::string console;
    Table table = load(file.substr(0, len), 40, 25, &console);
    if (!table)
      EXPECT_EQ(console.rfind("\n **** QOR Error Message ****\n in function QO_GetBFormatCodes\n", 0), 0u);
    else
      EXPECT_EQ(console, "");
  }
}

TEST_F(FormatCodes, ALineBeyondTheCapIsReportedAndCut) {
  const std::string tail(QO_FCLINEMAX + 10, ' ');
  struct Row {
    const char* name;
    std::string file;
    int line;
  };
  const std::vector<Row> rows = {
      {"header", "h" + tail + "\n\n^NL ^NL\n", 1},
      {"record with blanks behind it", "h\n\n^PG ^PG\n^NL ^NL" + tail + "\n", 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string console;
    Table table = load(r.file, 40, 25, &console);
    EXPECT_TRUE(table);
    EXPECT_EQ(console, box("QO_GetBFormatCodes", "Line " + std::to_string(r.line) +
                                                     " of format code file too long (more than 65536 characters)"));
  }
}
