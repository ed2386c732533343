// OpenDocument text (.odt): content.xml, with the styles of styles.xml and
// of content.xml itself (headings, emphasis, lists, quotations, code, page
// breaks) and the title, author and language of meta.xml.
#include <libxml/tree.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "importers.h"
#include "markup.h"
#include "words.h"
#include "zip_archive.h"

namespace qor::import {

namespace {

constexpr const char* kOffice = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr const char* kText = "urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr const char* kTable = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr const char* kDraw = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0";
constexpr const char* kSvg = "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0";
constexpr const char* kStyle = "urn:oasis:names:tc:opendocument:xmlns:style:1.0";
constexpr const char* kFo = "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0";
constexpr const char* kMeta = "urn:oasis:names:tc:opendocument:xmlns:meta:1.0";
constexpr const char* kDc = "http://purl.org/dc/elements/1.1/";

// How deep the reader follows the text's elements (a list in a frame in a
// note in a cell ...); a document nested deeper is refused, not cut.
constexpr int kMaxDepth = 256;
// Blanks one <text:s/> stands for, and the copies of cells and the text
// in them that repeated rows and cells may make in all (a repeat count is a
// number in the file).
constexpr long kMaxSpaces = 256;
constexpr long kMaxRepeat = 1000;
constexpr long kMaxRepeatedCells = 200000;
constexpr std::size_t kMaxRepeatedBytes = 16u << 20;

bool in_ns(const xmlNode* n, const char* ns) {
  return n->ns != nullptr && n->ns->href != nullptr && xmlStrEqual(n->ns->href, BAD_CAST ns);
}

bool is(const xmlNode* n, const char* ns, std::string_view name) {
  return n != nullptr && n->type == XML_ELEMENT_NODE && in_ns(n, ns) && local_name(n) == name;
}

// An attribute by its namespace, whatever prefix the document gives it.
std::string attr(const xmlNode* n, const char* ns, const char* name) {
  if (n == nullptr) return "";
  xmlChar* v = xmlGetNsProp(n, BAD_CAST name, BAD_CAST ns);
  std::string s = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return s;
}

const xmlNode* child(const xmlNode* n, const char* ns, std::string_view name) {
  for (const xmlNode* c = n ? n->children : nullptr; c != nullptr; c = c->next)
    if (is(c, ns, name)) return c;
  return nullptr;
}

// A count attribute: def when absent or no number, at most cap.
long count_of(const xmlNode* n, const char* ns, const char* name, long def, long cap) {
  const std::string s = attr(n, ns, name);
  if (s.empty() || s.size() > 12) return s.empty() ? def : cap;
  long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return def;
    v = v * 10 + (c - '0');
  }
  return v < 1 ? def : (v > cap ? cap : v);
}

// A style's name as people see it: "Heading_20_1" is "heading 1".
std::string plain_name(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
    if (s[i] == '_' && i + 3 < s.size() && hex(s[i + 1]) && hex(s[i + 2]) && s[i + 3] == '_') {
      const int v = std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16);
      out += v >= 0x20 && v < 0x7F ? static_cast<char>(v) : ' ';
      i += 3;
      continue;
    }
    const char c = s[i];
    out += c == '_' ? ' ' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

// Unset, off or on: a style says nothing of a property, turns it off, or on.
enum class Tri : signed char { unset, off, on };

struct Style {
  std::string parent;
  std::string name;  // as plain_name gives it, from the display name when there is one
  bool automatic = false;
  Tri bold = Tri::unset, italic = Tri::unset, underline = Tri::unset;
  int outline = 0;
  std::string list_style;
  bool break_before = false, break_after = false, new_master = false;
};

// One level of a list style.
struct ListLevel {
  bool numbered = false;
  std::string format = "1";
  std::string prefix, suffix;
  int start = 1;
  int display = 1;  // how many levels the label shows ("1.2.")
};

struct Styles {
  std::map<std::string, Style> paragraph, text, table;
  std::map<std::string, std::map<int, ListLevel>> lists;  // list style -> level (1 the outermost)
};

Tri weight(const std::string& v) {
  if (v.empty()) return Tri::unset;
  if (v == "bold") return Tri::on;
  if (v == "normal") return Tri::off;
  if (v.size() == 3 && v[0] >= '1' && v[0] <= '9' && v[1] == '0' && v[2] == '0') return v[0] >= '6' ? Tri::on : Tri::off;
  return Tri::unset;
}

void read_style(const xmlNode* s, bool automatic, Styles& out) {
  const std::string family = attr(s, kStyle, "family");
  std::map<std::string, Style>* into = family == "paragraph" ? &out.paragraph
                                       : family == "text"    ? &out.text
                                       : family == "table"   ? &out.table
                                                             : nullptr;
  if (into == nullptr) return;
  const std::string name = attr(s, kStyle, "name");
  if (name.empty()) return;
  Style st;
  st.automatic = automatic;
  st.parent = attr(s, kStyle, "parent-style-name");
  const std::string shown = attr(s, kStyle, "display-name");
  st.name = plain_name(shown.empty() ? name : shown);
  const std::string level = attr(s, kStyle, "default-outline-level");
  if (level.size() == 1 && level[0] >= '1' && level[0] <= '9') st.outline = level[0] - '0';
  else if (level == "10") st.outline = 10;
  st.list_style = attr(s, kStyle, "list-style-name");
  st.new_master = !attr(s, kStyle, "master-page-name").empty();
  if (const xmlNode* t = child(s, kStyle, "text-properties")) {
    st.bold = weight(attr(t, kFo, "font-weight"));
    const std::string style = attr(t, kFo, "font-style");
    if (!style.empty()) st.italic = style == "normal" ? Tri::off : Tri::on;
    const std::string under = attr(t, kStyle, "text-underline-style");
    if (!under.empty()) st.underline = under == "none" ? Tri::off : Tri::on;
  }
  for (const char* props : {"paragraph-properties", "table-properties"})
    if (const xmlNode* p = child(s, kStyle, props)) {
      st.break_before = attr(p, kFo, "break-before") == "page";
      st.break_after = attr(p, kFo, "break-after") == "page";
    }
  (*into)[name] = std::move(st);
}

void read_list_style(const xmlNode* l, Styles& out) {
  const std::string name = attr(l, kStyle, "name");
  if (name.empty()) return;
  auto& levels = out.lists[name];
  for (const xmlNode* c = l->children; c != nullptr; c = c->next) {
    if (c->type != XML_ELEMENT_NODE || !in_ns(c, kText)) continue;
    const long level = count_of(c, kText, "level", 1, 10);
    ListLevel lv;
    if (local_name(c) == "list-level-style-number") {
      lv.format = attr(c, kStyle, "num-format");
      lv.numbered = !lv.format.empty();
      lv.prefix = attr(c, kStyle, "num-prefix");
      lv.suffix = attr(c, kStyle, "num-suffix");
      lv.start = static_cast<int>(count_of(c, kText, "start-value", 1, 100000));
      lv.display = static_cast<int>(count_of(c, kText, "display-levels", 1, 10));
    } else if (local_name(c) != "list-level-style-bullet" && local_name(c) != "list-level-style-image") {
      continue;
    }
    levels[static_cast<int>(level)] = lv;
  }
}

// The styles of one part: its common styles and its automatic ones.
void read_styles(const xmlNode* root, Styles& out) {
  for (const xmlNode* sec = root ? root->children : nullptr; sec != nullptr; sec = sec->next) {
    const bool automatic = is(sec, kOffice, "automatic-styles");
    if (!automatic && !is(sec, kOffice, "styles")) continue;
    for (const xmlNode* s = sec->children; s != nullptr; s = s->next) {
      if (is(s, kStyle, "style")) read_style(s, automatic, out);
      else if (is(s, kText, "list-style")) read_list_style(s, out);
    }
  }
}


// A list number in its format: 1, a (then aa, bb ...), i, and their capitals.
std::string numeral(int n, const std::string& format) {
  if (format == "a" || format == "A") {
    const char base = format == "a" ? 'a' : 'A';
    return std::string(static_cast<std::size_t>((n - 1) / 26 + 1), static_cast<char>(base + (n - 1) % 26));
  }
  if (format == "i" || format == "I") return roman(n, format == "I");
  return std::to_string(n);
}

struct Deferred {
  const xmlNode* node;  // a text:note-body, or an element holding a text box's blocks
  std::string mark;     // a note's citation; empty for a box
  std::string key;      // a note's text:id, which its reference names too
};

class OdtReader {
 public:
  OdtReader(Builder& out, const Styles& styles) : out_(out), styles_(styles) {}
  // False with the reason when the document is past the reader's bounds.
  bool body(const xmlNode* text, std::string& error);

