// Markdown through libcmark (CommonMark). Pipe tables, which CommonMark
// lacks, are recognised in paragraphs; a fenced block marked {=html} is read
// as HTML and other raw blocks ({=openxml}, {=latex}) are left out; of
// inline HTML a line break and a page marker count. Footnotes as pandoc and
// most editors write them ([^label] and "[^label]: text"), which libcmark
// lacks as well, are taken out of the text before it is parsed.
#include <cmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "importers.h"
#include "markup.h"

namespace qor::import {

namespace {

struct NodeFree {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
};
struct IterFree {
  void operator()(cmark_iter* i) const { cmark_iter_free(i); }
};
using NodePtr = std::unique_ptr<cmark_node, NodeFree>;

std::string plain_text(cmark_node* node) {
  std::string s;
  std::unique_ptr<cmark_iter, IterFree> it(cmark_iter_new(node));
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE) {
    cmark_node* n = cmark_iter_get_node(it.get());
    if (ev != CMARK_EVENT_ENTER) continue;
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_TEXT:
      case CMARK_NODE_CODE:
        if (const char* l = cmark_node_get_literal(n)) s += l;
        break;
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK:
        s += ' ';
        break;
      default:
        break;
    }
  }
  return s;
}

// The lines of the source, as views of it (which outlives the reader).
std::vector<std::string_view> split_lines(std::string_view s) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  while (pos <= s.size()) {
    std::size_t nl = s.find('\n', pos);
    if (nl == std::string_view::npos) nl = s.size();
    std::string_view l = s.substr(pos, nl - pos);
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    lines.push_back(l);
    pos = nl + 1;
  }
  return lines;
}

std::string trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return std::string(s.substr(b, e - b));
}

