// Word (.docx): word/document.xml, with the style names of word/styles.xml
// (headings, quotations, code), the list formats of word/numbering.xml and
// the title of docProps/core.xml.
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

bool is(const xmlNode* n, std::string_view name) {
  return n != nullptr && n->type == XML_ELEMENT_NODE && local_name(n) == name;
}

const xmlNode* child(const xmlNode* n, std::string_view name) {
  for (const xmlNode* c = n ? n->children : nullptr; c != nullptr; c = c->next)
    if (is(c, name)) return c;
  return nullptr;
}

std::string val(const xmlNode* n) { return n ? attribute(n, "w:val") : ""; }

// A toggle property (w:b, w:i): on unless its value says off.
bool on(const xmlNode* n) {
  if (n == nullptr) return false;
  std::string v = val(n);
  return v != "0" && v != "false" && v != "off" && v != "none";
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Level {
  std::string format = "bullet";
  int start = 1;
};

struct Styles {
  std::map<std::string, std::string> names;   // style id -> name, lower case
  std::map<std::string, bool> page_before;    // style id -> page break before
};

class DocxReader {
 public:
  DocxReader(Builder& out, Styles styles, std::map<std::string, std::map<int, Level>> lists)
      : out_(out), styles_(std::move(styles)), lists_(std::move(lists)) {}
  void body(const xmlNode* b, int depth);

 private:
  void paragraph(const xmlNode* p, bool in_cell);
  void runs(const xmlNode* n, int depth);
  void run(const xmlNode* r);
  void page();
  void table(const xmlNode* t, int depth);
  std::string label(const std::string& num, int level);

  Builder& out_;
  Styles styles_;
  std::map<std::string, std::map<int, Level>> lists_;
  std::map<std::string, std::vector<int>> counters_;
  int page_ = 1;
  std::uint32_t paragraphs_ = 0;  // a node's position: its paragraph's number
  // No text since the page began: Word's mark of where its last layout
  // turned the page repeats a turn already made (a page break, a section).
  bool page_empty_ = true;
};

void DocxReader::page() {
  out_.page_turn(std::to_string(++page_));
  page_empty_ = true;
}

std::string roman(int n, bool upper) {
  static const char* const r[] = {"m", "cm", "d", "cd", "c", "xc", "l", "xl", "x", "ix", "v", "iv", "i"};
  static const int v[] = {1000, 900, 500, 400, 100, 90, 50, 40, 10, 9, 5, 4, 1};
  std::string s;
  for (int i = 0; i < 13 && n > 0 && n < 4000; ++i)
    while (n >= v[i]) {
      s += r[i];
      n -= v[i];
    }
  if (upper)
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string DocxReader::label(const std::string& num, int level) {
  Level lv;
  auto it = lists_.find(num);
  if (it != lists_.end()) {
    auto l = it->second.find(level);
    if (l != it->second.end()) lv = l->second;
  }
  std::vector<int>& c = counters_[num];
  if (static_cast<int>(c.size()) <= level) c.resize(static_cast<std::size_t>(level) + 1, 0);
  c.resize(static_cast<std::size_t>(level) + 1);  // deeper levels start again
  int n = c[static_cast<std::size_t>(level)] == 0 ? lv.start : c[static_cast<std::size_t>(level)] + 1;
  c[static_cast<std::size_t>(level)] = n;
  if (lv.format == "bullet" || lv.format == "none") return "";
  if (lv.format == "lowerLetter" || lv.format == "upperLetter") {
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
  for (const xmlNode* c = r->children; c != nullptr; c = c->next) {
    if (is(c, "t") || is(c, "delText")) {
      if (is(c, "delText")) continue;
      std::string held;
      const std::string_view t = text_of(c, held);
      if (t.find_first_not_of(" \t") != std::string_view::npos) page_empty_ = false;
      if (code) literal += t;
      else out_.text(t);
    } else if (is(c, "tab")) {
      if (code) literal += ' ';
      else out_.text(" ");
    } else if (is(c, "br")) {
      std::string type = attribute(c, "w:type");
      if (type == "page") page();
      else out_.line_break();
    } else if (is(c, "lastRenderedPageBreak")) {
      if (!page_empty_) page();
    } else if (is(c, "drawing") || is(c, "pict") || is(c, "object")) {
      const xmlNode* d = first_element(c, "docPr");
      if (d != nullptr) out_.image(attribute(d, "descr"));
    } else if (is(c, "noBreakHyphen")) {
      out_.text("-");
    }
  }
  if (!literal.empty()) out_.literal(literal);
  while (marks-- > 0) out_.emphasis_end();
}

// Runs, hyperlinks, fields, insertions and the like, in reading order;
// deleted text and the field codes themselves are left out.
void DocxReader::runs(const xmlNode* n, int depth) {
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
    if (heading > 0) {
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
    runs(p, 0);
    out_.end_block();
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
  }
}

// A part the document may go without: absent, nothing; present, it must
// read whole, or the document is refused (its headings, lists or running
// head would be lost without a word).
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
  } else if (!ok) {
    return false;
  }
  Styles styles;
  std::map<std::string, std::map<int, Level>> lists;
  if (!read_styles(zip, styles, error) || !read_numbering(zip, lists, error)) return false;
  out.reserve(xml.size());
  DocxReader reader(out, std::move(styles), std::move(lists));
  // A Word document begins on its first page.
  out.page_turn("1");
  reader.body(body, 0);
  return true;
}

}  // namespace qor::import
