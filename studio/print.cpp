// The print beside the braille, line by line: the translate phase's input
// read into the document model (each node placed at its word), its words
// numbered as QORONDEL numbers them when it records where each braille line
// came from (QOR_LINE_SPANS), so that a line's span names its print words.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "coded_text_reader.h"
#include "studio.h"

namespace qorstudio {

namespace {

namespace doc = qor::document;

bool ascii_blank(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// The length of the white space at s that QORONDEL's words end at: the
// system's blanks, and the spaces a UTF-8 text turns into a blank or the
// no-break space (byte 0xA0 of an 8-bit text); 0 for none.
std::size_t space_at(std::string_view s, bool utf8) {
  const unsigned char c = static_cast<unsigned char>(s[0]);
  if (ascii_blank(c)) return 1;
  if (!utf8) return c == 0xA0 ? 1 : 0;
  auto at = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  if (c == 0xC2 && at(1) == 0xA0) return 2;  // U+00A0
  if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && at(1) == 0x80 && ((at(2) >= 0x80 && at(2) <= 0x8A) || at(2) == 0xA8 || at(2) == 0xA9 || at(2) == 0xAF))
    return 3;  // U+2000..U+200A, U+2028, U+2029, U+202F
  if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Whether QORONDEL reads the text as UTF-8: valid, with a character of
// more than one byte.
bool read_as_utf8(std::string_view s) {
  bool multi = false;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    multi = multi || n > 1;
    i += n;
  }
  return multi;
}

bool code_word(std::string_view w) {
  return w.size() > 1 && w[0] == '$' &&
         ((w[1] >= 'a' && w[1] <= 'z') || (w[1] >= 'A' && w[1] <= 'Z') || w[1] == '#');
}

// The words as the coded-text reader takes them (between the system's
// blanks), where they begin.
struct ReaderWords {
  std::string_view text;
  std::vector<std::size_t> starts, ends, lines;
  explicit ReaderWords(std::string_view t) : text(t) {
    lines.push_back(0);
    for (std::size_t i = 0; i < t.size();) {
      if (ascii_blank(static_cast<unsigned char>(t[i]))) {
        if (t[i] == '\n') lines.push_back(i + 1);
        ++i;
        continue;
      }
      starts.push_back(i);
      while (i < t.size() && !ascii_blank(static_cast<unsigned char>(t[i]))) ++i;
      ends.push_back(i);
    }
  }
  std::string_view word(std::size_t k) const { return text.substr(starts[k], ends[k] - starts[k]); }
  // The word a node placed at pos begins with.
  std::size_t at(const doc::SourcePos& pos) const {
    if (pos.line == 0 || pos.line > lines.size()) return starts.size();
    const std::size_t b = lines[pos.line - 1] + (pos.column > 0 ? pos.column - 1 : 0);
    return static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), b) - starts.begin());
  }
};

// Writes the print as JSON blocks, each display word with the number of
// QORONDEL's word it is.
class PrintWriter {
 public:
  PrintWriter(std::string_view text, const std::vector<std::size_t>& source_starts)
      : words_(text), source_(source_starts) {}

  std::string blocks_json(const std::vector<doc::Block>& blocks) {
    out_ = "[";
    for (const doc::Block& b : blocks) block(b, 0, "");
    return out_ + "]";
  }
  std::string turns_json() const {
    std::string j = "[";
    for (std::size_t i = 0; i < turns_.size(); ++i)
      j += (i ? ",[" : "[") + std::to_string(turns_[i].first) + "," + json_string(turns_[i].second) + "]";
    return j + "]";
  }

 private:
  ReaderWords words_;
  const std::vector<std::size_t>& source_;
  std::string out_;
  bool first_block_ = true;
  std::vector<std::pair<std::int64_t, std::string>> turns_;
  std::int64_t lo_ = 0, hi_ = -1;  // the block's words [lo_, hi_); none while hi_ < 0

  std::int64_t source_word(std::size_t reader_word) const {
    if (reader_word >= words_.starts.size()) return -1;
    // The first of QORONDEL's words within it; none for a word of spaces alone.
    const auto q = std::lower_bound(source_.begin(), source_.end(), words_.starts[reader_word]);
    if (q == source_.end() || *q >= words_.ends[reader_word]) return -1;
    return q - source_.begin();
  }
  void note(std::int64_t q) {
    if (q < 0) return;
    lo_ = hi_ < 0 ? q : std::min(lo_, q);
    hi_ = std::max(hi_, q + 1);
  }

