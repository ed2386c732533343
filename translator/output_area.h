// A fixed output area that knows its end, shared by the engine and its
// sequences.
#pragma once

#include <cstddef>

struct Translator;

struct outarea {
  char* s;
  std::size_t cap;  // bytes, terminator included
  std::size_t len;
};

// put and append report the first overflow (under the module's name) and
// set QOTRANS_OVERFLOW in the translator's error bits; nothing is written
// past the end.
bool put(Translator& tr, outarea& a, unsigned char c, const char* module);
bool append(Translator& tr, outarea& a, const char* text, const char* module);
