// Margins, tab stops, tab jumps, fills and the whole-line alignments.
// Braille is one character per cell; positions of stops are columns from 1,
// a write position is the number of characters already on the line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "page_state.h"

// One tab stop.
struct tab {
  char type;           // 'L', 'R', 'D'; 0 while unset
  char filler;         // leader character, fixed by the stop's number
  std::uint16_t pos;   // column, 1 to the line length
};

constexpr std::size_t QO_TABCOUNT = 9;  // stops 1 to 9

// Sets *mbuf to mvalue (sign kept) if |mvalue| <= maxlen. Returns |mvalue|,
// or -1 with *mbuf unchanged.
std::int16_t QO_setmargin(std::int16_t mvalue, std::int16_t* mbuf, std::int16_t maxlen);

// Defines stop tabnumber (1 to 9) of type L, R or D (either case) at column
// tabpos (1 to linelength). tabset holds QO_TABCOUNT stops. Returns 0 or -1.
std::int16_t QO_settab(std::uint16_t tabnumber, char tabtype, std::uint16_t tabpos,
                       tab* tabset, std::uint16_t linelength);

// Draws what stands between the text on line (QO_LINESIZE bytes) and
// nextword when it goes to stop tabnumber, all but the one blank the caller
// writes before the word. Returns line with *lpos advanced, or null if the
// jump is impossible (the stop's filler is set even then).
char* QO_tabjump(std::uint16_t tabnumber, tab* tabs, char* line, std::uint16_t* lpos,
                 std::uint16_t llength, const char* nextword);

// Appends n copies of filler at *lpos, cut to the room left before llength.
// Returns line, or null when there is no room or n is 0.
char* QO_mkfiller(char filler, std::uint16_t n, char* line, std::uint16_t* lpos,
                  std::uint16_t llength);

// Capacity of the alignment results, terminator included.
constexpr std::size_t QO_ALIGNSIZE = 64;

// The results of the whole-line alignments, one buffer each, owned by the
// caller (a format run holds one).
struct Layout {
  char centred[QO_ALIGNSIZE];
  char rjust[QO_ALIGNSIZE];
};

// text centred in maxlen cells of which startpos are used, in l's buffer
// for it, kept until the next centring with l; null if it does not fit with
// 10 cells to spare or the result would exceed 63 cells.
char* QO_BEmbCentre(Layout& l, const char* text, std::uint16_t maxlen, std::uint16_t startpos);

// text right-justified so that it ends in cell maxlen - startpos, in l's
// buffer for it; null without 5 cells to spare or beyond 63 cells.
char* QO_BEmbRjust(Layout& l, const char* text, std::uint16_t maxlen, std::uint16_t startpos);

// Pads text with blanks to length characters. textsize is the capacity of
// text. Returns text, or null if text is already length long or longer, or
// length does not fit textsize.
char* QO_BEmbPad(char* text, std::uint16_t length, std::size_t textsize);

template <std::size_t N>
char* QO_BEmbPad(char (&text)[N], std::uint16_t length) {
  return QO_BEmbPad(text, length, N);
}