 private:
  struct Effect {
    Tri bold = Tri::unset, italic = Tri::unset, underline = Tri::unset;
    bool literal = false;
  };

  void blocks(const xmlNode* parent, int depth);
  void block(const xmlNode* c, int depth);
  void paragraph(const xmlNode* p, int depth, const std::string* label, int list_depth);
  void list(const xmlNode* l, int depth, int list_depth, const std::string& style);
  void table(const xmlNode* t, int depth);
  void nested_table(const xmlNode* t, int depth);
  void rows(const xmlNode* t, int depth);
  void row(const xmlNode* r, int depth);
  long repeat(const xmlNode* n, const char* count);
  void inlines(const xmlNode* n, int depth);
  void inline_node(const xmlNode* c, int depth);
  void frame(const xmlNode* f, int depth, bool at_block);
  void text(std::string_view t);
  void flush(int depth);
  void page_turn();
  void close_emphasis();
  bool deeper(int depth);

  const Style* find(const std::map<std::string, Style>& m, const std::string& name) const {
    auto it = m.find(name);
    return it == m.end() ? nullptr : &it->second;
  }
  template <class F>
  auto chain(const std::map<std::string, Style>& m, const std::string& name, F f) const;
  Effect span_effect(const std::string& style) const;
  int heading_level(const std::string& style) const;
  bool style_named(const std::map<std::string, Style>& m, const std::string& style,
                   std::initializer_list<const char*> words) const;
  std::string label(const std::string& style, int level, const xmlNode* item);

