#include "coded_text_reader.h"

#include <algorithm>
#include <charconv>

#include "builder.h"
#include "words.h"

namespace qor::document {

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; }
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

bool same_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

bool starts_nocase(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && same_nocase(s.substr(0, p.size()), p);
}

// The parameters' letters against the rest of a word: n digits (or none, the
// default), c one character, s the rest.
bool params_fit(std::string_view rest, std::string_view params) {
  for (char p : params) {
    if (p == 'n') {
      while (!rest.empty() && digit(rest[0])) rest.remove_prefix(1);
    } else if (p == 'c') {
      if (rest.empty()) return false;
      rest.remove_prefix(1);
    } else if (p == 's') {
      rest = {};
    }
  }
  return rest.empty();
}

// The number after a code's name ("m4" -> 4), or -1.
int number_after(std::string_view word, std::size_t name) {
  if (word.size() <= name) return -1;
  int n = -1;
  const auto r = std::from_chars(word.data() + name, word.data() + word.size(), n);
  return r.ptr == word.data() + word.size() ? n : -1;
}

bool emphasis_mark(std::string_view w, char kind) {
  return w.size() == 3 && upper(w[0]) == 'E' && upper(w[1]) == upper(kind) &&
         (w[2] == 'i' || w[2] == 'b' || w[2] == 'u' || w[2] == 'I' || w[2] == 'B' || w[2] == 'U');
}

Typeform typeform_of(char c) {
  switch (upper(c)) {
    case 'B': return Typeform::bold;
    case 'U': return Typeform::underline;
    default: return Typeform::italic;
  }
}

// A word of the text as its writer escaped it: a soft hyphen after a '$'
// that stands before a letter or '#' is left out.
std::string unescaped(std::string_view w) {
  std::string s;
  for (std::size_t i = 0; i < w.size(); ++i) {
    s += w[i];
    if (w[i] == '$' && w.substr(i + 1, 2) == "\xC2\xAD") i += 2;
  }
  return s;
}

struct Word {
  std::string_view text;
  bool line_start = false;   // first on its line
  bool paragraph = false;    // after a blank line
};

std::vector<Word> words_of(std::string_view text) {
  std::vector<Word> out;
  bool line_start = true, paragraph = false;
  int newlines = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (blank(text[i])) {
      if (text[i] == '\n') {
        line_start = true;
        if (++newlines >= 2) paragraph = true;
      }
      ++i;
      continue;
    }
    std::size_t e = i;
    while (e < text.size() && !blank(text[e])) ++e;
    out.push_back(Word{text.substr(i, e - i), line_start, paragraph});
    line_start = paragraph = false;
    newlines = 0;
    i = e;
  }
  return out;
}

class Reader {
 public:
  Reader(std::string_view text, const std::vector<FormatCodeName>& table) : w_(words_of(text)), table_(table) {}
  // Every node placed at the line and column of the word it begins with.
  void with_positions(std::string_view text);
  Document run();

