// The records the formatter passes between its stages: the formatted line,
// the line bits and mode word, the page state of a run and the line store.
#pragma once

#include <cstddef>
#include <cstdint>

#include "book_model.h"

// Capacity of a formatted line's text, terminator included.
constexpr std::size_t QO_LINESIZE = 128;

// One formatted line.
struct txtline {
  char text[QO_LINESIZE];   // NUL-terminated, at most 127 characters
  std::uint32_t attribs;    // line bits, below
  SourceSpan source;        // where its words came from; empty for a line of the formatter's own
};

// The mode word: the line bits current in the line builder. Owned by page
// assembly, handed to the line builder by address.
using modeword = std::uint32_t;

// Line bits, named after the codes that set them.
constexpr modeword CS_BIT = 0x001;       // centre the line
constexpr modeword RM_BIT = 0x002;       // right-justify the line
constexpr modeword HD_BIT = 0x004;       // running page header
constexpr modeword H_BIT = 0x008;        // heading: no page boundary right after it
constexpr modeword FT_BIT = 0x010;       // boundary moves up over FT lines
constexpr modeword BLOCK_BIT = 0x020;    // line of a block kept on one page
constexpr modeword TABPEND_BIT = 0x040;  // failed tab jump, retried next line
constexpr modeword SL_BIT = 0x080;       // blank lines follow
constexpr modeword TT_BIT = 0x100;       // with SL on line 0: blank header line
constexpr modeword HDO_BIT = 0x200;      // header for the current page only
constexpr modeword PPIND_BIT = 0x400;    // print page indicator line (PP with indicators on)
constexpr modeword HDMORE_BIT = 0x800;   // with HD or HDO: the rest of a head too long for its line
constexpr modeword LINE_BITS = 0xfff;    // nothing above HDMORE is ever set, but for:
constexpr int HLEVEL_SHIFT = 16;         // the level a heading code gives ($h2), for the contents
constexpr modeword HLEVEL_MASK = 0xf0000;

// Header types (header_ind).
constexpr std::int16_t HDR_NONE = 1;      // no header line, no page number
constexpr std::int16_t HDR_NUMLINE = 2;   // number on the page's first line
constexpr std::int16_t HDR_INPAGE = 3;    // header line counts as a page line

// Capacity of the print page strings pp and oldpp, terminator included.
constexpr std::size_t QO_PPSIZE = 43;

// The page state of one format run.
struct pg_settings {
  std::uint16_t pagecount;      // braille page number of the page being built
  std::uint16_t linecount;      // stored lines that go on this page
  std::uint16_t storecount;     // lines in the line store
  std::uint16_t blanklines;     // blank lines still to store (SL)
  std::uint16_t abslinelength;  // page width
  std::uint16_t lptr;           // write position in the line being built
  std::int16_t lmarg;           // left margin
  std::int16_t rmarg;           // right margin
  char pp[QO_PPSIZE];           // print page string
  char oldpp[QO_PPSIZE];        // print page string at the page's first line
  std::int16_t paginat_ind;     // 0 braille digits, 1 braille roman numerals
  std::int16_t header_ind;      // header type
  std::int16_t no_pg_breaks;    // 1 when the run has no page breaks
  std::int16_t ppind;           // print page indicators: PPIND_NONE, _BRITISH, _UEB, _UEB_UK
  std::int16_t grade;           // braille grade of the text: 1, 2, or 0 unknown
  std::int16_t ueb;             // 1 UEB: the header shows the print page in UEB's digits
};

// The print page indicator forms (pg_settings::ppind).
constexpr std::int16_t PPIND_NONE = 0;
constexpr std::int16_t PPIND_BRITISH = 1;
constexpr std::int16_t PPIND_UEB = 2;     // UEB, North American: a rule of dots 3-6 up to the number
constexpr std::int16_t PPIND_UEB_UK = 3;  // UEB, UK: dot 5, dots 2-5 and the number, centred

// The line store: one page and the lines held back for the next.
constexpr std::size_t QO_STORESIZE = 32;
using linestore = txtline[QO_STORESIZE];
