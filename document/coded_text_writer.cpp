#include "coded_text_writer.h"

#include "words.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qor::document {

// The writer's engine: the calls of a reader, in the order of the
// document's parts, written as coded text. A block's words are gathered in
// one buffer (plain words in a row as one token) and the block is written
// when the next begins.
class CodedText {
 public:
  // Blocks. Each starts a new line of layout; the block before it ends.
  void paragraph();
  void heading(int level);  // 1 is a main heading
  // A list item at depth 0 (outermost) or deeper; an empty label is a bullet.
  void list_item(int depth, std::string_view label);
  // A further paragraph of the list item at that depth, at its runover margin.
  void item_continue(int depth);
  // Lines kept as they are (verse, an address): each at the margin.
  void lines();
  void table_row();
  void table_cell();
  // A table in columns: the tab stop of each column after the first (a
  // column from 1, the quotation's margin counted in) and the lines kept
  // together at its start. The rows that follow, until table_end, put each
  // cell after the first at its stop.
  void table_columns(const std::vector<int>& stops, int keep);
  // The line of dots 2-5 under the column headings, width cells long.
  void table_rule(int width);
  // A table row by row: the note that says how, then rows of text.
  void table_linear(std::string_view note);
  void table_end();
  int quote_margin() const { return 2 * quote_depth_; }
  // A code block: each of its lines on a line of its own, letter for letter.
  void code_block(std::string_view text);
  void quote_begin();
  void quote_end();
  // A paragraph of a note: its first line four cells further in than the
  // margin's two, runovers at the margin's (cells 7 and 5).
  void note_paragraph();
  // The line of dots 2356 across the page above and below boxed material.
  void box_line();
  void end_block();

  // Inline content of the current block.
  void text(std::string_view utf8);
  // Punctuation joined to the word before it, blanks after that word or
  // not: the semicolon after an entry of a table written row by row.
  void attach(std::string_view punctuation);
  void emphasis_begin(Typeform t);
  void emphasis_end();
  void literal(std::string_view utf8);  // written letter for letter
  void line_break();
  void image(std::string_view alt);
  // A print page turn; the label is the number of the page that begins.
  void page_turn(std::string_view label);

  // A format code inside the text, as written ("$b3").
  void code(std::string_view coded) { raw(coded); }
  // Codes on a line of their own between blocks.
  void layout(const std::vector<std::string>& codes);

  // The running head.
  void set_title(std::string_view title);

  // Room for the coded text of a source of this many bytes.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }
  std::string finish();

 private:
  // A token's text lives in buf_, the block's one buffer; the word being
  // gathered is its tail, from word_start_.
  struct Token {
    enum Kind : unsigned char { word, literal, raw, cell } kind = word;
    Typeform typeform = Typeform::italic;
    bool image_begin = false, image_end = false;  // "$tn " before, "$te" after
    int span = -1;  // emphasis span, -1 for none
    std::size_t from = 0, size = 0;
    std::size_t emphasis_end = std::string::npos;  // where in the word emphasis ended
  };

  void code_line(std::string_view line);
  enum class Block { none, paragraph, heading, item, more, verse, table, note };
  // Lists, verse and tables are set off from what is around them by a
  // blank line; a stanza from the next as well.
  enum class Group { none, text, list, verse, table };
  static Group group_of(Block kind);
  void set_off(Group g);
  void blank_line();

  void start_block(Block kind, int level, std::string_view label);
  void flush();
  void end_word() {
    if (word_start_ != buf_.size) end_word_slow(buf_.size);
  }
  void end_word_slow(std::size_t end);
  void push(Token::Kind kind, std::size_t from, std::size_t size, int span = -1,
            Typeform typeform = Typeform::italic);
  void push_text(Token::Kind kind, std::string_view text);
  // Whether a plain word from `from` can join the token before it.
  bool mergeable(std::size_t from) const {
    if (tokens_.empty()) return false;
    const Token& b = tokens_.back();
    return b.kind == Token::word && b.span < 0 && !b.image_end && b.from + b.size + 1 == from;
  }
  std::string_view text_of(const Token& t) const { return std::string_view(buf_.data.get() + t.from, t.size); }
  void close_cell();
  void clear_tokens();
  std::string head() const;
  void begin_write();
  void set_margin(int cells);
  void raw(std::string_view code);
  void render();
  void render_word(const Token& w, std::string_view mark);
  void render_literal(std::string_view s);

  std::string out_;
  std::size_t body_start_ = 0;  // the running head written before, if any
  std::string title_;
  bool written_ = false;  // a block with text has been written
  Block block_ = Block::none;
  int level_ = 0;         // heading level or list depth
  std::string label_;
  std::vector<Token> tokens_;
  // Grown without being filled first: text() writes into the room it takes.
  struct Chars {
    std::unique_ptr<char[]> data;
    std::size_t size = 0, cap = 0;
    char* room(std::size_t more);  // where the next bytes go, with at least more free
    void append(std::string_view s);
  };
  Chars buf_;
  std::size_t word_start_ = 0;
  bool word_at_ = false;  // the word in hand holds an '@'
  int word_span_ = -1;
  std::size_t word_emphasis_end_ = std::string::npos;
  int emphasis_depth_ = 0;
  int span_ = -1;
  int next_span_ = 0;
  Typeform typeform_ = Typeform::italic;
  int quote_depth_ = 0;
  int margin_ = 0;
  int margin_base_ = 0;
  Group group_ = Group::none;  // of the last block written with text
  bool blank_ = false;         // the last thing written was a blank line
  bool blank_due_ = false;     // the block being written is set off
  bool after_heading_ = false;  // the last block written was a heading
  // The row's cells so far: whether one has begun, and where the last did.
  bool row_text_ = false;
  std::size_t cell_from_ = 0;
  enum class TableForm { cells, columns, linear } table_form_ = TableForm::cells;
};

