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
  // Boxed material (a Word text box, a shape with text): the blocks up to
  // box_end are its own. A box holding nothing is dropped.
  void box_begin();
  void box_end();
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

  // Notes (footnotes, endnotes, a Markdown footnote). A reference in the
  // text: the note's mark as print shows it ("1", "*", "iv"; nothing when
  // blank) and the key that the note is found by (an id the document gives
  // both; empty: the mark is the key). A note_ref node; its text is the mark.
  void note_ref(std::string_view mark, std::string_view key = {});
  // A note: the blocks met up to note_end are its own (a note block, text:
  // its mark, blocks: its content); whatever was open before it (a
  // paragraph the note stands inside, its emphasis, a quotation) goes on
  // after note_end as if the note were not there. Its mark, when empty, is taken from its first
  // reference. A note begun inside a note goes on as part of it. finish()
  // puts each note that is referred to right after the outermost block that
  // holds its first reference, notes in the order of their references (a
  // note's own references after it); one nothing refers to stays where it
  // was met, and an empty note is dropped, as is a number its text begins
  // with that is its mark ("1." in a note marked 1), and the heading of a section
  // that held only notes, all gone to their references (a book's "Notes"). So every reader, wherever its
  // notes stand in the source, gives the same tree; the writers choose
  // where to lay them out.
  void note_begin(std::string_view key, std::string_view mark = {});
  void note_end();
  bool in_note() const { return notes_ > 0; }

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
  // A further name and value ("publisher", "date", "identifier"); the first
  // given for a name stands, blanks collapsed, an empty value ignored.
  void set_meta(std::string_view name, std::string_view value);
  bool block_open() const { return open_; }
  // The reader leaves the document's own contents out (an EPUB's navigation
  // document, an HTML toc nav, Word's contents paragraphs): a book whose
  // generated contents replaces them.
  void leave_out_printed_contents(bool on) { no_printed_contents_ = on; }
  bool printed_contents_left_out() const { return no_printed_contents_; }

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

  void place_notes();

  Document doc_;
  SourcePos pos_;
  int quotes_ = 0;  // quotations and boxes open (in the note open, if any)
  int notes_ = 0;   // note_begin calls not yet ended; the first made the note
  // What was open where the note began, which goes on after it.
  struct Outer {
    int quotes = 0;
    bool open = false, has_text = false;
    std::size_t made = 0;
    std::vector<Inline>* target = nullptr;
    std::vector<Typeform> emphasis;
  } outer_;
  // Notes are held apart until finish() places them: each with its key and
  // the number of top-level blocks before the place it was met.
  std::vector<Block> notes_held_;
  std::vector<std::string> note_keys_;
  std::vector<std::size_t> note_at_;
  bool open_ = false;  // the container's last block is open
  bool has_text_ = false;  // the block open has words
  std::vector<Typeform> emphasis_;  // emphasis open, outermost first
  std::size_t made_ = 0;  // how many of them are nodes of the block open
  std::vector<Inline>* target_ = nullptr;  // where inlines go, once made
  bool no_printed_contents_ = false;
};

// The words of a run of inlines, one blank apart, as a running head shows
// them: an address's sentence punctuation set apart.
std::string plain_words(const std::vector<Inline>& inlines);

}  // namespace qor::document
