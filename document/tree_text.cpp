#include "tree_text.h"

#include <cstdio>

namespace qor::document {

const char* kind_name(BlockKind k) {
  switch (k) {
    case BlockKind::paragraph: return "paragraph";
    case BlockKind::heading: return "heading";
    case BlockKind::list_item: return "list_item";
    case BlockKind::item_continuation: return "item_continuation";
    case BlockKind::lines: return "lines";
    case BlockKind::table_row: return "table_row";
    case BlockKind::code: return "code";
    case BlockKind::quotation: return "quotation";
    case BlockKind::box: return "box";
    case BlockKind::note: return "note";
    case BlockKind::page_turn: return "page_turn";
    case BlockKind::layout: return "layout";
  }
  return "?";
}

const char* kind_name(InlineKind k) {
  switch (k) {
    case InlineKind::text: return "text";
    case InlineKind::emphasis: return "emphasis";
    case InlineKind::literal: return "literal";
    case InlineKind::alternative: return "alternative";
    case InlineKind::fraction: return "fraction";
    case InlineKind::line_break: return "line_break";
    case InlineKind::image: return "image";
    case InlineKind::note_ref: return "note_ref";
    case InlineKind::page_turn: return "page_turn";
    case InlineKind::code: return "code";
  }
  return "?";
}

namespace {

const char* typeform_name(Typeform t) {
  switch (t) {
    case Typeform::bold: return "bold";
    case Typeform::underline: return "underline";
    default: return "italic";
  }
}

void quoted(std::string& out, const std::string& s) {
  out += " \"";
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    } else {
      out += ch;
    }
  }
  out += '"';
}

struct Writer {
  std::string out;
  bool positions;

  void head(int depth, const char* kind, SourcePos pos) {
    out.append(static_cast<std::size_t>(2 * depth), ' ');
    out += kind;
    if (positions && (pos.line != 0 || pos.file != 0)) {
      out += " @";
      if (pos.file != 0) {
        out += std::to_string(pos.file);
        out += '/';
      }
      out += std::to_string(pos.line);
      if (pos.column != 0) {
        out += ':';
        out += std::to_string(pos.column);
      }
    }
  }

  void inlines(const std::vector<Inline>& list, int depth) {
    for (const Inline& i : list) {
      head(depth, kind_name(i.kind), i.pos);
      if (i.kind == InlineKind::emphasis) {
        out += ' ';
        out += typeform_name(i.typeform);
      } else if (i.kind != InlineKind::line_break) {
        quoted(out, i.text);
      }
      out += '\n';
      inlines(i.children, depth + 1);
    }
  }

  void blocks(const std::vector<Block>& list, int depth) {
    for (const Block& b : list) {
      head(depth, kind_name(b.kind), b.pos);
      if (b.kind == BlockKind::heading || b.kind == BlockKind::list_item ||
          b.kind == BlockKind::item_continuation) {
        out += ' ';
        out += std::to_string(b.level);
      }
      if (!b.text.empty() || b.kind == BlockKind::list_item) quoted(out, b.text);
      for (const std::string& c : b.codes) {
        out += " $";
        out += c;
      }
      out += '\n';
      inlines(b.inlines, depth + 1);
      for (const Cell& c : b.cells) {
        head(depth + 1, "cell", c.pos);
        out += '\n';
        inlines(c.inlines, depth + 2);
      }
      blocks(b.blocks, depth + 1);
    }
  }
};

}  // namespace

std::string tree_text(const Document& doc, bool positions) {
  Writer w{{}, positions};
  const Metadata& m = doc.meta;
  if (!m.title.empty()) {
    w.out += "title";
    quoted(w.out, m.title);
    w.out += '\n';
  }
  if (!m.author.empty()) {
    w.out += "author";
    quoted(w.out, m.author);
    w.out += '\n';
  }
  if (!m.language.empty()) {
    w.out += "language";
    quoted(w.out, m.language);
    w.out += '\n';
  }
  for (const auto& [name, value] : m.other) {
    w.out += "meta ";
    w.out += name;
    quoted(w.out, value);
    w.out += '\n';
  }
  w.blocks(doc.blocks, 0);
  return w.out;
}

}  // namespace qor::document
