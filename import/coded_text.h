// The writer every importer feeds: a document's structure as the coded text
// that the translate phase reads (the layout codes a transcriber types, and
// the markers each braille table turns into its own signs).
#pragma once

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

  std::string finish();

 public:
  struct Token {
    enum Kind { word, literal, raw, cell } kind = word;
    std::string text;
    int span = -1;  // emphasis span, -1 for none
    Typeform typeform = Typeform::italic;
    std::string pre, post;  // markers around a word, written as they are
    std::size_t emphasis_end = std::string::npos;  // where in the word emphasis ended
  };

 private:
  void code_line(std::string_view line);
  enum class Block { none, paragraph, heading, item, more, table };

  void start_block(Block kind, int level, std::string_view label);
  void flush();
  void end_word();
  void close_cell();
  void set_margin(int cells);
  void raw(std::string code);
  std::string render(std::size_t from, std::size_t to);
  static std::string render_literal(const std::string& s);

  std::string out_;
  std::string title_;
  bool written_ = false;  // a block with text has been written
  Block block_ = Block::none;
  int level_ = 0;         // heading level or list depth
  std::string label_;
  std::vector<Token> tokens_;
  std::string word_;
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