  Builder& out_;
  const Styles& styles_;
  std::vector<Effect> effects_{Effect{}};
  int open_ = -1;  // the typeform of the emphasis open in the builder, -1 none
  bool in_cell_ = false;
  bool header_rows_ = false;  // in table:table-header-rows
  bool labelled_ = false;  // the paragraph being read is a list item's first, with its label
  std::string* literal_ = nullptr;  // where a code span's text goes
  std::string* code_ = nullptr;     // where a code paragraph's lines go
  std::vector<Deferred> deferred_;
  std::map<std::string, std::vector<int>> counters_;
  int page_ = 1;
  bool page_empty_ = true;
  bool break_due_ = false;
  std::uint32_t paragraphs_ = 0;
  int notes_ = 0;
  long repeated_ = 0;
  std::size_t repeated_bytes_ = 0;
  std::string error_;
};

bool given(Tri t) { return t != Tri::unset; }
bool given(int v) { return v != 0; }
bool given(bool v) { return v; }
bool given(const std::string& s) { return !s.empty(); }

// The first of a style and its parents that gives the property.
template <class F>
auto OdtReader::chain(const std::map<std::string, Style>& m, const std::string& name, F f) const {
  // Followed a bounded way: styles may name each other in a ring. A name
  // no part defines still says what it is ("Title").
  Style bare;
  const Style* s = find(m, name);
  if (s == nullptr && !name.empty()) {
    bare.name = plain_name(name);
    s = &bare;
  }
  decltype(f(*s)) got{};
  for (int i = 0; s != nullptr && i < 32; ++i, s = find(m, s->parent))
    if (given(got = f(*s))) return got;
  return got;
}

OdtReader::Effect OdtReader::span_effect(const std::string& style) const {
  Effect e;
  e.bold = chain(styles_.text, style, [](const Style& s) { return s.bold; });
  e.italic = chain(styles_.text, style, [](const Style& s) { return s.italic; });
  e.underline = chain(styles_.text, style, [](const Style& s) { return s.underline; });
  e.literal = style_named(styles_.text, style, {"source text", "teletype", "verbatim", "code"});
  return e;
}

int OdtReader::heading_level(const std::string& style) const {
  return chain(styles_.paragraph, style, [](const Style& s) {
    if (s.outline > 0) return s.outline;
    if (s.name == "title") return 1;
    if (s.name.size() >= 9 && s.name.compare(0, 8, "heading ") == 0) {
      int n = 0;
      for (char c : std::string_view(s.name).substr(8)) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
        if (n > 10) return 0;
      }
      return n;
    }
    return 0;
  });
}

bool OdtReader::style_named(const std::map<std::string, Style>& m, const std::string& style,
                            std::initializer_list<const char*> words) const {
  return chain(m, style, [&](const Style& s) {
    for (const char* w : words)
      if (s.name.find(w) != std::string::npos) return true;
    return false;
  });
}

bool OdtReader::deeper(int depth) {
  if (depth <= kMaxDepth) return true;
  if (error_.empty()) error_ = "nests its text more than " + std::to_string(kMaxDepth) + " levels deep (refused)";
  return false;
}

void OdtReader::page_turn() {
  break_due_ = false;
  if (page_empty_) return;  // a break before any text on the page turns none
  out_.page_turn(std::to_string(++page_));
  page_empty_ = true;
}

void OdtReader::close_emphasis() {
  if (open_ >= 0) out_.emphasis_end();
  open_ = -1;
}

