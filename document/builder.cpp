#include "builder.h"

#include <cctype>

#include "words.h"

namespace qor::document {

std::vector<Block>& Builder::container() {
  std::vector<Block>* c = notes_ > 0 ? &notes_held_.back().blocks : &doc_.blocks;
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

void Builder::box_begin() {
  close_block();
  Block& q = container().emplace_back();
  q.kind = BlockKind::box;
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

void Builder::box_end() { quote_end(); }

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

// Until finish() the key rides in the reference's text after a NUL, which
// no mark holds.
void Builder::note_ref(std::string_view mark, std::string_view key) {
  const std::string m = collapse_blanks(mark);
  if (!open_) paragraph();
  has_text_ = true;
  std::string text = m;
  text += '\0';
  text += key.empty() ? std::string_view(m) : key;
  add(InlineKind::note_ref, text);
}

void Builder::note_begin(std::string_view key, std::string_view mark) {
  if (notes_ > 0) {
    ++notes_;
    return;
  }
  // The block open, its emphasis and the quotations around it wait: the
  // note's blocks go elsewhere, so nothing of them moves meanwhile.
  outer_ = Outer{quotes_, open_, has_text_, made_, target_, std::move(emphasis_)};
  notes_ = 1;
  quotes_ = 0;
  open_ = false;
  has_text_ = false;
  emphasis_.clear();
  made_ = 0;
  target_ = nullptr;
  Block& n = notes_held_.emplace_back();
  n.kind = BlockKind::note;
  n.pos = pos_;
  n.text = collapse_blanks(mark);
  note_keys_.emplace_back(key.empty() ? std::string_view(n.text) : key);
  note_at_.push_back(doc_.blocks.size());
}

void Builder::note_end() {
  if (notes_ == 0 || notes_-- > 1) return;
  notes_ = 1;
  close_block();
  while (quotes_ > 0) quote_end();
  notes_ = 0;
  quotes_ = outer_.quotes;
  open_ = outer_.open;
  has_text_ = outer_.has_text;
  made_ = outer_.made;
  target_ = outer_.target;
  emphasis_ = std::move(outer_.emphasis);
  outer_ = Outer{};
  if (notes_held_.back().blocks.empty()) {
    notes_held_.pop_back();
    note_keys_.pop_back();
    note_at_.pop_back();
  }
}

namespace {

// The keys of the references in a run of inlines, in order, each
// reference's text cut back to its mark; the first mark of each key noted.
void take_refs(std::vector<Inline>& inlines, std::vector<std::string>& keys,
               std::vector<std::pair<std::string, std::string>>& marks) {
  for (Inline& i : inlines) {
    if (i.kind == InlineKind::emphasis) take_refs(i.children, keys, marks);
    if (i.kind != InlineKind::note_ref) continue;
    const std::size_t nul = i.text.find('\0');
    if (nul == std::string::npos) continue;
    keys.push_back(i.text.substr(nul + 1));
    i.text.resize(nul);
    marks.emplace_back(keys.back(), i.text);
  }
}

void take_refs(std::vector<Block>& blocks, std::vector<std::string>& keys,
               std::vector<std::pair<std::string, std::string>>& marks);

void take_refs(Block& b, std::vector<std::string>& keys, std::vector<std::pair<std::string, std::string>>& marks) {
  take_refs(b.inlines, keys, marks);
  for (Cell& c : b.cells) take_refs(c.inlines, keys, marks);
  take_refs(b.blocks, keys, marks);
}

void take_refs(std::vector<Block>& blocks, std::vector<std::string>& keys,
               std::vector<std::pair<std::string, std::string>>& marks) {
  for (Block& b : blocks) take_refs(b, keys, marks);
}

// A note's text that begins with its own number ("1.", "[2]", "(iv)"):
// the number goes, the note's mark stands for it.
void drop_own_number(Block& note) {
  if (note.blocks.empty() || note.blocks.front().inlines.empty()) return;
  Inline& first = note.blocks.front().inlines.front();
  if (first.kind != InlineKind::text) return;
  std::string mark;
  for (char c : note.text)
    if (std::isalnum(static_cast<unsigned char>(c))) mark += c;
  if (mark.empty()) return;
  const std::string& t = first.text;
  std::size_t i = 0;
  while (i < t.size() && all_blank(std::string_view(&t[i], 1))) ++i;
  const std::size_t start = i;
  while (i < t.size() && (t[i] == '[' || t[i] == '(')) ++i;
  if (t.compare(i, mark.size(), mark) != 0) return;
  i += mark.size();
  while (i < t.size() && std::string_view("].):").find(t[i]) != std::string_view::npos) ++i;
  if (i < t.size() && !all_blank(std::string_view(&t[i], 1))) return;  // a longer word: no number
  if (i == start + mark.size() && i == t.size()) return;  // the number alone is the whole text
  while (i < t.size() && all_blank(std::string_view(&t[i], 1))) ++i;
  first.text.erase(0, i);
}

// A list or a table runs on over blocks of these kinds: its notes go after
// the whole of it.
bool runs_on(BlockKind a, BlockKind b) {
  auto list = [](BlockKind k) { return k == BlockKind::list_item || k == BlockKind::item_continuation; };
  return (a == BlockKind::table_row && b == BlockKind::table_row) || (list(a) && list(b));
}

}  // namespace

void Builder::place_notes() {
  if (notes_held_.empty()) {
    // References to notes that never came keep their marks alone.
    std::vector<std::string> keys;
    std::vector<std::pair<std::string, std::string>> marks;
    take_refs(doc_.blocks, keys, marks);
    return;
  }
  const std::size_t n = doc_.blocks.size(), held = notes_held_.size();
  std::vector<std::vector<std::string>> block_refs(n), note_refs(held);
  std::vector<std::pair<std::string, std::string>> marks;
  std::vector<bool> referred(held, false);
  for (std::size_t i = 0; i < n; ++i) take_refs(doc_.blocks[i], block_refs[i], marks);
  for (std::size_t k = 0; k < held; ++k) take_refs(notes_held_[k].blocks, note_refs[k], marks);
  auto note_of = [&](const std::string& key) -> std::size_t {
    for (std::size_t k = 0; k < held; ++k)
      if (note_keys_[k] == key && !referred[k]) return k;
    return held;
  };
  // Which notes are referred to: the first of each key not yet taken.
  std::vector<std::vector<std::size_t>> block_notes(n), note_notes(held);
  for (std::size_t i = 0; i < n; ++i)
    for (const std::string& key : block_refs[i])
      if (std::size_t k = note_of(key); k < held) {
        referred[k] = true;
        block_notes[i].push_back(k);
      }
  for (std::size_t j = 0; j < held; ++j)
    for (const std::string& key : note_refs[j])
      if (std::size_t k = note_of(key); k < held && k != j) {
        referred[k] = true;
        note_notes[j].push_back(k);
      }
  for (std::size_t k = 0; k < held; ++k) {
    if (!notes_held_[k].text.empty()) continue;
    for (const auto& [key, mark] : marks)
      if (key == note_keys_[k]) {
        notes_held_[k].text = mark;
        break;
      }
  }
  // The heading of a section that held notes alone (a book's "Notes"),
  // all of them gone to their references, heads nothing.
  std::vector<bool> drop(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    if (doc_.blocks[i].kind != BlockKind::heading) continue;
    const bool section_ends = i + 1 == n || (doc_.blocks[i + 1].kind == BlockKind::heading &&
                                             doc_.blocks[i + 1].level <= doc_.blocks[i].level);
    bool moved = false, kept = false;
    for (std::size_t k = 0; k < held; ++k)
      if (note_at_[k] == i + 1) (referred[k] ? moved : kept) = true;
    drop[i] = section_ends && moved && !kept;
  }
  for (Block& note : notes_held_) drop_own_number(note);
  std::vector<Block> out;
  out.reserve(n + held);
  std::vector<bool> placed(held, false);
  // A note, then the notes its own references refer to, depth first
  // without recursion: a chain of notes may be as long as a document likes.
  std::vector<std::size_t> stack;
  auto put_note = [&](std::size_t first) {
    stack.assign(1, first);
    while (!stack.empty()) {
      const std::size_t k = stack.back();
      stack.pop_back();
      if (placed[k]) continue;
      placed[k] = true;
      out.push_back(std::move(notes_held_[k]));
      stack.insert(stack.end(), note_notes[k].rbegin(), note_notes[k].rend());
    }
  };
  std::vector<std::size_t> due;  // notes of a list or table still running on
  std::size_t next_free = 0;     // the next note nothing refers to
  auto put_free = [&](std::size_t upto) {
    for (; next_free < held && note_at_[next_free] <= upto; ++next_free)
      if (!referred[next_free]) put_note(next_free);
  };
  for (std::size_t i = 0; i < n; ++i) {
    put_free(i);
    const BlockKind kind = doc_.blocks[i].kind;
    if (!drop[i]) out.push_back(std::move(doc_.blocks[i]));
    due.insert(due.end(), block_notes[i].begin(), block_notes[i].end());
    if (i + 1 < n && runs_on(kind, doc_.blocks[i + 1].kind)) continue;
    for (std::size_t k : due) put_note(k);
    due.clear();
  }
  put_free(n);
  for (std::size_t k = 0; k < held; ++k) put_note(k);
  doc_.blocks = std::move(out);
  notes_held_.clear();
  note_keys_.clear();
  note_at_.clear();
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

void Builder::set_meta(std::string_view name, std::string_view value) {
  const std::string v = collapse_blanks(value);
  if (v.empty()) return;
  for (const auto& [n, _] : doc_.meta.other)
    if (n == name) return;
  doc_.meta.other.emplace_back(std::string(name), v);
}

Document Builder::finish() {
  while (notes_ > 0) note_end();
  close_block();
  while (quotes_ > 0) quote_end();
  emphasis_.clear();
  place_notes();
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
      case InlineKind::note_ref:
        break;  // a running head refers to no note
      case InlineKind::text:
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