 private:
  bool more() const { return at_ < w_.size(); }
  std::string_view peek(std::size_t k = 0) const { return at_ + k < w_.size() ? w_[at_ + k].text : std::string_view(); }
  // The code a word is, without its '$', or empty for a word of text.
  std::string_view code(std::string_view w) const {
    if (w.size() < 2 || w[0] != '$' || !(letter(w[1]) || w[1] == '#')) return {};
    return w.substr(1);
  }
  bool is(std::string_view w, std::string_view name) const { return same_nocase(code(w), name); }
  // A margin code, its cells, or -1.
  int margin(std::string_view w) const {
    const std::string_view c = code(w);
    return !c.empty() && upper(c[0]) == 'M' ? number_after(c, 1) : -1;
  }
  bool block_start(std::size_t k) const;
  // A heading code: $h, or $h2 to $h9 with the level it gives; 0 for none.
  int heading_code(std::string_view w) const {
    const std::string_view c = code(w);
    if (c.empty() || upper(c[0]) != 'H') return 0;
    if (c.size() == 1) return 1;
    return c.size() == 2 && c[1] >= '2' && c[1] <= '9' ? c[1] - '0' : 0;
  }
  bool heading_at(std::size_t k) const { return k < w_.size() && heading_code(w_[k].text) != 0; }
  // A jump to a tab stop ($#2): a cell of a table in columns begins.
  bool tab_jump(std::string_view w) const {
    const std::string_view c = code(w);
    return c.size() >= 2 && c[0] == '#' && c[1] >= '0' && c[1] <= '9';
  }
  // A line from k of a table's tab stops (and the lines it keeps together),
  // all codes, with a row after it: the writer's, which it sets again.
  bool table_setup(std::size_t k) const {
    bool stops = false;
    std::size_t j = k;
    for (; j < w_.size() && (j == k || !w_[j].line_start); ++j) {
      const std::string_view c = code(w_[j].text);
      if (starts_nocase(c, "stb") && is_format_code(c, table_)) stops = true;
      else if (!(starts_nocase(c, "ln") && is_format_code(c, table_))) return false;
    }
    return stops && j < w_.size();
  }
  // The line of dots 2-5 under a table's column headings, from k.
  bool table_rule(std::size_t k) const {
    return k + 1 < w_.size() && w_[k].line_start && is(w_[k].text, "nl") && !w_[k + 1].line_start &&
           starts_nocase(code(w_[k + 1].text), "fill3") && (k + 2 >= w_.size() || w_[k + 2].line_start);
  }
  // A blank line before a heading, on the heading's line.
  bool blank_before_heading(std::size_t k) const {
    return k + 1 < w_.size() && is(w_[k].text, "sl1") && !w_[k + 1].line_start && heading_at(k + 1);
  }
  // Whether the $asc span from k is all of its line: a line of code.
  bool code_line(std::size_t k) const {
    std::size_t j = k + 1;
    while (j < w_.size() && !is(w_[j].text, "asc")) ++j;
    return j + 1 >= w_.size() || w_[j + 1].line_start;
  }
  void quotes(int depth);
  bool linear_table();
  void block();
  void inlines(bool row, bool to_new_line = false);
  void inline_word(bool row, bool to_new_line);
  std::string asc_span();
  void text_word(std::string_view w);
  void literal();
  void image();
  void emphasis();

  // The nodes made from here on begin at word k (with positions).
  void place(std::size_t k);

  std::vector<Word> w_;
  const std::vector<FormatCodeName>& table_;
  const char* base_ = nullptr;        // the text, with positions; else null
  std::vector<std::size_t> lines_;    // where each of its lines begins
  std::size_t at_ = 0;
  Builder out_;
  int margin_ = 0;
  bool box_ = false;  // boxed material open: between its two lines of dots 2356
  int quotes_ = 0;
  bool words_ = false;  // a word of text went into the block open
  bool verse_ = false;  // in lines of verse, whose margins are the lines' own
};

void Reader::with_positions(std::string_view text) {
  base_ = text.data();
  lines_.assign(1, 0);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') lines_.push_back(i + 1);
}

void Reader::place(std::size_t k) {
  if (base_ == nullptr || k >= w_.size()) return;
  const std::size_t at = static_cast<std::size_t>(w_[k].text.data() - base_);
  const auto line = std::upper_bound(lines_.begin(), lines_.end(), at) - 1;
  out_.at_line(static_cast<std::uint32_t>(line - lines_.begin() + 1), static_cast<std::uint32_t>(at - *line + 1));
}

// Where a new block begins: a paragraph or heading code, a blank line, or
// a new line code first on its line (margin codes and page turns before it).
bool Reader::block_start(std::size_t k) const {
  if (k >= w_.size()) return false;
  const Word& w = w_[k];
  if (w.paragraph || is(w.text, "p") || heading_at(k)) return true;
  if (blank_before_heading(k)) return true;
  if (!w.line_start) return false;
  // A blank line on a line of its own stands between blocks.
  if (is(w.text, "sl1") && (k + 1 >= w_.size() || w_[k + 1].line_start)) return true;
  if (table_setup(is(w.text, "sl1") ? k + 1 : k)) return true;
  // Page turns alone on their line stand between blocks.
  bool turns = true;
  for (std::size_t j = k; j < w_.size(); ++j) {
    const std::string_view t = w_[j].text;
    if (j > k && w_[j].line_start) return turns;
    // The blank line that sets a block off comes first on its line.
    if (j == k && is(t, "sl1")) {
      turns = false;
      continue;
    }
    if (is(t, "nl") || is(t, "p") || heading_at(j) || blank_before_heading(j)) return true;
    // Lines kept together stand before a block's own codes as margins do.
    if (starts_nocase(code(t), "ln") && is_format_code(code(t), table_)) {
      turns = false;
      continue;
    }
    const bool turn = starts_nocase(code(t), "pp") && is_format_code(code(t), table_);
    if (margin(t) < 0 && !turn) return false;
    turns = turns && turn;
  }
  return turns;
}