namespace {

constexpr bool blank_char(unsigned c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

struct BlankTable {
  bool is[256] = {};
  constexpr BlankTable() {
    for (unsigned c = 0; c < 256; ++c) is[c] = blank_char(c);
  }
};
constexpr BlankTable kBlank;

bool is_blank(unsigned char c) { return kBlank.is[c]; }

// A '$' before a letter or '#' would start a code; a soft hyphen after it,
// which the table writes as nothing, keeps it the dollar sign. The text
// between dollars is copied in runs.
void escape(std::string& out, std::string_view w) {
  const char* p = w.data();
  std::size_t n = w.size();
  while (const void* d = n != 0 ? std::memchr(p, '$', n) : nullptr) {
    const std::size_t k = static_cast<std::size_t>(static_cast<const char*>(d) - p) + 1;
    out.append(p, k);
    if (k < n && (std::isalpha(static_cast<unsigned char>(p[k])) || p[k] == '#')) out += "\xC2\xAD";
    p += k;
    n -= k;
  }
  out.append(p, n);
}

}  // namespace

bool all_blank(std::string_view t) {
  for (char c : t)
    if (!is_blank(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string collapse_blanks(std::string_view t) {
  std::string s;
  bool gap = false;
  for (char ch : t) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_blank(c)) {
      gap = !s.empty();
      continue;
    }
    if (gap) s += ' ';
    gap = false;
    s += static_cast<char>(c);
  }
  return s;
}

namespace {

char typeform_letter(Typeform t) {
  switch (t) {
    case Typeform::bold: return 'b';
    case Typeform::underline: return 'u';
    default: return 'i';
  }
}

// The C locale's tolower (no program of the suite sets another), inline.
constexpr char ascii_lower(unsigned char c) {
  return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

bool starts_nocase(std::string_view s, std::string_view p) {
  if (s.size() < p.size()) return false;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (ascii_lower(static_cast<unsigned char>(s[i])) != p[i]) return false;
  return true;
}

void append_number(std::string& out, int n) {
  char b[16];
  const auto r = std::to_chars(b, b + sizeof b, n);
  out.append(b, r.ptr);
}

// Inline in the writer's word loop.
[[gnu::always_inline]] inline bool address(std::string_view w) {
  // Each prefix below begins with one of these letters.
  const int c0 = w.empty() ? 0 : ascii_lower(static_cast<unsigned char>(w[0]));
  if ((c0 == 'h' || c0 == 'f' || c0 == 'm' || c0 == 'w') &&
      (starts_nocase(w, "http://") || starts_nocase(w, "https://") || starts_nocase(w, "ftp://") ||
       starts_nocase(w, "mailto:") || (starts_nocase(w, "www.") && w.size() > 4)))
    return true;
  std::size_t at = w.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  std::size_t dot = w.find('.', at + 2);
  return dot != std::string_view::npos && dot + 1 < w.size() &&
         std::isalnum(static_cast<unsigned char>(w[dot + 1]));
}

}  // namespace

bool looks_like_address(std::string_view w) { return address(w); }

void CodedText::set_margin(int cells) {
  if (cells == margin_) return;
  out_ += "$m";
  append_number(out_, cells);
  out_ += ' ';
  margin_ = cells;
}

void CodedText::push(Token::Kind kind, std::size_t from, std::size_t size, int span, Typeform typeform) {
  Token t;
  t.kind = kind;
  t.from = from;
  t.size = size;
  t.span = span;
  t.typeform = typeform;
  tokens_.push_back(t);
}

// After the word in hand, if any, has ended.
void CodedText::push_text(Token::Kind kind, std::string_view text) {
  push(kind, buf_.size, text.size());
  buf_.append(text);
  word_start_ = buf_.size;
}

void CodedText::raw(std::string_view code) {
  end_word();
  push_text(Token::raw, code);
}

char* CodedText::Chars::room(std::size_t more) {
  if (cap - size < more) {
    const std::size_t want = std::max(size + more, 2 * cap + 64);
    std::unique_ptr<char[]> bigger(new char[want]);
    if (size != 0) std::memcpy(bigger.get(), data.get(), size);
    data = std::move(bigger);
    cap = want;
  }
  return data.get() + size;
}

void CodedText::Chars::append(std::string_view s) {
  if (s.empty()) return;
  std::memcpy(room(s.size()), s.data(), s.size());
  size += s.size();
}

// The word from word_start_ to end, whatever it is.
void CodedText::end_word_slow(std::size_t end) {
  const std::size_t from = word_start_, size = end - from;
  const std::string_view w(buf_.data.get() + from, size);
  if (address(w)) {
    // Sentence punctuation after an address is no part of it.
    std::size_t cut = size;
    while (cut > 0 && std::string_view(".,;:!?)]'\"").find(w[cut - 1]) != std::string_view::npos) --cut;
    push(Token::literal, from, cut);
    if (cut < size) push(Token::word, from + cut, size - cut);
  } else if (word_span_ < 0 && mergeable(from)) {
    // Plain words in a row render as they stand in the buffer, one blank
    // apart: one token holds them all.
    tokens_.back().size = end - tokens_.back().from;
  } else {
    push(Token::word, from, size, word_span_, typeform_);
    tokens_.back().emphasis_end = word_emphasis_end_;
  }
  word_start_ = end;
  word_span_ = -1;
  word_emphasis_end_ = std::string::npos;
  word_at_ = false;
}

namespace {

// Whether a word without an '@' may begin with an address prefix: the
// letter and the ':' or '.' where "http://", "https://", "ftp://",
// "mailto:" or "www." would have them.
bool maybe_prefix(const char* w, std::size_t n) {
  if (n < 5) return false;
  const unsigned c0 = static_cast<unsigned char>(w[0]) | 0x20u;
  if (c0 != 'h' && c0 != 'f' && c0 != 'm' && c0 != 'w') return false;
  return w[3] == ':' || w[3] == '.' || w[4] == ':' || (n > 5 && w[5] == ':') || (n > 6 && w[6] == ':');
}

// Copies the letters from p[i] up to the next blank or the end into
// base + pos, eight at a time up to the next byte below '!' (which may be a
// blank); a copy may write up to eight bytes past what it counts.
inline void copy_letters(const char* p, std::size_t n, std::size_t& i, char* base, std::size_t& pos) {
  for (;;) {
    if (n - i >= 8) {
      std::uint64_t x;
      std::memcpy(&x, p + i, 8);
      std::memcpy(base + pos, &x, 8);
      const std::uint64_t low = (x - 0x2121212121212121u) & ~x & 0x8080808080808080u;
      if (low == 0) {
        i += 8;
        pos += 8;
        continue;
      }
      const std::size_t k = static_cast<std::size_t>(std::countr_zero(low)) >> 3;
      i += k;
      pos += k;
      if (is_blank(static_cast<unsigned char>(p[i]))) return;
      ++i;  // a control character, part of the word
      ++pos;
      continue;
    }
    while (i < n && !is_blank(static_cast<unsigned char>(p[i]))) base[pos++] = p[i++];
    return;
  }
}

// What text() needs to know of a text before it: whether it holds an '@';
// whether a word could begin an address by its prefix (a ':', or a '.'
// after three w's); whether its blanks are single spaces and it holds no
// control character, so that a part of it from a letter on is the letters
// as the buffer holds them.
struct TextScan {
  bool at = false, prefix = false, single_spaced = true;
};

inline bool www_before(const char* p, std::size_t k) {
  return k >= 3 && (p[k - 1] | 0x20) == 'w' && (p[k - 2] | 0x20) == 'w' && (p[k - 3] | 0x20) == 'w';
}

TextScan scan_text(const char* p, std::size_t n) {
  TextScan r;
  bool space = false;  // the byte before was a space
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time.
  const __m128i blank = _mm_set1_epi8(' '), at = _mm_set1_epi8('@'), colon = _mm_set1_epi8(':'),
                dot = _mm_set1_epi8('.');
  unsigned carry = 0;
  for (; n - i >= 16; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto spaces = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, blank)));
    const auto low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(v, blank), blank)));
    if (low != spaces || (spaces & ((spaces << 1) | carry)) != 0) r.single_spaced = false;
    carry = spaces >> 15;
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, at)) != 0) r.at = true;
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, colon)) != 0) r.prefix = true;
    for (auto dots = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, dot))); dots != 0; dots &= dots - 1)
      if (www_before(p, i + static_cast<std::size_t>(std::countr_zero(dots)))) r.prefix = true;
  }
  space = carry != 0;
