#include "coded_text.h"

#include <algorithm>
#include <cctype>

namespace qor::import {

namespace {

bool is_blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// A '$' before a letter or '#' would start a code; a soft hyphen after it,
// which the table writes as nothing, keeps it the dollar sign.
std::string escape(std::string_view w) {
  std::string s;
  s.reserve(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    s += w[i];
    if (w[i] == '$' && i + 1 < w.size() &&
        (std::isalpha(static_cast<unsigned char>(w[i + 1])) || w[i + 1] == '#'))
      s += "\xC2\xAD";
  }
  return s;
}

std::string collapse(std::string_view t) {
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

char typeform_letter(Typeform t) {
  switch (t) {
    case Typeform::bold: return 'b';
    case Typeform::underline: return 'u';
    default: return 'i';
  }
}

bool starts_nocase(std::string_view s, std::string_view p) {
  if (s.size() < p.size()) return false;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != p[i]) return false;
  return true;
}

CodedText::Token tok(CodedText::Token::Kind kind, std::string text, int span = -1,
                    Typeform typeform = Typeform::italic) {
  CodedText::Token t;
  t.kind = kind;
  t.text = std::move(text);
  t.span = span;
  t.typeform = typeform;
  return t;
}

}  // namespace

bool looks_like_address(std::string_view w) {
  if (starts_nocase(w, "http://") || starts_nocase(w, "https://") || starts_nocase(w, "ftp://") ||
      starts_nocase(w, "mailto:") || (starts_nocase(w, "www.") && w.size() > 4))
    return true;
  std::size_t at = w.find('@');
  if (at == std::string_view::npos || at == 0) return false;
  std::size_t dot = w.find('.', at + 2);
  return dot != std::string_view::npos && dot + 1 < w.size() &&
         std::isalnum(static_cast<unsigned char>(w[dot + 1]));
}

void CodedText::set_margin(int cells) {
  if (cells == margin_) return;
  out_ += "$m" + std::to_string(cells) + " ";
  margin_ = cells;
}

void CodedText::raw(std::string code) {
  end_word();
  tokens_.push_back(tok(Token::raw, std::move(code)));
}

void CodedText::end_word() {
  if (word_.empty()) return;
  std::string w = std::move(word_);
  word_.clear();
  if (looks_like_address(w)) {
    // Sentence punctuation after an address is no part of it.
    std::size_t end = w.size();
    while (end > 0 && std::string_view(".,;:!?)]'\"").find(w[end - 1]) != std::string_view::npos) --end;
    tokens_.push_back(tok(Token::literal, w.substr(0, end)));
    if (end < w.size()) tokens_.push_back(tok(Token::word, w.substr(end)));
  } else {
    tokens_.push_back(tok(Token::word, std::move(w), word_span_, typeform_));
    tokens_.back().emphasis_end = word_emphasis_end_;
  }
  word_span_ = -1;
  word_emphasis_end_ = std::string::npos;
}

void CodedText::text(std::string_view t) {
  if (block_ == Block::none) {
    if (collapse(t).empty()) return;
    start_block(Block::paragraph, 0, "");
  }
  for (char ch : t) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_blank(c)) {
      end_word();
      continue;
    }
    if (word_span_ < 0) word_span_ = span_;
    word_ += static_cast<char>(c);
  }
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
  if (!word_.empty() && word_span_ == span_) word_emphasis_end_ = word_.size();
  span_ = -1;
}

void CodedText::literal(std::string_view t) {
  std::string s = collapse(t);
  if (s.empty()) return;
  if (block_ == Block::none) start_block(Block::paragraph, 0, "");
  end_word();
  tokens_.push_back(tok(Token::literal, std::move(s)));
}

void CodedText::line_break() {
  if (block_ == Block::heading || block_ == Block::table || block_ == Block::none) {
    end_word();
    return;
  }
  raw("$nl");
}

void CodedText::image(std::string_view alt) {
  std::string s = collapse(alt);
  if (s.empty()) return;
  if (block_ == Block::none) start_block(Block::paragraph, 0, "");
  end_word();
  std::size_t first = tokens_.size();
  std::size_t pos = 0;
  while (pos < s.size()) {
    std::size_t sp = s.find(' ', pos);
    if (sp == std::string::npos) sp = s.size();
    tokens_.push_back(tok(Token::word, s.substr(pos, sp - pos)));
    pos = sp + 1;
  }
  tokens_[first].pre = "$tn ";
  tokens_.back().post = "$te";
}

void CodedText::page_turn(std::string_view label) {
  std::string l;
  for (char ch : label)
    if (std::isalnum(static_cast<unsigned char>(ch)) && l.size() < 10) l += ch;
  if (l.empty()) return;
  // A page that begins before a block's first word (a marker at the start
  // of a heading, as much as one between blocks) begins before the block's
  // codes, in every format alike.
  bool text = !word_.empty();
  for (const Token& t : tokens_) text = text || t.kind != Token::raw;
  if (block_ == Block::none || !text) {
    out_ += (out_.empty() ? "" : "\n") + std::string("$pp") + l;
    return;
  }
  raw("$pp" + l);
}

void CodedText::set_title(std::string_view title) { title_ = collapse(title); }

void CodedText::start_block(Block kind, int level, std::string_view label) {
  flush();
  block_ = kind;
  level_ = level;
  label_ = std::string(label);
}

void CodedText::paragraph() { start_block(Block::paragraph, 0, ""); }
void CodedText::heading(int level) { start_block(Block::heading, level, ""); }
void CodedText::list_item(int depth, std::string_view label) { start_block(Block::item, depth, label); }
void CodedText::item_continue(int depth) { start_block(Block::more, depth, ""); }
void CodedText::lines() { start_block(Block::more, -1, ""); }
void CodedText::table_row() { start_block(Block::table, 0, ""); }
void CodedText::end_block() { flush(); }