// The deepest quotation a margin can stand for: a braille line has at most
// 47 cells, two a level. A wider margin is no quotation of quotations (and
// would nest hundreds of thousands deep from one code).
constexpr int kDeepestQuotation = 23;

void Reader::quotes(int depth) {
  depth = std::min(depth, kDeepestQuotation);
  while (quotes_ < depth) {
    out_.quote_begin();
    ++quotes_;
  }
  while (quotes_ > depth) {
    out_.quote_end();
    --quotes_;
  }
}

void Reader::text_word(std::string_view w) {
  if (words_) out_.text(" ");
  out_.text(unescaped(w));
  words_ = true;
}

// $asc ... $asc: the words between, one blank apart, a "$asc" inside them
// as its writer broke it.
std::string Reader::asc_span() {
  std::string s;
  for (++at_; more() && !is(peek(), "asc"); ++at_) {
    if (!s.empty()) s += ' ';
    std::string_view w = peek();
    for (std::size_t d = w.find("$\xC2\xAD"); d != std::string_view::npos; d = w.find("$\xC2\xAD")) {
      if (!starts_nocase(w.substr(d + 3), "asc")) {
        s += w.substr(0, d + 3);
        w.remove_prefix(d + 3);
        continue;
      }
      s += w.substr(0, d + 1);
      w.remove_prefix(d + 3);
    }
    s += w;
  }
  if (more()) ++at_;
  return s;
}

void Reader::literal() {
  const std::string s = asc_span();
  if (words_) out_.text(" ");
  out_.literal(s);
  words_ = true;
}

// $tn WORDS$te: an image's description.
void Reader::image() {
  std::string s;
  for (++at_; more(); ++at_) {
    std::string_view w = peek();
    const bool last = w.size() >= 3 && same_nocase(w.substr(w.size() - 3), "$te");
    if (last) w.remove_suffix(3);
    if (!s.empty()) s += ' ';
    s += unescaped(w);
    if (last) {
      ++at_;
      break;
    }
  }
  if (words_) out_.text(" ");
  out_.image(s);
  words_ = true;
}

// $ewT WORD, up to three in a row; $epT WORDS $elT WORD$eeT.
void Reader::emphasis() {
  const std::string_view mark = code(peek());
  const Typeform t = typeform_of(mark[2]);
  if (words_) out_.text(" ");
  out_.emphasis_begin(t);
  bool first = true;
  if (emphasis_mark(mark, 'w')) {
    for (int n = 0; n < 3 && more() && same_nocase(code(peek()), mark) && at_ + 1 < w_.size(); ++n) {
      if (!first) out_.text(" ");
      place(at_ + 1);
      out_.text(unescaped(w_[at_ + 1].text));
      first = false;
      at_ += 2;
    }
    if (first) ++at_;  // a marker with no word after it
    out_.emphasis_end();
    words_ = true;
    return;
  }
  ++at_;
  std::string tail;
  while (more()) {
    std::string_view w = peek();
    if (emphasis_mark(code(w), 'l')) {
      ++at_;
      continue;
    }
    place(at_);
    ++at_;
    const std::size_t ee = w.find("$ee");
    if (ee != std::string_view::npos && ee + 3 < w.size()) {
      if (!first) out_.text(" ");
      out_.text(unescaped(w.substr(0, ee)));
      tail = unescaped(w.substr(ee + 4));
      break;
    }
    if (!first) out_.text(" ");
    out_.text(unescaped(w));
    first = false;
  }
  out_.emphasis_end();
  if (!tail.empty()) out_.text(tail);
  words_ = true;
}

void Reader::inlines(bool row, bool to_new_line) {
  while (more() && !block_start(at_)) {
    const std::size_t before = at_;
    inline_word(row, to_new_line);
    if (at_ == before) return;
  }
}