#endif
  for (; i < n; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    if (c < 0x20 || (c == ' ' && space)) r.single_spaced = false;
    space = c == ' ';
    if (c == '@') r.at = true;
    if (c == ':' || (c == '.' && www_before(p, i))) r.prefix = true;
  }
  return r;
}

}  // namespace

void CodedText::text(std::string_view t) {
  if (block_ == Block::none) {
    if (all_blank(t)) return;
    start_block(Block::paragraph, 0, "");
  }
  const char* p = t.data();
  const std::size_t n = t.size();
  if (n == 0) return;
  // Written straight into the buffer: a word begins one blank after what
  // it holds, so that a plain word joins the plain words before it by
  // lengthening their token. Anything else goes through end_word_slow.
  // The room taken covers a blank before each word and the last copy's
  // overrun. The state is kept in locals, as the stores through base could
  // alias the members.
  const TextScan scan = scan_text(p, n);
  const bool at = scan.at;
  const int span = span_;
  // No word begun here can be an address or emphasised.
  const bool plain = span < 0 && !at && !scan.prefix;
  char* const base = buf_.room(n + n / 2 + 2 + 8) - buf_.size;
  std::size_t pos = buf_.size, ws = word_start_;
  bool in_word = ws != pos;
  bool word_at = word_at_;
  int word_span = word_span_;
  bool join = mergeable(in_word ? ws : pos + 1);  // the next plain word can join the last token
  if (in_word && !is_blank(static_cast<unsigned char>(p[0])) && word_span < 0) word_span = span;
  std::size_t i = 0;
  while (i < n) {
    if (!in_word && join && plain) {
      // Every word from here joins the last token.
      Token& last = tokens_.back();
      while (i < n && is_blank(static_cast<unsigned char>(p[i]))) ++i;
      if (i < n && scan.single_spaced) {
        // The rest as it stands, in one copy; a word at its end may go on.
        const bool whole = p[n - 1] == ' ';
        const std::size_t len = n - i - (whole ? 1 : 0), start = pos + 1;
        base[pos] = ' ';
        std::memcpy(base + start, p + i, len);
        pos = start + len;
        if (whole) {
          last.size = pos - last.from;
          ws = pos;
        } else {
          in_word = true;
          word_span = span;
          ws = start;
          if (const void* sp = memrchr(base + start, ' ', len)) {
            const auto e = static_cast<std::size_t>(static_cast<const char*>(sp) - base);
            last.size = e - last.from;
            ws = e + 1;
          }
        }
        break;
      }
      std::size_t end = 0;  // of the last whole word
      for (;;) {
        while (i < n && is_blank(static_cast<unsigned char>(p[i]))) ++i;
        if (i == n) break;
        base[pos++] = ' ';
        ws = pos;
        copy_letters(p, n, i, base, pos);
        if (i == n) {
          in_word = true;
          word_span = span;
          break;
        }
        end = pos;
        ++i;
      }
      if (end != 0) last.size = end - last.from;
      if (!in_word) ws = pos;
      break;
    }
    if (!is_blank(static_cast<unsigned char>(p[i]))) {
      if (!in_word) {
        base[pos++] = ' ';
        ws = pos;
        in_word = true;
        if (word_span < 0) word_span = span;
      }
      copy_letters(p, n, i, base, pos);
      if (i == n) break;
    }
    // p[i] is a blank.
    ++i;
    if (!in_word) continue;
    in_word = false;
    if (join && word_span < 0 && !at && !word_at && !maybe_prefix(base + ws, pos - ws)) {
      tokens_.back().size = pos - tokens_.back().from;
    } else {
      word_start_ = ws;
      word_span_ = word_span;
      end_word_slow(pos);
      word_span = -1;
      word_at = false;
      join = mergeable(pos + 1);
    }
    ws = pos;
  }
  buf_.size = pos;
  word_start_ = ws;
  word_span_ = word_span;
  if (in_word && at && std::memchr(base + ws, '@', pos - ws) != nullptr) word_at = true;
  word_at_ = word_at;
}