// The cells of a pipe table row: '|' separates, "\|" and code spans do not.
std::vector<std::string> row_cells(std::string_view line) {
  std::string t = trim(line);
  std::vector<std::string> cells;
  std::string cur;
  bool code = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '\\' && i + 1 < t.size() && t[i + 1] == '|') {
      cur += '|';
      ++i;
    } else if (c == '`') {
      code = !code;
      cur += c;
    } else if (c == '|' && !code) {
      cells.push_back(trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  cells.push_back(trim(cur));
  if (!t.empty() && t.front() == '|') cells.erase(cells.begin());
  if (!t.empty() && t.back() == '|' && !cells.empty()) cells.pop_back();
  return cells;
}

bool delimiter_row(std::string_view line) {
  std::vector<std::string> cells = row_cells(line);
  if (cells.empty()) return false;
  for (const std::string& c : cells) {
    std::string_view v = c;
    if (!v.empty() && v.front() == ':') v.remove_prefix(1);
    if (!v.empty() && v.back() == ':') v.remove_suffix(1);
    if (v.empty() || v.find_first_not_of('-') != std::string_view::npos) return false;
  }
  return true;
}

// The footnotes of a document: each definition's label and text (its
// lines with the definition's indent taken off) and the line it begins on;
// the numbers its references are given, in the order met.
struct Footnotes {
  struct Definition {
    std::string label, text;
    std::uint32_t line = 0;
  };
  std::vector<Definition> defined;
  std::map<std::string, std::string> numbers;
  bool has(std::string_view label) const {
    for (const Definition& d : defined)
      if (d.label == label) return true;
    return false;
  }
};

// A line that opens a footnote's definition: up to three blanks, "[^",
// a label without blanks or ']', "]:"; the label and where the text begins.
bool definition_line(std::string_view l, std::string& label, std::size_t& text_at) {
  std::size_t i = 0;
  while (i < 3 && i < l.size() && l[i] == ' ') ++i;
  if (l.substr(i, 2) != "[^") return false;
  const std::size_t close = l.find("]:", i + 2);
  if (close == std::string_view::npos || close == i + 2) return false;
  label = std::string(l.substr(i + 2, close - i - 2));
  if (label.find_first_of(" \t[]") != std::string::npos) return false;
  text_at = close + 2;
  return true;
}

bool blank(std::string_view l) { return l.find_first_not_of(" \t") == std::string_view::npos; }

// Indented as a block inside a footnote: four blanks or a tab.
bool indented(std::string_view l) { return l.substr(0, 4) == "    " || (!l.empty() && l[0] == '\t'); }

std::string_view dedent(std::string_view l) {
  if (!l.empty() && l[0] == '\t') return l.substr(1);
  return l.substr(std::min<std::size_t>(4, l.size()));
}

// A line that begins a block of its own, so no lazy continuation of a
// footnote's first paragraph.
bool opens_block(std::string_view l) {
  const std::string t = trim(l);
  if (t.empty()) return true;
  const char c = t[0];
  if (c == '#' || c == '>' || t.substr(0, 3) == "```" || t.substr(0, 3) == "~~~") return true;
  if ((c == '-' || c == '*' || c == '+') && (t.size() == 1 || t[1] == ' ')) return true;
  std::size_t d = 0;
  while (d < t.size() && std::isdigit(static_cast<unsigned char>(t[d]))) ++d;
  return d > 0 && d < t.size() && (t[d] == '.' || t[d] == ')');
}

// Takes the footnotes' definitions out of src, each line of one made blank
// so that every other line keeps its number; outside fenced code only. The
// text is left as it is when it defines none.
Footnotes take_footnotes(std::string_view src, std::string& rest) {
  Footnotes notes;
  if (src.find("[^") == std::string_view::npos) return notes;
  const std::vector<std::string_view> lines = split_lines(src);
  std::vector<bool> drop(lines.size(), false);
  std::string fence;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string t = trim(lines[i]);
    if (!fence.empty()) {
      if (t.substr(0, fence.size()) == fence) fence.clear();
      continue;
    }
    if (t.substr(0, 3) == "```" || t.substr(0, 3) == "~~~") {
      fence = t.substr(0, 3);
      continue;
    }
    std::string label;
    std::size_t at = 0;
    if (!definition_line(lines[i], label, at)) continue;
    Footnotes::Definition d;
    d.label = label;
    d.line = static_cast<std::uint32_t>(i + 1);
    d.text = std::string(lines[i].substr(at));
    drop[i] = true;
    std::size_t j = i + 1;
    bool after_blank = false;
    for (; j < lines.size(); ++j) {
      const std::string_view l = lines[j];
      std::string next_label;
      std::size_t next_at = 0;
      if (blank(l)) {
        std::size_t k = j;
        while (k < lines.size() && blank(lines[k])) ++k;
        if (k == lines.size() || !indented(lines[k])) break;
        after_blank = true;
      } else if (indented(l)) {
        after_blank = false;
      } else if (after_blank || definition_line(l, next_label, next_at) || opens_block(l)) {
        break;
      }
      d.text += '\n';
      d.text += indented(l) ? dedent(l) : l;
      drop[j] = true;
    }
    notes.defined.push_back(std::move(d));
    i = j - 1;
  }
  if (notes.defined.empty()) return notes;
  rest.clear();
  rest.reserve(src.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) rest += '\n';
    if (!drop[i]) rest += lines[i];
  }
  return notes;
}

class MarkdownReader {
 public:
  MarkdownReader(std::string_view src, Builder& out, Footnotes* notes = nullptr)
      : lines_(split_lines(src)), out_(out), notes_(notes) {}
  void walk(cmark_node* doc);
  // Why an HTML block inside could not be read (empty if all were).
  const std::string& refused() const { return refused_; }

 private:
  void html(std::string_view block, std::uint32_t first_line) {
    std::string why;
    if (!read_html_fragment(block, out_, why, first_line) && refused_.empty()) refused_ = "has an HTML block that " + why;
  }
  struct List {
    bool ordered;
    int next;
  };
  int depth() const { return static_cast<int>(lists_.size()) - 1; }
  bool in_item(cmark_node* n) const {
    cmark_node* p = cmark_node_parent(n);
    return p != nullptr && cmark_node_get_type(p) == CMARK_NODE_ITEM;
  }
  bool table(cmark_node* para);
  void inlines(cmark_node* first_inline_parent);
  void text(std::string_view t);
  void enter(cmark_iter* it, cmark_node* n);
  void leave(cmark_node* n);

  static std::uint32_t line_of(cmark_node* n) { return static_cast<std::uint32_t>(std::max(cmark_node_get_start_line(n), 0)); }
  static std::uint32_t column_of(cmark_node* n) { return static_cast<std::uint32_t>(std::max(cmark_node_get_start_column(n), 0)); }