void Reader::inline_word(bool row, bool to_new_line) {
  {
    place(at_);
    const std::string_view w = peek();
    const std::string_view c = code(w);
    if (to_new_line && is(w, "nl")) return;
    if (c.empty() || !is_format_code(c, table_)) {
      text_word(w);
      ++at_;
    } else if (is(w, "asc")) {
      literal();
    } else if (is(w, "tn")) {
      image();
    } else if (emphasis_mark(c, 'w') || emphasis_mark(c, 'p')) {
      emphasis();
    } else if (is(w, "nl")) {
      out_.line_break();
      ++at_;
    } else if (starts_nocase(c, "pp")) {
      out_.page_turn(c.substr(2));
      ++at_;
    } else if (verse_ && margin(w) >= 0) {
      margin_ = margin(w);
      ++at_;
    } else if (row && (margin(w) >= 0 || is(w, "b3") || tab_jump(w))) {
      if (margin(w) >= 0) margin_ = margin(w);
      if (is(w, "b3") || tab_jump(w)) {
        out_.table_cell();
        words_ = false;
      }
      ++at_;
    } else {
      out_.code(c);
      ++at_;
    }
  }
}

// A table the writer wrote row by row, from at_ at the $nl of its note:
// the note, then rows of entries each ended by a semicolon but the last,
// each after its column heading and a colon where the note says so. Read
// back as its rows, the headings as a row of their own.
bool Reader::linear_table() {
  // The lines the note keeps together with the first row, set again.
  const std::size_t k = at_ + (at_ < w_.size() && starts_nocase(code(w_[at_].text), "ln") ? 1 : 0);
  static constexpr std::string_view note[] = {"Table", "written", "row", "by", "row:"};
  if (!(k + 7 < w_.size() && is(w_[k].text, "nl") && margin(w_[k + 1].text) == margin_ + 2 &&
        is(w_[k + 2].text, "tn")))
    return false;
  for (std::size_t i = 0; i < 5; ++i)
    if (w_[k + 3 + i].text != note[i] || w_[k + 3 + i].line_start) return false;
  std::size_t end = k + 8;
  bool headed = false;
  for (; end < w_.size() && !w_[end].line_start; ++end) {
    headed = headed || w_[end].text == "heading";
    const std::string_view t = w_[end].text;
    if (t.size() >= 3 && same_nocase(t.substr(t.size() - 3), "$te")) break;
  }
  if (end >= w_.size() || w_[end].line_start) return false;
  at_ = end + 1;
  quotes(margin_ / 2);
  bool first = true;
  // Each row: [$mN] $nl $mN+2 and its words to the next block.
  while (more()) {
    std::size_t r = at_;
    if (margin(w_[r].text) == margin_ && w_[r].line_start) ++r;
    if (!(r + 2 < w_.size() && (w_[r].line_start || r != at_) && is(w_[r].text, "nl") &&
          margin(w_[r + 1].text) == margin_ + 2 && code(w_[r + 2].text).empty()))
      break;
    std::size_t stop = r + 2;
    while (stop < w_.size() && !block_start(stop)) ++stop;
    // The entries: [from, to) of words, the heading's words before them.
    struct Entry {
      std::size_t head_from, from, to;
    };
    std::vector<Entry> entries;
    std::size_t e = r + 2;
    while (e < stop) {
      Entry en{e, e, e};
      if (headed) {
        std::size_t h = e;
        while (h < stop && !(w_[h].text.size() > 1 && w_[h].text.back() == ':')) ++h;
        if (h < stop) en.from = h + 1;  // else an entry without its heading
      }
      std::size_t t = en.from;
      while (t < stop && !(w_[t].text.size() > 1 && w_[t].text.back() == ';')) ++t;
      if (t < stop) {
        w_[t].text.remove_suffix(1);
        ++t;
      }
      en.to = t;
      entries.push_back(en);
      e = t;
    }
    if (first && headed) {
      out_.table_row();
      out_.heading_row();
      for (const Entry& en : entries) {
        out_.table_cell();
        for (std::size_t h = en.head_from; h < en.from; ++h) {
          if (h != en.head_from) out_.text(" ");
          std::string_view t = w_[h].text;
          if (h + 1 == en.from) t.remove_suffix(1);  // the colon
          out_.text(unescaped(t));
        }
      }
      out_.end_block();
    }
    first = false;
    out_.table_row();
    for (const Entry& en : entries) {
      out_.table_cell();
      words_ = false;
      at_ = en.from;
      while (at_ < en.to) {
        const std::size_t before = at_;
        inline_word(true, false);
        if (at_ == before) ++at_;
      }
    }
    out_.end_block();
    at_ = stop;
  }
  return true;
}

