// The studio's pieces that need no server: the form's settings, the
// document's extension, the print with its words' numbers, the line spans
// and the pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "batch.h"
#include "studio.h"

namespace {

using qorstudio::Settings;

// The error texts show two steps for length: it is first held to 2 to 33 (or 0), then to the range
// of the header type. With no header field the type is 3, so length 2 is refused there but passes
// with header 1, while length 33 passes by default and fails with header 2.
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
    // Compared for accepted cases too, where it must still be empty after the call.
    std::string error;
    EXPECT_EQ(qorstudio::parse_settings(c.fields, s, error), c.ok);
    EXPECT_EQ(error, c.error);
  }
  // The loop checks only the verdict and the message, so the values themselves are read here from
  // a fresh Settings. Index 1 is the case "all"; a case put in before it would shift what is
  // parsed.
  Settings s;
  std::string error;
  ASSERT_TRUE(qorstudio::parse_settings(cases[1].fields, s, error));
  EXPECT_EQ(s.code, "ueb");
  EXPECT_EQ(s.grade, 1);
  EXPECT_EQ(s.width, 32);
  EXPECT_EQ(s.length, 0);
  EXPECT_EQ(s.header, 1);
}

// Keys in the shipped text match whatever their case: the lower-case width line of 40 is dropped
// and 30 is written at the end. Brl_Trans_Dir does not survive either. Lines that stay keep their
// order and come first, followed by the form's values. Page length 25 and header type 3 are never
// set here, so they come from the defaults of Settings.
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
  // The value "imported" becomes Yes, the key is rewritten in its usual case, and the line stays
  // in its place between the other two.
  EXPECT_EQ(qorstudio::coded_text_settings("Brl_Trans_Grade 2\nbrl_print_page_indicators  imported\n"
                                           "Brl_Braille_Code UEB\n"),
            "Brl_Trans_Grade 2\nBrl_Print_Page_Indicators Yes\nBrl_Braille_Code UEB\n");
  // An explicit No or Yes is the user's own setting, and a text without the key gains none: these
  // come back byte for byte.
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

std::string format_codes() {
  std::FILE* f = std::fopen(QOR_FORMAT_CODES, "rb");
  std::string s;
  if (f == nullptr) return s;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  std::fclose(f);
  return s;
}

// The words are numbered as QORONDEL numbers them when it records the line
// spans: between its blanks, and the spaces a text turns into blanks.
TEST(StudioPrint, WordsNumberedAsQorondelCountsThem) {
  const std::pair<const char*, std::vector<std::size_t>> cases[] = {
      {"a bc\t\td\r\n e", {0, 2, 6, 10}},
      {"  $p one", {2, 5}},
      {"caf\xC3\xA9\xC2\xA0" "au\xE2\x80\x83lait\xE3\x80\x80x", {0, 7, 12, 19}},  // UTF-8: no-break, em and ideographic spaces
      {"a\xA0" "b \xE9t\xE9", {0, 2, 4}},  // 8-bit: the no-break space byte
      {"a\xE2\x80\x8B" "b", {0}},  // a zero-width space is no blank
      {"", {}},
  };
  for (const auto& [text, starts] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(qorstudio::source_word_starts(text), starts);
  }
}

