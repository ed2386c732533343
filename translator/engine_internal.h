// What the engine shares with its window and its sequences.
#pragma once

#include <cstddef>
#include <cstdint>

// Alphabet index of the character in front of the window at this step.
unsigned char& current_letter();

// True once a stopping error is set.
bool translation_stopped();

// Moves the window on by n for a rule or a sequence; sets QOTRANS_SHORT
// when the string ended first. Once a stopping error is set it moves
// nothing, so a finished string is never read again.
void move_on(int n, const char* str);

// A fixed output area that knows its end. put and append report the first
// overflow (under the module's name) and set QOTRANS_OVERFLOW; nothing is
// written past the end.
struct outarea {
  char* s;
  std::size_t cap;  // bytes, terminator included
  std::size_t len;
};
bool put(outarea& a, unsigned char c, const char* module);
bool append(outarea& a, const char* text, const char* module);

// State variable n (1-based); beyond nsv it reads as 'N'.
char state_variable(int n);
