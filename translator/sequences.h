// The in-band sequences that accepted rules hand over: fractions, format
// sequences, and the end-of-volume and end-of-book texts.
#pragma once

#include <cstddef>
#include <cstdint>

struct Translator;

// Capacities of accept's two areas, terminator included.
constexpr std::size_t FRACTSTR_SIZE = 22;
constexpr std::size_t FRMTSTR_SIZE = 64;

// What the sequences keep from one accepted rule to the next (a translator's).
struct qosequences {
  std::size_t p;            // where the next byte of a format sequence goes
  std::int16_t numalphflg;  // a "$stb" waits for its second part
  std::int16_t fillflg;     // a "$fill" waits for its fill character
  char evebstr[FRMTSTR_SIZE];
};

// Writes the signs of the fraction at the front of the window into outstr
// (an all-NUL area of FRACTSTR_SIZE bytes) and consumes it.
void dlr_F(Translator& tr, const char* shiftstr, char* outstr);

// Appends the format sequence whose code (strlength characters, start
// character included) stands at the front of the window in to outstr (an
// area of FRMTSTR_SIZE bytes) and consumes it.
void read_format(Translator& tr, const unsigned char* in, int strlength, const char* shiftstr, char* outstr);

// Replaces "$ev" and its volume number, or "$eb", by the end text
// translated in transmode, followed by a page code, appended to outstr (of
// FRMTSTR_SIZE bytes). Returns outstr, or null when "$ev" has no number.
char* evebtranslat(Translator& tr, char* format, const char* instr, char* outstr, unsigned transmode);