void Reader::block() {
  const Word& first = w_[at_];
  out_.end_block();
  // The blank line that sets off a list, verse or a table, which the
  // writer puts back where it is due.
  if (is(peek(), "sl1") && at_ + 1 < w_.size() && !w_[at_ + 1].line_start && !heading_at(at_ + 1)) ++at_;
  if (table_setup(at_))
    for (const std::size_t from = at_; more() && (at_ == from || !w_[at_].line_start);) ++at_;
  // Margin codes and page turns before the block's own.
  for (; more(); ++at_) {
    const std::string_view w = peek();
    place(at_);
    if (margin(w) >= 0) margin_ = margin(w);
    else if (starts_nocase(code(w), "pp") && is_format_code(code(w), table_)) out_.page_turn(code(w).substr(2));
    else break;
  }
  words_ = false;
  place(at_);
  if (linear_table()) return;
  const std::string_view w = peek();
  if (blank_before_heading(at_) || (is(w, "nl") && !w_[at_ + 1 < w_.size() ? at_ + 1 : at_].line_start &&
                                    heading_at(at_ + 1)))
    ++at_;
  if (heading_at(at_)) {
    // $h2 stands in cell 5, four cells past its quotation's margin.
    const int given = heading_code(peek());
    ++at_;
    const bool main = is(peek(), "cs");
    if (main) ++at_;
    quotes(std::max(margin_ - (given == 2 ? 4 : 0), 0) / 2);
    out_.heading(main ? 1 : given == 1 ? 2 : given);
    inlines(false, true);
    if (is(peek(), "nl")) ++at_;
    if (main && is(peek(), "sl1")) ++at_;
    out_.end_block();
    return;
  }
  if (is(w, "p") || (first.paragraph && code(w).empty())) {
    const bool coded = is(w, "p");
    if (coded) ++at_;
    quotes(0);
    out_.paragraph();
    // A paragraph after a blank line begins at its own first word, which
    // inlines would take for the start of the next block.
    if (!coded) inline_word(false, false);
    inlines(false);
    return;
  }
  if (is(w, "nl") && is(peek(1), "fill747")) {
    // A line of dots 2356 across the page: where boxed material begins or ends.
    at_ += 2;
    if (box_) out_.box_end();
    else out_.box_begin();
    box_ = !box_;
    return;
  }
  if (is(w, "nl")) {
    // New lines alone: a block with no words writes its line breaks only.
    std::size_t end = at_;
    while (end < w_.size() && is(w_[end].text, "nl") && (end == at_ || !block_start(end))) ++end;
    if (end == w_.size() || block_start(end)) {
      out_.paragraph();
      for (; at_ < end; ++at_) out_.line_break();
      out_.end_block();
      return;
    }
    ++at_;
    const std::string_view next = peek();
    const int b = code(next).size() > 1 && upper(code(next)[0]) == 'B' ? number_after(code(next), 1) : -1;
    if (b >= 2 && (b - 2) % 2 == 0 && b - 2 == margin_) {
      ++at_;
      quotes(margin_ / 2);
      out_.paragraph();
      inlines(false);
      return;
    }
    if (is(next, "asc") && code_line(at_)) {
      quotes(margin_ / 2);
      std::string lines;
      while (true) {
        const std::string line = asc_span();
        if (!lines.empty()) lines += '\n';
        lines += line;
        // The next line of the same block of code.
        if (!(more() && w_[at_].line_start && is(peek(), "nl") && is(peek(1), "asc") && code_line(at_ + 1))) break;
        ++at_;
      }
      out_.end_block();
      out_.code_block(lines);
      return;
    }
    // A label: a word and the runover margin after it on its line.
    const int label_margin = at_ + 1 < w_.size() && !w_[at_ + 1].line_start ? margin(peek(1)) : -1;
    if (!next.empty() && label_margin == margin_ + 2 && (is(next, "li") || code(next).empty())) {
      const int depth = margin_ / 2 - quotes_;
      quotes(depth < 0 ? margin_ / 2 : quotes_);
      place(at_);
      out_.list_item(margin_ / 2 - quotes_, is(next, "li") ? std::string() : unescaped(next));
      margin_ = label_margin;
      at_ += 2;
      inlines(false);
      return;
    }
    // A row when its cells are set apart, at the margin of its quotation.
    bool row = false;
    for (std::size_t k = at_; k < w_.size() && !block_start(k); ++k)
      row = row || is(w_[k].text, "b3") || tab_jump(w_[k].text);
    // Lines or a row of one cell: their runover margin first after $nl.
    const bool runover = margin(next) == margin_ + 2;
    if (!row && !runover && margin_ > 2 * quotes_) {
      out_.item_continue((margin_ - 2 * quotes_ - 2) / 2);
      inlines(false);
      return;
    }
    // A line of one with its runover margin reads as a row of one cell,
    // which the writer writes alike.
    if (runover && !row) {
      row = true;
      for (std::size_t k = at_; k < w_.size() && !block_start(k); ++k) row = row && !is(w_[k].text, "nl");
    }
    quotes(margin_ / 2);
    if (row) out_.table_row();
    else out_.lines();
    verse_ = !row;
    inlines(row);
    verse_ = false;
    if (row && table_rule(at_)) {
      out_.heading_row();
      at_ += 2;
    }
    out_.end_block();
    return;
  }
  // Codes on their own, or text with no block code before it.
  if (!code(w).empty() && is_format_code(code(w), table_) && !is(w, "asc") && !is(w, "tn")) {
    out_.layout(code(w));
    ++at_;
    return;
  }
  inlines(false);
}

