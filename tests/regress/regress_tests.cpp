// Inputs of the fuzz targets replayed through the same entry points: the
// seed corpora, and the named inputs with which fuzz runs found faults.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "binary_table.h"
#include "engine.h"
#include "engine_testing.h"
#include "format_codes.h"
#include "format_run.h"
#include "fuzz_support.h"
#include "page_assembly.h"
#include "reset_all.h"
#include "shared.h"
#include "shipped_data.h"
#include "table_model.h"
#include "translator.h"
#include "test_support.h"
#include "text_table.h"

#define QOR_ENTRY(t)                                           \
  extern "C" int qor_replay_##t(const std::uint8_t*, std::size_t); \
  extern "C" int qor_replay_init_##t(int*, char***)
QOR_ENTRY(text_table);
QOR_ENTRY(readbin);
QOR_ENTRY(acronyms);
QOR_ENTRY(format_codes);
QOR_ENTRY(parameter_files);
QOR_ENTRY(qotrans);
QOR_ENTRY(formatexec);
QOR_ENTRY(pef);
QOR_ENTRY(import_markdown);
QOR_ENTRY(import_html);
QOR_ENTRY(import_epub);
QOR_ENTRY(import_dtbook);
QOR_ENTRY(import_docx);
QOR_ENTRY(coded_text);
QOR_ENTRY(pef_input);

namespace {

using Entry = int (*)(const std::uint8_t*, std::size_t);
using Init = int (*)(int*, char***);

struct Target {
  const char* name;
  Entry entry;
  Init init;  // null when the target has none
};

const Target kTargets[] = {
    {"text_table", qor_replay_text_table, nullptr},
    {"readbin", qor_replay_readbin, nullptr},
    {"acronyms", qor_replay_acronyms, nullptr},
    {"format_codes", qor_replay_format_codes, nullptr},
    {"parameter_files", qor_replay_parameter_files, nullptr},
    {"qotrans", qor_replay_qotrans, qor_replay_init_qotrans},
    {"formatexec", qor_replay_formatexec, qor_replay_init_formatexec},
    {"pef", qor_replay_pef, nullptr},
    {"import_markdown", qor_replay_import_markdown, nullptr},
    {"import_html", qor_replay_import_html, nullptr},
    {"import_epub", qor_replay_import_epub, nullptr},
    {"import_dtbook", qor_replay_import_dtbook, nullptr},
    {"import_docx", qor_replay_import_docx, nullptr},
    {"coded_text", qor_replay_coded_text, nullptr},
    {"pef_input", qor_replay_pef_input, nullptr},
};

void PrintTo(const Target& t, std::ostream* os) { *os << t.name; }

// Runs one input through the target, its error boxes captured. An input
// that fails stops the program with the sanitizer's or the target's report.
void replay(const Target& t, const std::string& path) {
  SCOPED_TRACE(path);
  static bool started = false;
  if (!started) {
    qorfuzz::keep_console();
    started = true;
  }
  static std::set<std::string> initialised;
  if (initialised.insert(t.name).second && t.init != nullptr)
    qortest::capture_stdout([&] { t.init(nullptr, nullptr); });
  const std::string bytes = qortest::read_file(path);
  qortest::capture_stdout(
      [&] { t.entry(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()); });
}

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec))
    if (e.is_regular_file()) files.push_back(e.path().string());
  return files;
}

class SeedCorpus : public ::testing::TestWithParam<Target> {};

TEST_P(SeedCorpus, EverySeedRunsClean) {
  const Target& t = GetParam();
  std::vector<std::string> seeds = files_in(std::string(QOR_FUZZ_DIR) + "/corpus/" + t.name);
  EXPECT_FALSE(seeds.empty());
  for (const std::string& s : seeds) replay(t, s);
}

// The inputs with which fuzz runs found faults, by target. The targets
// keep clear of the faults not yet mended; those have their own tests below.
TEST_P(SeedCorpus, EveryFoundInputRunsClean) {
  const Target& t = GetParam();
  for (const std::string& s : files_in(std::string(QOR_REGRESS_DIR) + "/" + t.name)) replay(t, s);
}

INSTANTIATE_TEST_SUITE_P(Fuzz, SeedCorpus, ::testing::ValuesIn(kTargets),
                         [](const auto& p) { return std::string(p.param.name); });

// A text table through the writer and the loader into t, as tablecomp and
// QORONDEL take it; returns the loader's result.
int round_trip(Table& t, const std::string& text) {
  int ok = 0;
  qortest::capture_stdout([&] {
    Table parsed;
    if (readtext_string(parsed, text) != 1) return;
    qorfuzz::MemoryOutput bin;
    if (writetobin_stream(parsed, bin.get()) != 0) return;
    qorfuzz::MemoryInput in(bin.close(), false);
    ok = readbin_stream(t, in.get());
  });
  return ok;
}

// qotrans on text with tr's table: true when it returned braille.
bool translates(Translator& tr, const char* text) {
  static char out[QOTRANS_OUTSIZE];
  std::int16_t len = 0;
  char* r = nullptr;
  qortest::capture_stdout([&] { r = qotrans(tr, text, out, &len, 0); });
  return r != nullptr && len >= 0;
}

class Finding : public ::testing::Test {
 protected:
  void SetUp() override { qor_reset_all(); }
  void TearDown() override { qor_reset_all(); }
  Table table_;
  Translator tr_{table_};
};

