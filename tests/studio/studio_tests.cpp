// The studio's pieces that need no server: the form's settings, the
// document's extension, the print cut into units and the pages.
#include <gtest/gtest.h>

#include <string>

#include "batch.h"
#include "studio.h"

namespace {

using qorstudio::Settings;

TEST(StudioSettings, ValuesFromTheirListsAndRangesOnly) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> fields;
    bool ok;
    const char* error;
  };
  const Case cases[] = {
      {"none", {}, true, ""},
      {"all", {{"code", "ueb"}, {"grade", "1"}, {"width", "32"}, {"length", "0"}, {"header", "1"}}, true, ""},
      {"empty values keep the defaults", {{"width", ""}, {"code", ""}}, true, ""},
      {"edges", {{"width", "10"}, {"length", "33"}}, true, ""},
      {"code not in the list", {{"code", "../QORBRL"}}, false, "code must be seb or ueb"},
      {"grade 3", {{"grade", "3"}}, false, "grade must be a whole number from 1 to 2"},
      {"width too wide", {{"width", "48"}}, false, "width must be a whole number from 10 to 47"},
      {"width with a tail", {{"width", "40; rm"}}, false, "width must be a whole number from 10 to 47"},
      {"width signed", {{"width", "+40"}}, false, "width must be a whole number from 10 to 47"},
      {"length 2", {{"length", "2"}}, false, "length must be a whole number from 3 to 33 (or 0) with header type 3"},
      {"length 2 without a header line", {{"length", "2"}, {"header", "1"}}, true, ""},
      {"length 33 without a header line", {{"length", "33"}, {"header", "2"}}, false,
       "length must be a whole number from 2 to 32 (or 0) with header type 2"},
      {"length 1", {{"length", "1"}, {"header", "1"}}, false, "length must be a whole number from 2 to 33 (or 0)"},
      {"length huge", {{"length", "99999999999"}}, false, "length must be a whole number from 2 to 33 (or 0)"},
      {"header 0", {{"header", "0"}}, false, "header must be a whole number from 1 to 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s;
    std::string error;
    EXPECT_EQ(qorstudio::parse_settings(c.fields, s, error), c.ok);
    EXPECT_EQ(error, c.error);
  }
  Settings s;
  std::string error;
  ASSERT_TRUE(qorstudio::parse_settings(cases[1].fields, s, error));
  EXPECT_EQ(s.code, "ueb");
  EXPECT_EQ(s.grade, 1);
  EXPECT_EQ(s.width, 32);
  EXPECT_EQ(s.length, 0);
  EXPECT_EQ(s.header, 1);
}

TEST(StudioSettings, TheWorkersFileIsTheShippedOneWithTheFormsValues) {
  Settings s;
  s.grade = 1;
  s.width = 30;
  const std::string base =
      "Brl_Trans_Ext BRL\nbrl_emb_page_width 40\nBrl_Trans_Dir /srv/out\nBrl_Trans_Grade 2\n"
      "Brl_Trans_Table QORUEB.TAB\n";
  EXPECT_EQ(qorstudio::settings_file_text(base, s, true),
            "Brl_Trans_Ext BRL\nBrl_Trans_Table QORUEB.TAB\nBrl_Trans_Grade 1\nBrl_Emb_Page_Width 30\n"
            "Brl_Emb_Page_Length 25\nBrl_Header_Type 3\nBrl_Pef_File Yes\n");
}

// The runs on a structured document's coded text lay it out as the
// document's own run: with its print page indicators.
TEST(StudioSettings, CodedTextOfAnImportedDocumentKeepsItsIndicators) {
  EXPECT_EQ(qorstudio::coded_text_settings("Brl_Trans_Grade 2\nbrl_print_page_indicators  imported\n"
                                           "Brl_Braille_Code UEB\n"),
            "Brl_Trans_Grade 2\nBrl_Print_Page_Indicators Yes\nBrl_Braille_Code UEB\n");
  for (const char* kept : {"Brl_Print_Page_Indicators No\n", "Brl_Print_Page_Indicators Yes\n", "Brl_Pef_File Yes\n"})
    EXPECT_EQ(qorstudio::coded_text_settings(kept), kept);
}

TEST(StudioDocument, TheExtensionChoosesTheReaderOrIsRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"letter.docx", ".docx"}, {"Letter.DOCX", ".docx"}, {"notes", ".txt"}, {"pasted.txt", ".txt"},
      {"a.text", ".txt"},       {"book.EPUB", ".epub"},   {"x.xml", ".xml"},  {"C:\\docs\\a.md", ".md"},
      {".bashrc", ".txt"},      {"scan.pdf", ""},         {"a.docx.exe", ""}, {"../../etc/passwd", ".txt"},
      {"Minutes.ODT", ".odt"},  {"a.ods", ""},
  };
  for (const auto& [name, ext] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(qorstudio::document_extension(name), ext);
  }
}

