// Word (.docx): word/document.xml, with the style names of word/styles.xml
// (headings, quotations, code), the list formats of word/numbering.xml, the
// notes of word/footnotes.xml and word/endnotes.xml and the title of
// docProps/core.xml. Text boxes and shapes with text are read where they
// are anchored.
#include <cctype>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "importers.h"
#include "markup.h"
#include "zip_archive.h"

namespace qor::import {

namespace {

// Null gives false, so a failed lookup can be passed straight in. Testing the node type first
// keeps text and comment nodes out.
bool is(const xmlNode* n, std::string_view name) {
  return n != nullptr && n->type == XML_ELEMENT_NODE && local_name(n) == name;
}

// Looks at direct children and returns the first match. A null parent gives null, so lookups can
// be nested: child(child(st, "pPr"), "pageBreakBefore") is simply null when there is no pPr.
const xmlNode* child(const xmlNode* n, std::string_view name) {
  for (const xmlNode* c = n ? n->children : nullptr; c != nullptr; c = c->next)
    if (is(c, name)) return c;
  return nullptr;
}

// A missing element reads as an empty string, so callers test for empty rather than for null.
std::string val(const xmlNode* n) { return n ? attribute(n, "w:val") : ""; }

// An attribute that is a toggle (w:customMarkFollows="1").
bool on_attribute(const xmlNode* n, std::string_view name) {
  const std::string v = attribute(n, name);
  return v == "1" || v == "true" || v == "on";
}

// A toggle property (w:b, w:i): on unless its value says off.
bool on(const xmlNode* n) {
  if (n == nullptr) return false;
  std::string v = val(n);
  // "none" is here for w:u, which goes through the same test and is switched off by that value.
  return v != "0" && v != "false" && v != "off" && v != "none";
}

// The cast to unsigned char matters: std::tolower is undefined for negative values, which UTF-8
// bytes become where char is signed.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The defaults also serve a list or level that word/numbering.xml does not describe, which
// therefore reads as a bullet.
struct Level {
  std::string format = "bullet";
  int start = 1;
};

// Both maps are keyed by the style id that paragraphs and runs refer to; names are lowered once
// here so that later comparisons ignore case.
struct Styles {
  std::map<std::string, std::string> names;   // style id -> name, lower case
  std::map<std::string, bool> page_before;    // style id -> page break before
};

// The notes of one kind (footnotes, endnotes) by their ids, and how their
// marks are numbered.
struct Notes {
  DocPtr part;
  std::map<std::string, const xmlNode*> by_id;
  bool roman = false;  // i, ii, iii: Word's endnotes unless it says otherwise
  int count = 0;
};

class DocxReader {
 public:
  DocxReader(Builder& out, Styles styles, std::map<std::string, std::map<int, Level>> lists, Notes& footnotes,
             Notes& endnotes)
      : out_(out), styles_(std::move(styles)), lists_(std::move(lists)), footnotes_(footnotes), endnotes_(endnotes) {}
  void body(const xmlNode* b, int depth);

 private:
  // A note referred to or a box anchored in the paragraph being read, read
  // once the paragraph (or its table) has ended.
  struct Aside {
    const xmlNode* content;  // a note's w:footnote or w:endnote, a box's w:txbxContent
    std::string key, mark;   // of a note
  };
  void paragraph(const xmlNode* p, bool in_cell);
  void runs(const xmlNode* n, int depth);
  void run(const xmlNode* r);
  void note_reference(const xmlNode* ref, bool endnote, std::string_view custom_mark);
  void text_boxes(const xmlNode* n);
  void asides(int depth);
  void page();
  void table(const xmlNode* t, int depth);
  std::string label(const std::string& num, int level);