  // A run of display words from the node placed at pos: each the next word
  // of the text that is not a code.
  std::string run(std::string_view shown, const doc::SourcePos& pos, const char* kind) {
    std::size_t r = words_.at(pos);
    return run_from(shown, r, kind);
  }
  // The same from the text's word r, moved on past the run's words.
  std::string run_from(std::string_view shown, std::size_t& r, const char* kind) {
    std::string ws;
    std::size_t n = 0;
    for (std::size_t i = 0; i < shown.size();) {
      while (i < shown.size() && shown[i] == ' ') ++i;
      if (i >= shown.size()) break;
      while (i < shown.size() && shown[i] != ' ') ++i;
      while (r < words_.starts.size() && code_word(words_.word(r))) ++r;
      const std::int64_t q = source_word(r);
      note(q);
      ws += (n++ ? "," : "") + std::to_string(q);
      if (r < words_.starts.size()) ++r;
    }
    std::string j = "{\"t\":" + json_string(shown) + ",\"w\":[" + ws + "]";
    if (kind[0] != '\0') j += std::string(",\"e\":\"") + kind + "\"";
    return j + "}";
  }

  std::string inlines(const std::vector<doc::Inline>& in, const std::string& em) {
    std::string j;
    auto add = [&](const std::string& r) { j += (j.empty() ? "" : ",") + r; };
    for (const doc::Inline& x : in) {
      switch (x.kind) {
        case doc::InlineKind::text: add(run(x.text, x.pos, em.c_str())); break;
        case doc::InlineKind::emphasis: {
          const char t = x.typeform == doc::Typeform::bold ? 'b' : x.typeform == doc::Typeform::underline ? 'u' : 'i';
          const std::string inner = inlines(x.children, em + t);
          if (!inner.empty()) add(inner);
          break;
        }
        case doc::InlineKind::literal: add(run(x.text, x.pos, "c")); break;
        case doc::InlineKind::alternative: add(run(x.text, x.pos, em.c_str())); break;
        case doc::InlineKind::fraction: add(run(x.text, x.pos, em.c_str())); break;
        case doc::InlineKind::image: add(run(x.text, x.pos, "img")); break;
        case doc::InlineKind::note_ref: add(run(x.text, x.pos, "ref")); break;
        case doc::InlineKind::line_break: add("{\"t\":\"\",\"w\":[],\"e\":\"nl\"}"); break;
        case doc::InlineKind::page_turn: {
          const std::int64_t q = source_word(words_.at(x.pos));
          turns_.emplace_back(q, x.text);
          add("{\"t\":" + json_string(x.text) + ",\"w\":[" + std::to_string(q) + "],\"e\":\"pt\"}");
          break;
        }
        case doc::InlineKind::code: break;
      }
    }
    return j;
  }

  void emit(const std::string& fields) {
    out_ += (first_block_ ? "" : ",") + std::string("{") + fields + ",\"a\":" + std::to_string(lo_) +
            ",\"z\":" + std::to_string(hi_) + "}";
    first_block_ = false;
  }