void CodedText::attach(std::string_view p) {
  if (word_start_ == buf_.size && !tokens_.empty() && tokens_.back().kind == Token::word &&
      tokens_.back().from + tokens_.back().size == buf_.size && !tokens_.back().image_end) {
    buf_.append(p);
    tokens_.back().size += p.size();
    word_start_ = buf_.size;
    return;
  }
  text(p);
}

void CodedText::emphasis_begin(Typeform t) {
  if (emphasis_depth_++ == 0) {
    span_ = next_span_++;
    typeform_ = t;
  }
}

void CodedText::emphasis_end() {
  if (emphasis_depth_ == 0) return;
  if (--emphasis_depth_ > 0) return;
  // The passage ends inside the word: the punctuation after stays outside.
  if (word_start_ != buf_.size && word_span_ == span_) word_emphasis_end_ = buf_.size - word_start_;
  span_ = -1;
}

void CodedText::literal(std::string_view t) {
  std::string s = collapse_blanks(t);
  if (s.empty()) return;
  if (block_ == Block::none) start_block(Block::paragraph, 0, "");
  end_word();
  push_text(Token::literal, s);
}

void CodedText::line_break() {
  if (block_ == Block::heading || block_ == Block::table || block_ == Block::none) {
    end_word();
    return;
  }
  if (block_ == Block::verse) {
    // Each line at the margin, its runovers two cells in.
    const int base = 2 * quote_depth_;
    raw("$m" + std::to_string(base));
    raw("$nl");
    raw("$m" + std::to_string(base + 2));
    return;
  }
  raw("$nl");
}

void CodedText::image(std::string_view alt) {
  std::string s = collapse_blanks(alt);
  if (s.empty()) return;
  if (block_ == Block::none) start_block(Block::paragraph, 0, "");
  end_word();
  std::size_t first = tokens_.size();
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t sp = s.find(' ', pos);
    if (sp == std::string::npos) sp = s.size();
    push_text(Token::word, std::string_view(s).substr(pos, sp - pos));
    pos = sp + 1;
  }
  tokens_[first].image_begin = true;
  tokens_.back().image_end = true;
}

std::string page_number(std::string_view label) {
  std::string l;
  for (char ch : label)
    if (std::isalnum(static_cast<unsigned char>(ch)) && l.size() < 10) l += ch;
  return l;
}

void CodedText::page_turn(std::string_view label) {
  const std::string l = page_number(label);
  if (l.empty()) return;
  // A page that begins before a block's first word (a marker at the start
  // of a heading, as much as one between blocks) begins before the block's
  // codes, in every format alike.
  bool text = word_start_ != buf_.size;  // a word in hand
  for (const Token& t : tokens_) text = text || t.kind != Token::raw;
  if (block_ == Block::none || !text) {
    if (!out_.empty()) out_ += '\n';
    out_ += "$pp";
    out_ += l;
    return;
  }
  raw("$pp" + l);
}

namespace {

std::string joined(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string s;
  s.reserve(a.size() + b.size() + c.size());
  s += a;
  s += b;
  s += c;
  return s;
}

}  // namespace

void CodedText::set_title(std::string_view title) { title_ = collapse_blanks(title); }

void CodedText::layout(const std::vector<std::string>& codes) {
  flush();
  if (codes.empty()) return;
  begin_write();
  if (out_.size() != body_start_) out_ += '\n';
  for (std::size_t i = 0; i < codes.size(); ++i) {
    if (i != 0) out_ += ' ';
    out_ += '$';
    out_ += codes[i];
  }
  // A blank line of the document's own sets off what follows as well.
  blank_ = codes.size() == 1 && (codes[0] == "sl1" || codes[0] == "SL1");
  written_ = true;
}

CodedText::Group CodedText::group_of(Block kind) {
  switch (kind) {
    case Block::item:
    case Block::more: return Group::list;
    case Block::verse: return Group::verse;
    case Block::table: return Group::table;
    case Block::none: return Group::none;
    default: return Group::text;
  }
}

// Before a block of group g is written: a blank line is due where a list,
// verse or a table begins or ends, and between two stanzas.
void CodedText::set_off(Group g) {
  const bool apart = g != group_;
  const bool off = (apart && (g == Group::list || g == Group::verse || g == Group::table ||
                              group_ == Group::list || group_ == Group::verse || group_ == Group::table)) ||
                   (g == Group::verse && group_ == Group::verse);
  // A table in columns or not is set off from a heading before it too.
  blank_due_ = (off && group_ != Group::none) || (g == Group::table && after_heading_);
  after_heading_ = false;
  group_ = g;
}

// The blank line due, first on the block's line, unless one was just
// written.
void CodedText::blank_line() {
  if (blank_due_ && !blank_ && written_) {
    out_ += "$sl1 ";
    blank_ = true;
  }
  blank_due_ = false;
}

void CodedText::start_block(Block kind, int level, std::string_view label) {
  flush();
  row_text_ = false;
  cell_from_ = 0;
  block_ = kind;
  level_ = level;
  label_ = std::string(label);
}

