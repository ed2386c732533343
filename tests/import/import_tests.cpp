// The importers: what each structure becomes in coded text, the documents
// refused and why, and one document in every format through QORONDEL giving
// the pages of its hand-coded text.
#include <gtest/gtest.h>
#include <zip.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "importers.h"
#include "coded_text_reader.h"
#include "coded_text_writer.h"
#include "tree_text.h"
#include "run_program.h"
#include "zip_archive.h"
#include "test_support.h"

namespace {

using qor::import::Format;

std::string coded(Format f, const std::string& in) {
  std::string out, error;
  EXPECT_TRUE(qor::import::import_data(f, in, out, error)) << error;
  return out;
}

std::string refusal(Format f, const std::string& in) {
  std::string out, error;
  EXPECT_FALSE(qor::import::import_data(f, in, out, error)) << out;
  return error;
}

// A ZIP archive made in memory: (name, contents), compressed unless stored.
std::string zip_of(const std::vector<std::pair<std::string, std::string>>& entries, bool stored = false) {
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
  zip_source_keep(src);
  for (const auto& [name, data] : entries) {
    zip_source_t* s = zip_source_buffer(za, data.data(), data.size(), 0);
    const zip_int64_t i = zip_file_add(za, name.c_str(), s, ZIP_FL_OVERWRITE);
    if (stored) zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
  }
  zip_close(za);
  std::string bytes;
  zip_source_open(src);
  zip_source_seek(src, 0, SEEK_END);
  bytes.resize(static_cast<std::size_t>(zip_source_tell(src)));
  zip_source_seek(src, 0, SEEK_SET);
  zip_source_read(src, bytes.data(), bytes.size());
  zip_source_close(src);
  zip_source_free(src);
  zip_error_fini(&ze);
  return bytes;
}

std::string word_document(const std::string& body) {
  return "<?xml version=\"1.0\"?><w:document "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
         body + "</w:body></w:document>";
}

struct Case {
  const char* what;
  Format format;
  std::string in;
  std::string out;
};

TEST(Import, WhatEachStructureBecomes) {
  const Case cases[] = {
      {"headings of three levels; the first main heading is the running head", Format::markdown,
       "# Top\n\nText.\n\n## Next\n\n### Third\n",
       "$hd Top $nl\n$h $cs Top $nl $sl1\n$p Text.\n$sl1 $h Next $nl\n$sl1 $h Third $nl\n"},
      {"a later main heading has a blank line before it", Format::markdown, "Text.\n\n# Part\n",
       "$hd Part $nl\n$p Text.\n$sl1 $h $cs Part $nl $sl1\n"},
      {"up to three emphasised words each marked; a longer passage at its ends", Format::markdown,
       "*one two three* and *a b c d*, **bold**",
       "$p $ewi one $ewi two $ewi three and $epi a b c $eli d$eei, $ewb bold\n"},
      {"a dollar before a letter stays a dollar sign; before a digit it is one already",
       Format::markdown, "costs $Y or $5 or $#", "$p costs $\xC2\xADY or $5 or $\xC2\xAD#\n"},
      {"code, addresses and e-mail written letter for letter, punctuation after them apart",
       Format::markdown, "Run `make all` at www.example.com, mail a@b.org.",
       "$p Run $asc make all $asc at $asc www.example.com $asc , mail $asc a@b.org $asc .\n"},
      {"nested lists: bullets and numbers at the margin, runovers two cells further in",
       Format::markdown, "- a\n  1. b\n  2. c\n- d\n\nAfter.\n",
       "$nl $li $m2 a\n$nl 1. $m4 b\n$m2 $nl 2. $m4 c\n$m0 $nl $li $m2 d\n$m0 $p After.\n"},
      {"a further paragraph of an item at its runover margin", Format::markdown,
       "1. first\n\n   more\n2. second\n",
       "$nl 1. $m2 first\n$nl more\n$m0 $nl 2. $m2 second\n"},
      {"a hard break is a new line; a quotation is indented", Format::markdown,
       "one\\\ntwo\n\n> quoted\n",
       "$p one $nl two\n$m2 $nl $b4 quoted\n"},
      {"a pipe table row by row, an empty cell kept", Format::markdown,
       "| A | B |\n|---|:-:|\n| *x* |  |\n",
       "$nl A $m2 $b3 B\n$m0 $nl $ewi x $m2 $b3 -\n"},
      {"images: the alternative text as a transcriber's note, none without",
       Format::markdown, "see ![a map](m.png) and ![](n.png).",
       "$p see $tn a map$te and .\n"},
      {"HTML: scripts, styles and hidden parts skipped; references decoded", Format::html,
       "<html><head><title>T</title><style>p{}</style></head><body><p>a<script>x()</script>"
       "<span hidden>h</span><span style='display: none'>n</span><span aria-hidden=true>r</span>"
       " &amp; &eacute;&#233;&nbsp;z</p></body></html>",
       "$hd T $nl\n$p a & \xC3\xA9\xC3\xA9\xC2\xA0z\n"},
      {"words running on across pieces of text: addresses, emphasis begun inside a word, dollars",
       Format::html,
       "<p>see www<b>.example.com</b> or joe<i>@x.org</i>, end<em>ing</em> now<br>ht<span>tp://a.b</span>"
       " a  b\tc $x<span>$</span>y</p>",
       "$p see $asc www.example.com $asc or $asc joe@x.org $asc , $ewi ending now $nl $asc http://a.b $asc"
       " a b c $\xC2\xADx$\xC2\xADy\n"},
      {"HTML: the declared encoding honoured", Format::html,
       "<html><head><meta charset=\"iso-8859-1\"></head><body><p>caf\xE9</p></body></html>",
       "$p caf\xC3\xA9\n"},
      {"HTML: list numbers from start and value; page turns by title, label or text",
       Format::html,
       "<ol start=4><li>a</li><li value=9>b</li></ol><p>x<span epub:type=\"pagebreak\" "
       "title=\"12\"></span> y</p><div role=\"doc-pagebreak\" aria-label=\"13\"></div>"
       "<span role=\"doc-pagebreak\">14</span><u>under</u>",
       "$nl 4. $m2 a\n$m0 $nl 9. $m2 b\n$m0 $p x $pp12 y\n$pp13\n$pp14\n$p $ewu under\n"},
      {"HTML: a page turn before a block's first word comes before the block's codes", Format::html,
       "<h1><span epub:type=\"pagebreak\" title=\"5\"></span>Head</h1><p><span role=\"doc-pagebreak\" "
       "title=\"6\"></span>Text</p><ul><li><span role=\"doc-pagebreak\" title=\"7\"></span>item</li></ul>",
       "$hd Head $nl\n$pp5\n$h $cs Head $nl $sl1\n$pp6\n$p Text\n$pp7\n$nl $li $m2 item\n"},
      {"Markdown: a page marker in inline HTML, at a heading's start and within a paragraph",
       Format::markdown,
       "# <span role=\"doc-pagebreak\" title=\"5\"></span>Head\n\nText <span epub:type=\"pagebreak\" "
       "title=\"6\"/> more <b>bold</b>\n",
       "$hd Head $nl\n$pp5\n$h $cs Head $nl $sl1\n$p Text $pp6 more bold\n"},
      {"XHTML read as XML: its declared encoding and namespaced page turns", Format::xhtml,
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><html xmlns=\"http://www.w3.org/1999/xhtml\" "
       "xmlns:epub=\"http://www.idpf.org/2007/ops\"><body><p>na\xEFve<span epub:type=\"pagebreak\" "
       "title=\"3\"/></p><pre>a  b\nc</pre></body></html>",
       "$p na\xC3\xAFve $pp3\n$nl $asc a b $asc\n$nl $asc c $asc\n"},
      {"Word: styles, lists by their numbering, typeforms, breaks and page turns", Format::docx,
       zip_of({{"word/document.xml",
                word_document(
                    "<w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr><w:r><w:t>Head</w:t></w:r></w:p>"
                    "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"5\"/></w:numPr></w:pPr>"
                    "<w:r><w:rPr><w:u w:val=\"single\"/></w:rPr><w:t>under</w:t></w:r></w:p>"
                    "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"5\"/></w:numPr></w:pPr>"
                    "<w:r><w:rPr><w:b/><w:i w:val=\"0\"/></w:rPr><w:t>bold</w:t></w:r></w:p>"
                    "<w:p><w:pPr><w:pageBreakBefore/></w:pPr><w:r><w:t xml:space=\"preserve\">a </w:t>"
                    "<w:br/><w:t>b</w:t><w:br w:type=\"page\"/><w:t>c</w:t><w:del><w:r><w:delText>"
                    "gone</w:delText></w:r></w:del></w:r></w:p>")},
               {"word/styles.xml",
                "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                "<w:style w:styleId=\"Heading2\"><w:name w:val=\"heading 2\"/></w:style></w:styles>"},
               {"word/numbering.xml",
                "<w:numbering xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                "<w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
                "<w:numFmt w:val=\"lowerLetter\"/></w:lvl></w:abstractNum>"
                "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"1\"/></w:num></w:numbering>"}}),
       "$pp1\n$h Head $nl\n$nl a. $m2 $ewu under\n$m0 $nl b. $m2 $ewb bold\n$pp2\n$m0 $p a $nl b $pp3 c\n"},
      {"Word: the page turns of its last layout, less those that repeat a break", Format::docx,
       zip_of({{"word/document.xml",
                word_document("<w:p><w:r><w:lastRenderedPageBreak/><w:t>a</w:t></w:r></w:p>"
                              "<w:p><w:r><w:lastRenderedPageBreak/><w:t>b</w:t><w:br w:type=\"page\"/></w:r>"
                              "<w:r><w:lastRenderedPageBreak/><w:t>c</w:t><w:lastRenderedPageBreak/>"
                              "<w:t xml:space=\"preserve\"> d</w:t></w:r></w:p>"
                              "<w:p><w:pPr><w:pageBreakBefore/></w:pPr><w:r><w:lastRenderedPageBreak/>"
                              "<w:t>e</w:t></w:r></w:p>")}}),
       "$pp1\n$p a\n$pp2\n$p b $pp3 c $pp4 d\n$pp5\n$p e\n"},
      {"DTBook: doctitle, levels, page numbers, verse lines", Format::dtbook,
       "<dtbook xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\"><book><frontmatter><doctitle>B"
       "</doctitle></frontmatter><bodymatter><level1><pagenum>4</pagenum><hd>C</hd><level2><hd>S</hd>"
       "<linegroup><line>x</line><line>y</line></linegroup></level2></level1></bodymatter></book></dtbook>",
       "$hd B $nl\n$h $cs B $nl $sl1\n$pp4\n$sl1 $h $cs C $nl $sl1\n$sl1 $h S $nl\n$nl x $nl y\n"},
      {"plain text with its line ends kept", Format::plain, "Dear Sam,\n  the end\n\n\nBye\n",
       "$nl Dear Sam,\n$nl   the end\n$sl1\n$nl Bye\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(coded(c.format, c.in), c.out);
  }
}

TEST(Import, EpubSpineInReadingOrder) {
  const std::string opf =
      "<package xmlns=\"http://www.idpf.org/2007/opf\"><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
      "<dc:title>Book</dc:title></metadata><manifest>"
      "<item id=\"a\" href=\"text/a%20b.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"n\" href=\"n.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"c\" href=\"../OPS/text/../c.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
      "<spine><itemref idref=\"c\"/><itemref idref=\"n\" linear=\"no\"/><itemref idref=\"a\"/></spine></package>";
  auto page = [](const char* text) {
    return std::string("<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>x</title></head><body><p>") +
           text + "</p></body></html>";
  };
  const std::string epub = zip_of({{"mimetype", "application/epub+zip"},
                                   {"META-INF/container.xml",
                                    "<container><rootfiles><rootfile full-path=\"OPS/p.opf\"/></rootfiles></container>"},
                                   {"OPS/p.opf", opf},
                                   {"OPS/text/a b.xhtml", page("second")},
                                   {"OPS/n.xhtml", page("note")},
                                   {"OPS/c.xhtml", page("first")}});
  EXPECT_EQ(coded(Format::epub, epub), "$hd Book $nl\n$p first\n$p second\n");
}

// The tree each reader builds, with the source positions it knows: line
// and column in Markdown, the line in HTML and XML (an EPUB's nodes also
// their spine document), the paragraph's number in Word.
TEST(ImportTree, EachReaderGivesItsPositions) {
  auto tree = [](Format f, const std::string& in) {
    qor::document::Document doc;
    std::string error;
    EXPECT_TRUE(qor::import::import_document(f, in, doc, error)) << error;
    return qor::document::tree_text(doc);
  };
  EXPECT_EQ(tree(Format::markdown,
                 "# Title\n\nOne *two*\n  three.\n\n- item\n\n| a | b |\n|---|---|\n| c | d |\n\n"
                 "```{=html}\n<p>raw</p>\n```\n"),
            "title \"Title\"\nheading @1:1 1\n  text @1:3 \"Title\"\nparagraph @3:1\n  text @3:1 \"One \"\n"
            "  emphasis @3:5 italic\n    text @3:6 \"two\"\n  text @4:1 \" three.\"\nlist_item @6:1 0 \"\"\n"
            "  text @6:3 \"item\"\ntable_row @8:1\n  cell @8:1\n    text @8:1 \"a\"\n  cell @8:1\n"
            "    text @8:1 \"b\"\ntable_row @10:1\n  cell @10:1\n    text @10:1 \"c\"\n  cell @10:1\n"
            "    text @10:1 \"d\"\nparagraph @13\n  text @13 \"raw\"\n");
  EXPECT_EQ(tree(Format::html, "<html><head><title>T</title></head><body>\n<h2>Sub</h2>\n<p>One\n<em>two</em></p>\n"
                               "<ul><li>x</li></ul>\n<p><span epub:type=\"pagebreak\" title=\"4\"></span>y</p>"),
            "title \"T\"\nheading @2 2\n  text @2 \"Sub\"\nparagraph @3\n  text @4 \"One\\n\"\n  emphasis @4 italic\n"
            "    text @4 \"two\"\nlist_item @5 0 \"\"\n  text @5 \"x\"\npage_turn @6 \"4\"\nparagraph @6\n"
            "  text @6 \"y\"\n");
  const std::string chapter =
      "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body>\n<p>first</p>\n\n<p>second</p></body></html>";
  const std::string epub = zip_of(
      {{"mimetype", "application/epub+zip"},
       {"META-INF/container.xml", "<container><rootfiles><rootfile full-path=\"p.opf\"/></rootfiles></container>"},
       {"p.opf", "<package><manifest><item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
                 "<item id=\"b\" href=\"b.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
                 "<spine><itemref idref=\"a\"/><itemref idref=\"b\"/></spine></package>"},
       {"a.xhtml", chapter},
       {"b.xhtml", chapter}});
  EXPECT_EQ(tree(Format::epub, epub),
            "paragraph @1/2\n  text @1/2 \"first\"\nparagraph @1/4\n  text @1/4 \"second\"\n"
            "paragraph @2/2\n  text @2/2 \"first\"\nparagraph @2/4\n  text @2/4 \"second\"\n");
  const std::string docx = zip_of(
      {{"word/document.xml",
        word_document("<w:p><w:r><w:t>one</w:t></w:r></w:p><w:tbl><w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p>"
                      "</w:tc></w:tr></w:tbl><w:p><w:r><w:rPr><w:b/></w:rPr><w:t>two</w:t></w:r></w:p>")}});
  EXPECT_EQ(tree(Format::docx, docx),
            "page_turn \"1\"\nparagraph @1\n  text @1 \"one\"\ntable_row @2\n  cell @2\n    text @2 \"a \"\n"
            "paragraph @3\n  emphasis @3 bold\n    text @3 \"two\"\n");
}

// Title, author and language from each format's own metadata; the first
// author and language given stand.
TEST(ImportTree, MetadataOfEachFormat) {
  auto meta = [](Format f, const std::string& in) {
    qor::document::Document doc;
    std::string error;
    EXPECT_TRUE(qor::import::import_document(f, in, doc, error)) << error;
    return doc.meta.title + "|" + doc.meta.author + "|" + doc.meta.language;
  };
  EXPECT_EQ(meta(Format::html, "<html lang=\"en-GB\"><head><title>T</title><meta name=\"author\" content=\" A  B \">"
                               "<meta name=\"author\" content=\"C\"></head><body><p>x</p></body></html>"),
            "T|A B|en-GB");
  EXPECT_EQ(meta(Format::dtbook, "<dtbook xml:lang=\"de\"><head><meta name=\"dc:Title\" content=\"T\"/>"
                                 "<meta name=\"dc:Creator\" content=\"A\"/></head><book><p>x</p></book></dtbook>"),
            "T|A|de");
  const std::string chapter =
      "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"fr\"><head><meta name=\"author\" content=\"Other\"/>"
      "</head><body><p>x</p></body></html>";
  const std::string epub = zip_of(
      {{"mimetype", "application/epub+zip"},
       {"META-INF/container.xml", "<container><rootfiles><rootfile full-path=\"p.opf\"/></rootfiles></container>"},
       {"p.opf", "<package><metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title>Book</dc:title>"
                 "<dc:creator>Writer</dc:creator><dc:language>en</dc:language></metadata><manifest>"
                 "<item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
                 "<spine><itemref idref=\"a\"/></spine></package>"},
       {"a.xhtml", chapter}});
  EXPECT_EQ(meta(Format::epub, epub), "Book|Writer|en");
  const std::string docx = zip_of(
      {{"word/document.xml", word_document("<w:p><w:r><w:t>x</w:t></w:r></w:p>")},
       {"docProps/core.xml", "<cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                             "<dc:title>Letter</dc:title><dc:creator>Clerk</dc:creator><dc:language>en-GB</dc:language>"
                             "</cp:coreProperties>"}});
  EXPECT_EQ(meta(Format::docx, docx), "Letter|Clerk|en-GB");
}

std::vector<qor::document::FormatCodeName> shipped_codes() {
  return qor::document::format_code_names(qortest::read_file(DATA_DIR "/QOBEMBFC.TAB"));
}

// The coded text the writer writes reads back into a tree that writes the
// same bytes, and that tree reads back as itself: for every fixture's
// import, and for the hand-coded texts and a plain text read first.
TEST(CodedTextReader, WriterOutputReadsBackToTheSameTree) {
  const auto codes = shipped_codes();
  auto round = [&](const std::string& coded) {
    const qor::document::Document t = qor::document::read_coded_text(coded, codes);
    const std::string again = qor::document::write_coded_text(t);
    const qor::document::Document t2 = qor::document::read_coded_text(again, codes);
    EXPECT_EQ(qor::document::tree_text(t2, false), qor::document::tree_text(t, false));
    return again;
  };
  for (const char* name : {"letter.md", "letter.html", "letter.docx", "letter.epub", "walk.xml"}) {
    SCOPED_TRACE(name);
    const std::string in = qortest::read_file(std::string(FIXTURES_DIR "/") + name);
    qor::document::Document doc;
    std::string error;
    ASSERT_TRUE(qor::import::import_document(qor::import::format_by_name(name), in, doc, error)) << error;
    const std::string coded = qor::document::write_coded_text(doc);
    EXPECT_EQ(round(coded), coded);
  }
  // Forms whose coded text reads more than one way.
  for (const char* html : {
           "<blockquote><table><tr><td></td></tr><tr><td>a</td><td>b</td></tr></table><p>said</p></blockquote>",
           "<table><tr><td>x</td></tr></table><blockquote><p>y</p></blockquote>",
           "<ul><li>one<p>more</p></li></ul><p><br><br></p><p>x<code>$asc</code> $HOME</p>",
           "<p>a <em>b c d e</em>f <b>g</b><i>h</i> <img alt=\"i j\"></p><pre>k\n\nl</pre>"}) {
    SCOPED_TRACE(html);
    const std::string coded = qor::document::write_coded_text([&] {
      qor::document::Document doc;
      std::string error;
      EXPECT_TRUE(qor::import::import_document(Format::html, html, doc, error)) << error;
      return doc;
    }());
    EXPECT_EQ(round(coded), coded);
  }
  for (const char* name : {"letter-coded.txt", "walk-coded.txt"}) {
    SCOPED_TRACE(name);
    round(qortest::read_file(std::string(FIXTURES_DIR "/") + name));
  }
  SCOPED_TRACE("plain text");
  round("A first paragraph\nrunning on.\n\nA second, costing $5 at $HOME.\n");
}

TEST(CodedTextReader, WhatHandCodedTextBecomes) {
  const auto codes = shipped_codes();
  EXPECT_EQ(qor::document::tree_text(
                qor::document::read_coded_text("$hd Notes $nl\nOne\nline.\n\n$p Two $ewb bold\n$HOME $m4 $pg "
                                               "$\xC2\xAD" "asc\n$nl $li $m2 item\n$pp3\n$sl2\n",
                                               codes),
                false),
            "title \"Notes\"\nparagraph\n  text \"One line.\"\nparagraph\n  text \"Two \"\n  emphasis bold\n"
            "    text \"bold\"\n  text \" $HOME\"\n  code \"m4\"\n  code \"pg\"\n  text \" $asc\"\n"
            "list_item 0 \"\"\n  text \"item\"\npage_turn \"3\"\nlayout $sl2\n");
  // A paragraph after a blank line keeps its first word.
  EXPECT_EQ(qor::document::tree_text(qor::document::read_coded_text("A first\n\nSecond one\n", codes), false),
            "paragraph\n  text \"A first\"\nparagraph\n  text \"Second one\"\n");
  // Placed: each node at the line and column of the word it begins with.
  const qor::document::Document placed =
      qor::document::read_coded_text_placed("$h Title $nl\n$p Some $ewi word\n  and more\n", codes);
  ASSERT_EQ(placed.blocks.size(), 2u);
  ASSERT_EQ(placed.blocks[1].inlines.size(), 3u);
  EXPECT_EQ(placed.blocks[0].inlines[0].pos, (qor::document::SourcePos{1, 4, 0}));
  EXPECT_EQ(placed.blocks[1].inlines[0].pos, (qor::document::SourcePos{2, 4, 0}));
  EXPECT_EQ(placed.blocks[1].inlines[1].children[0].pos, (qor::document::SourcePos{2, 14, 0}));
  EXPECT_EQ(placed.blocks[1].inlines[2].pos, (qor::document::SourcePos{3, 3, 0}));
}

TEST(Import, DamagedAndHostileDocumentsRefused) {
  const std::string bomb =
      "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>"
      "<dtbook>&b;</dtbook>";
  const std::string external =
      "<?xml version=\"1.0\"?><!DOCTYPE d SYSTEM \"file:///etc/passwd\"><dtbook><p>x</p></dtbook>";
  const std::string docx = zip_of({{"word/document.xml", word_document("<w:p/>")}});
  const struct {
    const char* what;
    Format format;
    std::string in;
    const char* error;
  } cases[] = {
      {"a Word name on no ZIP", Format::docx, "plain words", "is not a ZIP archive"},
      {"a ZIP that holds no Word document", Format::docx, zip_of({{"a.txt", "x"}}),
       "no Word document (it holds no word/document.xml)"},
      {"a truncated Word file", Format::docx, docx.substr(0, docx.size() / 2), "is not a ZIP archive or is damaged"},
      {"an entry past the size cap", Format::docx,
       zip_of({{"word/document.xml", std::string(qor::import::kMaxEntryBytes + 1, ' ')}}),
       "larger than 32 MB once unpacked"},
      {"an EPUB without its mimetype", Format::epub, docx, "no EPUB"},
      {"entities declared in the document", Format::dtbook, bomb, "declares entities of its own"},
      {"XML that is not DTBook", Format::dtbook, "<html/>", "root element is <html>"},
      {"XML not well-formed", Format::dtbook, "<dtbook><p></dtbook>", "is not well-formed XML (line 1:"},
      {"Markdown with NUL bytes", Format::markdown, std::string("a\0b", 3), "holds NUL bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(refusal(c.format, c.in).find(c.error), std::string::npos) << refusal(c.format, c.in);
  }
  // An external DTD is never fetched: the document reads as if it had none.
  EXPECT_EQ(coded(Format::dtbook, external), "$p x\n");
}

// What a document's first bytes show it to be. Every kind of text the suite
// reads stays a text, whatever odd bytes it begins with.
TEST(ImportContent, BinaryKnownBySignatureTextNever) {
  using qor::import::Content;
  using qor::import::recognise;
  const std::string bmp = std::string("BM\x3e\0\0\0\0\0\0\0", 10) + std::string(52, '\0');
  const struct {
    std::string head;
    Content::Kind kind;
    const char* what;
  } cases[] = {
      {"%PDF-1.7\n%\xe2\xe3", Content::binary, "a PDF document"},
      {"\x89PNG\r\n\x1a\n\0\0", Content::binary, "a PNG image"},
      {"\xff\xd8\xff\xe0\0\x10JFIF", Content::binary, "a JPEG image"},
      {"GIF89a\1\0", Content::binary, "a GIF image"},
      {bmp, Content::binary, "a BMP image"},
      {std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1\0", 9), Content::binary,
       "an older Microsoft Office document (Word 97-2003 .doc or the like)"},
      {"{\\rtf1\\ansi hello}", Content::binary, "an RTF document"},
      {std::string("ID3\3\0\0\0", 7), Content::binary, "an MP3 audio file"},
      {"\x7f" "ELF\2\1\1", Content::binary, "a program (ELF)"},
      {"PK\3\4\x14\0", Content::zip, "a ZIP archive"},
      // Texts: plain, DOS with Ctrl-Z, Latin-1, with a BOM, and words that
      // begin as a signature does.
      {"", Content::text, "a text"},
      {"Dear Sam,\r\nthe letter.\r\n\x1a", Content::text, "a text"},
      {"caf\xe9 na\xefve \xff\xfe", Content::text, "a text"},
      {"\xef\xbb\xbftext", Content::text, "a text"},
      {"\xff\xfeh\0i\0", Content::text, "a text"},
      {std::string("\0\0\xfe\xff\0\0\0h", 8), Content::text, "a text"},
      {"BMW cars and BM files", Content::text, "a text"},
      {"ID3 tags are read by players", Content::text, "a text"},
      {"PK is a name. See %PDF-1.4 below", Content::text, "a text"},
      {"$p coded text \x01 with format codes", Content::text, "a text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    const Content got = recognise(c.head, c.head.size());
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_STREQ(got.what, c.what);
  }
  // The fixtures as files: texts by their names, containers, the image.
  for (const auto& e : std::filesystem::directory_iterator(FIXTURES_DIR)) {
    const std::string name = e.path().filename();
    SCOPED_TRACE(name);
    const Content::Kind want = name.ends_with(".png")                               ? Content::binary
                               : name.ends_with(".docx") || name.ends_with(".epub") ? Content::zip
                                                                                    : Content::text;
    EXPECT_EQ(qor::import::recognise_file(e.path()).kind, want);
  }
}

TEST(ImportContent, ContainerKnownByItsEntries) {
  const std::string word = word_document("<w:p><w:r><w:t>Hi</w:t></w:r></w:p>");
  const std::string types =
      "<Types><Override PartName=\"/x/main.xml\" ContentType=\"application/"
      "vnd.openxmlformats-officedocument.";
  const struct {
    const char* what;
    std::string zip;
    Format named;
    Format format;  // when read
    const char* refused;  // what it is, when not read
  } cases[] = {
      {"an EPUB named .docx", zip_of({{"mimetype", "application/epub+zip"}}), Format::docx, Format::epub, ""},
      {"LibreOffice text", zip_of({{"mimetype", "application/vnd.oasis.opendocument.text"}}), Format::plain,
       Format::plain, "an OpenDocument text"},
      {"LibreOffice sheet", zip_of({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}}),
       Format::docx, Format::docx, "an OpenDocument spreadsheet"},
      {"Word by its types", zip_of({{"[Content_Types].xml", types + "wordprocessingml.document.main+xml\"/>"}}),
       Format::plain, Format::docx, ""},
      {"Excel", zip_of({{"[Content_Types].xml", types + "spreadsheetml.sheet.main+xml\"/>"}}), Format::docx,
       Format::docx, "an Excel workbook"},
      {"PowerPoint", zip_of({{"[Content_Types].xml", types + "presentationml.presentation.main+xml\"/>"}}),
       Format::plain, Format::plain, "a PowerPoint presentation"},
      {"no tell, named EPUB", zip_of({{"word/document.xml", word}}), Format::epub, Format::epub, ""},
      {"no tell, a Word part", zip_of({{"word/document.xml", word}}), Format::plain, Format::docx, ""},
      {"no tell at all", zip_of({{"a.txt", "x"}}), Format::html, Format::html, "a ZIP archive"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Format f = c.named;
    std::string what, why;
    EXPECT_EQ(qor::import::container_format(c.zip, f, what, why), *c.refused == '\0') << why;
    EXPECT_EQ(f, c.format);
    EXPECT_EQ(what, c.refused);
  }
}

// A stored entry's bytes changed after the archive was made: its checksum
// fails.
std::string damaged(std::string zip, const std::string& inside) {
  const std::size_t at = zip.find(inside);
  EXPECT_NE(at, std::string::npos);
  zip[at] ^= 1;
  return zip;
}

TEST(ImportContent, DamagedPartRefusesTheDocument) {
  const std::string body = word_document("<w:p><w:pPr><w:pStyle w:val=\"H1\"/></w:pPr><w:r><w:t>T</w:t></w:r></w:p>");
  const std::string styles =
      "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:style "
      "w:styleId=\"H1\"><w:name w:val=\"heading 1\"/></w:style></w:styles>";
  EXPECT_EQ(coded(Format::docx, zip_of({{"word/document.xml", body}, {"word/styles.xml", styles}})),
            "$hd T $nl\n$pp1\n$h $cs T $nl $sl1\n");
  const struct {
    const char* what;
    Format format;
    std::string in;
    const char* error;
  } cases[] = {
      {"styles cut short", Format::docx,
       zip_of({{"word/document.xml", body}, {"word/styles.xml", styles.substr(0, 60)}}),
       "has a word/styles.xml that is not well-formed XML"},
      {"styles failing their checksum", Format::docx,
       damaged(zip_of({{"word/document.xml", body}, {"word/styles.xml", styles}}, true), "heading 1"),
       "has a damaged entry word/styles.xml (CRC error)"},
      {"numbering cut short", Format::docx,
       zip_of({{"word/document.xml", body}, {"word/numbering.xml", "<w:numbering"}}),
       "has a word/numbering.xml that is not well-formed XML"},
      {"properties failing their checksum", Format::docx,
       damaged(zip_of({{"word/document.xml", body}, {"docProps/core.xml", "<cp><title>Title</title></cp>"}}, true),
               "Title<"),
       "has a damaged entry docProps/core.xml (CRC error)"},
      {"an EPUB mimetype failing its checksum", Format::epub,
       damaged(zip_of({{"mimetype", "application/epub+zip"}}, true), "epub+zip"),
       "has a damaged entry mimetype (CRC error)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(refusal(c.format, c.in).find(c.error), std::string::npos) << refusal(c.format, c.in);
  }
}

std::string nested(const char* tag, int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += std::string("<") + tag + ">";
    close += std::string("</") + tag + ">";
  }
  return open + "deep" + close;
}

std::string with_attributes(int n, const char* value) {
  std::string tag = "<p";
  for (int i = 0; i < n; ++i) tag += " a" + std::to_string(i) + value;
  return tag + ">";
}

// The bounds of one document: at the bound it is read whole, past it
// refused with the bound named; never read in part.
TEST(ImportBounds, NestingAttributesAndTextRefusedPastTheirBounds) {
  using qor::import::kMaxAttributes;
  using qor::import::kMaxNesting;
  const std::string html = "<html><body>";
  const std::string tail = "<p>after</p></body></html>";
  // html and body are two of the levels.
  for (Format f : {Format::html, Format::xhtml}) {
    SCOPED_TRACE(qor::import::format_name(f));
    EXPECT_EQ(coded(f, html + nested("div", kMaxNesting - 2) + tail), "$p deep\n$p after\n");
    EXPECT_NE(refusal(f, html + nested("div", kMaxNesting - 1) + tail).find("nests elements more than 1000 deep"),
              std::string::npos);
    EXPECT_NE(refusal(f, html + nested("span", 5000) + tail).find("nests elements more than 1000 deep"),
              std::string::npos);
    EXPECT_EQ(coded(f, html + with_attributes(kMaxAttributes, "='x'") + "t</p>" + tail), "$p t\n$p after\n");
    EXPECT_NE(refusal(f, html + with_attributes(kMaxAttributes + 1, "='x'") + "t</p>" + tail)
                  .find("has an element with more than 256 attributes (refused)"),
              std::string::npos);
    const std::string text(qor::import::kMaxNodeText + 1, 'a');
    EXPECT_NE(refusal(f, html + "<p>" + text + "</p>" + tail).find("has more than 16 MB of text in one element"),
              std::string::npos);
  }
  // HTML's attributes without values count; quoted '>' and a script's text
  // do not end or make a tag.
  EXPECT_NE(refusal(Format::html, with_attributes(300, "")).find("more than 256 attributes"), std::string::npos);
  std::string script = "<script>if (a<b";
  for (int i = 0; i < 300; ++i) script += " x" + std::to_string(i);
  EXPECT_EQ(coded(Format::html, html + script + "</script><p title='a>b' " + with_attributes(3, "").substr(3) +
                                    "t</p>" + tail),
            "$p t\n$p after\n");
  // Inside an EPUB's chapter and a Markdown HTML block the same.
  const std::string epub = zip_of(
      {{"mimetype", "application/epub+zip"},
       {"META-INF/container.xml", "<container><rootfiles><rootfile full-path=\"p.opf\"/></rootfiles></container>"},
       {"p.opf",
        "<package><manifest><item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
        "<spine><itemref idref=\"c\"/></spine></package>"},
       {"c.xhtml", html + nested("div", 2000) + tail}});
  EXPECT_NE(refusal(Format::epub, epub).find("has a document c.xhtml that nests elements more than 1000 deep"),
            std::string::npos);
  EXPECT_NE(refusal(Format::markdown, "# T\n\n<div>\n" + nested("div", 2000) + "\n</div>\n")
                .find("has an HTML block that nests elements more than 1000 deep"),
            std::string::npos);
}

// All that one archive unpacks is bounded, an entry read again counted
// again.
TEST(ImportBounds, ArchiveUnpacksABoundedTotal) {
  const std::string zip = zip_of({{"big", std::string(qor::import::kMaxEntryBytes, '\0')}});
  qor::import::ZipArchive archive;
  std::string error, out;
  ASSERT_TRUE(archive.open(zip, error)) << error;
  const std::size_t reads = qor::import::kMaxUnpackedBytes / qor::import::kMaxEntryBytes;
  for (std::size_t i = 0; i < reads; ++i) ASSERT_TRUE(archive.read("big", out, error)) << i << ": " << error;
  EXPECT_FALSE(archive.read("big", out, error));
  EXPECT_EQ(error, "unpacks to more than 128 MB in all (refused)");
}

TEST(Import, QorimportWritesWholeOrNothing) {
  qortest::TempDir dir;
  qortest::write_file(dir.file("a.md"), "# T\n");
  qortest::write_file(dir.file("bad.docx"), "PK\3\4 broken");
  qortest::write_file(dir.file("b.txt"), "kept");
  program_run ok = run_program(std::string(QORIMPORT_PATH) + " a.md", "", dir.path());
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(qortest::read_file(dir.file("a.txt")), "$hd T $nl\n$h $cs T $nl $sl1\n");
  program_run bad = run_program(std::string(QORIMPORT_PATH) + " bad.docx b.txt", "", dir.path());
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("qorimport: bad.docx: Word document refused: it is not a ZIP archive or is damaged"),
            std::string::npos)
      << bad.err;
  EXPECT_EQ(qortest::read_file(dir.file("b.txt")), "kept");
  program_run usage = run_program(std::string(QORIMPORT_PATH), "", dir.path());
  EXPECT_EQ(usage.status, 2);
}

// The shipped settings file beside QORONDEL.
std::string shipped_settings(const char* name) {
  const std::string program = QORONDEL_PATH;
  return qortest::read_file(program.substr(0, program.rfind('/') + 1) + name);
}

// Each format of one document through QORONDEL with the shipped settings:
// the pages of its text coded by hand with print page indicators on, as the
// shipped settings give them to an imported document only; the hand-coded
// text with the shipped settings keeps its pages without them.
TEST(ImportPages, EveryFormatGivesTheHandCodedPages) {
  const std::string indicators = shipped_settings("QORBRL.LST") + "Brl_Print_Page_Indicators Yes\n";
  const struct {
    const char* doc;
    bool indicators;
    const char* golden;
  } cases[] = {
      {"letter-coded.txt", false, "letter.EMB"},
      {"letter-coded.txt", true, "letter-indicators.EMB"},
      {"letter.md", false, "letter-indicators.EMB"},
      {"letter.html", false, "letter-indicators.EMB"},
      {"letter.docx", false, "letter-indicators.EMB"},
      {"letter.epub", false, "letter-indicators.EMB"},
      {"walk-coded.txt", false, "walk.EMB"},
      {"walk-coded.txt", true, "walk-indicators.EMB"},
      {"walk.xml", false, "walk-indicators.EMB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.doc) + (c.indicators ? " with indicators" : ""));
    qortest::TempDir dir;
    const std::string doc = c.doc;
    qortest::write_file(dir.file(doc), qortest::read_file(std::string(FIXTURES_DIR) + "/" + doc));
    std::string settings;
    if (c.indicators) {
      qortest::write_file(dir.file("my.lst"), indicators);
      settings = " /CBmy.lst";
    }
    program_run r = run_program(std::string(QORONDEL_PATH) + " " + doc + settings + " /Q", "", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string emb = dir.file(doc.substr(0, doc.find('.')) + ".EMB");
    ASSERT_TRUE(qortest::exists(emb)) << r.out;
    EXPECT_EQ(qortest::read_file(emb), qortest::read_file(std::string(GOLDEN_DIR) + "/" + c.golden));
    EXPECT_FALSE(qortest::exists(dir.file("qoimport.tmp")));
  }
}

// The same document with the UEB settings: every marker the importers write
// becomes a UEB sign, the second print page's indicator is UEB's, and every
// format gives the pages of the Markdown one.
// A marker the table did not know would be left as a '$' and letters: as
// UEB's dollar sign (@S) or, in a table without one, as '$' itself.
TEST(ImportPages, UebTableWritesTheMarkersAsUebSigns) {
  std::string first;
  for (const char* doc : {"letter.md", "letter.html", "letter.docx", "letter.epub"}) {
    SCOPED_TRACE(doc);
    qortest::TempDir dir;
    const std::string name = doc;
    qortest::write_file(dir.file(name), qortest::read_file(std::string(FIXTURES_DIR) + "/" + name));
    program_run r =
        run_program(std::string(QORONDEL_PATH) + " " + name + " /CBQORUEB.LST /Q", "", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string pages = qortest::read_file(dir.file("letter.EMB"));
    ASSERT_FALSE(pages.empty()) << r.out;
    for (const std::string dollar : {"$", "@S"})
      for (std::size_t at = pages.find(dollar); at != std::string::npos;
           at = pages.find(dollar, at + 1)) {
        const std::size_t next = at + dollar.size();
        EXPECT_FALSE(next < pages.size() && std::isalpha(static_cast<unsigned char>(pages[next])))
            << "unread marker: " << pages.substr(at, 8);
      }
    // Italic word and passage with its terminator, bullets, and the
    // transcriber's note around an image's text.
    for (const char* sign : {"ON .1,MON\"D =", "T .7ALL ( !", "AL;G.' TO", "\r\n_4 A P5CIL &",
                             "  _4 CAKE", "@.<,! VILLAGE HALL", "SN[@.> &"})
      EXPECT_NE(pages.find(sign), std::string::npos) << sign << " in\n" << pages;
    // Print page 2 turns after the list; print page 1 is the first header's.
    EXPECT_NE(pages.find("_4 A W>M COAT\r\n" + std::string(39, '-') + "B\r\n"), std::string::npos) << pages;
    EXPECT_EQ(pages.find(std::string(39, '-') + "A\r\n"), std::string::npos) << pages;
    if (first.empty()) first = pages;
    EXPECT_EQ(pages, first);
  }
}

// With Brl_Keep_Line_Ends each line of a plain text is a line of braille at
// the margin and blank lines one blank line; without it the lines run on, as
// before.
TEST(ImportPages, PlainTextLineEndsKeptWhenAsked) {
  const struct {
    const char* settings;
    const char* pages;
  } cases[] = {
      {"Brl_Keep_Line_Ends Yes\n",
       "ROSES >E R$1\r\nVIOLETS >E BLUE2\r\n\r\nSUG> IS SWEET4\r\n"},
      // Three line ends count as one.
      {"Brl_Keep_Line_Ends No\n", "  ROSES >E R$1 VIOLETS >E BLUE2 SUG> IS\r\nSWEET4\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    qortest::TempDir dir;
    qortest::write_file(dir.file("poem.txt"), "Roses are red,\n  violets are blue;\n\n\nsugar is sweet.\n");
    qortest::write_file(dir.file("my.lst"), c.settings);
    program_run r = run_program(std::string(QORONDEL_PATH) + " poem.txt /CBmy.lst /Q", "", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    // The header line (page number at the right) and the text.
    EXPECT_EQ(qortest::read_file(dir.file("poem.EMB")), std::string(38, ' ') + "#A\r\n" + c.pages);
    EXPECT_FALSE(qortest::exists(dir.file("qoimport.tmp")));
  }
}

// A plain text whose line ends are kept goes through the import hook too,
// but its page turns are typed by hand: Imported gives it no indicators.
TEST(ImportPages, KeptLineEndsAreNoImportedDocument) {
  for (const auto& [value, shown] : {std::pair{"Imported", false}, std::pair{"Yes", true}}) {
    SCOPED_TRACE(value);
    qortest::TempDir dir;
    qortest::write_file(dir.file("poem.txt"), "Roses are red,\n$pp2 violets are blue;\n");
    qortest::write_file(dir.file("my.lst"), std::string("Brl_Keep_Line_Ends Yes\nBrl_Header_Type 1\n"
                                                        "Brl_Print_Page_Indicators ") + value + "\n");
    program_run r = run_program(std::string(QORONDEL_PATH) + " poem.txt /CBmy.lst /Q", "", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string pages = qortest::read_file(dir.file("poem.EMB"));
    EXPECT_NE(pages.find("VIOLETS"), std::string::npos) << pages;
    EXPECT_EQ(pages.find("3#B\r\n") != std::string::npos, shown) << pages;
  }
}

// A document QORONDEL cannot read is reported by name, and no pages are
// left of it.
TEST(ImportPages, RefusedDocumentLeavesNothing) {
  qortest::TempDir dir;
  qortest::write_file(dir.file("memo.docx"), zip_of({{"a.txt", "x"}}));
  program_run r = run_program(std::string(QORONDEL_PATH) + " memo.docx /Q", "", dir.path());
  EXPECT_EQ(r.status, 1);  // a file that could not be read
  EXPECT_EQ(r.out, "");    // the error box goes to standard error
  EXPECT_NE(r.err.find("memo.docx: Word document refused: it is a ZIP archive but no Word document"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(qortest::exists(dir.file("memo.EMB")));
  EXPECT_FALSE(qortest::exists(dir.file("qoimport.tmp")));
}

}  // namespace