  // Quotations, notes and boxes are flattened: their blocks carry the depth
  // and the note's mark.
  void block(const doc::Block& b, int quote, const std::string& note_mark) {
    lo_ = 0, hi_ = -1;
    std::string f;
    auto common = [&](const char* k) {
      f = std::string("\"k\":\"") + k + "\"";
      if (quote > 0) f += ",\"q\":" + std::to_string(quote);
      if (!note_mark.empty()) f += ",\"n\":" + json_string(note_mark);
    };
    switch (b.kind) {
      case doc::BlockKind::quotation:
        for (const doc::Block& c : b.blocks) block(c, quote + 1, note_mark);
        return;
      case doc::BlockKind::note:
        for (const doc::Block& c : b.blocks) block(c, quote, b.text.empty() ? "*" : b.text);
        return;
      case doc::BlockKind::box:  // boxed material: its blocks, as they stand
        for (const doc::Block& c : b.blocks) block(c, quote, note_mark);
        return;
      case doc::BlockKind::layout: return;
      case doc::BlockKind::page_turn: {
        const std::int64_t q = source_word(words_.at(b.pos));
        turns_.emplace_back(q, b.text);
        note(q);
        common("pt");
        emit(f + ",\"t\":" + json_string(b.text));
        return;
      }
      case doc::BlockKind::code: {
        common("code");
        // Its lines, each a run of its own.
        std::string runs;
        std::size_t r = words_.at(b.pos);
        for (std::string_view rest = b.text; !rest.empty() || runs.empty();) {
          const std::size_t nl = rest.find('\n');
          const std::string_view line = rest.substr(0, nl);
          runs += (runs.empty() ? "" : ",{\"t\":\"\",\"w\":[],\"e\":\"nl\"},") + run_from(line, r, "c");
          if (nl == std::string_view::npos) break;
          rest.remove_prefix(nl + 1);
        }
        if (hi_ < 0) return;
        emit(f + ",\"i\":[" + runs + "]");
        return;
      }
      case doc::BlockKind::table_row: {
        common("row");
        std::string cells;
        for (const doc::Cell& c : b.cells) cells += (cells.empty() ? "[" : ",[") + inlines(c.inlines, "") + "]";
        emit(f + ",\"c\":[" + cells + "]");
        return;
      }
      case doc::BlockKind::heading: common("h"); break;
      case doc::BlockKind::list_item: {
        common("li");
        f += ",\"b\":" + json_string(b.text);
        if (!b.text.empty()) note(source_word(words_.at(b.pos)));
        break;
      }
      case doc::BlockKind::item_continuation: common("cont"); break;
      case doc::BlockKind::lines: common("lines"); break;
      case doc::BlockKind::paragraph: common("p"); break;
    }
    f += ",\"l\":" + std::to_string(b.level);
    const std::string in = inlines(b.inlines, "");
    if (hi_ < 0) return;
    emit(f + ",\"i\":[" + in + "]");
  }
};

}  // namespace

std::vector<std::size_t> source_word_starts(std::string_view text) {
  const bool utf8 = read_as_utf8(text);
  std::vector<std::size_t> starts;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t sp = space_at(text.substr(i), utf8);
    if (sp > 0) {
      in_word = false;
      i += sp;
      continue;
    }
    if (!in_word) starts.push_back(i);
    in_word = true;
    ++i;
  }
  return starts;
}

bool read_line_spans(std::string_view file, std::vector<std::vector<LineSpan>>& pages) {
  pages.clear();
  constexpr std::string_view kFirst = "qorondel line spans 1\n";
  if (file.substr(0, kFirst.size()) != kFirst) return false;
  file.remove_prefix(kFirst.size());
  pages.emplace_back();
  while (!file.empty()) {
    const std::size_t nl = file.find('\n');
    if (nl == std::string_view::npos) return false;
    const std::string_view line = file.substr(0, nl);
    file.remove_prefix(nl + 1);
    if (line == "=") {
      pages.emplace_back();
      continue;
    }
    LineSpan s;
    if (line != "-") {
      const std::size_t sp = line.find(' ');
      if (sp == std::string_view::npos) return false;
      try {
        s.first = std::stoll(std::string(line.substr(0, sp)));
        s.last = std::stoll(std::string(line.substr(sp + 1)));
      } catch (...) {
        return false;
      }
    }
    pages.back().push_back(s);
  }
  // After the last form feed the embosser file has no page.
  if (pages.back().empty()) pages.pop_back();
  return true;
}

std::string print_json(std::string_view text, std::string_view format_codes) {
  const std::vector<doc::FormatCodeName> table = doc::format_code_names(format_codes);
  const doc::Document d = doc::read_coded_text_placed(text, table);
  const std::vector<std::size_t> source = source_word_starts(text);
  PrintWriter w(text, source);
  const std::string blocks = w.blocks_json(d.blocks);
  return "\"print\":" + blocks + ",\"turns\":" + w.turns_json();
}

std::string spans_json(const std::vector<std::vector<LineSpan>>& pages) {
  std::string j = "[";
  for (std::size_t p = 0; p < pages.size(); ++p) {
    j += p ? ",[" : "[";
    for (std::size_t l = 0; l < pages[p].size(); ++l) {
      const LineSpan& s = pages[p][l];
      j += l ? "," : "";
      j += s.first < 0 ? "0" : "[" + std::to_string(s.first) + "," + std::to_string(s.last) + "]";
    }
    j += "]";
  }
  return j + "]";
}

}  // namespace qorstudio
