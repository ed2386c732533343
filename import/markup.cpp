#include "markup.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "importers.h"
#include "zip_archive.h"

namespace qor::import {

namespace {

// Nothing is ever fetched: every external entity, DTD or XInclude asked for
// resolves to nothing.
xmlParserInputPtr no_external(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

void silent(void*, const char*, ...) {}
void silent_structured(void*, xmlErrorPtr) {}

void quiet_libxml() {
  static const bool done = [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(no_external);
    xmlSetGenericErrorFunc(nullptr, silent);
    xmlSetStructuredErrorFunc(nullptr, silent_structured);
    return true;
  }();
  (void)done;
}

std::string last_error() {
  const xmlError* e = xmlGetLastError();
  if (e == nullptr || e->message == nullptr) return "not well-formed";
  std::string m = e->message;
  while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
  return "line " + std::to_string(e->line) + ": " + m;
}

// Eight bytes at a time while they are ASCII, the common case.
bool ascii8(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  return (x & 0x8080808080808080u) == 0;
}

// UTF-8 by its form (lead byte and continuation bytes); strict also refuses
// overlong forms, surrogates and anything past U+10FFFF.
bool utf8_form(std::string_view s, bool strict) {
  std::size_t i = 0;
  while (i < s.size()) {
    if (s.size() - i >= 8 && ascii8(s.data() + i)) {
      i += 8;
      continue;
    }
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n;
    if (c < 0x80) n = 0;
    else if (c >= 0xC2 && c < 0xE0) n = 1;
    else if (c >= 0xE0 && c < 0xF0) n = 2;
    else if (c >= 0xF0 && c < 0xF5) n = 3;
    else return false;
    if (s.size() - i - 1 < n) return false;
    for (std::size_t k = 1; k <= n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    const auto c1 = static_cast<unsigned char>(n > 0 ? s[i + 1] : 0);
    if (strict && ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0) || (c == 0xF0 && c1 < 0x90) ||
                   (c == 0xF4 && c1 >= 0x90)))
      return false;
    i += n + 1;
  }
  return true;
}

bool valid_utf8(std::string_view s) { return utf8_form(s, false); }

// The C locale's tolower, inline.
inline unsigned char ascii_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

inline bool nocase_eq(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(static_cast<unsigned char>(a[i])) != ascii_lower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool has_word(std::string_view list, std::string_view word) {
  std::size_t pos = 0;
  while (pos < list.size()) {
    std::size_t e = list.find_first_of(" \t\n", pos);
    if (e == std::string_view::npos) e = list.size();
    if (nocase_eq(list.substr(pos, e - pos), word)) return true;
    pos = e + 1;
  }
  return false;
}

// A print page turn: an EPUB or ARIA page break, a DTBook page number.
bool is_page_marker(const xmlNode* n) {
  return has_word(attribute(n, "epub:type"), "pagebreak") || has_word(attribute(n, "role"), "doc-pagebreak") ||
         nocase_eq(local_name(n), "pagenum");
}

// The number of the page that begins: the title or label, or the text.
std::string page_label(const xmlNode* n) {
  std::string label = attribute(n, "title");
  if (label.empty()) label = attribute(n, "aria-label");
  if (label.empty()) label = text_content(n);
  return label;
}

// A reference to a note (EPUB, ARIA, DTBook) and a note itself (EPUB's
// footnote, endnote, rearnote or note, ARIA's doc-footnote or doc-endnote,
// DTBook's note).
bool is_note_ref(const xmlNode* n) {
  return has_word(attribute(n, "epub:type"), "noteref") || has_word(attribute(n, "role"), "doc-noteref") ||
         nocase_eq(local_name(n), "noteref");
}

bool is_note(const xmlNode* n) {
  const std::string type = attribute(n, "epub:type");
  return has_word(type, "footnote") || has_word(type, "endnote") || has_word(type, "rearnote") ||
         has_word(type, "note") || has_word(attribute(n, "role"), "doc-footnote") ||
         has_word(attribute(n, "role"), "doc-endnote") || nocase_eq(local_name(n), "note");
}

// A link back from a note to its reference: the reader has the mark already.
bool is_back_link(const xmlNode* n) {
  return has_word(attribute(n, "role"), "doc-backlink") || has_word(attribute(n, "epub:type"), "backlink") ||
         has_word(attribute(n, "class"), "footnote-back");
}

// The id a reference points to: the part of its href or DTBook idref after
// a '#'.
std::string note_target(const xmlNode* n) {
  std::string t = attribute(n, "href");
  if (t.empty()) t = attribute(n, "idref");
  const std::size_t hash = t.find('#');
  return hash == std::string::npos ? t : t.substr(hash + 1);
}

class Walker {
 public:
  explicit Walker(Builder& out, std::uint32_t first_line = 1) : out_(out), first_line_(first_line) {}
  void run(const xmlNode* root);

 private:
  struct List {
    bool ordered;
    int next;
  };
  bool skipped(const xmlNode* n) const;
  bool enter(const xmlNode* n);  // false: its children are not walked
  void leave(const xmlNode* n);
  void open_text_block();
  int item_depth() const { return static_cast<int>(lists_.size()) - 1; }

  Builder& out_;
  std::uint32_t first_line_;  // the source's line of the tree's first
  std::vector<List> lists_;
  std::vector<int> items_;  // list depth of each open item
  int levels_ = 0;          // DTBook level elements open
  bool lines_ = false;      // in a DTBook line: a new line before the next
  int verse_ = 0;           // poems and stanzas open: text goes into lines
  int titlepage_ = 0;       // an EPUB title page open
  int sidebar_ = 0;         // a sidebar open (aside, DTBook sidebar)
  std::vector<std::vector<int>> outer_items_;  // the list items open where each note open began
  const xmlNode* note_number_ = nullptr;  // a note's own number link, which its mark replaces
};


std::string collapse_blanks(const std::string& t) {
  std::string s;
  for (char c : t) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (!s.empty() && s.back() != ' ') s += ' ';
    } else {
      s += c;
    }
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A link to the reference that a note begins with, its text the note's
// number ("1", "[2]"); null when the note begins otherwise.
const xmlNode* leading_number(const xmlNode* note) {
  const xmlNode* n = note->children;
  while (n != nullptr) {
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
      for (const char* p = reinterpret_cast<const char*>(n->content); p != nullptr && *p != '\0'; ++p)
        if (!std::isspace(static_cast<unsigned char>(*p))) return nullptr;
    } else if (n->type == XML_ELEMENT_NODE) {
      if (nocase_eq(local_name(n), "a")) {
        const std::string t = collapse_blanks(text_content(n));
        if (attribute(n, "href").find('#') == std::string::npos || t.empty() || t.size() > 8) return nullptr;
        return n;
      }
      if (n->children != nullptr) {
        n = n->children;
        continue;
      }
    }
    while (n != nullptr && n != note && n->next == nullptr) n = n->parent;
    if (n == nullptr || n == note) return nullptr;
    n = n->next;
  }
  return nullptr;
}

bool is_heading(std::string_view name) {
  return name.size() == 2 && (name[0] == 'h' || name[0] == 'H') && name[1] >= '1' && name[1] <= '6';
}

bool is_block(std::string_view n) {
  static constexpr std::string_view names[] = {"p", "div", "section", "article", "aside", "header", "footer",
                                      "main", "figure", "figcaption", "caption", "dt", "dd", "dl",
                                      "address", "hr", "body", "level", "level1", "level2", "level3",
                                      "level4", "level5", "level6", "frontmatter", "bodymatter",
                                      "rearmatter", "docauthor", "sidebar", "prodnote", "note",
                                      "annotation", "linegroup", "poem", "author", "byline",
                                      "dateline", "epigraph", "imggroup", "nav", "center"};
  for (std::string_view b : names)
    if (nocase_eq(n, b)) return true;
  return false;
}

// Whether an attribute can be had without being written: a default that
// the document's DTD declares.
bool dtd_defaults(const xmlDoc* d) {
  return d != nullptr && ((d->intSubset != nullptr && d->intSubset->attributes != nullptr) ||
                          (d->extSubset != nullptr && d->extSubset->attributes != nullptr));
}

// Whether a tr holds a table's column headings: it is in a thead, or it is
// its table's first row and all its cells are th.
bool header_rows(const xmlNode* tr) {
  const xmlNode* up = tr->parent;
  if (up != nullptr && nocase_eq(local_name(up), "thead")) return true;
  for (const xmlNode* s = tr->prev; s != nullptr; s = s->prev)
    if (s->type == XML_ELEMENT_NODE) return false;
  if (up != nullptr && nocase_eq(local_name(up), "tbody")) {
    for (const xmlNode* s = up->prev; s != nullptr; s = s->prev)
      if (s->type == XML_ELEMENT_NODE && (nocase_eq(local_name(s), "tr") || nocase_eq(local_name(s), "thead") ||
                                          nocase_eq(local_name(s), "tbody")))
        return false;
  }
  bool cells = false;
  for (const xmlNode* c = tr->children; c != nullptr; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (!nocase_eq(local_name(c), "th")) return false;
    cells = true;
  }
  return cells;
}

bool Walker::skipped(const xmlNode* n) const {
  if (n->type != XML_ELEMENT_NODE) return false;
  std::string_view name = local_name(n);
  static constexpr std::string_view never[] = {"script", "style", "template", "noscript", "object", "embed",
                                               "iframe", "svg", "math", "head", "select", "button"};
  for (std::string_view s : never)
    if (nocase_eq(name, s)) return true;
  // Without attributes nothing below can hold.
  if (n->properties == nullptr && !dtd_defaults(n->doc)) return false;
  if (xmlHasProp(n, reinterpret_cast<const xmlChar*>("hidden")) != nullptr) return true;
  if (nocase_eq(attribute(n, "aria-hidden"), "true")) return true;
  std::string style = attribute(n, "style");
  std::string squeezed;
  for (char c : style)
    if (!std::isspace(static_cast<unsigned char>(c))) squeezed += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (squeezed.find("display:none") != std::string::npos || squeezed.find("visibility:hidden") != std::string::npos)
    return true;
  if (nocase_eq(name, "input") && nocase_eq(attribute(n, "type"), "hidden")) return true;
  // The document's own contents, when the braille contents replaces them.
  if (out_.printed_contents_left_out() &&
      (has_word(attribute(n, "epub:type"), "toc") || has_word(attribute(n, "role"), "doc-toc")))
    return true;
  return false;
}

void Walker::open_text_block() {
  if (out_.block_open()) return;
  if (!items_.empty()) out_.item_continue(items_.back());
  else if (verse_ > 0) out_.lines();
  else out_.paragraph();
}

// Verse: a poem, or a stanza of one, whose lines are kept. HTML marks them
// by class (pandoc's line blocks as well), DTBook by name (and lg).
bool is_verse(const xmlNode* n, std::string_view name) {
  if (nocase_eq(name, "poem") || nocase_eq(name, "linegroup") || nocase_eq(name, "lg")) return true;
  if (n->properties == nullptr) return false;
  const std::string cls = attribute(n, "class");
  return has_word(cls, "poem") || has_word(cls, "stanza") || has_word(cls, "linegroup") ||
         has_word(cls, "verse") || has_word(cls, "line-block");
}

// One line of verse: DTBook's line, an HTML element of class line.
bool is_verse_line(const xmlNode* n, std::string_view name) {
  if (nocase_eq(name, "line")) return true;
  return n->properties != nullptr && has_word(attribute(n, "class"), "line");
}

bool Walker::enter(const xmlNode* n) {
  const long line = xmlGetLineNo(n);
  out_.at_line(line > 0 ? static_cast<std::uint32_t>(line) + first_line_ - 1 : 0);
  if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
    const char* t = reinterpret_cast<const char*>(n->content);
    if (t == nullptr) return false;
    const char* p = t;
    while (*p != '\0' && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (*p == '\0') {
      if (out_.block_open()) out_.text(" ");
      return false;
    }
    open_text_block();
    out_.text(std::string_view(t, static_cast<std::size_t>(p - t) + std::strlen(p)));
    return false;
  }
  if (n->type != XML_ELEMENT_NODE) return false;
  if (skipped(n)) return false;
  std::string_view name = local_name(n);
  auto is = [&](std::string_view s) { return nocase_eq(name, s); };

  // Print page turns: the number in the title or label, or the text.
  if (is_page_marker(n)) {
    out_.page_turn(page_label(n));
    return false;
  }
  if (is_note_ref(n)) {
    open_text_block();
    out_.note_ref(text_content(n), note_target(n));
    return false;
  }
  if (is_note(n)) {
    note_number_ = leading_number(n);
    out_.note_begin(attribute(n, "id"), note_number_ != nullptr ? text_content(note_number_) : std::string());
    outer_items_.push_back(std::move(items_));
    items_.clear();
    return true;
  }
  if (n == note_number_ || (is("a") && is_back_link(n))) return false;
  if (is("title") && n->parent != nullptr && nocase_eq(local_name(n->parent), "poem")) {
    // A poem's own title (DTBook): a heading over its lines, not the book's.
    out_.heading(3);
    return true;
  }
  if (is("title") || is("doctitle")) {
    std::string t = text_content(n);
    if (!out_.has_title()) out_.set_title(t);
    if (is("title")) return false;
    out_.heading(1);
    return true;
  }
  if (is("meta")) {
    if (nocase_eq(attribute(n, "name"), "dc:title") && !out_.has_title()) out_.set_title(attribute(n, "content"));
    return false;
  }
  // A sidebar's heading is its label ("Note", "Tip"), a line of its own
  // but no heading of the book's, so no contents entry.
  if (sidebar_ > 0 && (is_heading(name) || is("hd") || is("bridgehead"))) {
    out_.paragraph();
    return true;
  }
  if (is_heading(name)) {
    // A title page's title is the running head already.
    if (titlepage_ > 0 && out_.has_title() && collapse_blanks(text_content(n)) == out_.title()) return false;
    out_.heading(name[1] - '0');
    return true;
  }
  if (is("hd") || is("bridgehead")) {
    out_.heading(levels_ > 0 ? levels_ : 2);
    return true;
  }
  if (is("level") || (name.size() == 6 && name.substr(0, 5) == "level")) {
    out_.end_block();
    ++levels_;
    return true;
  }
  if (is("ul") || is("ol") || is("list") || is("menu")) {
    out_.end_block();
    std::string type = attribute(n, "type");
    bool ordered = is("ol") || (is("list") && type == "ol");
    std::string start = attribute(n, "start");
    int first = 1;
    if (!start.empty() && start.size() < 9 && std::isdigit(static_cast<unsigned char>(start[0])))
      first = std::stoi(start);
    lists_.push_back(List{ordered, first});
    return true;
  }
  if (is("li")) {
    if (lists_.empty()) lists_.push_back(List{false, 1});
    List& l = lists_.back();
    std::string value = attribute(n, "value");
    if (!value.empty() && value.size() < 9 && std::isdigit(static_cast<unsigned char>(value[0])))
      l.next = std::stoi(value);
    out_.list_item(item_depth(), l.ordered ? std::to_string(l.next++) + "." : "");
    items_.push_back(item_depth());
    return true;
  }
  if (is_verse(n, name)) {
    // Each stanza a block of its own.
    out_.end_block();
    lines_ = false;
    ++verse_;
    return true;
  }
  if (is_verse_line(n, name)) {
    if (lines_ && out_.block_open()) out_.line_break();
    else if (!out_.block_open()) out_.lines();
    lines_ = true;
    return true;
  }
  if (is("p")) {
    if (!items_.empty()) {
      if (!out_.block_open()) out_.item_continue(items_.back());
    } else if (verse_ > 0) {
      // A paragraph of a poem is a stanza, its lines parted by br.
      out_.end_block();
      out_.lines();
      lines_ = false;
    } else {
      out_.paragraph();
    }
    return true;
  }
  if (is("br")) {
    // Between lines of verse that are elements of their own the next line
    // begins a line anyway.
    if (!lines_) out_.line_break();
    return false;
  }
  if (is("blockquote")) {
    out_.quote_begin();
    return true;
  }
  if (is("pre")) {
    out_.end_block();
    std::string t = text_content(n);
    out_.code_block(t);
    return false;
  }
  if (is("code") || is("kbd") || is("samp") || is("tt") || is("var")) {
    open_text_block();
    out_.literal(text_content(n));
    return false;
  }
  if (is("img")) {
    std::string alt = attribute(n, "alt");
    if (!alt.empty()) {
      open_text_block();
      out_.image(alt);
    }
    return false;
  }
  if (is("table")) {
    out_.end_block();
    return true;
  }
  if (is("tr")) {
    out_.table_row();
    // Column headings: a row of the table's head, or a first row of th.
    if (header_rows(n)) out_.heading_row();
    return true;
  }
  if (is("td") || is("th")) {
    out_.table_cell();
    return true;
  }
  if (is("em") || is("i") || is("cite") || is("dfn")) {
    out_.emphasis_begin(Typeform::italic);
    return true;
  }
  if (is("strong") || is("b")) {
    out_.emphasis_begin(Typeform::bold);
    return true;
  }
  if (is("u")) {
    out_.emphasis_begin(Typeform::underline);
    return true;
  }
  if (is_block(name)) {
    if (has_word(attribute(n, "epub:type"), "titlepage")) ++titlepage_;
    if (is("aside") || is("sidebar")) ++sidebar_;
    out_.end_block();
    return true;
  }
  return true;
}

void Walker::leave(const xmlNode* n) {
  if (n->type != XML_ELEMENT_NODE || skipped(n)) return;
  std::string_view name = local_name(n);
  auto is = [&](std::string_view s) { return nocase_eq(name, s); };
  if (is_note(n) && !is_note_ref(n) && !is_page_marker(n)) {
    out_.note_end();
    if (!outer_items_.empty()) {
      items_ = std::move(outer_items_.back());
      outer_items_.pop_back();
    }
    return;
  }
  const bool poem_title = is("title") && n->parent != nullptr && nocase_eq(local_name(n->parent), "poem");
  if (is_page_marker(n) || is_note_ref(n) || (is("title") && !poem_title) || is("meta") || is("br") || is("pre") ||
      is("code") || is("kbd") ||
      is("samp") || is("tt") || is("var") || is("img"))
    return;
  if (is("ul") || is("ol") || is("list") || is("menu")) {
    out_.end_block();
    if (!lists_.empty()) lists_.pop_back();
  } else if (is("li")) {
    out_.end_block();
    if (!items_.empty()) items_.pop_back();
  } else if (is("level") || (name.size() == 6 && name.substr(0, 5) == "level")) {
    out_.end_block();
    if (levels_ > 0) --levels_;
  } else if (is("blockquote")) {
    out_.quote_end();
  } else if (is("em") || is("i") || is("cite") || is("dfn") || is("strong") || is("b") || is("u")) {
    out_.emphasis_end();
  } else if (is_verse(n, name)) {
    lines_ = false;
    if (verse_ > 0) --verse_;
    out_.end_block();
  } else if (is_verse_line(n, name) || is("td") || is("th")) {
  } else if (is_heading(name) && titlepage_ > 0 && out_.has_title() &&
             collapse_blanks(text_content(n)) == out_.title()) {
  } else if (is("p") || is("doctitle") || is("title") || is("hd") || is("bridgehead") || is_heading(name) || is("table") ||
             is("tr") || is_block(name)) {
    if (has_word(attribute(n, "epub:type"), "titlepage") && titlepage_ > 0) --titlepage_;
    if ((is("aside") || is("sidebar")) && sidebar_ > 0) --sidebar_;
    lines_ = false;
    out_.end_block();
  }
}

// Depth first without recursion: a document may nest as deep as it likes.
void Walker::run(const xmlNode* root) {
  const xmlNode* n = root;
  while (n != nullptr) {
    if (enter(n) && n->children != nullptr) {
      n = n->children;
      continue;
    }
    while (n != nullptr) {
      leave(n);
      if (n == root) return;
      if (n->next != nullptr) {
        n = n->next;
        break;
      }
      n = n->parent;
    }
  }
}

}  // namespace

std::string_view as_utf8(std::string_view data, std::string& held) {
  if (valid_utf8(data)) return data;
  std::string& s = held;
  s.clear();
  s.reserve(data.size() + data.size() / 4);
  for (char ch : data) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      s += static_cast<char>(c);
    } else {
      s += static_cast<char>(0xC0 | (c >> 6));
      s += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return s;
}

bool strict_utf8(std::string_view s) { return utf8_form(s, true); }

std::string_view local_name(const xmlNode* n) {
  return n->name ? std::string_view(reinterpret_cast<const char*>(n->name)) : std::string_view();
}

std::string attribute(const xmlNode* n, std::string_view name) {
  for (const xmlAttr* a = n->properties; a != nullptr; a = a->next) {
    std::string full;
    if (a->ns != nullptr && a->ns->prefix != nullptr) full = std::string(reinterpret_cast<const char*>(a->ns->prefix)) + ":";
    full += reinterpret_cast<const char*>(a->name);
    if (!nocase_eq(full, name)) continue;
    xmlChar* v = xmlNodeListGetString(n->doc, a->children, 1);
    std::string s = v ? reinterpret_cast<const char*>(v) : "";
    xmlFree(v);
    return s;
  }
  return "";
}

std::string text_content(const xmlNode* n) {
  xmlChar* v = xmlNodeGetContent(n);
  std::string s = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return s;
}

std::string_view text_of(const xmlNode* n, std::string& held) {
  const xmlNode* c = n->children;
  if (c == nullptr) return {};
  if (c->next == nullptr && c->type == XML_TEXT_NODE && c->content != nullptr)
    return reinterpret_cast<const char*>(c->content);
  held = text_content(n);
  return held;
}

const xmlNode* first_element(const xmlNode* n, std::string_view name) {
  // Breadth does not matter here: the first in document order.
  const xmlNode* root = n;
  while (n != nullptr) {
    if (n->type == XML_ELEMENT_NODE && nocase_eq(local_name(n), name)) return n;
    if (n->children != nullptr && n->type == XML_ELEMENT_NODE) {
      n = n->children;
      continue;
    }
    while (n != nullptr && n != root && n->next == nullptr) n = n->parent;
    if (n == nullptr || n == root) return nullptr;
    n = n->next;
  }
  return nullptr;
}

namespace {

bool name_char(char c) { return c != '>' && c != '/' && c != '=' && !std::isspace(static_cast<unsigned char>(c)); }

std::size_t find_nocase(std::string_view s, std::string_view what, std::size_t from) {
  for (std::size_t i = s.find('<', from); i != std::string_view::npos; i = s.find('<', i + 1))
    if (s.size() - i >= what.size() && nocase_eq(s.substr(i, what.size()), what)) return i;
  return std::string_view::npos;
}

// Whether a start tag holds more than kMaxAttributes attributes, found
// before the parser sees it: libxml2's check for a repeated attribute and
// its list of them take time with the square of their number. The tags are
// found as the parser finds them (comments, CDATA and declarations passed
// over; in HTML the text of a script or style as well); an unclosed quote or
// comment ends only the one construct, so that none hides the tags after it.
bool too_many_attributes(std::string_view s, bool html) {
  const std::size_t n = s.size();
  auto space = [&](std::size_t i) { return std::isspace(static_cast<unsigned char>(s[i])) != 0; };
  std::size_t i = 0;
  for (;;) {
    i = s.find('<', i);
    if (i == std::string_view::npos || ++i >= n) return false;
    if (s.substr(i, 3) == "!--") {
      const std::size_t e = s.find("-->", i + 3);
      if (e != std::string_view::npos) i = e + 3;
      continue;
    }
    if (s.substr(i, 8) == "![CDATA[") {
      const std::size_t e = s.find("]]>", i + 8);
      if (e != std::string_view::npos) i = e + 3;
      continue;
    }
    const auto c = static_cast<unsigned char>(s[i]);
    if (!std::isalpha(c) && c != '_' && c != ':' && c < 0x80) continue;  // an end tag, a declaration, text
    const std::size_t name_at = i;
    while (i < n && name_char(s[i])) ++i;
    const std::string_view name = s.substr(name_at, i - name_at);
    int count = 0;
    while (i < n) {
      while (i < n && (space(i) || s[i] == '/')) ++i;
      if (i >= n || s[i] == '>') break;
      while (i < n && name_char(s[i])) ++i;
      if (++count > kMaxAttributes) return true;
      while (i < n && space(i)) ++i;
      if (i < n && s[i] == '=') {
        ++i;
        while (i < n && space(i)) ++i;
        if (i < n && (s[i] == '"' || s[i] == '\'')) {
          const std::size_t e = s.find(s[i], i + 1);
          i = e == std::string_view::npos ? i + 1 : e + 1;
        } else {
          while (i < n && s[i] != '>' && !space(i)) ++i;
        }
      }
    }
    if (html && (nocase_eq(name, "script") || nocase_eq(name, "style"))) {
      const std::size_t e = find_nocase(s, std::string("</") + std::string(name), i);
      if (e == std::string_view::npos) return false;
      i = e;
    }
  }
}

// The parser's own limits lifted (XML_PARSE_HUGE), so that it never stops
// quietly halfway, and ours kept by its callbacks: a document nested too
// deep or with too much text in one node stops the parse and is refused.
struct Bounds {
  xmlSAXHandler sax;  // the parser's own callbacks, called on
  std::size_t text = 0;  // of the text node being read
  const char* broken = nullptr;
};
thread_local Bounds* t_bounds = nullptr;

void stop(void* ctx, const char* why) {
  t_bounds->broken = why;
  xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
}

bool deep(void* ctx) {
  if (static_cast<xmlParserCtxtPtr>(ctx)->nodeNr < kMaxNesting) return false;
  stop(ctx, "nesting");
  return true;
}

void start_ns(void* ctx, const xmlChar* a, const xmlChar* b, const xmlChar* c, int d, const xmlChar** e, int f,
              int g, const xmlChar** h) {
  t_bounds->text = 0;
  if (!deep(ctx)) t_bounds->sax.startElementNs(ctx, a, b, c, d, e, f, g, h);
}
void end_ns(void* ctx, const xmlChar* a, const xmlChar* b, const xmlChar* c) {
  t_bounds->text = 0;
  t_bounds->sax.endElementNs(ctx, a, b, c);
}
void start(void* ctx, const xmlChar* a, const xmlChar** b) {
  t_bounds->text = 0;
  if (!deep(ctx)) t_bounds->sax.startElement(ctx, a, b);
}
void end(void* ctx, const xmlChar* a) {
  t_bounds->text = 0;
  t_bounds->sax.endElement(ctx, a);
}
bool long_text(void* ctx, int len) {
  t_bounds->text += static_cast<std::size_t>(len);
  if (t_bounds->text <= kMaxNodeText) return false;
  stop(ctx, "text");
  return true;
}
void characters(void* ctx, const xmlChar* a, int len) {
  if (!long_text(ctx, len)) t_bounds->sax.characters(ctx, a, len);
}
void blanks(void* ctx, const xmlChar* a, int len) {
  if (!long_text(ctx, len)) t_bounds->sax.ignorableWhitespace(ctx, a, len);
}
void cdata(void* ctx, const xmlChar* a, int len) {
  if (!long_text(ctx, len)) t_bounds->sax.cdataBlock(ctx, a, len);
}

void bound(xmlParserCtxtPtr ctxt, Bounds& b) {
  b.sax = *ctxt->sax;
  xmlSAXHandler& h = *ctxt->sax;
  if (h.startElementNs != nullptr) h.startElementNs = start_ns;
  if (h.endElementNs != nullptr) h.endElementNs = end_ns;
  if (h.startElement != nullptr) h.startElement = start;
  if (h.endElement != nullptr) h.endElement = end;
  if (h.characters != nullptr) h.characters = characters;
  if (h.ignorableWhitespace != nullptr) h.ignorableWhitespace = blanks;
  if (h.cdataBlock != nullptr) h.cdataBlock = cdata;
  t_bounds = &b;
}

struct CtxtFree {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

// After a parse: memory running out ends the run as anywhere else; a bound
// passed is the document's fault, named.
bool within_bounds(const Bounds& b, xmlParserCtxtPtr ctxt, std::string& error, bool* limit) {
  t_bounds = nullptr;
  if (ctxt->errNo == XML_ERR_NO_MEMORY) throw std::bad_alloc();
  if (b.broken == nullptr) return true;
  if (std::strcmp(b.broken, "nesting") == 0)
    error = "nests elements more than " + std::to_string(kMaxNesting) + " deep (refused)";
  else
    error = "has more than " + std::to_string(kMaxNodeText >> 20) + " MB of text in one element (refused)";
  if (limit != nullptr) *limit = true;
  return false;
}

std::string attribute_error() {
  return "has an element with more than " + std::to_string(kMaxAttributes) + " attributes (refused)";
}

}  // namespace

DocPtr read_xml(std::string_view data, std::string& error, bool* limit) {
  quiet_libxml();
  if (limit != nullptr) *limit = false;
  if (data.size() > static_cast<std::size_t>(INT32_MAX)) {
    error = "is too large";
    return nullptr;
  }
  if (memmem(data.data(), data.size(), "<!ENTITY", 8) != nullptr) {
    error = "declares entities of its own (refused: they could expand without bound)";
    return nullptr;
  }
  if (too_many_attributes(data, false)) {
    error = attribute_error();
    if (limit != nullptr) *limit = true;
    return nullptr;
  }
  xmlResetLastError();
  std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(xmlNewParserCtxt());
  if (!ctxt) throw std::bad_alloc();
  Bounds b;
  bound(ctxt.get(), b);
  xmlDoc* d = xmlCtxtReadMemory(ctxt.get(), data.data(), static_cast<int>(data.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA |
                                    XML_PARSE_HUGE);
  DocPtr doc(d);
  if (!within_bounds(b, ctxt.get(), error, limit)) return nullptr;
  if (d == nullptr) {
    error = "is not well-formed XML (" + last_error() + ")";
    return nullptr;
  }
  if (d->intSubset != nullptr && d->intSubset->entities != nullptr) {
    error = "declares entities of its own (refused: they could expand without bound)";
    return nullptr;
  }
  if (xmlDocGetRootElement(d) == nullptr) {
    error = "holds no XML element";
    return nullptr;
  }
  return doc;
}

DocPtr read_html(std::string_view data, std::string& error) {
  quiet_libxml();
  if (data.size() > static_cast<std::size_t>(INT32_MAX)) {
    error = "is too large";
    return nullptr;
  }
  if (too_many_attributes(data, true)) {
    error = attribute_error();
    return nullptr;
  }
  std::unique_ptr<xmlParserCtxt, CtxtFree> ctxt(htmlNewParserCtxt());
  if (!ctxt) throw std::bad_alloc();
  Bounds b;
  bound(ctxt.get(), b);
  xmlDoc* d = htmlCtxtReadMemory(ctxt.get(), data.data(), static_cast<int>(data.size()), nullptr, nullptr,
                                 HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                     HTML_PARSE_RECOVER | XML_PARSE_HUGE);
  DocPtr doc(d);
  if (!within_bounds(b, ctxt.get(), error, nullptr)) return nullptr;
  if (d == nullptr || xmlDocGetRootElement(d) == nullptr) {
    error = "could not be read as HTML";
    return nullptr;
  }
  return doc;
}

void walk_markup(const xmlNode* root, Builder& out) { Walker(out).run(root); }

void walk_notes(const xmlNode* root, Builder& out) {
  const xmlNode* n = root;
  while (n != nullptr) {
    if (n->type == XML_ELEMENT_NODE && is_note(n) && !is_note_ref(n)) {
      Walker(out).run(n);
    } else if (n->type == XML_ELEMENT_NODE && n->children != nullptr) {
      n = n->children;
      continue;
    }
    while (n != nullptr && n != root && n->next == nullptr) n = n->parent;
    if (n == nullptr || n == root) return;
    n = n->next;
  }
}

void import_xhtml_notes(std::string_view data, Builder& out) {
  std::string error;
  DocPtr d = read_xml(data, error);
  if (!d) d = read_html(data, error);
  if (!d) return;
  const xmlNode* root = xmlDocGetRootElement(d.get());
  const xmlNode* body = first_element(root, "body");
  walk_notes(body != nullptr ? body : root, out);
}

bool read_html_fragment(std::string_view html, Builder& out, std::string& error, std::uint32_t first_line) {
  std::string doc = "<html><body>" + std::string(html) + "</body></html>";
  DocPtr d = read_html(doc, error);
  // One that holds nothing the parser keeps adds nothing.
  if (!d) return error == "could not be read as HTML";
  const xmlNode* body = first_element(xmlDocGetRootElement(d.get()), "body");
  if (body != nullptr) Walker(out, first_line).run(body);
  return true;
}

void read_html_page_marker(std::string_view tag, Builder& out) {
  // Only a tag that names a page break is worth parsing.
  std::string lower(tag);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("pagebreak") == std::string::npos) return;
  std::string error;
  DocPtr d = read_html("<html><body>" + std::string(tag) + "</body></html>", error);
  if (!d) return;
  const xmlNode* body = first_element(xmlDocGetRootElement(d.get()), "body");
  const xmlNode* e = body != nullptr ? body->children : nullptr;
  while (e != nullptr && e->type != XML_ELEMENT_NODE) e = e->next;
  if (e != nullptr && is_page_marker(e)) out.page_turn(page_label(e));
}

// The language a document's root names and the author and language of
// the meta elements of its head (a child of the root); the first of each
// stands.
void read_meta(const xmlNode* root, Builder& out) {
  std::string lang = attribute(root, "lang");
  out.set_language(lang.empty() ? attribute(root, "xml:lang") : lang);
  const xmlNode* head = root->children;
  while (head != nullptr && !(head->type == XML_ELEMENT_NODE && nocase_eq(local_name(head), "head"))) head = head->next;
  for (const xmlNode* m = head != nullptr ? head->children : nullptr; m != nullptr; m = m->next) {
    if (m->type != XML_ELEMENT_NODE || !nocase_eq(local_name(m), "meta")) continue;
    const std::string name = attribute(m, "name");
    if (nocase_eq(name, "author") || nocase_eq(name, "dc:creator")) out.set_author(attribute(m, "content"));
    else if (nocase_eq(name, "dc:language")) out.set_language(attribute(m, "content"));
    else if (nocase_eq(name, "dc:publisher")) out.set_meta("publisher", attribute(m, "content"));
    else if (nocase_eq(name, "dc:date")) out.set_meta("date", attribute(m, "content"));
    else if (nocase_eq(name, "dc:identifier")) out.set_meta("identifier", attribute(m, "content"));
  }
}

bool import_html(std::string_view data, Builder& out, std::string& error) {
  DocPtr d = read_html(data, error);
  if (!d) return false;
  out.reserve(data.size());
  const xmlNode* root = xmlDocGetRootElement(d.get());
  if (const xmlNode* head = first_element(root, "head")) {
    if (const xmlNode* t = first_element(head, "title")) out.set_title(text_content(t));
  }
  read_meta(root, out);
  const xmlNode* body = first_element(root, "body");
  walk_markup(body != nullptr ? body : root, out);
  return true;
}

// XHTML read as XML, so that its declared encoding and namespaces count; one
// that is no well-formed XML (an HTML entity such as &nbsp;) is read as HTML.
bool import_xhtml(std::string_view data, Builder& out, std::string& error) {
  bool limit = false;
  DocPtr d = read_xml(data, error, &limit);
  if (!d) {
    if (limit || data.find("<!ENTITY") != std::string_view::npos) return false;
    error.clear();
    return import_html(data, out, error);
  }
  const xmlNode* root = xmlDocGetRootElement(d.get());
  if (const xmlNode* head = first_element(root, "head")) {
    if (const xmlNode* t = first_element(head, "title")) {
      std::string s = text_content(t);
      if (!out.has_title() && !s.empty()) out.set_title(s);
    }
  }
  read_meta(root, out);
  const xmlNode* body = first_element(root, "body");
  walk_markup(body != nullptr ? body : root, out);
  return true;
}

bool import_dtbook(std::string_view data, Builder& out, std::string& error) {
  DocPtr d = read_xml(data, error);
  if (!d) return false;
  const xmlNode* root = xmlDocGetRootElement(d.get());
  if (!nocase_eq(local_name(root), "dtbook")) {
    error = "is XML whose root element is <" + std::string(local_name(root)) + ">, not a DTBook <dtbook>";
    return false;
  }
  if (const xmlNode* head = first_element(root, "head")) {
    for (const xmlNode* m = head->children; m != nullptr; m = m->next)
      if (m->type == XML_ELEMENT_NODE && nocase_eq(local_name(m), "meta") &&
          nocase_eq(attribute(m, "name"), "dc:title") && !out.has_title())
        out.set_title(attribute(m, "content"));
  }
  read_meta(root, out);
  out.reserve(data.size());
  const xmlNode* book = first_element(root, "book");
  walk_markup(book != nullptr ? book : root, out);
  return true;
}

DocPtr optional_part(ZipArchive& zip, const char* name, bool& ok, std::string& error) {
  ok = true;
  if (!zip.has(name)) return nullptr;
  std::string data;
  DocPtr d;
  if (zip.read(name, data, error)) {
    d = read_xml(data, error);
    if (!d) error = std::string("has a ") + name + " that " + error;
  }
  ok = d != nullptr;
  return d;
}

std::string roman(int n, bool upper) {
  static const char* const r[] = {"m", "cm", "d", "cd", "c", "xc", "l", "xl", "x", "ix", "v", "iv", "i"};
  static const int v[] = {1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1};
  if (n <= 0 || n >= 4000) return std::to_string(n);
  std::string s;
  for (int i = 0; i < 13; ++i)
    while (n >= v[i]) {
      s += r[i];
      n -= v[i];
    }
  if (upper)
    for (char& c : s) c = static_cast<char>(c - 'a' + 'A');
  return s;
}

}  // namespace qor::import