void CodedText::close_cell() {
  // An empty cell keeps its place in the row.
  std::size_t i = tokens_.size();
  while (i > 0 && tokens_[i - 1].kind != Token::cell) --i;
  bool empty = true;
  for (std::size_t k = i; k < tokens_.size(); ++k)
    if (tokens_[k].kind == Token::word || tokens_[k].kind == Token::literal) empty = false;
  if (empty) tokens_.push_back(tok(Token::word, "-"));
}

void CodedText::table_cell() {
  if (block_ != Block::table) {
    table_row();
    return;
  }
  end_word();
  bool any = false;
  for (const Token& t : tokens_) any = any || t.kind != Token::raw;
  if (!any) return;  // the row's first cell
  close_cell();
  tokens_.push_back(tok(Token::cell, ""));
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
  std::string s = collapse(line);
  if (s.empty()) return;
  out_ += out_.empty() ? "" : "\n";
  set_margin(2 * quote_depth_);
  out_ += "$nl " + render_literal(s);
  written_ = true;
}

void CodedText::quote_begin() {
  flush();
  ++quote_depth_;
}

void CodedText::quote_end() {
  flush();
  if (quote_depth_ > 0) --quote_depth_;
}

std::string CodedText::render_literal(const std::string& s) {
  // No code is read inside the span: a "$asc" in it is broken by a soft
  // hyphen, which the letter-for-letter signs leave out.
  std::string t;
  for (std::size_t i = 0; i < s.size(); ++i) {
    t += s[i];
    if (s[i] == '$' && starts_nocase(std::string_view(s).substr(i + 1), "asc")) t += "\xC2\xAD";
  }
  return "$asc " + t + " $asc";
}

std::string CodedText::render(std::size_t from, std::size_t to) {
  std::string s;
  auto sep = [&s] {
    if (!s.empty() && s.back() != ' ') s += ' ';
  };
  for (std::size_t i = from; i < to;) {
    const Token& t = tokens_[i];
    if (t.kind != Token::word || t.span < 0) {
      sep();
      if (t.kind == Token::word) s += t.pre + escape(t.text) + t.post;
      else if (t.kind == Token::literal) s += render_literal(t.text);
      else if (t.kind == Token::raw) s += t.text;
      else {
        // A cell boundary: three blanks between cells, runovers two in.
        if (margin_ != margin_base_ + 2) {
          margin_ = margin_base_ + 2;
          s += "$m" + std::to_string(margin_) + " ";
        }
        s += "$b3";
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
    for (std::size_t k = i; k < j; ++k) {
      sep();
      const Token& w = tokens_[k];
      std::string mark;
      if (n <= 3) mark = std::string("$ew") + tf + " ";
      else if (k == i) mark = std::string("$ep") + tf + " ";
      else if (k + 1 == j) mark = std::string("$el") + tf + " ";
      if (n > 3 && k + 1 == j) {
        const std::size_t cut = std::min(w.emphasis_end, w.text.size());
        s += w.pre + mark + escape(w.text.substr(0, cut)) + "$ee" + tf + escape(w.text.substr(cut)) + w.post;
      } else {
        s += w.pre + mark + escape(w.text) + w.post;
      }
    }
    i = j;
  }
  return s;
}

void CodedText::flush() {
  end_word();
  const Block kind = block_;
  block_ = Block::none;
  if (kind == Block::table) close_cell();
  bool text = false;
  for (const Token& t : tokens_) text = text || t.kind == Token::word || t.kind == Token::literal;
  if (kind == Block::none || tokens_.empty()) {
    tokens_.clear();
    return;
  }
  out_ += out_.empty() ? "" : "\n";
  if (!text) {
    // Only page turns: they stand where they are.
    out_ += render(0, tokens_.size());
    tokens_.clear();
    return;
  }
  const int base = 2 * quote_depth_;
  margin_base_ = base;
  std::string tail;
  switch (kind) {
    case Block::paragraph:
      // The paragraph code indents two cells from the line's start, not
      // from the margin: inside a quotation the blanks are counted out.
      set_margin(base);
      out_ += base == 0 ? "$p " : "$nl $b" + std::to_string(base + 2) + " ";
      break;
    case Block::heading:
      set_margin(base);
      if (written_) out_ += "$sl1 ";
      out_ += level_ <= 1 ? "$h $cs " : "$h ";
      tail = level_ <= 1 ? " $nl $sl1" : " $nl";
      if (level_ <= 1 && title_.empty()) {
        std::string plain;
        for (const Token& t : tokens_)
          if (t.kind == Token::word || t.kind == Token::literal) plain += (plain.empty() ? "" : " ") + t.text;
        title_ = plain;
      }
      break;
    case Block::item:
      set_margin(base + 2 * level_);
      out_ += "$nl " + (label_.empty() ? std::string("$li") : escape(label_)) + " ";
      set_margin(base + 2 * level_ + 2);
      break;
    case Block::more:
      set_margin(base + 2 * level_ + 2);
      out_ += "$nl ";
      break;
    case Block::table:
      set_margin(base);
      out_ += "$nl ";
      break;
    case Block::none:
      break;
  }
  out_ += render(0, tokens_.size()) + tail;
  tokens_.clear();
  written_ = true;
}

std::string CodedText::finish() {
  flush();
  std::string head;
  if (!title_.empty()) head = "$hd " + escape(title_) + " $nl\n";
  return head + out_ + "\n";
}

}  // namespace qor::import