  std::vector<std::string_view> lines_;
  Builder& out_;
  Footnotes* notes_;  // null: a document without footnotes
  std::vector<List> lists_;
  std::string refused_;
  // In a pipe table's cells, parsed apart: the row's line stands for them.
  bool in_table_ = false;
};

// A paragraph of the document's top level whose lines are a pipe table.
bool MarkdownReader::table(cmark_node* para) {
  if (cmark_node_get_type(cmark_node_parent(para)) != CMARK_NODE_DOCUMENT) return false;
  int first = cmark_node_get_start_line(para), last = cmark_node_get_end_line(para);
  if (first < 1 || last > static_cast<int>(lines_.size()) || last - first < 1) return false;
  const std::string_view head = lines_[static_cast<std::size_t>(first - 1)];
  if (head.find('|') == std::string_view::npos || !delimiter_row(lines_[static_cast<std::size_t>(first)])) return false;
  for (int l = first; l <= last; ++l) {
    if (l == first + 1) continue;
    out_.at_line(static_cast<std::uint32_t>(l), 1);
    in_table_ = true;
    out_.table_row();
    if (l == first) out_.heading_row();  // the row above the delimiter row
    for (const std::string& cell : row_cells(lines_[static_cast<std::size_t>(l - 1)])) {
      out_.table_cell();
      NodePtr doc(cmark_parse_document(cell.data(), cell.size(), CMARK_OPT_DEFAULT));
      cmark_node* p = cmark_node_first_child(doc.get());
      if (p != nullptr && cmark_node_get_type(p) == CMARK_NODE_PARAGRAPH) inlines(p);
    }
    in_table_ = false;
  }
  out_.end_block();
  return true;
}

void MarkdownReader::inlines(cmark_node* parent) {
  std::unique_ptr<cmark_iter, IterFree> it(cmark_iter_new(parent));
  cmark_event_type ev;
  while ((ev = cmark_iter_next(it.get())) != CMARK_EVENT_DONE) {
    cmark_node* n = cmark_iter_get_node(it.get());
    if (n == parent) continue;
    if (ev == CMARK_EVENT_ENTER) enter(it.get(), n);
    else leave(n);
  }
}

void MarkdownReader::enter(cmark_iter* it, cmark_node* n) {
  auto skip = [&] { cmark_iter_reset(it, n, CMARK_EVENT_EXIT); };
  if (!in_table_) out_.at_line(line_of(n), column_of(n));
  switch (cmark_node_get_type(n)) {
    case CMARK_NODE_BLOCK_QUOTE:
      out_.quote_begin();
      break;
    case CMARK_NODE_LIST:
      out_.end_block();
      lists_.push_back(List{cmark_node_get_list_type(n) == CMARK_ORDERED_LIST, cmark_node_get_list_start(n)});
      break;
    case CMARK_NODE_ITEM: {
      List& l = lists_.back();
      out_.list_item(depth(), l.ordered ? std::to_string(l.next++) + "." : "");
      break;
    }
    case CMARK_NODE_PARAGRAPH:
      if (table(n)) {
        skip();
        break;
      }
      if (in_item(n)) {
        if (!out_.block_open()) out_.item_continue(depth());
      } else {
        out_.paragraph();
      }
      break;
    case CMARK_NODE_HEADING:
      out_.heading(cmark_node_get_heading_level(n));
      break;
    case CMARK_NODE_CODE_BLOCK: {
      const char* info = cmark_node_get_fence_info(n);
      std::string_view i = info ? info : "";
      const char* lit = cmark_node_get_literal(n);
      std::string_view body = lit ? lit : "";
      if (i.substr(0, 2) == "{=") {
        if (i.substr(0, 7) == "{=html}") html(body, line_of(n) + 1);
        break;
      }
      out_.end_block();
      out_.code_block(body);
      break;
    }
    case CMARK_NODE_HTML_BLOCK:
      if (const char* lit = cmark_node_get_literal(n)) html(lit, line_of(n));
      break;
    case CMARK_NODE_THEMATIC_BREAK:
      out_.end_block();
      break;
    case CMARK_NODE_TEXT:
      if (const char* l = cmark_node_get_literal(n)) text(l);
      break;
    case CMARK_NODE_SOFTBREAK:
      out_.text(" ");
      break;
    case CMARK_NODE_LINEBREAK:
      out_.line_break();
      break;
    case CMARK_NODE_CODE:
      if (const char* l = cmark_node_get_literal(n)) out_.literal(l);
      break;
    case CMARK_NODE_HTML_INLINE: {
      const char* l = cmark_node_get_literal(n);
      if (l != nullptr && (std::string_view(l).substr(0, 3) == "<br" || std::string_view(l).substr(0, 3) == "<BR"))
        out_.line_break();
      else if (l != nullptr && std::string_view(l).substr(0, 2) != "</")
        read_html_page_marker(l, out_);
      break;
    }
    case CMARK_NODE_EMPH:
      out_.emphasis_begin(Typeform::italic);
      break;
    case CMARK_NODE_STRONG:
      out_.emphasis_begin(Typeform::bold);
      break;
    case CMARK_NODE_IMAGE:
      out_.image(plain_text(n));
      skip();
      break;
    default:
      break;
  }
}

