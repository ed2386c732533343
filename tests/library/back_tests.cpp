// libqorondel's back-translation: the print of qortrans -b for the same
// braille, code and grade, its unread cells as records, and print that
// goes to braille and back unchanged.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qorondel.h"
#include "qorondel/qorondel.h"
#include "run_program.h"
#include "test_support.h"

namespace {

using qorondel::Diagnostics;
using qorondel::Severity;
using qorondel::Table;
using qorondel::Translator;
using Outcome = qorondel::Translator::Outcome;

Translator translator_of(const char* code) {
  Diagnostics diag;
  std::optional<Table> t = Table::open(code, diag);
  if (!t) throw std::runtime_error(std::string("cannot open ") + code);
  return Translator(*t);
}

// Contractions and whole-word signs, numbers and a capitals word, Unicode
// braille, lower-case braille ASCII, cells with no reading mid-word and a
// whole word of them, a blank line, a CR LF end.
const char kBraille[] =
    ",! CAT SAT ON ! MAT4\n"
    "#ABC ,,HELLO\n"
    "\xE2\xA0\xA0\xE2\xA0\x99\xE2\xA0\x95\xE2\xA0\x9B \xE2\xA0\x81\xE2\xA0\x9D\xE2\xA0\x99 CAT\n"
    ",the dog\n"
    "A@@@@B\n"
    "\n"
    "@@ ,X IS FR\r\n";

TEST(BackTranslation, ThePrintAndWarningsOfQortrans) {
  qortest::TempDir dir;
  qortest::write_file(dir.file("in.brl"), kBraille);
  for (const char* code : {"ueb", "british"}) {
    Translator t = translator_of(code);
    for (int grade : {1, 2}) {
      const std::string options = std::string(" -b -c ") + (code[0] == 'u' ? "ueb" : "seb") + " -g " +
                                  std::to_string(grade);
      SCOPED_TRACE(options);
      program_run run = run_program(std::string(QORTRANS_PATH) + options, dir.file("in.brl"));
      ASSERT_EQ(run.status, 0) << run.err;
      Diagnostics diag;
      std::string print;
      std::string console = qortest::capture_stdout(
          [&] { EXPECT_EQ(t.back_translate(kBraille, grade, print, diag), Outcome::incomplete); });
      EXPECT_EQ(console, "");
      EXPECT_EQ(print, run.out);
      EXPECT_NE(print.find("\xE2\x9F\xA6\xE2\xA0\x88"), std::string::npos);  // an unread cell, marked
      std::string warnings;
      for (const auto& d : diag.records()) {
        EXPECT_EQ(d.severity, Severity::warning);
        EXPECT_EQ(d.code, "back.unread-cells");
        EXPECT_EQ(d.place.source, "");
        warnings += "Warning: line " + std::to_string(d.place.line) + ": " + d.message + "\n";
      }
      EXPECT_EQ(warnings, run.err);
      EXPECT_GE(diag.records().size(), 2u);
    }
  }
}

TEST(BackTranslation, UebPrintGoesToBrailleAndBack) {
  Translator t = translator_of("ueb");
  const std::vector<std::string> sentences = {
      "The cat sat on the mat.",
      "She said that they would come with their children tomorrow.",
      "There were 25 people in the room, and everyone knew it.",
      "Knowledge is the thing which matters most of all.",
  };
  for (int grade : {1, 2}) {
    for (const std::string& text : sentences) {
      Diagnostics diag;
      std::string braille, print;
      ASSERT_EQ(t.translate(text, {grade, qorondel::Braille::ascii}, braille, diag), Outcome::translated);
      EXPECT_EQ(t.back_translate(braille, grade, print, diag), Outcome::translated) << braille;
      EXPECT_EQ(print, text) << "grade " << grade << ": " << braille;
      EXPECT_TRUE(diag.records().empty());
    }
  }
}

TEST(BackTranslation, TheCInterfaceAndRefusals) {
  Diagnostics diag;
  std::string print = "stale";
  Translator t = translator_of("ueb");
  EXPECT_EQ(t.back_translate("CAT", 3, print, diag), Outcome::refused);
  EXPECT_EQ(print, "");
  ASSERT_EQ(diag.records().size(), 1u);
  EXPECT_EQ(diag.records()[0].code, "argument.invalid");

  qor_diagnostics* d = qor_diagnostics_new();
  qor_table* table = qor_table_open("ueb", nullptr, d);
  ASSERT_NE(table, nullptr);
  qor_translator* tr = qor_translator_new(table);
  qor_table_free(table);
  char* out = nullptr;
  std::size_t len = 0;
  const char braille[] = ",! CAT\n@@";
  EXPECT_EQ(qor_back_translate(tr, braille, sizeof braille - 1, 2, &out, &len, d), 1);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(out, len), "The cat\n\xE2\x9F\xA6\xE2\xA0\x88\xE2\xA0\x88\xE2\x9F\xA7");
  qor_free(out);
  ASSERT_EQ(qor_diagnostics_count(d), 1u);
  qor_diagnostic r;
  ASSERT_EQ(qor_diagnostics_get(d, 0, &r), 0);
  EXPECT_EQ(r.severity, QOR_SEVERITY_WARNING);
  EXPECT_STREQ(r.code, "back.unread-cells");
  EXPECT_STREQ(r.message, "2 cells with no reading, kept as braille");
  EXPECT_EQ(r.line, 2u);
  EXPECT_EQ(qor_back_translate(tr, ",! CAT", 6, 2, &out, &len, d), 0);
  EXPECT_STREQ(out, "The cat");
  qor_free(out);
  EXPECT_EQ(qor_back_translate(tr, ",! CAT", 6, 0, &out, &len, d), -1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(qor_back_translate(nullptr, ",! CAT", 6, 2, &out, &len, d), -1);
  EXPECT_EQ(qor_back_translate(tr, nullptr, 0, 2, &out, &len, d), 0);
  EXPECT_STREQ(out, "");
  qor_free(out);
  qor_translator_free(tr);
  qor_diagnostics_free(d);
}

}  // namespace
