// The importers: what each structure becomes in coded text, the documents
// refused and why, and one document in every format through QORONDEL giving
// the pages of its hand-coded text.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "importers.h"
#include "markup.h"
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

// An OpenDocument text made in memory: content.xml with the body text and
// automatic styles given, and further parts (styles.xml, meta.xml ...).
const char* const kOdfNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
    " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\"";

std::string odf_part(const std::string& root, const std::string& inside) {
  return "<?xml version=\"1.0\"?><office:" + root + kOdfNamespaces + ">" + inside + "</office:" + root + ">";
}

std::string odt_of(const std::string& text, const std::string& styles = "",
                   std::vector<std::pair<std::string, std::string>> more = {}) {
  std::vector<std::pair<std::string, std::string>> entries = {
      {"mimetype", "application/vnd.oasis.opendocument.text"},
      {"content.xml", odf_part("document-content", "<office:automatic-styles>" + styles +
                                                       "</office:automatic-styles><office:body><office:text>" +
                                                       text + "</office:text></office:body>")}};
  for (auto& e : more) entries.push_back(std::move(e));
  return zip_of(entries);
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
       "$hd Top $nl\n$h $cs Top $nl $sl1\n$p Text.\n$m4 $sl1 $h2 Next $nl\n$m0 $sl1 $h3 Third $nl\n"},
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
       "$nl $li $m2 a\n$nl 1. $m4 b\n$m2 $nl 2. $m4 c\n$m0 $nl $li $m2 d\n$sl1 $m0 $p After.\n"},
      {"a further paragraph of an item at its runover margin", Format::markdown,
       "1. first\n\n   more\n2. second\n",
       "$nl 1. $m2 first\n$nl more\n$m0 $nl 2. $m2 second\n"},
      {"a hard break is a new line; a quotation is indented", Format::markdown,
       "one\\\ntwo\n\n> quoted\n",
       "$p one $nl two\n$m2 $nl $b4 quoted\n"},
      {"HTML verse: each paragraph of a poem a stanza, lines parted by br", Format::html,
       "<p>Text</p><div class=\"poem\"><p>one<br>two</p><p>three<br/>four</p></div><p>After</p>",
       "$p Text\n$sl1 $nl $m2 one $m0 $nl $m2 two\n$sl1 $m0 $nl $m2 three $m0 $nl $m2 four\n$sl1 $m0 $p After\n"},
      {"a table after a heading is set off by a blank line, and from the next table", Format::markdown,
       "## Times\n\n| A | B |\n|---|---|\n| 1 | 2 |\n\n| C | D |\n|---|---|\n| 3 | 4 |\n",
       "$m4 $nl $h2 Times $nl\n$sl1 $ln3 $stb1l8\n$m0 $nl A $#1 B\n$nl $fill312\n$nl 1 $#1 2\n"
       "$sl1 $ln3 $stb1l8\n$nl C $#1 D\n$nl $fill312\n$nl 3 $#1 4\n"},
      {"a pipe table in columns under its headings, an empty cell kept", Format::markdown,
       "| A | B |\n|---|:-:|\n| *x* |  |\n",
       "$ln3 $stb1l14\n$nl A $#1 B\n$nl $fill318\n$nl $ewi x $#1 -\n"},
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
       "$nl 4. $m2 a\n$m0 $nl 9. $m2 b\n$sl1 $m0 $p x $pp12 y\n$pp13\n$pp14\n$p $ewu under\n"},
      {"HTML: a page turn before a block's first word comes before the block's codes", Format::html,
       "<h1><span epub:type=\"pagebreak\" title=\"5\"></span>Head</h1><p><span role=\"doc-pagebreak\" "
       "title=\"6\"></span>Text</p><ul><li><span role=\"doc-pagebreak\" title=\"7\"></span>item</li></ul>",
       "$hd Head $nl\n$pp5\n$h $cs Head $nl $sl1\n$pp6\n$p Text\n$pp7\n$sl1 $nl $li $m2 item\n"},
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
       "$pp1\n$m4 $nl $h2 Head $nl\n$m0 $nl a. $m2 $ewu under\n$m0 $nl b. $m2 $ewb bold\n$pp2\n$sl1 $m0 $nl $m2 a $m0 $nl $m2 b $pp3 c\n"},
      {"Word: the page turns of its last layout, less those that repeat a break", Format::docx,
       zip_of({{"word/document.xml",
                word_document("<w:p><w:r><w:lastRenderedPageBreak/><w:t>a</w:t></w:r></w:p>"
                              "<w:p><w:r><w:lastRenderedPageBreak/><w:t>b</w:t><w:br w:type=\"page\"/></w:r>"
                              "<w:r><w:lastRenderedPageBreak/><w:t>c</w:t><w:lastRenderedPageBreak/>"
                              "<w:t xml:space=\"preserve\"> d</w:t></w:r></w:p>"
                              "<w:p><w:pPr><w:pageBreakBefore/></w:pPr><w:r><w:lastRenderedPageBreak/>"
                              "<w:t>e</w:t></w:r></w:p>")}}),
       "$pp1\n$p a\n$pp2\n$p b $pp3 c $pp4 d\n$pp5\n$p e\n"},
      {"ODT: headings by outline level and by style; emphasis by automatic and common styles through "
       "their parents, one typeform at a time, a span turning it off; code spans and paragraphs",
       Format::odt,
       odt_of("<text:h text:outline-level=\"2\">Two</text:h><text:p text:style-name=\"P1\">Styled</text:p>"
              "<text:p>a <text:span text:style-name=\"T1\">b</text:span> <text:span text:style-name=\"Loud\">c"
              "</text:span> <text:span text:style-name=\"T2\">d <text:span text:style-name=\"T3\">e</text:span>"
              "</text:span> <text:span text:style-name=\"Source_20_Text\">x<text:s text:c=\"2\"/>y</text:span></text:p>"
              "<text:p text:style-name=\"P2\">all <text:span text:style-name=\"T4\">but</text:span> one</text:p>"
              "<text:p text:style-name=\"Heading_20_1\">Bold by its style only</text:p>"
              "<text:p text:style-name=\"Preformatted_20_Text\">if a<text:s text:c=\"3\"/>b<text:line-break/>"
              "  end</text:p><text:p text:style-name=\"Quotations\">Said.</text:p>",
              "<style:style style:name=\"P1\" style:family=\"paragraph\" style:parent-style-name=\"Mine\"/>"
              "<style:style style:name=\"P2\" style:family=\"paragraph\"><style:text-properties "
              "fo:font-style=\"italic\"/></style:style>"
              "<style:style style:name=\"T1\" style:family=\"text\"><style:text-properties "
              "style:text-underline-style=\"solid\"/></style:style>"
              "<style:style style:name=\"T2\" style:family=\"text\"><style:text-properties fo:font-weight=\"700\" "
              "fo:font-style=\"italic\"/></style:style>"
              "<style:style style:name=\"T3\" style:family=\"text\"><style:text-properties "
              "fo:font-style=\"normal\"/></style:style>"
              "<style:style style:name=\"T4\" style:family=\"text\"><style:text-properties "
              "fo:font-style=\"normal\"/></style:style>",
              {{"styles.xml",
                odf_part("document-styles",
                         "<office:styles><style:style style:name=\"Heading_20_1\" style:display-name=\"Heading 1\" "
                         "style:family=\"paragraph\"><style:text-properties fo:font-weight=\"bold\"/></style:style>"
                         "<style:style style:name=\"Mine\" style:family=\"paragraph\" "
                         "style:parent-style-name=\"Outline\"/><style:style style:name=\"Outline\" "
                         "style:family=\"paragraph\" style:default-outline-level=\"3\"/>"
                         "<style:style style:name=\"Loud\" style:family=\"text\" style:parent-style-name=\"Base\"/>"
                         "<style:style style:name=\"Base\" style:family=\"text\" style:parent-style-name=\"Loud\">"
                         "<style:text-properties fo:font-weight=\"bold\"/></style:style></office:styles>")}}),
       "$hd Bold by its style only $nl\n$pp1\n$m4 $nl $h2 Two $nl\n$m0 $sl1 $h3 Styled $nl\n"
       "$p a $ewu b $ewb c $ewi d $ewb e $asc x y $asc\n$p $ewi all but $ewi one\n"
       "$sl1 $h $cs Bold by its style only $nl $sl1\n$nl $asc if a b $asc\n$nl $asc end $asc\n"
       "$m2 $nl $b4 Said.\n"},
      {"ODT: lists numbered by their list style (formats, suffixes, start values, levels shown), bullets, "
       "a further paragraph, numbering afresh or continued",
       Format::odt,
       odt_of("<text:list text:style-name=\"L1\"><text:list-item><text:p>one</text:p><text:p>more</text:p>"
              "<text:list><text:list-item><text:p>deep</text:p></text:list-item><text:list-item><text:p>deeper"
              "</text:p></text:list-item></text:list></text:list-item><text:list-item text:start-value=\"7\">"
              "<text:p>seven</text:p><text:list><text:list-item><text:p>again</text:p></text:list-item></text:list>"
              "</text:list-item></text:list><text:list text:style-name=\"L1\" text:continue-numbering=\"true\">"
              "<text:list-item><text:p>eight</text:p></text:list-item></text:list><text:list text:style-name=\"L1\">"
              "<text:list-item><text:p>anew</text:p></text:list-item></text:list><text:list text:style-name=\"L2\">"
              "<text:list-item><text:p>dot</text:p></text:list-item></text:list>",
              "<text:list-style style:name=\"L1\"><text:list-level-style-number text:level=\"1\" style:num-format=\"I\" "
              "style:num-prefix=\"(\" style:num-suffix=\")\" text:start-value=\"4\"/><text:list-level-style-number "
              "text:level=\"2\" style:num-format=\"a\" style:num-suffix=\".\" text:display-levels=\"2\"/>"
              "</text:list-style><text:list-style style:name=\"L2\"><text:list-level-style-bullet text:level=\"1\" "
              "text:bullet-char=\"-\"/></text:list-style>"),
       "$pp1\n$nl (IV) $m2 one\n$nl more\n$nl IV.a. $m4 deep\n$m2 $nl IV.b. $m4 deeper\n$m0 $nl (VII) $m2 seven\n"
       "$nl VII.a. $m4 again\n$m0 $nl (VIII) $m2 eight\n$m0 $nl (IV) $m2 anew\n$m0 $nl $li $m2 dot\n"},
      {"ODT: spaces, tabs, line breaks and page breaks kept, soft page breaks not; fields, links and unknown "
       "elements read for their text; comments, tracked deletions and an index's template left out",
       Format::odt,
       odt_of("<text:tracked-changes><text:changed-region><text:deletion><text:p>gone</text:p></text:deletion>"
              "</text:changed-region></text:tracked-changes><text:p>a<text:tab/>b<text:s text:c=\"4\"/>c"
              "<text:line-break/>d<office:annotation><dc:creator>Rev</dc:creator><text:p>a comment</text:p>"
              "</office:annotation> <text:a xlink:href=\"x\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">link</text:a> "
              "<text:page-number>3</text:page-number> <text:unknown-field>kept</text:unknown-field></text:p>"
              "<text:p text:style-name=\"P1\">turned<text:soft-page-break/> on</text:p>"
              "<text:p text:style-name=\"P2\">then</text:p><text:p>and</text:p>"
              "<text:table-of-content><text:table-of-content-source><text:index-title-template>Contents"
              "</text:index-title-template></text:table-of-content-source><text:index-body><text:p>Part 1</text:p>"
              "</text:index-body></text:table-of-content><text:section><text:p>in a section</text:p></text:section>",
              "<style:style style:name=\"P1\" style:family=\"paragraph\"><style:paragraph-properties "
              "fo:break-before=\"page\"/></style:style><style:style style:name=\"P2\" style:family=\"paragraph\">"
              "<style:paragraph-properties fo:break-after=\"page\"/></style:style>"),
       "$pp1\n$p a b c $nl d link 3 kept\n$pp2\n$p turned on\n$p then\n$pp3\n$p and\n$p Part 1\n$p in a section\n"},
      {"ODT: tables with header rows, a spanned cell and the cell it covers, a table inside a cell; a text box "
       "after the paragraph it stands in; an image's title and description",
       Format::odt,
       odt_of("<table:table><table:table-column table:number-columns-repeated=\"2\"/><table:table-header-rows>"
              "<table:table-row><table:table-cell><text:p>A</text:p></table:table-cell><table:table-cell><text:p>B"
              "</text:p></table:table-cell></table:table-row></table:table-header-rows><table:table-row>"
              "<table:table-cell table:number-columns-spanned=\"2\"><text:p>wide</text:p></table:table-cell>"
              "<table:covered-table-cell/></table:table-row><table:table-row><table:table-cell><table:table>"
              "<table:table-row><table:table-cell><text:p>in</text:p></table:table-cell><table:table-cell><text:p>"
              "side</text:p></table:table-cell></table:table-row></table:table></table:table-cell><table:table-cell/>"
              "</table:table-row><table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
              "table:number-columns-repeated=\"1024\"/></table:table-row><table:table-row table:number-rows-repeated=\"2\">"
              "<table:table-cell><text:list text:style-name=\"N\"><text:list-item><text:p>one</text:p></text:list-item>"
              "<text:list-item><text:p>two</text:p></text:list-item></text:list></table:table-cell></table:table-row>"
              "</table:table><text:h text:outline-level=\"2\"><text:number>2.1</text:number>Numbered</text:h><text:p>Before <draw:frame><draw:text-box><text:p>boxed</text:p>"
              "<text:list><text:list-item><text:p>item</text:p></text:list-item></text:list></draw:text-box>"
              "</draw:frame>after.</text:p><text:p>See <draw:frame><draw:image/><svg:title>Map</svg:title>"
              "<svg:desc>the lanes</svg:desc></draw:frame> here.</text:p>",
              "<text:list-style style:name=\"N\"><text:list-level-style-number text:level=\"1\" style:num-format=\"1\" "
              "style:num-suffix=\".\"/></text:list-style>"),
       "$pp1\n$ln4 $stb1l30\n$nl A $#1 B\n$nl $fill334\n$nl wide $#1 -\n$nl in side $#1 -\n"
       "$nl - $#1 -\n$nl 1. one 2. two $#1 -\n$nl 1. one 2. two $#1 -\n$m4 $sl1 $h2 2.1 Numbered $nl\n"
       "$m0 $p Before after.\n$nl $fill747\n$p boxed\n$sl1 $nl $li $m2 item\n$m0 $nl $fill747\n"
       "$sl1 $p See $tn Map: the lanes$te here.\n"},
      {"DTBook: doctitle, levels, page numbers, verse lines", Format::dtbook,
       "<dtbook xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\"><book><frontmatter><doctitle>B"
       "</doctitle></frontmatter><bodymatter><level1><pagenum>4</pagenum><hd>C</hd><level2><hd>S</hd>"
       "<linegroup><line>x</line><line>y</line></linegroup></level2></level1></bodymatter></book></dtbook>",
       "$hd B $nl\n$h $cs B $nl $sl1\n$pp4\n$h $cs C $nl $sl1\n$m4 $nl $h2 S $nl\n$m0 $nl $m2 x $m0 $nl $m2 y\n"},
      {"Markdown footnotes: numbered as referred to, wherever defined; code and unknown labels are text",
       Format::markdown,
       "[^b]: Defined first\n    and indented.\n\nSee[^a] and[^b], `[^a]` and [^x].\n\n```\n[^a]: code\n```\n\n"
       "[^a]: A *note*[^b].\n",
       "$p See*1 and*2, $asc [^a] $asc and [^x].\n$m4 $nl $b6 *1 A $ewi note*2.\n"
       "$nl $b6 *2 Defined first and indented.\n$m0 $nl $asc [^a]: code $asc\n"},
      {"HTML and EPUB notes: references by target, back links and a leading number left out",
       Format::xhtml,
       "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\"><body>"
       "<p>One<a epub:type=\"noteref\" href=\"#n1\"><sup>1</sup></a> two<a role=\"doc-noteref\" "
       "href=\"ch2.xhtml#n2\">[2]</a>.</p><p>Next.</p>"
       "<aside epub:type=\"footnote\" id=\"n2\"><p><a href=\"#r2\">2.</a> Second.</p></aside>"
       "<section role=\"doc-endnotes\"><h2>Notes</h2><ol><li role=\"doc-endnote\" id=\"n1\"><p>First."
       "<a role=\"doc-backlink\" href=\"#r1\">\xE2\x86\xA9</a></p></li></ol></section></body></html>",
       "$p One*1 two*2.\n$m4 $nl $b6 *1 First.\n$nl $b6 *2 Second.\n$m0 $p Next.\n"},
      {"HTML: a note inside its paragraph, which goes on after it", Format::html,
       "<p>Text<a epub:type=\"noteref\" href=\"#a\">1</a><aside epub:type=\"footnote\" id=\"a\"><p>Inline."
       "</p></aside> goes <i>on</i>.</p>",
       "$p Text*1 goes $ewi on.\n$m4 $nl $b6 *1 Inline.\n"},
      {"DTBook: noteref by idref, the note after its paragraph, a number the note begins with left out",
       Format::dtbook,
       "<dtbook xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\"><book><bodymatter><level1>"
       "<note id=\"x\"><p>Noted.</p></note><p>Text<noteref idref=\"#x\">*</noteref> here<noteref "
       "idref=\"#y\">2</noteref> and<noteref idref=\"#z\">3</noteref>.</p><note id=\"y\"><p>[2] Second."
       "</p></note><note id=\"z\"><p>3rd of May.</p></note></level1></bodymatter></book></dtbook>",
       "$p Text* here*2 and*3.\n$m4 $nl $b6 * Noted.\n$nl $b6 *2 Second.\n$nl $b6 *3 3rd of May.\n"},
      {"Word: footnotes and endnotes by id, a custom mark, separators and the note's own mark left out",
       Format::docx,
       zip_of({{"word/document.xml",
                word_document("<w:p><w:r><w:t>A</w:t></w:r><w:r><w:footnoteReference w:id=\"5\"/></w:r>"
                              "<w:r><w:t xml:space=\"preserve\"> b</w:t><w:endnoteReference w:id=\"2\"/>"
                              "<w:footnoteReference w:customMarkFollows=\"1\" w:id=\"6\"/><w:t>\xE2\x80\xA0</w:t>"
                              "</w:r></w:p><w:p><w:r><w:t>c</w:t><w:endnoteReference w:id=\"3\"/></w:r></w:p>")},
               {"word/footnotes.xml",
                "<w:footnotes xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
                "<w:footnote w:id=\"5\"><w:p><w:r><w:footnoteRef/></w:r><w:r><w:t xml:space=\"preserve\"> Five"
                "</w:t></w:r></w:p></w:footnote><w:footnote w:id=\"6\"><w:p><w:r><w:t>Dagger</w:t></w:r></w:p>"
                "</w:footnote></w:footnotes>"},
               {"word/endnotes.xml",
                "<w:endnotes xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                "<w:endnote w:id=\"2\"><w:p><w:r><w:t>End two</w:t></w:r></w:p><w:p><w:pPr><w:pageBreakBefore/>"
                "</w:pPr><w:r><w:t>more</w:t></w:r></w:p></w:endnote>"
                "<w:endnote w:id=\"3\"><w:p><w:r><w:t>End three</w:t></w:r></w:p></w:endnote></w:endnotes>"}}),
       "$pp1\n$p A*1 b*i\xE2\x80\xA0\n$m4 $nl $b6 *1 Five\n$nl $b6 *i End two\n$nl $b6 more\n"
       "$nl $b6 \xE2\x80\xA0 Dagger\n$m0 $p c*ii\n$m4 $nl $b6 *ii End three\n"},
      {"Word: a text box once (the Choice, not the Fallback; a VML box alone), after its paragraph",
       Format::docx,
       zip_of({{"word/document.xml",
                word_document(
                    "<w:p><w:r><w:t>Before</w:t></w:r><w:r><mc:AlternateContent xmlns:mc=\"http://schemas."
                    "openxmlformats.org/markup-compatibility/2006\"><mc:Choice Requires=\"wps\"><w:drawing>"
                    "<w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r></w:p></w:txbxContent></w:drawing>"
                    "</mc:Choice><mc:Fallback><w:pict><w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r></w:p>"
                    "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent><w:t xml:space=\"preserve\">"
                    " still</w:t></w:r></w:p><w:p><w:r><w:pict><w:txbxContent><w:tbl><w:tr><w:tc><w:p><w:r>"
                    "<w:t>cell</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:txbxContent></w:pict></w:r></w:p>")}}),
       "$pp1\n$p Before still\n$nl $fill747\n$p Boxed\n$nl $fill747\n$nl $fill747\n$sl1 $nl $m2 cell\n"
       "$m0 $nl $fill747\n"},
      {"DTBook: a poem's title, a heading over its lines, never the book's title", Format::dtbook,
       "<dtbook xmlns=\"http://www.daisy.org/z3986/2005/dtbook/\"><book><bodymatter><level1><h1>T</h1><poem>"
       "<title>Evening Tide</title><line>a b</line><line>c d</line></poem></level1></bodymatter></book></dtbook>",
       "$hd T $nl\n$h $cs T $nl $sl1\n$nl $h3 Evening Tide $nl\n$nl $m2 a b $m0 $nl $m2 c d\n"},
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

  // Of a document out of the reading order, the notes its chapters refer to.
  const std::string notes_opf =
      "<package xmlns=\"http://www.idpf.org/2007/opf\"><manifest>"
      "<item id=\"c\" href=\"c.xhtml\" media-type=\"application/xhtml+xml\"/>"
      "<item id=\"n\" href=\"n.xhtml\" media-type=\"application/xhtml+xml\"/></manifest>"
      "<spine><itemref idref=\"c\"/><itemref idref=\"n\" linear=\"no\"/></spine></package>";
  const std::string with_notes =
      zip_of({{"mimetype", "application/epub+zip"},
              {"META-INF/container.xml",
               "<container><rootfiles><rootfile full-path=\"OPS/p.opf\"/></rootfiles></container>"},
              {"OPS/p.opf", notes_opf},
              {"OPS/c.xhtml",
               "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\"><body>"
               "<p>a<a epub:type=\"noteref\" href=\"n.xhtml#e1\">1</a> b</p><p>c</p></body></html>"},
              {"OPS/n.xhtml",
               "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\"><body>"
               "<h1>Notes</h1><p>not a note</p><aside epub:type=\"endnote\" id=\"e1\"><p>The note.</p></aside>"
               "</body></html>"}});
  EXPECT_EQ(coded(Format::epub, with_notes), "$p a*1 b\n$m4 $nl $b6 *1 The note.\n$m0 $p c\n");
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
  // An ODT's note: its reference by the citation, and the note's blocks
  // after the paragraph, with the citation as its mark.
  EXPECT_EQ(tree(Format::odt, odt_of("<text:p>One<text:note text:note-class=\"footnote\"><text:note-citation>1"
                                     "</text:note-citation><text:note-body><text:p>First note.</text:p>"
                                     "</text:note-body></text:note> two<text:note><text:note-citation text:label=\"*\"/>"
                                     "<text:note-body><text:p>Starred.</text:p></text:note-body></text:note>.</text:p>"
                                     "<text:p>Three</text:p>")),
            "page_turn \"1\"\nparagraph @1\n  text @1 \"One\"\n  note_ref @1 \"1\"\n  text @1 \" two\"\n"
            "  note_ref @1 \"*\"\n  text @1 \".\"\nnote @1 \"1\"\n  paragraph @2\n    text @2 \"First note.\"\n"
            "note @2 \"*\"\n  paragraph @3\n    text @3 \"Starred.\"\nparagraph @4\n  text @4 \"Three\"\n");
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
  // The first author, not who saved it last.
  const std::string odt = odt_of("<text:p>x</text:p>", "",
                                 {{"meta.xml", odf_part("document-meta",
                                                        "<office:meta><dc:creator>Editor</dc:creator><dc:title>Minutes"
                                                        "</dc:title><meta:initial-creator>Writer</meta:initial-creator>"
                                                        "<dc:language>en-GB</dc:language></office:meta>")}});
  EXPECT_EQ(meta(Format::odt, odt), "Minutes|Writer|en-GB");
  EXPECT_EQ(meta(Format::odt, odt_of("<text:p>x</text:p>", "",
                                     {{"meta.xml", odf_part("document-meta", "<office:meta><dc:creator>Editor"
                                                                             "</dc:creator></office:meta>")}})),
            "|Editor|");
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
  for (const char* name : {"letter.md", "letter.html", "letter.docx", "letter.epub", "walk.xml", "letter.odt",
                           "route.odt", "odt-notes.odt", "structures.md", "structures.html", "structures.docx",
                           "verse.html", "verse-poem.html", "verse.xml", "verse.docx"}) {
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

std::string nested_spans(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += "<text:span>";
    close += "</text:span>";
  }
  return "<text:p>" + open + "deep" + close + "</text:p>";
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
      {"an ODT name on no ZIP", Format::odt, "plain words", "is not a ZIP archive, so no OpenDocument text (.odt)"},
      {"a ZIP that holds no content.xml", Format::odt, zip_of({{"mimetype", "application/vnd.oasis.opendocument.text"}}),
       "is a ZIP archive but no OpenDocument text (it holds no content.xml)"},
      {"a spreadsheet's content", Format::odt,
       zip_of({{"content.xml", odf_part("document-content", "<office:body><office:spreadsheet/></office:body>")}}),
       "has a content.xml whose body is no text"},
      {"content.xml cut short", Format::odt, zip_of({{"content.xml", odf_part("document-content", "").substr(0, 90)}}),
       "has a content.xml that is not well-formed XML"},
      {"entities declared in content.xml", Format::odt, zip_of({{"content.xml", bomb}}), "declares entities of its own"},
      {"a password's encryption", Format::odt,
       odt_of("<text:p>x</text:p>", "",
              {{"META-INF/manifest.xml",
                "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
                "<manifest:file-entry manifest:full-path=\"content.xml\"><manifest:encryption-data/>"
                "</manifest:file-entry></manifest:manifest>"}}),
       "is protected by a password"},
      {"text nested past the reader's depth", Format::odt, odt_of(nested_spans(300)),
       "nests its text more than 256 levels deep (refused)"},
      {"table cells repeated without bound", Format::odt,
       odt_of("<table:table><table:table-row table:number-rows-repeated=\"1000\">" +
              std::string("<table:table-cell table:number-columns-repeated=\"1000\"><text:p>x</text:p>"
                          "</table:table-cell>") +
              "</table:table-row></table:table>"),
       "repeats table cells more than 200000 times in all (refused)"},
      {"a row of much text repeated", Format::odt,
       odt_of("<table:table><table:table-row table:number-rows-repeated=\"1000\"><table:table-cell><text:p>" +
              std::string(1 << 16, 'x') + "</text:p></table:table-cell></table:table-row></table:table>"),
       "repeats table rows or cells to more than 16 MB of text (refused)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(refusal(c.format, c.in).find(c.error), std::string::npos) << refusal(c.format, c.in);
  }
  // An external DTD is never fetched: the document reads as if it had none.
  EXPECT_EQ(coded(Format::dtbook, external), "$p x\n");
  // Within the reader's depth an ODT is read whole; a <text:s/> stands for
  // a bounded number of blanks whatever its count says.
  EXPECT_EQ(coded(Format::odt, odt_of(nested_spans(250))), "$pp1\n$p deep\n");
  qor::document::Document doc;
  std::string error;
  ASSERT_TRUE(qor::import::import_document(
      Format::odt,
      odt_of("<text:p text:style-name=\"Preformatted_20_Text\">a<text:s text:c=\"99999999999999\"/>b</text:p>"),
      doc, error))
      << error;
  EXPECT_EQ(qor::document::tree_text(doc, false),
            "page_turn \"1\"\ncode \"a" + std::string(256, ' ') + "b\"\n");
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
    const Content::Kind want = name.ends_with(".png") ? Content::binary
                               : name.ends_with(".docx") || name.ends_with(".epub") || name.ends_with(".odt")
                                   ? Content::zip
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
       Format::odt, ""},
      {"LibreOffice text named .docx", zip_of({{"mimetype", "application/vnd.oasis.opendocument.text\n"}}),
       Format::docx, Format::odt, ""},
      {"LibreOffice template", zip_of({{"mimetype", "application/vnd.oasis.opendocument.text-template"}}),
       Format::odt, Format::odt, "an OpenDocument template or master document"},
      {"LibreOffice sheet", zip_of({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}}),
       Format::docx, Format::docx, "an OpenDocument spreadsheet"},
      {"Word by its types", zip_of({{"[Content_Types].xml", types + "wordprocessingml.document.main+xml\"/>"}}),
       Format::plain, Format::docx, ""},
      {"Excel", zip_of({{"[Content_Types].xml", types + "spreadsheetml.sheet.main+xml\"/>"}}), Format::docx,
       Format::docx, "an Excel workbook"},
      {"PowerPoint", zip_of({{"[Content_Types].xml", types + "presentationml.presentation.main+xml\"/>"}}),
       Format::plain, Format::plain, "a PowerPoint presentation"},
      {"no tell, named EPUB", zip_of({{"word/document.xml", word}}), Format::epub, Format::epub, ""},
      {"no tell, named ODT", zip_of({{"content.xml", "x"}}), Format::odt, Format::odt, ""},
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
      {"ODT styles cut short", Format::odt,
       odt_of("<text:p>T</text:p>", "", {{"styles.xml", odf_part("document-styles", "").substr(0, 80)}}),
       "has a styles.xml that is not well-formed XML"},
      {"ODT metadata failing its checksum", Format::odt,
       damaged(zip_of({{"content.xml", odf_part("document-content", "<office:body><office:text/></office:body>")},
                       {"meta.xml", "<m><title>Minutes</title></m>"}},
                      true),
               "Minutes<"),
       "has a damaged entry meta.xml (CRC error)"},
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