// Text in the typeform the spans around it give: one typeform at a time,
// italic before bold before underline, as the Word reader has it; blanks
// go on in the emphasis open.
void OdtReader::text(std::string_view t) {
  if (t.empty()) return;
  if (literal_ != nullptr || code_ != nullptr) {
    std::string& to = literal_ != nullptr ? *literal_ : *code_;
    for (char c : t) {
      const char b = c == '\n' || c == '\t' || c == '\r' ? ' ' : c;
      if (b == ' ' && !to.empty() && to.back() == ' ') continue;  // blanks of the file's layout
      to += b;
    }
    return;
  }
  const bool blank = t.find_first_not_of(" \t\r\n") == std::string_view::npos;
  if (!blank) {
    page_empty_ = false;
    const Effect& e = effects_.back();
    const int want = e.italic == Tri::on      ? static_cast<int>(Typeform::italic)
                     : e.bold == Tri::on      ? static_cast<int>(Typeform::bold)
                     : e.underline == Tri::on ? static_cast<int>(Typeform::underline)
                                              : -1;
    if (want != open_) {
      close_emphasis();
      if (want >= 0) out_.emphasis_begin(static_cast<Typeform>(want));
      open_ = want;
    }
  }
  out_.text(t);
}

std::string OdtReader::label(const std::string& style, int level, const xmlNode* item) {
  std::map<int, ListLevel> none;
  auto ls = styles_.lists.find(style);
  const std::map<int, ListLevel>& levels = ls == styles_.lists.end() ? none : ls->second;
  auto level_of = [&](int l) {
    auto it = levels.find(l + 1);
    return it == levels.end() ? ListLevel{} : it->second;
  };
  const ListLevel lv = level_of(level);
  std::vector<int>& c = counters_[style];
  c.resize(static_cast<std::size_t>(level) + 1, 0);  // deeper levels start again
  int& n = c[static_cast<std::size_t>(level)];
  const long start = count_of(item, kText, "start-value", 0, 100000);
  n = start > 0 ? static_cast<int>(start) : (n == 0 ? lv.start : n + 1);
  if (!lv.numbered) return "";
  std::string s;
  for (int l = std::max(0, level - lv.display + 1); l <= level; ++l) {
    const ListLevel up = level_of(l);
    const int v = c[static_cast<std::size_t>(l)] == 0 ? up.start : c[static_cast<std::size_t>(l)];
    if (!s.empty()) s += '.';
    s += numeral(v, up.numbered ? up.format : "1");
  }
  std::string out;
  for (char ch : lv.prefix + s + lv.suffix)
    if (ch != ' ' && ch != '\t') out += ch;
  return out;
}

void OdtReader::inline_node(const xmlNode* c, int depth) {
  if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
    if (c->content != nullptr) text(reinterpret_cast<const char*>(c->content));
    return;
  }
  if (c->type != XML_ELEMENT_NODE || !deeper(depth)) return;
  if (in_ns(c, kText)) {
    const std::string_view n = local_name(c);
    if (n == "s") {
      // Blanks the file writes out: kept as they are in computer text.
      const long k = count_of(c, kText, "c", 1, kMaxSpaces);
      if (literal_ != nullptr || code_ != nullptr)
        (literal_ != nullptr ? *literal_ : *code_).append(static_cast<std::size_t>(k), ' ');
      else
        text(" ");
      return;
    }
    if (n == "tab") return text(" ");
    if (n == "number") {
      // The label the document wrote out: a list item's is its label
      // already, a numbered heading's goes before its text.
      if (labelled_) return;
      inlines(c, depth + 1);
      return text(" ");
    }
    if (n == "line-break") {
      if (code_ != nullptr) *code_ += '\n';
      else if (literal_ != nullptr) *literal_ += ' ';
      else out_.line_break();
      return;
    }
    if (n == "soft-page-break" || n == "bookmark" || n == "bookmark-start" || n == "bookmark-end" ||
        n == "reference-mark" || n == "reference-mark-start" || n == "reference-mark-end" ||
        n == "change" || n == "change-start" || n == "change-end" || n == "toc-mark" ||
        n == "alphabetical-index-mark" || n == "user-index-mark" || n == "sequence-decls" ||
        n == "variable-decls" || n == "user-field-decls" || n == "tracked-changes")
      return;
    if (n == "note") {
      const xmlNode* cite = child(c, kText, "note-citation");
      std::string mark = cite ? document::collapse_blanks(text_content(cite)) : "";
      if (mark.empty() && cite != nullptr) mark = attr(cite, kText, "label");
      if (mark.empty()) mark = std::to_string(notes_ + 1);
      ++notes_;
      close_emphasis();
      page_empty_ = false;
      if (literal_ != nullptr) *literal_ += mark;
      else if (code_ != nullptr) *code_ += mark;
      const std::string key(attr(c, kText, "id"));
      if (literal_ == nullptr && code_ == nullptr) out_.note_ref(mark, key);
      if (const xmlNode* body = child(c, kText, "note-body")) deferred_.push_back({body, mark, key});
      return;
    }
    if (n == "span") {
      const Effect own = span_effect(attr(c, kText, "style-name"));
      Effect e = effects_.back();
      if (own.bold != Tri::unset) e.bold = own.bold;
      if (own.italic != Tri::unset) e.italic = own.italic;
      if (own.underline != Tri::unset) e.underline = own.underline;
      if (own.literal && literal_ == nullptr && code_ == nullptr) {
        // A code span letter for letter, as the Word reader writes one.
        std::string held;
        literal_ = &held;
        inlines(c, depth + 1);
        literal_ = nullptr;
        if (held.find_first_not_of(' ') != std::string::npos) {
          close_emphasis();
          page_empty_ = false;
          out_.literal(held);
        }
        return;
      }
      effects_.push_back(e);
      inlines(c, depth + 1);
      effects_.pop_back();
      return;
    }
    // Links, fields, ruby, meta and the like: their text.
    return inlines(c, depth + 1);
  }
  if (in_ns(c, kOffice) && (local_name(c) == "annotation" || local_name(c) == "annotation-end")) return;
  if (in_ns(c, kDraw)) {
    const std::string_view n = local_name(c);
    if (n == "frame") return frame(c, depth + 1, false);
    if (n == "a" || n == "g") return inlines(c, depth + 1);
    // A shape with text in it: its text after the paragraph, as a text box's.
    if (child(c, kText, "p") != nullptr || child(c, kText, "h") != nullptr || child(c, kText, "list") != nullptr)
      deferred_.push_back({c, "", ""});
    return;
  }
  if (in_ns(c, kSvg)) return;  // a frame's title and description are read with the frame
  inlines(c, depth + 1);
}