  Builder& out_;
  Styles styles_;
  std::map<std::string, std::map<int, Level>> lists_;
  Notes& footnotes_;
  Notes& endnotes_;
  std::vector<Aside> asides_;
  int aside_depth_ = 0;  // inside a note or a box: no page turns of the body
  std::map<std::string, std::vector<int>> counters_;
  int page_ = 1;
  std::uint32_t paragraphs_ = 0;  // a node's position: its paragraph's number
  // No text since the page began: Word's mark of where its last layout
  // turned the page repeats a turn already made (a page break, a section).
  bool page_empty_ = true;
};

void DocxReader::page() {
  if (aside_depth_ > 0) return;
  out_.page_turn(std::to_string(++page_));
  page_empty_ = true;
}


// Gives the item's label and advances the list's counter, so it must be called exactly once per
// item, in document order. An empty result stands for a bullet.
std::string DocxReader::label(const std::string& num, int level) {
  Level lv;
  auto it = lists_.find(num);
  if (it != lists_.end()) {
    auto l = it->second.find(level);
    if (l != it->second.end()) lv = l->second;
  }
  std::vector<int>& c = counters_[num];
  if (static_cast<int>(c.size()) <= level) c.resize(static_cast<std::size_t>(level) + 1, 0);
  // With counters {2, 3}, an item at level 0 cuts them to {2} and becomes number 3; the next item
  // at level 1 finds a fresh 0 there and takes the level's start value.
  c.resize(static_cast<std::size_t>(level) + 1);  // deeper levels start again
  int n = c[static_cast<std::size_t>(level)] == 0 ? lv.start : c[static_cast<std::size_t>(level)] + 1;
  // Stored before the format is looked at, so bullet levels keep count too.
  c[static_cast<std::size_t>(level)] = n;
  if (lv.format == "bullet" || lv.format == "none") return "";
  if (lv.format == "lowerLetter" || lv.format == "upperLetter") {
    // For n = 3 the offset is 2, which gives "c."; the remainder keeps the offset within the 26
    // letters.
    std::string s(1, static_cast<char>((lv.format == "lowerLetter" ? 'a' : 'A') + (n - 1) % 26));
    return s + ".";
  }
  if (lv.format == "lowerRoman" || lv.format == "upperRoman") return roman(n, lv.format == "upperRoman") + ".";
  return std::to_string(n) + ".";
}

void DocxReader::run(const xmlNode* r) {
  const xmlNode* pr = child(r, "rPr");
  std::string rstyle = lower(styles_.names[val(child(pr, "rStyle"))]);
  bool code = rstyle.find("verbatim") != std::string::npos || rstyle.find("code") != std::string::npos;
  int marks = 0;
  if (!code) {
    if (on(child(pr, "i")) || on(child(pr, "iCs"))) {
      out_.emphasis_begin(Typeform::italic);
      ++marks;
    } else if (on(child(pr, "b")) || on(child(pr, "bCs"))) {
      out_.emphasis_begin(Typeform::bold);
      ++marks;
    } else if (on(child(pr, "u"))) {
      out_.emphasis_begin(Typeform::underline);
      ++marks;
    }
  }
  std::string literal;
  const xmlNode* custom = nullptr;  // a reference whose mark is the text after it
  for (const xmlNode* c = r->children; c != nullptr; c = c->next) {
    if (is(c, "t") || is(c, "delText")) {
      if (is(c, "delText")) continue;
      std::string held;
      const std::string_view t = text_of(c, held);
      if (t.find_first_not_of(" \t") != std::string_view::npos) page_empty_ = false;
      if (custom != nullptr) {
        note_reference(custom, is(custom, "endnoteReference"), t);
        custom = nullptr;
      } else if (code) {
        literal += t;
      } else {
        out_.text(t);
      }
    } else if (is(c, "footnoteReference") || is(c, "endnoteReference")) {
      if (on_attribute(c, "w:customMarkFollows")) custom = c;
      else note_reference(c, is(c, "endnoteReference"), {});
    } else if (is(c, "AlternateContent")) {
      // The same object twice: the Choice, else the Fallback, never both.
      const xmlNode* choice = child(c, "Choice");
      if (choice == nullptr || first_element(choice, "txbxContent") == nullptr) choice = child(c, "Fallback");
      if (choice != nullptr) text_boxes(choice);
    } else if (is(c, "tab")) {
      if (code) literal += ' ';
      else out_.text(" ");
    } else if (is(c, "br")) {
      std::string type = attribute(c, "w:type");
      if (type == "page") page();
      else out_.line_break();
    } else if (is(c, "lastRenderedPageBreak")) {
      if (!page_empty_ && aside_depth_ == 0) page();
    } else if (is(c, "drawing") || is(c, "pict") || is(c, "object")) {
      if (first_element(c, "txbxContent") != nullptr) {
        text_boxes(c);
        continue;
      }
      const xmlNode* d = first_element(c, "docPr");
      if (d != nullptr) out_.image(attribute(d, "descr"));
    } else if (is(c, "noBreakHyphen")) {
      out_.text("-");
    }
  }
  if (custom != nullptr) note_reference(custom, is(custom, "endnoteReference"), {});
  if (!literal.empty()) out_.literal(literal);
  while (marks-- > 0) out_.emphasis_end();
}

// The reference where it stands, the note after the paragraph. Its mark is
// its number among the notes of its kind, as Word numbers them, unless the
// document gives its own.
void DocxReader::note_reference(const xmlNode* ref, bool endnote, std::string_view custom_mark) {
  Notes& notes = endnote ? endnotes_ : footnotes_;
  const std::string id = attribute(ref, "w:id");
  std::string mark(custom_mark);
  if (mark.find_first_not_of(" \t") == std::string::npos) {
    ++notes.count;
    mark = notes.roman ? roman(notes.count, false) : std::to_string(notes.count);
  }
  const std::string key = (endnote ? "endnote " : "footnote ") + id;
  out_.note_ref(mark, key);
  auto it = notes.by_id.find(id);
  if (it != notes.by_id.end()) asides_.push_back(Aside{it->second, key, mark});
}

// The text boxes inside a drawing or a shape, each once: the outermost
// w:txbxContent elements.
void DocxReader::text_boxes(const xmlNode* n) {
  for (const xmlNode* c = n->children; c != nullptr; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    if (is(c, "txbxContent")) asides_.push_back(Aside{c, {}, {}});
    else text_boxes(c);
  }
}

// The notes and boxes of what has just been read, after it; a note's own
// mark (w:footnoteRef) is the reference already written before it.
void DocxReader::asides(int depth) {
  if (asides_.empty() || depth > 64) return;
  std::vector<Aside> now;
  now.swap(asides_);
  ++aside_depth_;
  for (const Aside& a : now) {
    if (a.key.empty()) {
      out_.box_begin();
      body(a.content, depth + 1);
      out_.box_end();
    } else {
      out_.note_begin(a.key, a.mark);
      body(a.content, depth + 1);
      out_.note_end();
    }
  }
  --aside_depth_;
}

// Runs, hyperlinks, fields, insertions and the like, in reading order;
// deleted text and the field codes themselves are left out.
void DocxReader::runs(const xmlNode* n, int depth) {
  // Bounds the recursion on deeply nested input; what lies deeper is left out.
  if (depth > 64) return;
  for (const xmlNode* c = n->children; c != nullptr; c = c->next) {
    if (is(c, "r")) run(c);
    else if (is(c, "hyperlink") || is(c, "ins") || is(c, "smartTag") || is(c, "fldSimple") ||
             is(c, "customXml") || is(c, "sdt") || is(c, "sdtContent") || is(c, "moveTo"))
      runs(c, depth + 1);
  }
}

// Whether a paragraph is lines ended by soft returns (line breaks that are
// no page or column breaks): verse or an address, which Word has no other
// way to keep.
bool soft_returns(const xmlNode* p) {
  int breaks = 0;
  for (const xmlNode* r = p->children; r != nullptr; r = r->next) {
    if (!is(r, "r")) continue;
    for (const xmlNode* c = r->children; c != nullptr; c = c->next) {
      if (!is(c, "br")) continue;
      const std::string type = attribute(c, "w:type");
      if (type.empty() || type == "textWrapping") ++breaks;
    }
  }
  return breaks >= 1;
}

void DocxReader::paragraph(const xmlNode* p, bool in_cell) {
  out_.at_line(++paragraphs_);
  const xmlNode* pr = child(p, "pPr");
  std::string id = val(child(pr, "pStyle"));
  std::string style = lower(styles_.names.count(id) ? styles_.names[id] : id);
  if (on(child(pr, "pageBreakBefore")) || styles_.page_before[id]) page();

  if (in_cell) {
    runs(p, 0);
    out_.text(" ");
  } else if (style.find("source code") != std::string::npos || style == "sourcecode") {
    // A code paragraph: its lines letter for letter.
    std::string t;
    for (const xmlNode* r = p->children; r != nullptr; r = r->next) {
      if (!is(r, "r")) continue;
      for (const xmlNode* c = r->children; c != nullptr; c = c->next) {
        if (is(c, "t")) {
          std::string held;
          t += text_of(c, held);
        }
        else if (is(c, "br")) t += '\n';
        else if (is(c, "tab")) t += ' ';
      }
    }
    if (t.find_first_not_of(" \n") != std::string::npos) page_empty_ = false;
    out_.end_block();
    out_.code_block(t);
    return;
  } else {
    const xmlNode* num = child(pr, "numPr");
    int heading = 0;
    if (style.rfind("heading ", 0) == 0 && style.size() == 9 && std::isdigit(static_cast<unsigned char>(style[8])))
      heading = style[8] - '0';
    else if (style == "title")
      heading = 1;
    bool quote = style.find("quote") != std::string::npos || style == "block text";
    // The document's own contents, when the braille contents replaces them.
    const bool own_contents = out_.printed_contents_left_out() && (style.rfind("toc ", 0) == 0 || style == "toc heading");
    if (own_contents) quote = false;
    if (own_contents) {
    } else if (heading > 0) {
      out_.heading(heading);
    } else if (num != nullptr && !val(child(num, "numId")).empty() && val(child(num, "numId")) != "0") {
      std::string lvl = val(child(num, "ilvl"));
      int level = lvl.size() == 1 && std::isdigit(static_cast<unsigned char>(lvl[0])) ? lvl[0] - '0' : 0;
      out_.list_item(level, label(val(child(num, "numId")), level));
    } else if (quote) {
      out_.quote_begin();
      out_.paragraph();
    } else if (soft_returns(p)) {
      // Lines ended by soft returns (verse, an address) keep them.
      out_.lines();
    } else {
      out_.paragraph();
    }
    if (!own_contents) {
      runs(p, 0);
      out_.end_block();
    }
    if (quote) out_.quote_end();
  }
  // A section that starts on a new page.
  if (const xmlNode* sect = child(pr, "sectPr")) {
    std::string type = val(child(sect, "type"));
    if (type.empty() || type == "nextPage" || type == "oddPage" || type == "evenPage") page();
  }
}

void DocxReader::table(const xmlNode* t, int depth) {
  out_.end_block();
  for (const xmlNode* tr = t->children; tr != nullptr; tr = tr->next) {
    if (!is(tr, "tr")) continue;
    out_.at_line(paragraphs_ + 1);  // a row's first paragraph
    out_.table_row();
    // A row Word repeats at the top of each page: the column headings.
    if (on(child(child(tr, "trPr"), "tblHeader"))) out_.heading_row();
    for (const xmlNode* tc = tr->children; tc != nullptr; tc = tc->next) {
      if (!is(tc, "tc")) continue;
      out_.at_line(paragraphs_ + 1);
      out_.table_cell();
      for (const xmlNode* c = tc->children; c != nullptr; c = c->next) {
        if (is(c, "p")) paragraph(c, true);
        else if (is(c, "tbl") && depth < 8) {
          // A table inside a cell reads on in the same row.
          for (const xmlNode* p = first_element(c, "p"); p != nullptr; p = nullptr) paragraph(p, true);
        }
      }
    }
    out_.end_block();
  }
}

void DocxReader::body(const xmlNode* b, int depth) {
  if (depth > 64) return;
  for (const xmlNode* c = b->children; c != nullptr; c = c->next) {
    if (is(c, "p")) paragraph(c, false);
    else if (is(c, "tbl")) table(c, depth);
    else if (is(c, "sdt") || is(c, "sdtContent") || is(c, "customXml") || is(c, "ins")) body(c, depth + 1);
    asides(depth);
  }
}

bool read_styles(ZipArchive& zip, Styles& s, std::string& error) {
  bool ok;
  DocPtr d = optional_part(zip, "word/styles.xml", ok, error);
  if (!d) return ok;
  for (const xmlNode* st = xmlDocGetRootElement(d.get())->children; st != nullptr; st = st->next) {
    if (!is(st, "style")) continue;
    std::string id = attribute(st, "w:styleId");
    s.names[id] = lower(val(child(st, "name")));
    s.page_before[id] = on(child(child(st, "pPr"), "pageBreakBefore"));
  }
  return true;
}

// The notes of word/footnotes.xml or word/endnotes.xml by their ids, less
// the separators Word draws between text and notes.
bool read_notes(ZipArchive& zip, const char* name, Notes& notes, std::string& error) {
  bool ok;
  notes.part = optional_part(zip, name, ok, error);
  if (!notes.part) return ok;
  for (const xmlNode* n = xmlDocGetRootElement(notes.part.get())->children; n != nullptr; n = n->next) {
    if (!is(n, "footnote") && !is(n, "endnote")) continue;
    const std::string type = attribute(n, "w:type");
    if (!type.empty() && type != "normal") continue;
    notes.by_id.emplace(attribute(n, "w:id"), n);
  }
  return true;
}

// How the document numbers its notes of a kind (w:footnotePr, w:endnotePr
// in its last section): "lowerRoman" or another w:numFmt; empty if it
// does not say.
std::string note_format(const xmlNode* body, std::string_view kind) {
  const xmlNode* sect = nullptr;
  for (const xmlNode* c = body->children; c != nullptr; c = c->next)
    if (is(c, "sectPr")) sect = c;
  return val(child(child(sect, kind), "numFmt"));
}

bool read_numbering(ZipArchive& zip, std::map<std::string, std::map<int, Level>>& lists, std::string& error) {
  bool ok;
  DocPtr d = optional_part(zip, "word/numbering.xml", ok, error);
  if (!d) return ok;
  std::map<std::string, std::map<int, Level>> abstract;
  const xmlNode* root = xmlDocGetRootElement(d.get());
  for (const xmlNode* a = root->children; a != nullptr; a = a->next) {
    if (!is(a, "abstractNum")) continue;
    auto& levels = abstract[attribute(a, "w:abstractNumId")];
    for (const xmlNode* l = a->children; l != nullptr; l = l->next) {
      if (!is(l, "lvl")) continue;
      std::string il = attribute(l, "w:ilvl");
      if (il.size() != 1 || !std::isdigit(static_cast<unsigned char>(il[0]))) continue;
      Level lv;
      std::string f = val(child(l, "numFmt"));
      if (!f.empty()) lv.format = f;
      std::string st = val(child(l, "start"));
      if (!st.empty() && st.size() < 7 && std::isdigit(static_cast<unsigned char>(st[0]))) lv.start = std::stoi(st);
      levels[il[0] - '0'] = lv;
    }
  }
  for (const xmlNode* n = root->children; n != nullptr; n = n->next)
    if (is(n, "num")) lists[attribute(n, "w:numId")] = abstract[val(child(n, "abstractNumId"))];
  return true;
}

}  // namespace

bool import_docx(std::string_view data, Builder& out, std::string& error) {
  ZipArchive zip;
  if (!zip.open(data, error)) return false;
  if (!zip.has("word/document.xml")) {
    error = "is a ZIP archive but no Word document (it holds no word/document.xml)";
    return false;
  }
  std::string xml;
  if (!zip.read("word/document.xml", xml, error)) return false;
  DocPtr d = read_xml(xml, error);
  if (!d) {
    error = "has a word/document.xml that " + error;
    return false;
  }
  const xmlNode* body = first_element(xmlDocGetRootElement(d.get()), "body");
  if (body == nullptr) {
    error = "has a word/document.xml without a document body";
    return false;
  }
  bool ok;
  if (DocPtr c = optional_part(zip, "docProps/core.xml", ok, error)) {
    const xmlNode* props = xmlDocGetRootElement(c.get());
    if (const xmlNode* t = first_element(props, "title")) out.set_title(text_content(t));
    if (const xmlNode* a = first_element(props, "creator")) out.set_author(text_content(a));
    if (const xmlNode* l = first_element(props, "language")) out.set_language(text_content(l));
    if (const xmlNode* made = first_element(props, "created")) out.set_meta("date", text_content(made));
    if (const xmlNode* i = first_element(props, "identifier")) out.set_meta("identifier", text_content(i));
  } else if (!ok) {
    return false;
  }
  Styles styles;
  std::map<std::string, std::map<int, Level>> lists;
  if (!read_styles(zip, styles, error) || !read_numbering(zip, lists, error)) return false;
  Notes footnotes, endnotes;
  if (!read_notes(zip, "word/footnotes.xml", footnotes, error) || !read_notes(zip, "word/endnotes.xml", endnotes, error))
    return false;
  const std::string ff = note_format(body, "footnotePr"), ef = note_format(body, "endnotePr");
  footnotes.roman = ff == "lowerRoman";
  endnotes.roman = ef.empty() || ef == "lowerRoman";
  out.reserve(xml.size());
  DocxReader reader(out, std::move(styles), std::move(lists), footnotes, endnotes);
  // A Word document begins on its first page.
  out.page_turn("1");
  reader.body(body, 0);
  return true;
}

}  // namespace qor::import