void CodedText::paragraph() { start_block(Block::paragraph, 0, ""); }
void CodedText::heading(int level) { start_block(Block::heading, level, ""); }
void CodedText::list_item(int depth, std::string_view label) { start_block(Block::item, depth, label); }
void CodedText::item_continue(int depth) { start_block(Block::more, depth, ""); }
void CodedText::lines() { start_block(Block::verse, 0, ""); }
void CodedText::table_row() { start_block(Block::table, 0, ""); }
void CodedText::note_paragraph() { start_block(Block::note, 0, ""); }
void CodedText::end_block() { flush(); }

void CodedText::box_line() {
  flush();
  begin_write();
  if (out_.size() != body_start_) out_ += '\n';
  set_margin(2 * quote_depth_);
  // A fill past the line's end stops at it: a whole line at any width.
  out_ += "$nl $fill747";
  written_ = true;
}

void CodedText::close_cell() {
  // An empty cell keeps its place in the row. Only the cell's own tokens
  // are looked at, so that a cell costs the same in any column.
  bool empty = true;
  for (std::size_t k = cell_from_; k < tokens_.size(); ++k)
    if (tokens_[k].kind == Token::word || tokens_[k].kind == Token::literal) empty = false;
  if (empty) push_text(Token::word, "-");
}

void CodedText::table_cell() {
  if (block_ != Block::table) {
    table_row();
    return;
  }
  end_word();
  if (!row_text_) {
    // The row's first cell.
    row_text_ = true;
    cell_from_ = tokens_.size();
    return;
  }
  close_cell();
  push_text(Token::cell, "");
  cell_from_ = tokens_.size();
}

void CodedText::table_columns(const std::vector<int>& stops, int keep) {
  flush();
  begin_write();
  if (out_.size() != body_start_) out_ += '\n';
  const bool after_table = group_ == Group::table;  // two tables are set apart as well
  set_off(Group::table);
  blank_due_ = blank_due_ || after_table;
  blank_line();
  out_ += "$ln";
  append_number(out_, keep);
  for (std::size_t k = 0; k < stops.size(); ++k) {
    out_ += " $stb";
    append_number(out_, static_cast<int>(k + 1));
    out_ += 'l';
    append_number(out_, stops[k]);
  }
  written_ = true;
  blank_ = false;
  table_form_ = TableForm::columns;
}

void CodedText::table_rule(int width) {
  flush();
  out_ += '\n';
  set_margin(2 * quote_depth_);
  out_ += "$nl $fill3";  // '3': dots 2-5 in braille ASCII
  append_number(out_, width);
}

void CodedText::table_linear(std::string_view note) {
  flush();
  begin_write();
  if (out_.size() != body_start_) out_ += '\n';
  const bool after_table = group_ == Group::table;
  set_off(Group::table);
  blank_due_ = blank_due_ || after_table;
  blank_line();
  const int base = 2 * quote_depth_;
  set_margin(base);
  // The note and the first row on one page.
  out_ += "$ln5 $nl ";
  set_margin(base + 2);
  out_ += "$tn ";
  out_ += note;
  out_ += "$te";
  written_ = true;
  blank_ = false;
  table_form_ = TableForm::linear;
}

void CodedText::table_end() {
  flush();
  table_form_ = TableForm::cells;
}