// A list's or a note's number in roman numerals, Word's and ODT's alike;
// one roman numerals have none stays in digits rather than vanish.
TEST(Import, RomanNumeralsOfListsAndNotes) {
  EXPECT_EQ(qor::import::roman(1994, false), "mcmxciv");
  EXPECT_EQ(qor::import::roman(14, true), "XIV");
  EXPECT_EQ(qor::import::roman(4000, false), "4000");
  EXPECT_EQ(qor::import::roman(0, true), "0");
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

// The notes where QORONDEL's Brl_Note_Placement would put them, and tables
// in columns only where they fit the width given; a value out of place is
// a usage error.
TEST(Import, QorimportTakesTheNotesPlaceAndTheWidth) {
  qortest::TempDir dir;
  qortest::write_file(dir.file("n.md"), "A[^1] b.\n\n# Next\n\nC.\n\n[^1]: The note.\n\n"
                                        "| Name | Place |\n|---|---|\n| Anne | Bristol |\n");
  const auto coded = [&](const std::string& options) {
    return run_program(std::string(QORIMPORT_PATH) + " " + options + " n.md -", "", dir.path());
  };
  const program_run plain = coded("");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_LT(plain.out.find("*1 The note."), plain.out.find("$cs Next")) << plain.out;
  EXPECT_EQ(plain.out.find("row by row"), std::string::npos) << plain.out;
  for (const char* end : {"--notes end", "--notes=end"}) {
    const program_run r = coded(end);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_GT(r.out.find("*1 The note."), r.out.find("Bristol")) << r.out;
  }
  const program_run narrow = coded("--width 12");
  EXPECT_EQ(narrow.status, 0) << narrow.err;
  EXPECT_NE(narrow.out.find("Table written row by row"), std::string::npos) << narrow.out;
  for (const char* bad : {"--notes page", "--width 0", "--width 48", "--width x"}) {
    const program_run r = coded(bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_TRUE(r.out.empty()) << bad;
  }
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
      // Word's soft return keeps the lines of its paragraph as lines.
      {"letter.docx", false, "letter-docx-indicators.EMB"},
      {"letter.epub", false, "letter-indicators.EMB"},
      {"letter.odt", false, "letter-indicators.EMB"},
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
  for (const char* doc : {"letter.md", "letter.html", "letter.docx", "letter.epub", "letter.odt"}) {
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
    // Print page 2 turns after the list, its indicator centred in the UK
    // form; print page 1 is the first header's, in UEB's digits.
    EXPECT_NE(pages.find("_4 A W>M COAT\r\n" + std::string(18, ' ') + "\"3#B\r\n"), std::string::npos) << pages;
    EXPECT_EQ(pages.find("\"3#A\r\n"), std::string::npos) << pages;
    EXPECT_EQ(pages.compare(0, 3, "#A "), 0) << pages;
    // Word's soft return makes its paragraph lines, at the margin with
    // runovers two cells in; the rest is the same.
    if (name == "letter.docx") {
      EXPECT_NE(pages.find("\r\n,! HALL W OP5 ON"), std::string::npos) << pages;
      continue;
    }
    if (first.empty()) first = pages;
    EXPECT_EQ(pages, first);
  }
}

// The North American form only when the settings ask for it: a rule of
// dots 3-6 up to the number, which has no number sign.
TEST(ImportPages, UebNorthAmericanPrintPageIndicatorIsASetting) {
  qortest::TempDir dir;
  qortest::write_file(dir.file("letter.md"), qortest::read_file(std::string(FIXTURES_DIR) + "/letter.md"));
  qortest::write_file(dir.file("na.lst"), shipped_settings("QORUEB.LST") +
                                              "Brl_Print_Page_North_American Yes\n");
  program_run r = run_program(std::string(QORONDEL_PATH) + " letter.md /CBna.lst /Q", "", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  const std::string pages = qortest::read_file(dir.file("letter.EMB"));
  EXPECT_NE(pages.find("_4 A W>M COAT\r\n" + std::string(39, '-') + "B\r\n"), std::string::npos) << pages;
  EXPECT_EQ(pages.find("\"3#B"), std::string::npos) << pages;
}

// Notes in every format through QORONDEL: the pages checked by hand (each
// reference the asterisk and the number after the word, each note after
// its paragraph, or after the whole list, in cell 7 with runovers in cell
// 5); a text box between lines of dots 2356.
TEST(ImportPages, NotesAndTextBoxesInEveryFormat) {
  const struct {
    const char* doc;
    const char* settings;
    const char* golden;
  } cases[] = {
      {"notes.md", "", "notes.EMB"},
      {"notes.html", "", "notes.EMB"},
      {"notes.epub", "", "notes.EMB"},
      {"notes.docx", "", "notes-word.EMB"},
      {"notes.md", " /CBQORUEB.LST", "notes-ueb.EMB"},
      {"notes.xml", "", "notes-dtbook.EMB"},
      {"textbox.docx", "", "textbox.EMB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.doc) + c.settings);
    qortest::TempDir dir;
    const std::string doc = c.doc;
    qortest::write_file(dir.file(doc), qortest::read_file(std::string(FIXTURES_DIR) + "/" + doc));
    program_run r = run_program(std::string(QORONDEL_PATH) + " " + doc + c.settings + " /Q", "", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(qortest::read_file(dir.file(doc.substr(0, doc.find('.')) + ".EMB")),
              qortest::read_file(std::string(GOLDEN_DIR) + "/" + c.golden));
  }
}

// Brl_Note_Placement: the same notes at the end of each chapter (before the
// next heading of the level the document has more than one of) or at the
// end, after a blank line; nothing else moves.
TEST(ImportPages, NotesWhereTheSettingPutsThem) {
  const std::string notes =
      "      99#A ! F.D,N /\"O 0 LAID 9 #AHII4\r\n      99#B EXCEPT ON BANK HOLI\"DS & ON !\r\n"
      "    \"DS (! P>I% FETE1 :5 ! HALL IS GIV5\r\n    OV] 6! /ALLS4\r\n      ! HALL IS AL CLOS$ 9 AUGU/4\r\n"
      "      99#C OR ! W$NES\"D AF A HOLI\"D4\r\n";
  const struct {
    const char* placement;
    std::string after;  // the text the notes follow
  } cases[] = {
      {"Chapter", "99 ! LA/ ?URS\"D4\r\n\r\n"},
      {"End", "WEEK 2F4\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.placement);
    qortest::TempDir dir;
    qortest::write_file(dir.file("notes.md"), qortest::read_file(std::string(FIXTURES_DIR) + "/notes.md"));
    qortest::write_file(dir.file("my.lst"), shipped_settings("QORBRL.LST") + "Brl_Note_Placement " + c.placement + "\n");
    program_run r = run_program(std::string(QORONDEL_PATH) + " notes.md /CBmy.lst /Q", "", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string pages = qortest::read_file(dir.file("notes.EMB"));
    EXPECT_NE(pages.find(c.after + notes), std::string::npos) << pages;
    EXPECT_NE(pages.find("  BOOK AT ! (FICE499#D PAY;T IS DUE A\r\n"), std::string::npos) << pages;
  }
}

// The words of a text in order, letters and digits only, lower case; coded
// text without its codes.
std::vector<std::string> words_of(const std::string& text, bool coded_text) {
  std::vector<std::string> words;
  std::string w;
  auto end = [&] {
    if (!w.empty()) words.push_back(w);
    w.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (coded_text && c == '$' && i + 1 < text.size() && std::isalpha(static_cast<unsigned char>(text[i + 1]))) {
      end();
      while (i < text.size() && text[i] != ' ' && text[i] != '\n') ++i;
    } else if (std::isalnum(c)) {
      w += static_cast<char>(std::tolower(c));
    } else {
      end();
    }
  }
  end();
  return words;
}

// No word of a note is lost, nor any other: every word of the Markdown
// (its footnote labels aside) and of the DTBook comes in its reading order
// in the coded text of each format, notes where they are placed.
TEST(ImportPages, NoWordOfANoteLost) {
  std::string md = qortest::read_file(std::string(FIXTURES_DIR) + "/notes.md");
  for (std::size_t at = md.find("[^"); at != std::string::npos; at = md.find("[^"))
    md.erase(at, md.find(']', at) - at + 1);
  std::string dtbook = qortest::read_file(std::string(FIXTURES_DIR) + "/notes.xml");
  dtbook = dtbook.substr(dtbook.find("<bodymatter>"));
  // The heading of the notes section goes, as the notes go to their references.
  dtbook.erase(dtbook.find("<hd>Notes</hd>"), 14);
  for (std::size_t at = dtbook.find('<'); at != std::string::npos; at = dtbook.find('<'))
    dtbook.replace(at, dtbook.find('>', at) - at + 1, " ");
  // The note's number inside a reference is its mark, not a word of the text.
  for (const char* ref : {" 1 ", " 2 ", " 3 "}) dtbook.replace(dtbook.find(ref), 3, " ");
  const struct {
    const char* doc;
    Format format;
    const std::string& source;
  } cases[] = {{"notes.md", Format::markdown, md},  {"notes.html", Format::html, md},
               {"notes.epub", Format::epub, md},    {"notes.docx", Format::docx, md},
               {"notes.xml", Format::dtbook, dtbook}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    std::vector<std::string> text = words_of(coded(c.format, qortest::read_file(std::string(FIXTURES_DIR) + "/" + c.doc)), true);
    // Notes in the order of their references: the source's order, with
    // each note's words after its paragraph.
    std::vector<std::string> source = words_of(c.source, false);
    std::size_t found = 0;
    for (const std::string& w : source) {
      auto it = std::find(text.begin(), text.end(), w);
      EXPECT_NE(it, text.end()) << "lost: " << w;
      if (it != text.end()) {
        text.erase(it);
        ++found;
      }
    }
    EXPECT_EQ(found, source.size());
  }
}

// The ODT fixtures, made by LibreOffice (route.odt from route.fodt) and
// pandoc (odt-notes.odt from odt-notes.md), each structure in them: their coded
// text, and their pages in the British code and in UEB with the shipped
// settings, checked by hand once and pinned.
TEST(ImportPages, OdtFixturesGiveTheirPinnedPages) {
  for (const char* name : {"route", "odt-notes"}) {
    SCOPED_TRACE(name);
    const std::string doc = std::string(name) + ".odt";
    const std::string golden = std::string(GOLDEN_DIR) + "/" + name;
    qortest::TempDir dir;
    qortest::write_file(dir.file(doc), qortest::read_file(std::string(FIXTURES_DIR) + "/" + doc));
    program_run coded = run_program(std::string(QORIMPORT_PATH) + " " + doc + " -", "", dir.path());
    EXPECT_EQ(coded.status, 0) << coded.err;
    EXPECT_EQ(coded.out, qortest::read_file(golden + "-coded.txt"));
    for (const auto& [settings, suffix] : {std::pair{"", ".EMB"}, std::pair{" /CBQORUEB.LST", "-ueb.EMB"}}) {
      SCOPED_TRACE(suffix);
      program_run r = run_program(std::string(QORONDEL_PATH) + " " + doc + settings + " /Q", "", dir.path());
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(qortest::read_file(dir.file(std::string(name) + ".EMB")), qortest::read_file(golden + suffix));
    }
  }
}

// One small document per structure, in the formats that carry it, through
// QORONDEL with the UEB settings (and the British ones for the first):
// three levels of heading, nested lists, a table in columns and one too
// wide for them, verse in stanzas. Every format of a document gives the
// same pages but for a Word file's print page in the header.
TEST(ImportPages, StructuresLaidOutAsUkPracticeHasThem) {
  const struct {
    const char* doc;
    const char* settings;
    const char* golden;
  } cases[] = {
      {"structures.md", "QORUEB.LST", "structures-ueb.EMB"},
      {"structures.html", "QORUEB.LST", "structures-ueb.EMB"},
      {"structures.docx", "QORUEB.LST", "structures-docx-ueb.EMB"},
      {"structures.md", "QORBRL.LST", "structures.EMB"},
      {"verse.html", "QORUEB.LST", "verse-ueb.EMB"},
      {"verse-poem.html", "QORUEB.LST", "verse-ueb.EMB"},
      {"verse.xml", "QORUEB.LST", "verse-ueb.EMB"},
      {"verse.docx", "QORUEB.LST", "verse-docx-ueb.EMB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.doc) + " with " + c.settings);
    qortest::TempDir dir;
    const std::string doc = c.doc;
    qortest::write_file(dir.file(doc), qortest::read_file(std::string(FIXTURES_DIR) + "/" + doc));
    program_run r =
        run_program(std::string(QORONDEL_PATH) + " " + doc + " /CB" + c.settings + " /Q", "", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    const std::string emb = dir.file(doc.substr(0, doc.rfind('.')) + ".EMB");
    ASSERT_TRUE(qortest::exists(emb)) << r.out;
    EXPECT_EQ(qortest::read_file(emb), qortest::read_file(std::string(GOLDEN_DIR) + "/" + c.golden));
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
