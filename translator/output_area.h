// A fixed output area that knows its end, shared by the engine and its
// sequences.
#pragma once

#include <cstddef>

struct outarea {
  char* s;
  std::size_t cap;  // bytes, terminator included
  std::size_t len;
};

// put and append report the first overflow (under the module's name) and
// set QOTRANS_OVERFLOW; nothing is written past the end.
bool put(outarea& a, unsigned char c, const char* module);
bool append(outarea& a, const char* text, const char* module);
