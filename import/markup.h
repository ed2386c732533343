// HTML, XHTML and DTBook trees walked into coded text, and the safe XML
// reading every importer of XML uses.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "builder.h"

namespace qor::import {

using document::Builder;

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

// XML without network, external entities or a DTD from outside; a document
// that declares entities of its own is refused, so that none can expand, and
// so is one past the bounds of importers.h (then *limit is set). Memory
// running out throws std::bad_alloc.
DocPtr read_xml(std::string_view data, std::string& error, bool* limit = nullptr);
// HTML as browsers take it (declared encoding, character references), within
// the same bounds.
DocPtr read_html(std::string_view data, std::string& error);

// n in roman numerals (small letters, or capitals with upper); in digits
// where roman numerals have none (0, below, 4000 and over).
std::string roman(int n, bool upper);

class ZipArchive;
// A part of a container the document may go without (Word's styles, an
// ODT's meta.xml): absent, null and ok; present, it must read whole as XML,
// or ok is false and error says which part (the document is then refused:
// its headings, lists or running head would be lost without a word).
DocPtr optional_part(ZipArchive& zip, const char* name, bool& ok, std::string& error);

// An element's local name and attributes (a prefix kept: "epub:type").
std::string_view local_name(const xmlNode* n);
std::string attribute(const xmlNode* n, std::string_view name);
std::string text_content(const xmlNode* n);
// The same, as a view of the node's one text child where it has only that,
// else made in held.
std::string_view text_of(const xmlNode* n, std::string& held);
const xmlNode* first_element(const xmlNode* n, std::string_view name);

// Walks the tree below root into out (the document's title from <title> or
// DTBook's doctitle when out has none).
void walk_markup(const xmlNode* root, Builder& out);

// The notes alone of the tree below root (an EPUB's document outside the
// reading order, whose notes its chapters refer to).
void walk_notes(const xmlNode* root, Builder& out);
// The notes alone of an XHTML document (read as HTML if it is no XML);
// nothing from one that cannot be read.
void import_xhtml_notes(std::string_view data, Builder& out);

// A piece of HTML inside another document (a Markdown HTML block) whose
// first line is that line of the document; false with the reason when it is
// past the bounds of importers.h.
bool read_html_fragment(std::string_view html, Builder& out, std::string& error, std::uint32_t first_line = 1);

// An inline HTML tag inside another document (Markdown's raw HTML): a page
// marker's turn, its number from the title or label; any other tag nothing.
void read_html_page_marker(std::string_view tag, Builder& out);

// Valid UTF-8 as it is, else the bytes as ISO-8859-1 (made in held), as the
// source reader takes a plain text.
std::string_view as_utf8(std::string_view data, std::string& held);
// UTF-8 by its strict rules: no overlong form, no surrogate, nothing past
// U+10FFFF.
bool strict_utf8(std::string_view s);

}  // namespace qor::import