void OdtReader::inlines(const xmlNode* n, int depth) {
  if (!deeper(depth)) return;
  for (const xmlNode* c = n->children; c != nullptr; c = c->next) inline_node(c, depth);
}

// A frame: a text box's blocks (after the paragraph it stands in, or where
// it stands between blocks), or an image's description.
void OdtReader::frame(const xmlNode* f, int depth, bool at_block) {
  if (!deeper(depth)) return;
  if (const xmlNode* box = child(f, kDraw, "text-box")) {
    if (at_block) {
      out_.box_begin();
      blocks(box, depth + 1);
      out_.box_end();
    } else {
      deferred_.push_back({box, "", ""});
    }
    return;
  }
  std::string words;
  for (const char* what : {"title", "desc"}) {
    const xmlNode* d = child(f, kSvg, what);
    if (d == nullptr) continue;
    const std::string t = document::collapse_blanks(text_content(d));
    if (t.empty() || t == words) continue;
    if (!words.empty()) words += ": ";
    words += t;
  }
  if (words.empty() || literal_ != nullptr || code_ != nullptr) return;
  close_emphasis();
  page_empty_ = false;
  if (at_block) out_.end_block();
  out_.image(words);
  if (at_block) out_.end_block();
}

// Notes and text boxes met in the block just ended, each after it.
void OdtReader::flush(int depth) {
  while (!deferred_.empty() && !in_cell_) {
    std::vector<Deferred> now;
    now.swap(deferred_);
    for (const Deferred& d : now) {
      if (d.mark.empty()) {
        out_.box_begin();
        blocks(d.node, depth + 1);
        out_.box_end();
        continue;
      }
      out_.note_begin(d.key, d.mark);
      blocks(d.node, depth + 1);
      out_.note_end();
    }
  }
}

