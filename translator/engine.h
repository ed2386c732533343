// The translation engine: one string of text into braille with the loaded
// table. The window (window.h) feeds it; the in-band sequences (sequences.h)
// are expanded on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct Translator;

// Longest input string the file translation hands over in one call.
constexpr std::size_t QOTRANS_INSIZE = 256;

// Capacity, terminator included, that outstr of qotrans must have: the
// range of the signed 16-bit length. A block of QOTRANS_INSIZE characters
// stays far below it: at most 2 window units per character (a capital sign
// only before a letter, an alphanumeric sign only before a letter-digit
// group that a space or '/' ends) plus the two added spaces, so 514 units;
// per unit at most one rule of 7 bytes, and a fraction (21 signs) or an end
// text (63 bytes) takes at least 3 units: under 24 bytes a unit, about
// 12,300 bytes a block. Only chains of zero-shift rules (up to 10 in a row,
// 7 bytes each) could go beyond; such a result, or one from a longer input,
// stops with QOTRANS_OVERFLOW after a reported error. Nothing is ever
// written past the end.
constexpr std::size_t QOTRANS_OUTSIZE = 32768;

// Bits of translat_err. A stopping error is any bit in QOTRANS_STOPPING.
constexpr std::uint16_t QOTRANS_NOSLASH = 0x01;    // fraction without '/' (recorded)
constexpr std::uint16_t QOTRANS_NOVOLUME = 0x02;   // "$ev" without volume number (recorded)
constexpr std::uint16_t QOTRANS_SHORT = 0x10;      // string ended before a shift was done
constexpr std::uint16_t QOTRANS_NESTED = 0x20;     // nested end text failed
constexpr std::uint16_t QOTRANS_ZEROSHIFT = 0x40;  // more than 10 zero-shift rules in a row
constexpr std::uint16_t QOTRANS_OVERFLOW = 0x80;   // output would not fit its area
constexpr std::uint16_t QOTRANS_STOPPING = 0xFFF0;

// The engine's error bits are the translator's translat_err (translator.h).

// True once a stopping error is set.
bool translation_stopped(const Translator& tr);

// State variable n (1-based) of the translator; beyond nsv it reads as 'N'.
char state_variable(Translator& tr, int n);

// Translates instr into outstr, which holds QOTRANS_OUTSIZE bytes. Low byte
// of mode forces one state variable and sets the grade (k & 3 non-zero:
// grade 1, else 2); high byte is added to the translator's translat_flags. Returns outstr
// with its length in *len; null with *len = -1 after a stopping error; null
// with *len untouched after reporting "Translator not initialised".
char* qotrans(Translator& tr, const char* instr, char* outstr, std::int16_t* len, std::uint16_t mode);

// qotrans into an area of cap bytes (terminator included). The nested end
// texts use it for the rest of their 64-byte area: called while a string is
// being translated, it reads its own string and leaves the window and the
// letter in front as they were.
char* qotrans_bounded(Translator& tr, const char* instr, char* outstr, std::size_t cap, std::int16_t* len,
                      std::uint16_t mode);

// Grade 1 or 2 as the mode qotrans takes for it.
constexpr std::uint16_t grade_mode(int grade) { return grade == 1 ? 3 : 0; }

// Starts the engine afresh, as after start-up, for a program that goes on
// after a stopping error (which otherwise fails every later call): empty
// window, no error bits, grade 0, nothing counted. The loaded table with
// its state variables and the trace stay.
void restart_translator(Translator& tr);

// A character qotrans meets with neither a rule nor a sign: the first of
// each has its box as it comes. A visible one (and each note the UTF-8
// reader hands on, utf8_source.h) is written as a transcriber's note, its
// Unicode name inside the note indicators; a control character is dropped.
// report_unidentified reports, once for each, the control characters met
// more than once, "Unidentified character U+0001 (3 times) dropped", and
// every character written as a note, "No sign for U+2603 SNOWMAN (1 time):
// a transcriber's note"; it starts the count afresh and returns the number
// of notes written. Called at the end of a translation.
unsigned long report_unidentified(Translator& tr);

// The grade of the translator's last qotrans call: 0 before any, then 1 or 2.
std::int16_t getgrade(const Translator& tr);

// Trace for table authors: with f non-null, qotrans writes one line to f
// for every step; null turns it off. Lines read
//
//   rule  [ ABOUT   ] #12 "ABOUT" -> "\x01B" out "A\x01B" sv NNYNN
//   sign  [T HE     ] -> "T" out "A\x01BT" sv NNYNN
//   line  [\x0AHE    ] -> "\x0A" out "..." sv NNYNN
//
// "rule": an accepted rule, with its entry number (1-based, as in the
// table) and its whole input string, group letter first; "sign": a
// character written alone; "line": a kept line end. Each shows the window
// as it stood before the step (buf_size characters, a NUL as a blank), the
// bytes the step wrote, the output so far and the state variables after
// the step. Bytes outside 0x20-0x7E, '"' and '\' are written as \xNN.
// Lines of a nested end text are indented by two blanks.
void qotrans_set_trace(Translator& tr, FILE* f);

// True while the engine's shortcuts are on (the start-up state, unless
// QOR_PLAIN_ENGINE is set in the environment); off, the plain rule search
// and window run, byte for byte the same braille, only slower. The switch
// is the process's, for every translator.
bool engine_shortcuts();
