// The document model: what a reader found in a document, as a tree of plain
// records that every reader builds and every writer walks. Blocks hold
// inlines; a quotation or a note holds blocks; nothing in the tree points
// back up or across.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qor::document {

// Where a node begins in its source, as far as the reader knows it; 0 for
// what it does not know. Lines and columns count from 1, a column in bytes
// of the line. `file` tells the files of a container apart (an EPUB's
// documents of the spine, from 1 in reading order); 0 in a document of one
// file. What each reader gives is in ARCHITECTURE.md ("The document model").
struct SourcePos {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint32_t file = 0;
  bool operator==(const SourcePos&) const = default;
};

enum class Typeform : unsigned char { italic, bold, underline };

enum class InlineKind : unsigned char {
  text,         // text: words and the blanks between them, as the document has them
  emphasis,     // typeform; children
  literal,      // text: computer text (a code span), written letter for letter
  alternative,  // text: written with single signs
  fraction,     // text: numerator, '/', denominator
  line_break,
  image,        // text: its description (alternative text)
  note_ref,     // text: the mark of the note it refers to
  page_turn,    // text: the number of the print page that begins
  code,         // text: a format code inside the text, without its '$' ("b3")
};

struct Inline {
  InlineKind kind = InlineKind::text;
  Typeform typeform = Typeform::italic;  // of an emphasis
  SourcePos pos;
  std::string text;
  std::vector<Inline> children;  // of an emphasis
  bool operator==(const Inline&) const = default;
};

enum class BlockKind : unsigned char {
  paragraph,          // inlines
  heading,            // level (1 a main heading); inlines
  list_item,          // level: depth (0 outermost); text: label (empty: a bullet); inlines
  item_continuation,  // level: the item's depth; a further paragraph of it; inlines
  lines,              // inlines whose line breaks are kept (verse, an address)
  table_row,          // level: 1 the table's column headings, else 0; cells
  code,               // text: lines of computer text, each ended by '\n' but the last
  quotation,          // blocks
  note,               // text: its mark; blocks (where the Builder places it: after the block referring to it)
  page_turn,          // text: the number of the print page that begins
  layout,             // codes alone between blocks (a new page, blank lines, a margin)
  box,                // blocks: boxed material (a text box or a shape with text), where it is anchored
};

struct Cell {
  SourcePos pos;
  std::vector<Inline> inlines;
  bool operator==(const Cell&) const = default;
};

struct Block {
  BlockKind kind = BlockKind::paragraph;
  SourcePos pos;
  int level = 0;
  std::string text;
  std::vector<Inline> inlines;
  std::vector<Cell> cells;
  std::vector<Block> blocks;
  // The format codes the block carries, each without its '$' ("m4",
  // "stb1l20"): a layout block's, or codes a transcriber put before a block.
  std::vector<std::string> codes;
  bool operator==(const Block&) const = default;
};

struct Metadata {
  // Its title from its metadata, else its first main heading's words (as
  // the running head shows it); blanks collapsed.
  std::string title;
  std::string author;
  std::string language;  // as the document names it ("en-GB")
  std::vector<std::pair<std::string, std::string>> other;  // further names and values
  bool operator==(const Metadata&) const = default;
};

struct Document {
  Metadata meta;
  std::vector<Block> blocks;
  std::size_t source_bytes = 0;  // the size of what was read, a hint for writers
  bool operator==(const Document&) const = default;
};

}  // namespace qor::document
