// The translation window: the characters the engine looks at, fed from the
// input string by shift, which cleans the text on its way in and inserts
// the capital and alphanumeric signs.
#pragma once

#include <cstdint>

#include "table_model.h"

struct Translator;

// What the window shows after the end of its string. Where it stands is
// kept in endbits, so a '|' of the source is a character like any other.
constexpr unsigned char ENDMARK = '|';

struct qowindow {
  unsigned char buffer[MAXBUFSIZE + 1];  // window, position 0 in front, letters upper case
  unsigned char bval[MAXBUFSIZE];        // alphabet index of each window character
  const char* inptr;                     // next input character; null between strings
  const char* instart;                   // start of the string being read
  std::uint16_t spcgate;                 // spaces that may still enter
  std::uint16_t scount;                  // characters produced after the end
  std::int16_t eosind;                   // 1 once the NUL has been reached
  std::uint16_t endbits;                 // bit i: position i holds an end marker
  std::uint16_t textbits;                // bit i: position i holds a dollar sign of text
  // bit i: bval[i] is not what the character alone gives (value[] of it, 0
  // for an end marker); kept by shift so the engine need not look.
  std::uint16_t oddbits;
  bool all_codes;                        // every format start begins a code (an end text)
  std::uint32_t moved;                   // moves made by shift, for the engine's word memo
  // Private to shift, kept from string to string.
  std::int16_t caps;
  std::int16_t alphanum;
  std::int16_t format;
  std::int16_t postcodeind;
  unsigned char nxtchr;
  // Capital words and passages (translat_flags 0x20): 1 inside a capitalised
  // word, 2 inside a capitals passage; the signs still to insert before the
  // capital in front; 1 once its signs are in.
  std::int16_t capmode;
  std::int16_t capsigns;
  std::int16_t capdone;
  // What the small-letter path makes of each byte, and the table's signs
  // and flags it was made for (0: not made).
  std::uint32_t plain_made_for;
  unsigned char plain_of[256];
};

// translat_flags bit of the capital words and passages.
constexpr std::uint16_t CAPWORDS_FLAG = 0x20;
// Inserted by the window to end capital words and passages; the table gives
// it its sign.
constexpr unsigned char CAPSTERM = 0x1E;

// Moves the window on by nch characters, starting a new string from str
// when none is being read. Returns the moves made: fewer than nch when the
// string ended first (the window is then empty).
std::int16_t shift(Translator& tr, std::int16_t nch, const char* str);

// Moves the window on by n for a rule or a sequence; sets QOTRANS_SHORT
// when the string ended first. Once a stopping error is set it moves
// nothing, so a finished string is never read again.
void move_on(Translator& tr, int n, const char* str);

// Returns 0, or the position just after the digits of the letter-digit
// sequence that starts at str; sets *postcodeind to 1 for a postcode.
int isalphanum(Translator& tr, const char* str, std::int16_t* postcodeind);

// 1 when the text at str is a postcode, else 0.
int ispostcode(const char* str);

// The window and the input state, as a nested translation saves them.
struct window_save {
  unsigned char buffer[MAXBUFSIZE + 1];
  unsigned char bval[MAXBUFSIZE];
  const char* inptr;
  const char* instart;
  std::uint16_t spcgate;
  std::uint16_t scount;
  std::int16_t eosind;
  std::uint16_t endbits;
  std::uint16_t textbits;
  std::uint16_t oddbits;
};

// oddbits taken again from the whole window, where it was written other
// than by shift.
void recount_oddbits(Translator& tr);

// Saves the window and empties it, so the next shift starts a new string.
void save_window(Translator& tr, window_save& s);
void restore_window(Translator& tr, const window_save& s);