void CodedText::code_block(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    code_line(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
}

void CodedText::code_line(std::string_view line) {
  flush();
  std::string s = collapse_blanks(line);
  if (s.empty()) return;
  begin_write();
  if (out_.size() != body_start_) out_ += '\n';
  set_off(Group::text);
  blank_line();
  set_margin(2 * quote_depth_);
  out_ += "$nl ";
  render_literal(s);
  written_ = true;
  blank_ = false;
}

void CodedText::quote_begin() {
  flush();
  ++quote_depth_;
}

void CodedText::quote_end() {
  flush();
  if (quote_depth_ > 0) --quote_depth_;
}

void CodedText::render_literal(std::string_view s) {
  // No code is read inside the span: a "$asc" in it is broken by a soft
  // hyphen, which the letter-for-letter signs leave out.
  out_ += "$asc ";
  while (!s.empty()) {
    const std::size_t d = s.find('$');
    if (d == std::string_view::npos) break;
    out_.append(s.data(), d + 1);
    s.remove_prefix(d + 1);
    if (starts_nocase(s, "asc")) out_ += "\xC2\xAD";
  }
  out_ += s;
  out_ += " $asc";
}

void CodedText::render_word(const Token& w, std::string_view mark) {
  if (w.image_begin) out_ += "$tn ";
  out_ += mark;
  escape(out_, text_of(w));
  if (w.image_end) out_ += "$te";
}

// The block's tokens onto the end of the coded text.
void CodedText::render() {
  const std::size_t start = out_.size();
  auto sep = [this, start] {
    if (out_.size() > start && out_.back() != ' ') out_ += ' ';
  };
  const std::size_t to = tokens_.size();
  int cell_number = 0;
  for (std::size_t i = 0; i < to;) {
    const Token& t = tokens_[i];
    if (t.kind != Token::word || t.span < 0) {
      sep();
      if (t.kind == Token::word) render_word(t, {});
      else if (t.kind == Token::literal) render_literal(text_of(t));
      else if (t.kind == Token::raw) out_ += text_of(t);
      else {
        if (table_form_ == TableForm::columns) {
          // The next cell at its column's stop.
          out_ += "$#";
          append_number(out_, ++cell_number);
          ++i;
          continue;
        }
        // A cell boundary: three blanks between cells, runovers two in.
        if (margin_ != margin_base_ + 2) {
          margin_ = margin_base_ + 2;
          out_ += "$m";
          append_number(out_, margin_);
          out_ += ' ';
        }
        out_ += "$b3";
      }
      ++i;
      continue;
    }
    // A run of emphasised words: one indicator before each of up to three
    // words, else the passage form.
    std::size_t j = i;
    while (j < to && tokens_[j].kind == Token::word && tokens_[j].span == t.span) ++j;
    const char tf = typeform_letter(t.typeform);
    const std::size_t n = j - i;
    const char word_mark[] = {'$', 'e', 'w', tf, ' '};
    const char passage_mark[] = {'$', 'e', 'p', tf, ' '};
    const char last_mark[] = {'$', 'e', 'l', tf, ' '};
    for (std::size_t k = i; k < j; ++k) {
      sep();
      const Token& w = tokens_[k];
      std::string_view mark;
      if (n <= 3) mark = std::string_view(word_mark, 5);
      else if (k == i) mark = std::string_view(passage_mark, 5);
      else if (k + 1 == j) mark = std::string_view(last_mark, 5);
      if (n > 3 && k + 1 == j) {
        const std::string_view text = text_of(w);
        const std::size_t cut = std::min(w.emphasis_end, text.size());
        if (w.image_begin) out_ += "$tn ";
        out_ += mark;
        escape(out_, text.substr(0, cut));
        out_ += "$ee";
        out_ += tf;
        escape(out_, text.substr(cut));
        if (w.image_end) out_ += "$te";
      } else {
        render_word(w, mark);
      }
    }
    i = j;
  }
}

void CodedText::flush() {
  end_word();
  const Block kind = block_;
  block_ = Block::none;
  if (kind == Block::table) close_cell();
  bool text = false;
  for (const Token& t : tokens_) text = text || t.kind == Token::word || t.kind == Token::literal;
  if (kind == Block::none || tokens_.empty()) {
    clear_tokens();
    return;
  }
  begin_write();
  if (out_.size() != body_start_) out_ += '\n';
  if (!text) {
    // Only page turns: they stand where they are.
    render();
    clear_tokens();
    return;
  }
  const int base = 2 * quote_depth_;
  margin_base_ = base;
  const char* tail = "";
  set_off(group_of(kind));
  if (kind != Block::heading) blank_line();
  bool blank_after = false;
  switch (kind) {
    case Block::paragraph:
      // The paragraph code indents two cells from the line's start, not
      // from the margin: inside a quotation the blanks are counted out.
      set_margin(base);
      if (base == 0) {
        out_ += "$p ";
      } else {
        out_ += "$nl $b";
        append_number(out_, base + 2);
        out_ += ' ';
      }
      break;
    case Block::heading: {
      // Three forms: a main heading centred, blank lines before and after;
      // the next level in cell 5, runovers too; the rest at the margin.
      // Each has one blank line before it (the one already there counts)
      // and keeps its level's code for the contents.
      const int form = level_ <= 1 ? 1 : level_ == 2 ? 2 : 3;
      set_margin(base + (form == 2 ? 4 : 0));
      if (written_ && !blank_) out_ += "$sl1 ";
      else if (form != 1) out_ += "$nl ";
      out_ += form == 1 ? "$h $cs " : form == 2 ? "$h2 " : "$h3 ";
      tail = form == 1 ? " $nl $sl1" : " $nl";
      blank_after = form == 1;
      blank_due_ = false;
      group_ = Group::none;  // a list or verse right after it needs no blank line
      after_heading_ = true;
      break;
    }
    case Block::item:
      set_margin(base + 2 * level_);
      out_ += "$nl ";
      if (label_.empty()) out_ += "$li";
      else escape(out_, label_);
      out_ += ' ';
      set_margin(base + 2 * level_ + 2);
      break;
    case Block::more:
      set_margin(base + 2 * level_ + 2);
      out_ += "$nl ";
      break;
    case Block::verse:
      set_margin(base);
      out_ += "$nl ";
      set_margin(base + 2);
      break;
    case Block::table:
      // Runovers two cells in, a row of one cell as much as a longer one;
      // a row in columns has none.
      set_margin(base);
      out_ += "$nl ";
      if (table_form_ != TableForm::columns) set_margin(base + 2);
      break;
    case Block::note:
      set_margin(base + 4);
      out_ += "$nl $b";
      append_number(out_, base + 6);
      out_ += ' ';
      break;
    case Block::none:
      break;
  }
  render();
  out_ += tail;
  clear_tokens();
  written_ = true;
  blank_ = blank_after;
}

void CodedText::clear_tokens() {
  tokens_.clear();
  buf_.size = 0;
  word_start_ = 0;
}

std::string CodedText::head() const {
  std::string h;
  if (!title_.empty()) {
    h = "$hd ";
    escape(h, title_);
    h += " $nl\n";
  }
  return h;
}

// The running head goes before the first block written, as the title
// stands then; finish puts it right if the title changed after.
void CodedText::begin_write() {
  if (!out_.empty() || title_.empty()) return;
  out_ += head();  // into the room reserved
  body_start_ = out_.size();
}

std::string CodedText::finish() {
  flush();
  const std::string h = head();
  if (std::string_view(out_).substr(0, body_start_) != h) out_.replace(0, body_start_, h);
  out_ += '\n';
  return std::move(out_);
}

namespace {

void write_inlines(CodedText& out, const std::vector<Inline>& inlines) {
  for (const Inline& i : inlines) {
    switch (i.kind) {
      case InlineKind::text:
        out.text(i.text);
        break;
      case InlineKind::note_ref:
        out.text(note_reference(i.text));
        break;
      case InlineKind::emphasis:
        out.emphasis_begin(i.typeform);
        write_inlines(out, i.children);
        out.emphasis_end();
        break;
      case InlineKind::literal: out.literal(i.text); break;
      case InlineKind::alternative: out.code(joined("$alt ", collapse_blanks(i.text), " $alt")); break;
      case InlineKind::fraction: out.code(joined("$f", i.text)); break;
      case InlineKind::code: out.code(joined("$", i.text)); break;
      case InlineKind::line_break: out.line_break(); break;
      case InlineKind::image: out.image(i.text); break;
      case InlineKind::page_turn: out.page_turn(i.text); break;
    }
  }
}

// More braille cells than a cell's text can take in either shipped code,
// grade 1 or 2: contractions only shorten a word, and the signs that
// lengthen one are counted at their most (a capital or an accent two
// cells, a number's sign, a letter or grade sign before each word, two
// cells of indicator before and after an emphasised word, three for a sign
// of punctuation, the transcriber's note of a character the table lacks
// as good as unbounded). kUnfit for what no column can hold: computer
// text, a print page turn, a code.
constexpr int kUnfit = 1 << 20;

int text_bound(std::string_view t) {
  int n = 0;
  bool digits = false, word = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      digits = word = false;
      n += 1;
      continue;
    }
    if (!word) n += 2;  // a letter, grade or capitals sign
    word = true;
    if (c >= '0' && c <= '9') {
      n += digits ? 1 : 2;
      digits = true;
      continue;
    }
    if (digits && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) n += 1;
    digits = false;
    if (c >= 'a' && c <= 'z') n += 1;
    else if (c >= 'A' && c <= 'Z') n += 2;
    else if (c < 0x80) n += 3;
    else if (c < 0xC0) continue;  // a continuation byte: counted with its lead
    else if (c < 0xC4) n += 4;  // Latin-1
    else if (c == 0xE2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) == 0x80) n += 4;  // quotes, dashes
    else return kUnfit;
  }
  return n;
}

