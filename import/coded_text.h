// The writer every importer feeds: a document's structure as the coded text
// that the translate phase reads (the layout codes a transcriber types, and
// the markers each braille table turns into its own signs).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qor::import {

enum class Typeform { italic, bold, underline };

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
  // A code block: each of its lines on a line of its own, letter for letter.
  void code_block(std::string_view text);
  void quote_begin();
  void quote_end();
  void end_block();

  // Inline content of the current block.
  void text(std::string_view utf8);
  void emphasis_begin(Typeform t);
  void emphasis_end();
  void literal(std::string_view utf8);  // written letter for letter
  void line_break();
  void image(std::string_view alt);
  // A print page turn; the label is the number of the page that begins.
  void page_turn(std::string_view label);

  // The running head, from the document's metadata; the first main heading
  // stands in when there is none.
  void set_title(std::string_view title);
  bool has_title() const { return !title_.empty(); }
  const std::string& title() const { return title_; }
  bool block_open() const { return block_ != Block::none; }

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
  enum class Block { none, paragraph, heading, item, more, table };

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
};

// A word of text that reads as an address (a URL, an e-mail address, a
// www. name), written letter for letter.
bool looks_like_address(std::string_view word);

}  // namespace qor::import