Document Reader::run() {
  std::string title;
  if (more() && is(peek(), "hd")) {
    for (++at_; more() && !is(peek(), "nl"); ++at_) {
      if (!title.empty()) title += ' ';
      title += unescaped(peek());
    }
    if (more()) ++at_;
  }
  while (more()) {
    const std::size_t before = at_;
    block();
    if (at_ == before) ++at_;  // nothing could be made of it
  }
  out_.end_block();
  Document d = out_.finish();
  d.meta.title = collapse_blanks(title);
  return d;
}

}  // namespace

std::vector<FormatCodeName> format_code_names(std::string_view file_text) {
  std::vector<FormatCodeName> names;
  bool header = true;
  for (std::size_t pos = 0; pos < file_text.size();) {
    std::size_t nl = file_text.find('\n', pos);
    if (nl == std::string_view::npos) nl = file_text.size();
    std::string_view line = file_text.substr(pos, nl - pos);
    pos = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (header) {
      header = !line.empty();
      continue;
    }
    std::string_view in = line.substr(0, line.find_first_of(" \t"));
    if (!in.empty() && in[0] == '\x01') in.remove_prefix(1);  // the byte every code word begins with
    if (in.empty()) continue;
    std::size_t k = 0;
    while (k < in.size() && !(in[k] >= 'a' && in[k] <= 'z')) ++k;
    names.push_back(FormatCodeName{std::string(in.substr(0, k)), std::string(in.substr(k))});
  }
  return names;
}

bool is_format_code(std::string_view w, const std::vector<FormatCodeName>& table) {
  static constexpr std::string_view markers[] = {"asc", "alt", "eb", "li", "tn", "te"};
  for (std::string_view m : markers)
    if (same_nocase(w, m)) return true;
  if (emphasis_mark(w, 'w') || emphasis_mark(w, 'p') || emphasis_mark(w, 'l') || emphasis_mark(w, 'e')) return true;
  if (starts_nocase(w, "ev") && params_fit(w.substr(2), "n")) return true;
  if (w.size() > 1 && upper(w[0]) == 'F' && digit(w[1])) return true;
  for (const FormatCodeName& c : table)
    if (starts_nocase(w, c.core) && params_fit(w.substr(c.core.size()), c.params)) return true;
  return false;
}

Document read_coded_text(std::string_view text, const std::vector<FormatCodeName>& table) {
  return Reader(text, table).run();
}

Document read_coded_text_placed(std::string_view text, const std::vector<FormatCodeName>& table) {
  Reader r(text, table);
  r.with_positions(text);
  return r.run();
}

}  // namespace qor::document