TEST(StudioPrint, UnitsAreParagraphsWithTheirPrintPages) {
  const std::string text =
      "$hd News $nl $pp1\n$cs Title\n\nFirst para\ngraph.\n\n$pp2\nSecond.\n$p Third, $ewi in a line.\n"
      "$sl1 $h Heading $nl\n$p After it $pp3 and on.\n";
  auto units = qorstudio::split_units(text, 100);
  ASSERT_EQ(units.size(), 5u);
  EXPECT_EQ(units[0].text, "Running head: News\n[print page 1] Title");
  EXPECT_EQ(units[1].text, "First para graph.");
  EXPECT_EQ(units[1].print, std::vector<std::string>{"1"});
  EXPECT_EQ(units[2].text, "Second.");
  EXPECT_EQ(units[2].print, std::vector<std::string>{"2"});  // the turn opens it
  EXPECT_EQ(units[3].text, "Third, in a line.");
  EXPECT_EQ(units[4].text, "Heading\nAfter it [print page 3] and on.");     // a heading stays with what follows
  EXPECT_EQ(units[4].print, (std::vector<std::string>{"2", "3"}));
  std::string joined;
  for (const auto& u : units) joined += u.source;
  EXPECT_EQ(joined, text);  // nothing lost: the units' texts laid end to end are the text

  auto merged = qorstudio::split_units(text, 2);
  ASSERT_EQ(merged.size(), 2u);
  EXPECT_EQ(merged[0].source + merged[1].source, text);
  EXPECT_EQ(merged[1].print, (std::vector<std::string>{"2", "3"}));
}

TEST(StudioPrint, CodesLeftOutOfTheTextShown) {
  const std::pair<const char*, const char*> cases[] = {
      {"$p A $nl B", "A\nB"},
      {"$nl $li $m2 a pencil", "\xE2\x80\xA2 a pencil"},
      {"the last $f3/4 of a cake", "the last 3/4 of a cake"},
      {"a $f3 or $f3/x", "a $f3 or $f3/x"},
      {"costs $5 now", "costs $5 now"},
      {"$\xC2\xADpp is money", "$pp is money"},
      {"$tn The hall$te and", "[ The hall] and"},
      {"at $asc https://example.org $asc .", "at https://example.org ."},
      {"A$#2 B $stb1l20 C", "A B C"},
      {"caf\xE9 latin-1", "caf\xC3\xA9 latin-1"},
      {"\xEF\xBB\xBFwith a mark", "with a mark"},
  };
  for (const auto& [source, shown] : cases) {
    SCOPED_TRACE(source);
    EXPECT_EQ(qorstudio::display_text(source), shown);
  }
}

bool valid_utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Documents come from anyone: any bytes are cut without loss and shown as
// valid UTF-8, within the unit limit, and quoted as JSON without a control byte.
TEST(StudioPrint, AnyBytesAreCutWithoutLossAndShownAsText) {
  const std::string alphabet = "$$$$pPlhnsfbtaecm0123#/ \n\n\r\t.\xC2\xAD\xE9\xFF\x01x";
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (std::uint32_t n = next() % 200; n > 0; --n) text += alphabet[next() % alphabet.size()];
    const std::size_t max = 1 + next() % 6;
    SCOPED_TRACE(::testing::PrintToString(text));
    auto units = qorstudio::split_units(text, max);
    std::string joined;
    for (const auto& u : units) {
      joined += u.source;
      ASSERT_TRUE(valid_utf8(u.text));
      std::string quoted = qorstudio::json_string(u.text);
      for (char c : quoted) ASSERT_GE(static_cast<unsigned char>(c), 0x20);
    }
    ASSERT_EQ(joined, text);
    ASSERT_LE(units.size(), max);
    ASSERT_TRUE(valid_utf8(qorstudio::json_string(text)));
  }
}

TEST(StudioPages, EmbosserPagesInUnicodeBraille) {
  const std::string emb = "AB C\r\n\r\n#A\r\n\f,X\r\n\f";
  auto pages = qorstudio::braille_pages(emb);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0], (std::vector<std::string>{"\xE2\xA0\x81\xE2\xA0\x83\xE2\xA0\x80\xE2\xA0\x89", "",
                                                "\xE2\xA0\xBC\xE2\xA0\x81"}));
  EXPECT_EQ(pages[1], (std::vector<std::string>{"\xE2\xA0\xA0\xE2\xA0\xAD"}));
  // The pages shown are the pages counted, a last one without its form feed too.
  EXPECT_EQ(qorbatch::count_pages_in(emb), 2);
  EXPECT_EQ(qorstudio::braille_pages("A\r\n\fB\r\n").size(), 2u);
  EXPECT_EQ(qorbatch::count_pages_in("A\r\n\fB\r\n"), 2);
  EXPECT_EQ(qorstudio::json_string("a\"\\\n\x01\xE9"), "\"a\\\"\\\\\\n\\u0001\xC3\xA9\"");
}

}  // namespace
