#include "builder.h"

#include "words.h"

namespace qor::document {

std::vector<Block>& Builder::container() {
  std::vector<Block>* c = &doc_.blocks;
  for (int i = 0; i < quotes_; ++i) c = &c->back().blocks;
  return *c;
}

Block& Builder::start_block(BlockKind kind, int level, std::string_view text) {
  close_block();
  std::vector<Block>& c = container();
  Block& b = c.emplace_back();
  b.kind = kind;
  b.pos = pos_;
  b.level = level;
  if (!text.empty()) b.text = text;
  open_ = true;
  has_text_ = false;
  made_ = 0;
  target_ = nullptr;
  return b;
}

void Builder::close_block() {
  if (!open_) return;
  open_ = false;
  target_ = nullptr;
  made_ = 0;
  std::vector<Block>& c = container();
  Block& b = c.back();
  if (b.kind == BlockKind::heading && has_text_ && b.level <= 1 && doc_.meta.title.empty())
    doc_.meta.title = plain_words(b.inlines);
  has_text_ = false;
  // Nothing of it would be written; an empty table row still is (a "-").
  if (b.kind != BlockKind::table_row && b.inlines.empty()) c.pop_back();
}

void Builder::retarget() {
  Block& b = container().back();
  std::vector<Inline>* t = &b.inlines;
  if (b.kind == BlockKind::table_row) {
    // Text in a row before its first cell is the first cell's.
    if (b.cells.empty()) b.cells.emplace_back().pos = pos_;
    t = &b.cells.back().inlines;
  }
  for (std::size_t i = 0; i < made_; ++i) t = &t->back().children;
  target_ = t;
}

std::vector<Inline>& Builder::target() {
  if (made_ < emphasis_.size()) {
    if (target_ == nullptr) retarget();
    for (; made_ < emphasis_.size(); ++made_) {
      Inline& e = target_->emplace_back();
      e.kind = InlineKind::emphasis;
      e.typeform = emphasis_[made_];
      e.pos = pos_;
      target_ = &e.children;
    }
  } else if (target_ == nullptr) {
    retarget();
  }
  return *target_;
}

Inline& Builder::add(InlineKind kind, std::string_view text) {
  Inline& i = target().emplace_back();
  i.kind = kind;
  i.pos = pos_;
  i.text = std::string(text);
  return i;
}

void Builder::paragraph() { start_block(BlockKind::paragraph, 0, {}); }
void Builder::heading(int level) { start_block(BlockKind::heading, level, {}); }
void Builder::list_item(int depth, std::string_view label) { start_block(BlockKind::list_item, depth, label); }
void Builder::item_continue(int depth) { start_block(BlockKind::item_continuation, depth, {}); }
void Builder::lines() { start_block(BlockKind::lines, 0, {}); }
void Builder::table_row() { start_block(BlockKind::table_row, 0, {}); }

void Builder::heading_row() {
  if (open_ && container().back().kind == BlockKind::table_row) container().back().level = 1;
}
void Builder::end_block() { close_block(); }

void Builder::table_cell() {
  if (!open_ || container().back().kind != BlockKind::table_row) table_row();
  // Emphasis open goes on in the next cell.
  container().back().cells.emplace_back().pos = pos_;
  made_ = 0;
  target_ = nullptr;
}

void Builder::code_block(std::string_view text) {
  if (text.empty()) return;
  start_block(BlockKind::code, 0, text);
  open_ = false;
}

void Builder::quote_begin() {
  close_block();
  Block& q = container().emplace_back();
  q.kind = BlockKind::quotation;
  q.pos = pos_;
  ++quotes_;
}

void Builder::quote_end() {
  close_block();
  if (quotes_ == 0) return;
  --quotes_;
  std::vector<Block>& c = container();
  if (c.back().blocks.empty()) c.pop_back();
}

void Builder::text(std::string_view t) {
  if (!has_text_) {
    // Blanks before a block's first word are nothing.
    if (all_blank(t)) return;
    if (!open_) paragraph();
    has_text_ = true;
  }
  std::vector<Inline>& to = target();
  if (!to.empty() && to.back().kind == InlineKind::text) {
    Inline& last = to.back();
    last.text += t;
    if (last.pos.line == 0) last.pos = pos_;  // began where the reader knew no place
    return;
  }
  Inline& i = to.emplace_back();
  i.pos = pos_;
  i.text = std::string(t);  // made at its size, not grown into
}

void Builder::emphasis_begin(Typeform t) {
  emphasis_.push_back(t);
  // Made at once in a block open, even if nothing comes inside: the word
  // in hand takes the typeform of the last emphasis begun.
  if (open_) target();
}

void Builder::emphasis_end() {
  if (emphasis_.empty()) return;
  emphasis_.pop_back();
  if (made_ > emphasis_.size()) {
    made_ = emphasis_.size();
    target_ = nullptr;
  }
}

void Builder::literal(std::string_view t) {
  if (all_blank(t)) return;
  if (!open_) paragraph();
  has_text_ = true;
  add(InlineKind::literal, t);
}

void Builder::line_break() {
  if (!open_) return;
  add(InlineKind::line_break, {});
}

void Builder::image(std::string_view alt) {
  if (all_blank(alt)) return;
  if (!open_) paragraph();
  has_text_ = true;
  add(InlineKind::image, alt);
}

void Builder::code(std::string_view c) {
  if (!open_) {
    layout(c);
    return;
  }
  add(InlineKind::code, c);
}

void Builder::layout(std::string_view c) {
  close_block();
  std::vector<Block>& blocks = container();
  if (blocks.empty() || blocks.back().kind != BlockKind::layout) {
    Block& b = blocks.emplace_back();
    b.kind = BlockKind::layout;
    b.pos = pos_;
  }
  blocks.back().codes.emplace_back(c);
}

void Builder::page_turn(std::string_view label) {
  if (page_number(label).empty()) return;
  if (open_ && has_text_) {
    add(InlineKind::page_turn, label);
    return;
  }
  // Before the block open, if any.
  std::vector<Block>& c = container();
  Block turn;
  turn.kind = BlockKind::page_turn;
  turn.pos = pos_;
  turn.text = label;
  c.insert(open_ ? c.end() - 1 : c.end(), std::move(turn));
  target_ = nullptr;
}

void Builder::reserve(std::size_t bytes) {
  doc_.source_bytes = bytes;
  // A paragraph of a book is some hundreds of bytes, more with its markup:
  // the list then seldom grows, and never by much.
  doc_.blocks.reserve(bytes / 512);
}

void Builder::set_title(std::string_view title) { doc_.meta.title = collapse_blanks(title); }
void Builder::set_author(std::string_view author) {
  if (doc_.meta.author.empty()) doc_.meta.author = collapse_blanks(author);
}

void Builder::set_language(std::string_view language) {
  if (doc_.meta.language.empty()) doc_.meta.language = collapse_blanks(language);
}

Document Builder::finish() {
  close_block();
  while (quotes_ > 0) quote_end();
  emphasis_.clear();
  return std::move(doc_);
}

namespace {

void add_word(std::string& out, std::string_view w) {
  if (!out.empty()) out += ' ';
  out += w;
}

// As the writer cuts an address off the punctuation after it.
void end_word(std::string& out, std::string& word) {
  if (word.empty()) return;
  if (looks_like_address(word)) {
    std::size_t cut = word.size();
    while (cut > 0 && std::string_view(".,;:!?)]'\"").find(word[cut - 1]) != std::string_view::npos) --cut;
    add_word(out, std::string_view(word).substr(0, cut));
    if (cut < word.size()) add_word(out, std::string_view(word).substr(cut));
  } else {
    add_word(out, word);
  }
  word.clear();
}

void words_of(const std::vector<Inline>& inlines, std::string& out, std::string& word) {
  for (const Inline& i : inlines) {
    switch (i.kind) {
      case InlineKind::text:
      case InlineKind::note_ref:
        for (char c : i.text) {
          if (all_blank(std::string_view(&c, 1))) end_word(out, word);
          else word += c;
        }
        break;
      case InlineKind::emphasis:
        words_of(i.children, out, word);
        break;
      case InlineKind::literal: {
        end_word(out, word);
        const std::string s = collapse_blanks(i.text);
        if (!s.empty()) add_word(out, s);
        break;
      }
      case InlineKind::image: {
        end_word(out, word);
        const std::string s = collapse_blanks(i.text);
        if (!s.empty()) add_word(out, s);
        break;
      }
      default:
        end_word(out, word);
        break;
    }
  }
}

}  // namespace

std::string plain_words(const std::vector<Inline>& inlines) {
  std::string out, word;
  words_of(inlines, out, word);
  end_word(out, word);
  return out;
}

}  // namespace qor::document