// The print as blocks of the document model, each word with its number:
// headings, emphasis, list items with their labels, table rows by cell,
// page turns; the codes shown as what they make, never as codes.
TEST(StudioPrint, BlocksOfWordsWithTheirNumbers) {
  const std::string codes = format_codes();
  ASSERT_FALSE(codes.empty());
  const std::pair<const char*, const char*> cases[] = {
      {"$h $cs Main Title $nl $sl1\n$p Some $ewi slanted $ewb bold text.\n",
       R"("print":[{"k":"h","l":1,"i":[{"t":"Main Title","w":[2,3]}],"a":2,"z":4},)"
       R"({"k":"p","l":0,"i":[{"t":"Some ","w":[7]},{"t":"slanted","w":[9],"e":"i"},{"t":" ","w":[]},)"
       R"({"t":"bold","w":[11],"e":"b"},{"t":" text.","w":[12]}],"a":7,"z":13}],"turns":[])"},
      {"$nl $li $m2 First item\n$m0 $nl 2. $m2 Second\n",
       R"("print":[{"k":"li","b":"","l":0,"i":[{"t":"First item","w":[3,4]}],"a":3,"z":5},)"
       R"({"k":"li","b":"2.","l":0,"i":[{"t":"Second","w":[9]}],"a":7,"z":10}],"turns":[])"},
      {"$m0 $nl Cell one $m2 $b3 Cell two\n$pp7\n$m0 $p After.\n",
       R"("print":[{"k":"row","c":[[{"t":"Cell one","w":[2,3]}],[{"t":"Cell two","w":[6,7]}]],"a":2,"z":8},)"
       R"({"k":"pt","t":"7","a":8,"z":9},{"k":"p","l":0,"i":[{"t":"After.","w":[11]}],"a":11,"z":12}],)"
       R"("turns":[[8,"7"]])"},
      {"plain words\n\nand a second paragraph\n",
       R"("print":[{"k":"p","l":0,"i":[{"t":"plain words","w":[0,1]}],"a":0,"z":2},)"
       R"({"k":"p","l":0,"i":[{"t":"and a second paragraph","w":[2,3,4,5]}],"a":2,"z":6}],"turns":[])"},
  };
  for (const auto& [text, json] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(qorstudio::print_json(text, codes), json);
  }
}

TEST(StudioPrint, LineSpansFileReadBackAsPages) {
  std::vector<std::vector<qorstudio::LineSpan>> pages;
  ASSERT_TRUE(qorstudio::read_line_spans("qorondel line spans 1\n-\n0 4\n4 9\n=\n-\n9 12\n=\n", pages));
  ASSERT_EQ(pages.size(), 2u);
  ASSERT_EQ(pages[0].size(), 3u);
  EXPECT_EQ(pages[0][0].first, -1);
  EXPECT_EQ(pages[0][2].first, 4);
  EXPECT_EQ(pages[0][2].last, 9);
  EXPECT_EQ(qorstudio::spans_json(pages), "[[0,[0,4],[4,9]],[0,[9,12]]]");
  // A page with no form feed after it (a run without page breaks) is a page too.
  ASSERT_TRUE(qorstudio::read_line_spans("qorondel line spans 1\n0 1\n", pages));
  EXPECT_EQ(pages.size(), 1u);
  for (const char* bad : {"", "qorondel line spans 2\n", "qorondel line spans 1\n0\n", "qorondel line spans 1\nx y\n",
                          "qorondel line spans 1\n0 1"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(qorstudio::read_line_spans(bad, pages));
  }
}

bool valid_utf8(const std::string& s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The top bits of the lead byte give the length: 0xE2 >> 4 is 14, so three bytes. A
    // continuation byte in this place, such as 0x80, matches no pattern and gives 0.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Zero has to be refused here, or i would never advance. The second test catches a sequence
    // cut off by the end of the string and keeps the reads below in bounds.
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Documents come from anyone: any bytes give the print as valid UTF-8
// JSON without a control byte, and every word it numbers is a word there
// (or -1, a word shown that the text's words do not hold).
TEST(StudioPrint, AnyBytesGiveValidPrint) {
  const std::string codes = format_codes();
  const std::string alphabet = "$$$$pPlhnsfbtaecmiw0123#/ \n\n\r\t.\xC2\xAD\xA0\xE9\xFF\x01x";
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (std::uint32_t n = next() % 200; n > 0; --n) text += alphabet[next() % alphabet.size()];
    SCOPED_TRACE(::testing::PrintToString(text));
    const std::string json = qorstudio::print_json(text, codes);
    ASSERT_TRUE(valid_utf8(json));
    for (char c : json) ASSERT_GE(static_cast<unsigned char>(c), 0x20);
    const long long words = static_cast<long long>(qorstudio::source_word_starts(text).size());
    for (std::size_t at = json.find("\"w\":["); at != std::string::npos; at = json.find("\"w\":[", at + 1))
      for (const char* p = json.c_str() + at + 5; *p != ']'; ++p) {
        const long long w = std::strtoll(p, const_cast<char**>(&p), 10);
        ASSERT_TRUE(w >= -1 && w < words) << w;
        if (*p == ']') break;
      }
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
