// The translation engine: one string of text into braille with the loaded
// table. The window (window.h) feeds it; the in-band sequences (sequences.h)
// are expanded on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Longest input string the file translation hands over in one call.
constexpr std::size_t QOTRANS_INSIZE = 256;

// Capacity, terminator included, that outstr of qotrans must have. No input
// of QOTRANS_INSIZE characters can exceed it under the table limits:
//  - window units: every source character enters at most once, a capital
//    sign only precedes a letter and an alphanumeric sign a letter-digit
//    group ended by a space or '/', so at most 2 units per character, plus
//    the space added before and after the string;
//  - per consuming step at most 10 zero-shift rules of 7 bytes each, then
//    the step itself: a rule (7) with its fraction signs (21), or a format
//    rule (7) with its sequence (63);
//  - the eleventh zero-shift rule writes its 7 bytes before the stop.
// A longer input, or an oversized result, stops with bit QOTRANS_OVERFLOW
// after a reported error; nothing is ever written past the end.
constexpr std::size_t QOTRANS_OUTSIZE = (2 * QOTRANS_INSIZE + 2) * (10 * 7 + 7 + 21) + 7 + 1;

// Bits of translat_err. A stopping error is any bit in QOTRANS_STOPPING.
constexpr std::uint16_t QOTRANS_NOSLASH = 0x01;    // fraction without '/' (recorded)
constexpr std::uint16_t QOTRANS_NOVOLUME = 0x02;   // "$ev" without volume number (recorded)
constexpr std::uint16_t QOTRANS_SHORT = 0x10;      // string ended before a shift was done
constexpr std::uint16_t QOTRANS_NESTED = 0x20;     // nested end text failed
constexpr std::uint16_t QOTRANS_ZEROSHIFT = 0x40;  // more than 10 zero-shift rules in a row
constexpr std::uint16_t QOTRANS_OVERFLOW = 0x80;   // output would not fit its area
constexpr std::uint16_t QOTRANS_STOPPING = 0xFFF0;

// Error bits of the engine; cleared only at program start (and by the test
// reset), so after a stopping error every later call fails at once.
extern std::uint16_t translat_err;

// Words entered into the window so far; the file translation resets it and
// shows it.
extern std::uint32_t nwords;

// Translates instr into outstr, which holds QOTRANS_OUTSIZE bytes. Low byte
// of mode forces one state variable and sets the grade (k & 3 non-zero:
// grade 1, else 2); high byte is added to translat_flags. Returns outstr
// with its length in *len; null with *len = -1 after a stopping error; null
// with *len untouched after reporting "Translator not initialised".
char* qotrans(const char* instr, char* outstr, std::int16_t* len, std::uint16_t mode);

// qotrans into an area of cap bytes (terminator included). The nested end
// texts use it for the rest of their 64-byte area.
char* qotrans_bounded(const char* instr, char* outstr, std::size_t cap, std::int16_t* len,
                      std::uint16_t mode);

// The shared braille grade: 0 before any translation, then 1 or 2.
std::int16_t getgrade();
// Grade 1 becomes 2, anything else 1.
void toggle_grade();

// Trace for table authors: with f non-null, qotrans writes one line to f
// for every accepted rule and every character written alone; null turns
// it off. Lines read
//
//   rule  [ ABOUT   ] #12 "ABOUT" -> "\x01B" out "A\x01B" sv NNYNN
//   sign  [T HE     ] 'T' -> "T" out "..." sv NNYNN
//   line  [\n...    ] -> "\n" out "..." sv ...
//
// the window as it stood before the step (buf_size characters, a NUL shown
// as a blank), the entry number (1-based, as in the table) and the rule's
// whole input string, group letter first, its output, the output so far,
// and the state variables after the step. Bytes outside 0x20-0x7E and the
// characters '"' and '\' are written as \xNN. Lines of a nested end text
// are indented by two blanks.
void qotrans_set_trace(FILE* f);