// The terminating alphabet entry's symbol has its value (0x7F in the
// English table), so a DEL byte in the text is searched from that entry's
// extent: one past the first entry of the last group. When the last group
// has more entries, the binary table does not hold that record, the loader
// leaves it zero-filled and the search reads its null ctable.
TEST_F(Finding, DelByteWithTheShippedTableNullCtable) {
  ASSERT_EQ(round_trip(table_, std::string(qorfuzz::english_table_text())), 1);
  EXPECT_TRUE(translates(tr_, "The \x7f cat"));
}

// Found by fuzz_text_table: a table whose terminating line has the blank as
// its symbol, so that every blank was searched from the terminating entry.
// The terminator is no character, so such a table has no blank at all: the
// translation stops with a reported error instead of reading past the groups.
TEST_F(Finding, BlankAsTerminatingSymbolNullCtable) {
  ASSERT_EQ(round_trip(table_, qortest::read_file(std::string(QOR_REGRESS_DIR) +
                                          "/text_table/blank_terminating_symbol")),
            1);
  EXPECT_FALSE(translates(tr_, "The cat"));
}

// Found by fuzz_readbin: a binary table that loads, but whose links lead
// the search onto a contraction record the file did not hold. The loader
// leaves such records zero-filled but with empty strings, so the search
// reads no null string.
TEST_F(Finding, CorruptBinaryTableSearchStaysInTheRecordsRead) {
  const std::string bytes =
      qortest::read_file(std::string(QOR_REGRESS_DIR) + "/readbin/branch_to_unwritten_record");
  int loaded = 0;
  qortest::capture_stdout([&] {
    qorfuzz::MemoryInput in(bytes, false);
    loaded = readbin_stream(table_, in.get());
  });
  ASSERT_EQ(loaded, 1);
  for (std::uint16_t mode : {std::uint16_t{0}, std::uint16_t{3}}) {
    restart_translator(tr_);
    static char out[QOTRANS_OUTSIZE];
    std::int16_t len = 0;
    qortest::capture_stdout([&] { qotrans(tr_, "The cat's 12 HATS, 3/4 of them\nnew.", out, &len, mode); });
  }
}

// Found by fuzz_text_table: a version token was read up to a blank or a tab,
// but the loader reads the version word of the binary header up to any white
// space, so a token with a vertical tab in it was written by tablecomp and
// refused by QORONDEL. Both now end at any white space.
TEST_F(Finding, VersionTokenWithAVerticalTabLoads) {
  const std::string table =
      "VT table v. \v1.0\n"
      "  1 20 20 20\nA 1 41 41 41\n~ FF\n"
      "Window size      A\nOutput size      7\nMax input spaces 1\n"
      "CAPS 00 2C\nALPHANUM 00 23\nFORMAT 24\n"
      " |           1 1       20\nA|           1 1       41\n~|           FF 0\n"
      "0\nState variables  1\nInput classes    1\n-\nConditions       1\n- -\n";
  EXPECT_EQ(round_trip(table_, table), 1);
}

// Found by fuzz_text_table: the braille of a table must not depend on the
// table loaded before it. After the English table, the search took outcomes
// kept for that table's entries and read past the second table's alphabet.
// The same table record and translator are loaded anew each time.
TEST_F(Finding, SearchForgetsTheTableBefore) {
  const std::string second =
      qortest::read_file(std::string(QOR_REGRESS_DIR) + "/stale/table_after_english");
  auto braille = [&] {
    std::string all;
    for (std::uint16_t mode : {std::uint16_t{0}, std::uint16_t{3}}) {
      restart_translator(tr_);
      static char out[QOTRANS_OUTSIZE];
      std::int16_t len = 0;
      char* r = nullptr;
      qortest::capture_stdout([&] { r = qotrans(tr_, "The cat's 12 HATS, 3/4 of them\nnew.", out, &len, mode); });
      all += r != nullptr ? std::string(out, static_cast<std::size_t>(len)) : "(failed)";
      all += '\n';
    }
    return all;
  };
  ASSERT_EQ(round_trip(table_, second), 1);
  const std::string alone = braille();
  clear_table(table_);
  ASSERT_EQ(round_trip(table_, std::string(qorfuzz::english_table_text())), 1);
  braille();
  clear_table(table_);
  ASSERT_EQ(round_trip(table_, second), 1);
  EXPECT_EQ(braille(), alone);
}

// Found by fuzz_formatexec: page assembly looped without end (the page
// count stayed at 1, nothing was written) on a heading followed by a block
// of skipped lines longer than a page, with the shipped format codes on
// 40 x 25 pages, header type 3, anticipatory headings on.
TEST_F(Finding, HeadingBlockOfSkippedLinesEnds) {
  qorfuzz::MemoryInput codes(qorfuzz::format_code_text(), true);
  FormatRun run;
  ASSERT_TRUE(QO_ReadBFormatCodes(codes.get(), "QOBEMBFC.TAB", 40, 25, run.codes));
  qorfuzz::MemoryInput source("a \x01HD b \x01" "BLOCK c \x01SL9 \x01SL9 \x01SL9 d", false);
  qorfuzz::MemoryOutput dest;
  int r = -1;
  qortest::capture_stdout([&] {
    r = QO_formatexec(run, source.get(), dest.get(), "in.BRL", "out.EMB", FormatSettings{.grade = 2});
  });
  EXPECT_EQ(r, 0);
}

}  // namespace