// A paragraph or heading; in a list item, label is its number (the first
// paragraph) or null (a further one).
void OdtReader::paragraph(const xmlNode* p, int depth, const std::string* label, int list_depth) {
  if (!deeper(depth)) return;
  const std::string style = attr(p, kText, "style-name");
  // A whole paragraph made bold or italic by hand (its automatic style) is
  // emphasis; a named style's typeface is its layout (headings, table
  // headings), which braille shows by the place it gives them.
  Effect base;
  if (const Style* s = find(styles_.paragraph, style); s != nullptr && s->automatic) {
    base.bold = s->bold;
    base.italic = s->italic;
    base.underline = s->underline;
  }
  if (in_cell_) {
    // No page turns inside a table's row; a list's label goes before its
    // item's text.
    out_.at_line(++paragraphs_);
    if (label != nullptr && !label->empty()) text(*label + " ");
    labelled_ = label != nullptr;
    effects_.push_back(base);
    inlines(p, depth + 1);
    effects_.pop_back();
    close_emphasis();
    out_.text(" ");
    return;
  }
  const bool breaks_before =
      chain(styles_.paragraph, style, [](const Style& s) { return s.break_before || s.new_master; });
  if (breaks_before || break_due_) page_turn();
  const bool after = chain(styles_.paragraph, style, [](const Style& s) { return s.break_after; });
  out_.at_line(++paragraphs_);
  int heading = 0;
  if (is(p, kText, "h")) {
    const long level = count_of(p, kText, "outline-level", 0, 10);
    heading = level > 0 ? static_cast<int>(level) : heading_level(style);
    if (heading == 0) heading = 1;
  } else {
    heading = heading_level(style);
  }
  const bool code = heading == 0 && style_named(styles_.paragraph, style, {"preformatted", "source code"});
  const bool quote = heading == 0 && !code && label == nullptr && list_depth < 0 &&
                     style_named(styles_.paragraph, style, {"quotation", "block text"});
  if (code) {
    // A code paragraph: its lines letter for letter.
    std::string lines;
    code_ = &lines;
    inlines(p, depth + 1);
    code_ = nullptr;
    if (lines.find_first_not_of(" \n") != std::string::npos) page_empty_ = false;
    out_.end_block();
    out_.code_block(lines);
  } else {
    if (heading > 0) base = Effect{};
    if (heading > 0) out_.heading(heading);
    else if (label != nullptr) out_.list_item(list_depth, *label);
    else if (list_depth >= 0) out_.item_continue(list_depth);
    else if (quote) {
      out_.quote_begin();
      out_.paragraph();
    } else {
      out_.paragraph();
    }
    if (heading > 0 && label != nullptr && !label->empty()) text(*label + " ");
    labelled_ = label != nullptr;
    effects_.push_back(base);
    inlines(p, depth + 1);
    effects_.pop_back();
    close_emphasis();
    out_.end_block();
    if (quote) out_.quote_end();
  }
  flush(depth);
  if (after) break_due_ = true;
}

void OdtReader::list(const xmlNode* l, int depth, int list_depth, const std::string& outer) {
  if (!deeper(depth)) return;
  std::string style = attr(l, kText, "style-name");
  if (style.empty()) style = outer;
  // A list numbers afresh unless it says it goes on from an earlier one.
  if (list_depth < 0 && attr(l, kText, "continue-numbering") != "true" && attr(l, kText, "continue-list").empty())
    counters_.erase(style);
  const int level = list_depth + 1;
  for (const xmlNode* item = l->children; item != nullptr; item = item->next) {
    const bool header = is(item, kText, "list-header");
    if (!header && !is(item, kText, "list-item")) {
      if (item->type == XML_ELEMENT_NODE) block(item, depth + 1);
      continue;
    }
    bool first = true;
    for (const xmlNode* c = item->children; c != nullptr; c = c->next) {
      if (is(c, kText, "p") || is(c, kText, "h")) {
        if (first && !header) {
          std::string lstyle = style;
          if (lstyle.empty())
            lstyle = chain(styles_.paragraph, attr(c, kText, "style-name"),
                           [](const Style& s) { return s.list_style; });
          // The label the document wrote out, else the one its style makes.
          std::string lab = label(lstyle, std::min(level, 9), item);
          if (const xmlNode* num = child(c, kText, "number")) lab = document::collapse_blanks(text_content(num));
          paragraph(c, depth + 1, &lab, std::min(level, 9));
        } else {
          paragraph(c, depth + 1, nullptr, std::min(level, 9));
        }
        first = false;
      } else if (is(c, kText, "list")) {
        list(c, depth + 1, level, style);
        first = false;
      } else if (c->type == XML_ELEMENT_NODE) {
        block(c, depth + 1);
      }
    }
  }
}

// The bytes of text an element holds, and whether it holds a drawing: an
// element with neither, repeated, stands once (a table padded out to a
// sheet's size), and the copies a repeat makes are counted.
std::size_t content_size(const xmlNode* root, bool& drawing) {
  std::size_t size = 0;
  drawing = false;
  for (const xmlNode* n = root->children; n != nullptr;) {
    if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
      if (n->content != nullptr && !document::all_blank(reinterpret_cast<const char*>(n->content)))
        size += static_cast<std::size_t>(xmlStrlen(n->content));
    } else if (n->type == XML_ELEMENT_NODE) {
      if (in_ns(n, kDraw)) drawing = true;
      if (n->children != nullptr) {
        n = n->children;
        continue;
      }
    }
    while (n != nullptr && n->next == nullptr) {
      n = n->parent;
      if (n == root) return size;
    }
    if (n != nullptr) n = n->next;
  }
  return size;
}

