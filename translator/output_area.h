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
// Inline, as the engine writes nearly every sign through them; only the
// overflow's report is out of line.
[[gnu::cold]] bool output_overflow(Translator& tr, const char* module);

inline bool put(Translator& tr, outarea& a, unsigned char c, const char* module) {
  if (a.len + 1 >= a.cap) return output_overflow(tr, module);
  a.s[a.len++] = static_cast<char>(c);
  a.s[a.len] = '\0';
  return true;
}

inline bool append(Translator& tr, outarea& a, const char* text, const char* module) {
  for (; *text != '\0'; ++text)
    if (!put(tr, a, static_cast<unsigned char>(*text), module)) return false;
  return true;
}