void MarkdownReader::leave(cmark_node* n) {
  switch (cmark_node_get_type(n)) {
    case CMARK_NODE_BLOCK_QUOTE:
      out_.quote_end();
      break;
    case CMARK_NODE_LIST:
      out_.end_block();
      lists_.pop_back();
      break;
    case CMARK_NODE_PARAGRAPH:
    case CMARK_NODE_HEADING:
    case CMARK_NODE_ITEM:
      out_.end_block();
      break;
    case CMARK_NODE_EMPH:
    case CMARK_NODE_STRONG:
      out_.emphasis_end();
      break;
    default:
      break;
  }
}

// A text, its references to the footnotes defined made note references,
// numbered from 1 in the order first met; any other "[^...]" is text.
void MarkdownReader::text(std::string_view t) {
  if (notes_ == nullptr) {
    out_.text(t);
    return;
  }
  for (;;) {
    const std::size_t open = t.find("[^");
    const std::size_t close = open == std::string_view::npos ? open : t.find(']', open + 2);
    if (close == std::string_view::npos) break;
    const std::string label(t.substr(open + 2, close - open - 2));
    if (!notes_->has(label)) {
      out_.text(t.substr(0, open + 2));
      t.remove_prefix(open + 2);
      continue;
    }
    if (open > 0) out_.text(t.substr(0, open));
    auto [it, added] = notes_->numbers.emplace(label, "");
    if (added) it->second = std::to_string(notes_->numbers.size());
    out_.note_ref(it->second, label);
    t.remove_prefix(close + 1);
  }
  if (!t.empty()) out_.text(t);
}

void MarkdownReader::walk(cmark_node* doc) {
  // libcmark cuts a text at each '[' it might open a link with: whole
  // texts, so that a reference is found in one.
  if (notes_ != nullptr) cmark_consolidate_text_nodes(doc);
  inlines(doc);
}

}  // namespace

bool import_markdown(std::string_view data, Builder& out, std::string& error) {
  std::string held;
  const std::string_view text = as_utf8(data, held);
  if (text.find('\0') != std::string_view::npos) {
    error = "holds NUL bytes: not a Markdown text";
    return false;
  }
  // libcmark's own check would change nothing in a text that holds to the
  // strict rules; it is asked for only where one might not.
  const int options = CMARK_OPT_SOURCEPOS | (strict_utf8(text) ? 0 : CMARK_OPT_VALIDATE_UTF8);
  std::string rest;
  Footnotes notes = take_footnotes(text, rest);
  const std::string_view body = notes.defined.empty() ? text : std::string_view(rest);
  NodePtr doc(cmark_parse_document(body.data(), body.size(), options));
  if (!doc) {
    error = "could not be read as Markdown";
    return false;
  }
  out.reserve(text.size());
  MarkdownReader reader(body, out, notes.defined.empty() ? nullptr : &notes);
  reader.walk(doc.get());
  if (!reader.refused().empty()) {
    error = reader.refused();
    return false;
  }
  // Each footnote, as a document of its own, wherever its references are.
  for (const Footnotes::Definition& d : notes.defined) {
    NodePtr note(cmark_parse_document(d.text.data(), d.text.size(), options));
    if (!note) continue;
    out.at_line(d.line, 1);
    out.note_begin(d.label);
    MarkdownReader inside(d.text, out, &notes);
    inside.walk(note.get());
    out.note_end();
    if (!inside.refused().empty()) {
      error = inside.refused();
      return false;
    }
  }
  return true;
}

}  // namespace qor::import