// How many times a row or cell stands: its repeat, once when it holds
// nothing; 0 after reporting when the copies pass the reader's bound.
long OdtReader::repeat(const xmlNode* n, const char* count) {
  bool drawing;
  const std::size_t size = content_size(n, drawing);
  if (size == 0 && !drawing) return 1;
  const long times = count_of(n, kTable, count, 1, kMaxRepeat);
  repeated_bytes_ += (size + 1) * static_cast<std::size_t>(times - 1);
  if (repeated_bytes_ > kMaxRepeatedBytes) {
    if (error_.empty()) error_ = "repeats table rows or cells to more than " +
                                 std::to_string(kMaxRepeatedBytes >> 20) + " MB of text (refused)";
    return 0;
  }
  return times;
}

void OdtReader::row(const xmlNode* r, int depth) {
  const long times = repeat(r, "number-rows-repeated");
  for (long t = 0; t < times; ++t) {
    out_.at_line(paragraphs_ + 1);  // a row's first paragraph
    out_.table_row();
    if (header_rows_) out_.heading_row();
    in_cell_ = true;
    for (const xmlNode* tc = r->children; tc != nullptr; tc = tc->next) {
      const bool covered = is(tc, kTable, "covered-table-cell");
      if (!covered && !is(tc, kTable, "table-cell")) continue;
      const long cells = repeat(tc, "number-columns-repeated");
      for (long k = 0; k < cells; ++k) {
        if ((t > 0 || k > 0) && ++repeated_ > kMaxRepeatedCells) {
          if (error_.empty()) error_ = "repeats table cells more than " + std::to_string(kMaxRepeatedCells) +
                                       " times in all (refused)";
          in_cell_ = false;
          return;
        }
        // A cell a span covers: nothing of its own, its text (if any) the
        // spanning cell's.
        if (!covered) {
          out_.at_line(paragraphs_ + 1);
          out_.table_cell();
        }
        blocks(tc, depth + 1);
      }
    }
    in_cell_ = false;
    out_.end_block();
    flush(depth);
  }
}


void OdtReader::rows(const xmlNode* t, int depth) {
  if (!deeper(depth)) return;
  for (const xmlNode* c = t->children; c != nullptr; c = c->next) {
    if (is(c, kTable, "table-row")) {
      row(c, depth + 1);
    } else if (is(c, kTable, "table-header-rows")) {
      // Rows repeated at the top of each page: the column headings.
      const bool outer = header_rows_;
      header_rows_ = true;
      rows(c, depth + 1);
      header_rows_ = outer;
    } else if (is(c, kTable, "table-rows") || is(c, kTable, "table-row-group")) {
      rows(c, depth + 1);
    }
  }
}

void OdtReader::nested_table(const xmlNode* t, int depth) {
  if (!deeper(depth)) return;
  for (const xmlNode* c = t->children; c != nullptr; c = c->next) {
    if (is(c, kTable, "table-row")) {
      for (const xmlNode* tc = c->children; tc != nullptr; tc = tc->next)
        if (is(tc, kTable, "table-cell") || is(tc, kTable, "covered-table-cell")) blocks(tc, depth + 1);
    } else if (is(c, kTable, "table-header-rows") || is(c, kTable, "table-rows") ||
               is(c, kTable, "table-row-group")) {
      nested_table(c, depth + 1);
    }
  }
}

void OdtReader::table(const xmlNode* t, int depth) {
  if (!deeper(depth)) return;
  if (in_cell_) {
    // A table inside a cell reads on in the same cell.
    nested_table(t, depth + 1);
    return;
  }
  const std::string style = attr(t, kTable, "style-name");
  if (chain(styles_.table, style, [](const Style& s) { return s.break_before || s.new_master; }) || break_due_)
    page_turn();
  out_.end_block();
  rows(t, depth + 1);
  if (chain(styles_.table, style, [](const Style& s) { return s.break_after; })) break_due_ = true;
}

