// Builds a Document from a reader's calls, in the order in which the reader
// meets the document's parts: a block begins and the one before it ends;
// inline calls go into the block open; emphasis begins and ends around them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "document.h"

namespace qor::document {

class Builder {
 public:
  // Where the parts met from now on begin in the source.
  void at(SourcePos pos) { pos_ = pos; }
  void at_line(std::uint32_t line, std::uint32_t column = 0) {
    pos_.line = line;
    pos_.column = column;
  }
  void at_file(std::uint32_t file) { pos_ = SourcePos{0, 0, file}; }

  // Blocks. Each begins a new block; the block before it ends.
  void paragraph();
  void heading(int level);  // 1 is a main heading
  // A list item at depth 0 (outermost) or deeper; an empty label is a bullet.
  void list_item(int depth, std::string_view label);
  // A further paragraph of the list item at that depth.
  void item_continue(int depth);
  // Lines kept as they are (verse, an address).
  void lines();
  void table_row();
  // The open row is the table's column headings (its level 1).
  void heading_row();
  // A cell of the row open, or the first of a new row.
  void table_cell();
  // A code block: lines of computer text. Nothing for an empty text.
  void code_block(std::string_view text);
  void quote_begin();
  void quote_end();
  void end_block();

  // Inline content of the block open; text, a literal or an image that is
  // not blank opens a paragraph when no block is open.
  void text(std::string_view utf8);
  void emphasis_begin(Typeform t);
  void emphasis_end();
  void literal(std::string_view utf8);
  void line_break();
  void image(std::string_view alt);
  // A format code inside the text, without its '$' ("b3"); codes on their
  // own between blocks (a layout block).
  void code(std::string_view code);
  void layout(std::string_view code);

  // A print page turn; the label is the number of the page that begins
  // (nothing when it holds no letter or digit). One before the first word
  // of the block open stands before the block.
  void page_turn(std::string_view label);

  // The document's metadata. The title's blanks are collapsed; when it has
  // none, the first main heading with words gives it.
  void set_title(std::string_view title);
  bool has_title() const { return !doc_.meta.title.empty(); }
  const std::string& title() const { return doc_.meta.title; }
  // The first author and language given stand (a package's before its
  // documents'); blanks collapsed.
  void set_author(std::string_view author);
  void set_language(std::string_view language);
  bool block_open() const { return open_; }

  // The size of the source, for the writers' buffers; room for the blocks
  // that many bytes usually hold.
  void reserve(std::size_t bytes);
  Document finish();

 private:
  Block& start_block(BlockKind kind, int level, std::string_view text);
  void close_block();
  std::vector<Block>& container();
  // The inline list that new inlines go into, with the emphasis open made.
  std::vector<Inline>& target();
  void retarget();
  Inline& add(InlineKind kind, std::string_view text);

  Document doc_;
  SourcePos pos_;
  int quotes_ = 0;  // quotations open
  bool open_ = false;  // the container's last block is open
  bool has_text_ = false;  // the block open has words
  std::vector<Typeform> emphasis_;  // emphasis open, outermost first
  std::size_t made_ = 0;  // how many of them are nodes of the block open
  std::vector<Inline>* target_ = nullptr;  // where inlines go, once made
};

// The words of a run of inlines, one blank apart, as a running head shows
// them: an address's sentence punctuation set apart.
std::string plain_words(const std::vector<Inline>& inlines);

}  // namespace qor::document