// The words of inlines, blanks collapsed: a column heading before each
// entry of a table written row by row.
void plain_text(const std::vector<Inline>& inlines, std::string& s) {
  for (const Inline& i : inlines) {
    if (i.kind == InlineKind::emphasis) plain_text(i.children, s);
    else if (i.kind == InlineKind::text || i.kind == InlineKind::literal || i.kind == InlineKind::note_ref ||
             i.kind == InlineKind::alternative || i.kind == InlineKind::fraction || i.kind == InlineKind::image)
      (s += ' ') += i.text;
  }
}

// What a cell's indicators and notes can add to its words: two cells
// before and after each emphasised word, a transcriber's note's
// indicators; kUnfit for what no column holds.
long marks_bound(const std::vector<Inline>& inlines) {
  long n = 0;
  for (const Inline& i : inlines) {
    switch (i.kind) {
      case InlineKind::emphasis: {
        std::string words;
        plain_text(i.children, words);
        n += 4 * (1 + static_cast<long>(std::count(words.begin(), words.end(), ' '))) + marks_bound(i.children);
        break;
      }
      case InlineKind::fraction:
      case InlineKind::alternative: n += 2 * static_cast<long>(i.text.size()) + 4; break;
      case InlineKind::image: n += 8; break;
      case InlineKind::literal:
      case InlineKind::page_turn:
      case InlineKind::code: return kUnfit;
      default: break;
    }
    if (n >= kUnfit) return kUnfit;
  }
  return n;
}

// The bound of a cell, the same however its text is split into inlines.
int inlines_bound(const std::vector<Inline>& inlines) {
  std::string words;
  plain_text(inlines, words);
  const long n = text_bound(collapse_blanks(words)) + marks_bound(inlines);
  return static_cast<int>(std::min<long>(n, kUnfit));
}

bool inlines_empty(const std::vector<Inline>& inlines) {
  for (const Inline& i : inlines) {
    switch (i.kind) {
      case InlineKind::emphasis:
        if (!inlines_empty(i.children)) return false;
        break;
      case InlineKind::line_break:
      case InlineKind::page_turn:
      case InlineKind::code: break;
      default:
        if (!all_blank(i.text)) return false;
    }
  }
  return true;
}

// A table: rows[0], when its level is 1, holds the column headings. In
// columns when every cell fits its column by its bound and the columns the
// line, two blanks apart, the headings over a line of dots 2-5, and the
// headings, the line and two rows kept together; else row by row, each
// entry after its column heading and a colon, entries parted by
// semicolons, under a transcriber's note that says so. A table of one
// column stays one cell a line.
void write_table(CodedText& out, const Block* rows, std::size_t count, const WriteOptions& options) {
  std::size_t columns = 0;
  for (std::size_t r = 0; r < count; ++r) columns = std::max(columns, rows[r].cells.size());
  const bool headed = rows[0].level == 1;
  // A row in columns has a cell in every column, a "-" where it has none.
  const auto write_cells = [&](const Block& row, bool linear, const std::vector<std::string>* heads,
                               std::size_t cells) {
    out.table_row();
    for (std::size_t c = 0; c < std::max(cells, row.cells.size()); ++c) {
      // Row by row the entries are text parted by semicolons, each joined
      // to the word before it.
      if (!linear) {
        out.table_cell();
      } else if (c != 0) {
        out.attach(";");
        out.text(" ");
      }
      if (c >= row.cells.size()) continue;
      if (linear && heads != nullptr && c < heads->size() && !(*heads)[c].empty()) out.text((*heads)[c] + ": ");
      if (linear && inlines_empty(row.cells[c].inlines)) out.text("-");
      else write_inlines(out, row.cells[c].inlines);
    }
    out.end_block();
  };
  if (columns < 2) {
    for (std::size_t r = 0; r < count; ++r) write_cells(rows[r], false, nullptr, 0);
    return;
  }
  // An empty or missing cell is a "-", and counts as one read back would.
  const int dash = text_bound("-");
  std::vector<int> width(columns, dash);
  for (std::size_t r = 0; r < count; ++r)
    for (std::size_t c = 0; c < rows[r].cells.size(); ++c)
      width[c] = std::max(width[c], inlines_bound(rows[r].cells[c].inlines));
  long line = out.quote_margin();
  std::vector<int> stops;
  for (std::size_t c = 0; c < columns; ++c) {
    if (c != 0) {
      line += 2;
      stops.push_back(static_cast<int>(std::min(line + 1, 9999L)));
    }
    line += width[c];
  }
  if (columns <= 10 && line <= options.line_width) {
    const std::size_t data = count - (headed ? 1 : 0);
    out.table_columns(stops, static_cast<int>((headed ? 2 : 0) + std::min<std::size_t>(data, 2)));
    for (std::size_t r = 0; r < count; ++r) {
      write_cells(rows[r], false, nullptr, columns);
      if (r == 0 && headed) out.table_rule(static_cast<int>(line - out.quote_margin()));
    }
    out.table_end();
    return;
  }
  std::vector<std::string> heads;
  if (headed)
    for (const Cell& c : rows[0].cells) {
      std::string s;
      plain_text(c.inlines, s);
      heads.push_back(collapse_blanks(s));
    }
  out.table_linear(headed ? "Table written row by row: each entry after its column heading and a colon; entries "
                            "separated by semicolons."
                          : "Table written row by row: entries separated by semicolons.");
  for (std::size_t r = headed ? 1 : 0; r < count; ++r) write_cells(rows[r], true, headed ? &heads : nullptr, 0);
  out.table_end();
}