void OdtReader::block(const xmlNode* c, int depth) {
  if (c->type == XML_TEXT_NODE) {
    // Text straight between blocks (no writer puts it there) is kept.
    if (c->content != nullptr && !document::all_blank(reinterpret_cast<const char*>(c->content))) {
      text(reinterpret_cast<const char*>(c->content));
      close_emphasis();
    }
    return;
  }
  if (c->type != XML_ELEMENT_NODE || !deeper(depth)) return;
  if (is(c, kText, "p") || is(c, kText, "h")) return paragraph(c, depth, nullptr, -1);
  if (is(c, kText, "list")) return list(c, depth, -1, "");
  if (is(c, kTable, "table")) return table(c, depth);
  if (is(c, kDraw, "frame")) {
    if (in_cell_) return frame(c, depth + 1, false);
    if (break_due_) page_turn();
    frame(c, depth + 1, true);
    return flush(depth);
  }
  if (in_ns(c, kText)) {
    const std::string_view n = local_name(c);
    // Declarations, the recorded deletions of tracked changes, an index's
    // template: none of them the document's text.
    if (n == "sequence-decls" || n == "variable-decls" || n == "user-field-decls" || n == "dde-connection-decls" ||
        n == "tracked-changes" || n == "soft-page-break" || (n.size() > 7 && n.substr(n.size() - 7) == "-source"))
      return;
  }
  if (in_ns(c, kOffice)) {
    const std::string_view n = local_name(c);
    if (n == "forms" || n == "annotation" || n == "annotation-end" || n == "scripts") return;
  }
  if (in_ns(c, kTable) && (local_name(c) == "table-column" || local_name(c) == "table-columns")) return;
  if (in_ns(c, kDraw) && !in_cell_) {
    // A shape or group between blocks: the text it holds.
    blocks(c, depth + 1);
    return;
  }
  // Sections, indexes' bodies and whatever else: read for their text.
  blocks(c, depth + 1);
}

void OdtReader::blocks(const xmlNode* parent, int depth) {
  if (!deeper(depth)) return;
  for (const xmlNode* c = parent->children; c != nullptr; c = c->next) block(c, depth);
}

bool OdtReader::body(const xmlNode* text, std::string& error) {
  blocks(text, 0);
  close_emphasis();
  flush(0);
  if (!error_.empty()) {
    error = error_;
    return false;
  }
  return true;
}

const xmlNode* element(const xmlNode* n, const char* ns, std::string_view name) {
  for (const xmlNode* c = n ? n->children : nullptr; c != nullptr; c = c->next) {
    if (is(c, ns, name)) return c;
    if (c->type == XML_ELEMENT_NODE)
      if (const xmlNode* d = element(c, ns, name)) return d;
  }
  return nullptr;
}

void read_meta(const xmlNode* root, Builder& out) {
  const xmlNode* meta = child(root, kOffice, "meta");
  if (meta == nullptr) return;
  if (const xmlNode* t = child(meta, kDc, "title")) {
    const std::string s = text_content(t);
    if (!document::all_blank(s)) out.set_title(s);
  }
  // The author is who first wrote it; dc:creator who saved it last.
  for (const xmlNode* a : {child(meta, kMeta, "initial-creator"), child(meta, kDc, "creator")})
    if (a != nullptr && !document::all_blank(text_content(a))) {
      out.set_author(text_content(a));
      break;
    }
  if (const xmlNode* l = child(meta, kDc, "language")) out.set_language(text_content(l));
}

}  // namespace

bool import_odt(std::string_view data, Builder& out, std::string& error) {
  ZipArchive zip;
  if (!zip.open(data, error)) return false;
  if (!zip.has("content.xml")) {
    error = "is a ZIP archive but no OpenDocument text (it holds no content.xml)";
    return false;
  }
  // A document saved with a password has its parts encrypted.
  bool ok;
  if (DocPtr m = optional_part(zip, "META-INF/manifest.xml", ok, error)) {
    if (element(xmlDocGetRootElement(m.get()),
                "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0", "encryption-data") != nullptr) {
      error = "is protected by a password (its parts are encrypted)";
      return false;
    }
  } else if (!ok) {
    return false;
  }
  std::string xml;
  if (!zip.read("content.xml", xml, error)) return false;
  DocPtr d = read_xml(xml, error);
  if (!d) {
    error = "has a content.xml that " + error;
    return false;
  }
  const xmlNode* root = xmlDocGetRootElement(d.get());
  const xmlNode* text = child(child(root, kOffice, "body"), kOffice, "text");
  if (text == nullptr) {
    error = is(root, kOffice, "document-content") && child(root, kOffice, "body") != nullptr
                ? "has a content.xml whose body is no text (a spreadsheet, drawing or presentation?)"
                : "has a content.xml without a document body";
    return false;
  }
  Styles styles;
  if (DocPtr s = optional_part(zip, "styles.xml", ok, error)) read_styles(xmlDocGetRootElement(s.get()), styles);
  else if (!ok) return false;
  // The document's own automatic styles stand over the styles part's.
  read_styles(root, styles);
  if (DocPtr m = optional_part(zip, "meta.xml", ok, error)) read_meta(xmlDocGetRootElement(m.get()), out);
  else if (!ok) return false;
  out.reserve(xml.size());
  OdtReader reader(out, styles);
  // The document begins on its first page.
  out.page_turn("1");
  return reader.body(text, error);
}

}  // namespace qor::import
