// qorondel::convert and qor_convert against the built QORONDEL: the same
// document and settings give the same embosser and PEF bytes, call after
// call, and what goes wrong is a record, never console text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "qorondel.h"
#include "qorondel/qorondel.h"
#include "run_program.h"
#include "test_support.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

struct Case {
  const char* fixture;  // under tests/import/fixtures, or "" for the text below
  const char* code;
  Settings settings;
  bool pef;
};

const char kText[] =
    "The cat sat on the mat.\n\n$p A second paragraph, long enough to wrap onto the next braille line "
    "of forty cells, and then some more.\n";

std::string fixture(const Case& c, const qortest::TempDir& dir) {
  const std::string name = c.fixture[0] != '\0' ? c.fixture : "story.txt";
  const std::string path = dir.file(name);
  qortest::write_file(path, c.fixture[0] != '\0'
                                ? qortest::read_file(std::string(FIXTURES_DIR) + "/" + c.fixture)
                                : std::string(kText));
  return path;
}

// What QORONDEL writes for the case, run as a user runs it in a folder of
// the document's own: the embosser file and the PEF book ("" for none).
std::pair<std::string, std::string> qorondel_writes(const Case& c) {
  qortest::TempDir dir;
  const std::string doc = fixture(c, dir);
  std::string settings = qortest::read_file(std::string(BIN_DIR) + "/" +
                                            (std::string(c.code) == "ueb" ? "QORUEB.LST" : "QORBRL.LST"));
  for (const auto& [k, v] : c.settings) settings += k + " " + v + "\n";
  if (c.pef) settings += "Brl_Pef_File Yes\n";
  qortest::write_file(dir.file("mine.lst"), settings);
  const program_run r = run_program(std::string(QORONDEL_PATH) + " '" + doc + "' /CBmine.lst /Q", "", dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string stem = doc.substr(0, doc.rfind('.'));
  return {qortest::read_file(stem + ".EMB"), c.pef ? qortest::read_file(stem + ".pef") : ""};
}

std::string records(const qorondel::Diagnostics& d) {
  std::string s;
  for (const auto& r : d.records()) s += r.code + ": " + r.message + "\n";
  return s;
}

TEST(Convert, TheBytesQorondelWritesCallAfterCall) {
  const std::vector<Case> cases = {
      {"", "british", {}, false},
      {"", "ueb", {{"Brl_Trans_Grade", "1"}}, true},
      {"letter.md", "ueb", {}, true},
      {"letter.md", "british", {{"Brl_Emb_Page_Length", "12"}}, false},
      {"letter.docx", "british", {}, true},
      {"letter.docx", "ueb", {{"Brl_Emb_Page_Width", "32"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.code);
    const auto [emb, pef] = qorondel_writes(c);
    ASSERT_FALSE(emb.empty());
    qortest::TempDir dir;
    const std::string doc = fixture(c, dir);
    qorondel::ConvertOptions o{c.code, c.settings, c.pef};
    for (int call = 0; call < 2; ++call) {
      qorondel::Diagnostics diag;
      std::optional<qorondel::Book> book = qorondel::convert(doc, o, diag);
      ASSERT_TRUE(book) << records(diag);
      EXPECT_EQ(book->embosser, emb);
      EXPECT_EQ(book->pef.has_value(), c.pef);
      if (c.pef) {
        EXPECT_EQ(book->pef.value_or(""), pef);
      }
      std::string joined;
      for (const std::string& p : book->pages) joined += p + "\f";
      EXPECT_EQ(joined, emb.back() == '\f' ? emb : emb + "\f");
    }
  }
}

// The names in TMPDIR, "" when it holds none.
std::string names_in(const std::string& folder) {
  return run_program("ls -A '" + folder + "'", "").out;
}

TEST(Convert, WhatGoesWrongIsARecordNotConsoleText) {
  qortest::TempDir dir;
  // Every call's private folder is made in TMPDIR and gone after it.
  qortest::TempDir tmp;
  const char* saved = std::getenv("TMPDIR");
  const std::string saved_tmpdir = saved != nullptr ? saved : "";
  setenv("TMPDIR", tmp.path().c_str(), 1);
  qortest::write_file(dir.file("a.txt"), kText);
  struct Bad {
    std::string path;
    qorondel::ConvertOptions options;
    const char* code;
  };
  const std::vector<Bad> bad = {
      {dir.file("missing.txt"), {}, "document.unreadable"},
      {dir.path(), {}, "document.unreadable"},
      {dir.file("a.txt"), {"ueb", {{"Brl_Trans_Grade", "7"}}, false}, "settings.bad-value"},
      {dir.file("a.txt"), {"ueb", {{"Brl_No_Such_Key", "1"}}, false}, "settings.invalid-line"},
      {dir.file("a.txt"), {"ueb", {{"Brl_Trans_Grade", "1\nBrl_Pef_File Yes"}}, false}, "argument.invalid"},
      {dir.file("a.txt"), {"klingon", {}, false}, "argument.invalid"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.path + " " + b.code);
    qorondel::Diagnostics diag;
    std::optional<qorondel::Book> book;
    const std::string console = qortest::capture_stdout([&] { book = qorondel::convert(b.path, b.options, diag); });
    EXPECT_FALSE(book);
    EXPECT_EQ(console, "");
    ASSERT_FALSE(diag.records().empty());
    bool found = false;
    for (const auto& r : diag.records()) found = found || r.code == b.code;
    EXPECT_TRUE(found) << records(diag);
    EXPECT_EQ(names_in(tmp.path()), "");
  }
  // A good call after the failures is as a first one.
  qorondel::Diagnostics diag;
  std::optional<qorondel::Book> book;
  const std::string console = qortest::capture_stdout([&] { book = qorondel::convert(dir.file("a.txt"), {}, diag); });
  ASSERT_TRUE(book) << records(diag);
  EXPECT_EQ(console, "");
  EXPECT_EQ(names_in(tmp.path()), "");
  if (saved != nullptr)
    setenv("TMPDIR", saved_tmpdir.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_EQ(book->embosser, qorondel_writes({"", "british", {}, false}).first);
}

TEST(Convert, TheCInterface) {
  qortest::TempDir dir;
  qortest::write_file(dir.file("story.txt"), kText);
  const char* keys[] = {"Brl_Trans_Grade"};
  const char* values[] = {"1"};
  qor_diagnostics* d = qor_diagnostics_new();
  char* emb = nullptr;
  char* pef = nullptr;
  size_t emb_len = 0, pef_len = 0;
  ASSERT_EQ(qor_convert(dir.file("story.txt").c_str(), "ueb", keys, values, 1, &emb, &emb_len, &pef, &pef_len, d), 0);
  const auto [want_emb, want_pef] = qorondel_writes({"", "ueb", {{"Brl_Trans_Grade", "1"}}, true});
  EXPECT_EQ(std::string(emb, emb_len), want_emb);
  ASSERT_NE(pef, nullptr);
  // The PEF book's title is the document's name, as QORONDEL's is.
  EXPECT_EQ(std::string(pef, pef_len), want_pef);
  qor_free(emb);
  qor_free(pef);
  EXPECT_EQ(qor_convert(dir.file("none.txt").c_str(), "ueb", nullptr, nullptr, 0, &emb, &emb_len, &pef, &pef_len, d),
            -1);
  EXPECT_EQ(emb, nullptr);
  ASSERT_GE(qor_diagnostics_count(d), 1u);
  qor_diagnostic r;
  ASSERT_EQ(qor_diagnostics_get(d, 0, &r), 0);
  EXPECT_STREQ(r.code, "document.unreadable");
  qor_diagnostics_free(d);
}

}  // namespace