// The blocks of a document in order, the notes where the placement asks:
// in place, or held until a chapter or the document ends.
class BlockWriter {
 public:
  BlockWriter(CodedText& out, const WriteOptions& options, const std::vector<Block>& top)
      : out_(out), options_(options), placement_(options.notes), chapter_level_(chapter_level(top)) {}
  void blocks(const std::vector<Block>& blocks);
  void held_notes();

 private:
  static int chapter_level(const std::vector<Block>& top);
  void note(const Block& b);

  CodedText& out_;
  const WriteOptions& options_;
  NotePlacement placement_;
  int chapter_level_;
  std::vector<const Block*> held_;
};

// The level a document is divided into chapters at: its highest heading
// level, unless it has one heading of that level alone (the book's title);
// then the next level it has.
int BlockWriter::chapter_level(const std::vector<Block>& top) {
  int count[7] = {};
  for (const Block& b : top)
    if (b.kind == BlockKind::heading && b.level >= 1 && b.level <= 6) ++count[b.level];
  int first = 1;
  while (first < 6 && count[first] == 0) ++first;
  if (count[first] > 1) return first;
  for (int l = first + 1; l <= 6; ++l)
    if (count[l] > 0) return l;
  return first;
}

// A note begins with its reference; each of its paragraphs as a note's.
void BlockWriter::note(const Block& b) {
  const std::string mark = note_reference(b.text);
  bool first = true;
  for (const Block& c : b.blocks) {
    if (c.kind == BlockKind::paragraph && c.codes.empty()) {
      out_.note_paragraph();
      if (first && !mark.empty()) out_.text(mark + " ");
      first = false;
      write_inlines(out_, c.inlines);
      out_.end_block();
      continue;
    }
    if (first && !mark.empty()) {
      out_.note_paragraph();
      out_.text(mark);
      out_.end_block();
    }
    first = false;
    blocks(std::vector<Block>{c});
  }
}

void BlockWriter::held_notes() {
  if (held_.empty()) return;
  out_.layout({"sl1"});
  for (const Block* n : held_) note(*n);
  held_.clear();
}

void BlockWriter::blocks(const std::vector<Block>& blocks) {
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    const Block& b = blocks[k];
    if (b.kind == BlockKind::heading && placement_ == NotePlacement::chapter && b.level <= chapter_level_)
      held_notes();
    if (b.kind != BlockKind::layout && !b.codes.empty()) out_.layout(b.codes);
    CodedText& out = out_;
    if (b.kind == BlockKind::table_row) {
      // The rows in a row make one table; a row of headings, or one with
      // codes of its own, begins the next.
      std::size_t end = k + 1;
      while (end < blocks.size() && blocks[end].kind == BlockKind::table_row && blocks[end].level != 1 &&
             blocks[end].codes.empty())
        ++end;
      write_table(out, &blocks[k], end - k, options_);
      k = end - 1;
      continue;
    }
    switch (b.kind) {
      case BlockKind::paragraph: out.paragraph(); break;
      case BlockKind::heading: out.heading(b.level); break;
      case BlockKind::list_item: out.list_item(b.level, b.text); break;
      case BlockKind::item_continuation: out.item_continue(b.level); break;
      case BlockKind::lines: out.lines(); break;
      case BlockKind::table_row: continue;  // above
      case BlockKind::code: out.code_block(b.text); continue;
      case BlockKind::quotation:
        out.quote_begin();
        this->blocks(b.blocks);
        out.quote_end();
        continue;
      case BlockKind::box:
        out.box_line();
        this->blocks(b.blocks);
        out.box_line();
        continue;
      case BlockKind::note:
        if (placement_ == NotePlacement::paragraph) note(b);
        else held_.push_back(&b);
        continue;
      case BlockKind::page_turn: out.page_turn(b.text); continue;
      case BlockKind::layout: out.layout(b.codes); continue;
    }
    write_inlines(out, b.inlines);
    out.end_block();
  }
}

}  // namespace

std::string write_coded_text(const Document& doc, const WriteOptions& options) {
  CodedText out;
  out.reserve(doc.source_bytes);
  out.set_title(doc.meta.title);
  BlockWriter w(out, options, doc.blocks);
  w.blocks(doc.blocks);
  w.held_notes();
  return out.finish();
}

std::string note_reference(std::string_view mark) {
  std::string letters;
  for (char c : mark)
    if (std::isalnum(static_cast<unsigned char>(c))) letters += c;
  if (letters.empty()) return collapse_blanks(mark);
  return "*" + letters;
}

}  // namespace qor::document
