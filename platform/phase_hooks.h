// What a long phase (the translation of a file, the formatting of a book)
// tells the program that runs it, and what it asks: its progress on the
// console, and whether to stop after an interrupt. The core reaches the
// console only through this record, which the program fills; a caller that
// leaves a hook null (the library, a test) hears nothing and is never asked.
#pragma once

#include <cstdio>

namespace qor {

struct PhaseHooks {
  // True when the phases write their opening lines (a log, not a terminal).
  bool (*logs)() = nullptr;
  // A phase begins on its input: the open stream, named path; shown when the
  // phase was asked to show its progress.
  void (*begin)(const char* phase, const char* path, std::FILE* in, bool shown) = nullptr;
  // done bytes of the input read, words so far (below 0: as they were).
  void (*step)(long done, long words) = nullptr;
  // One more page written.
  void (*page)() = nullptr;
  // n more characters written as transcriber's notes, for want of a sign.
  void (*notes)(unsigned long n) = nullptr;
  // After an interrupt: asks msg; 1 to stop the phase, 0 to go on.
  int (*confirm)(const char* msg) = nullptr;
};

inline bool phase_logs(const PhaseHooks* h) { return h != nullptr && h->logs != nullptr && h->logs(); }
inline void phase_begin(const PhaseHooks* h, const char* phase, const char* path, std::FILE* in, bool shown) {
  if (h != nullptr && h->begin != nullptr) h->begin(phase, path, in, shown);
}
inline void phase_step(const PhaseHooks* h, long done, long words) {
  if (h != nullptr && h->step != nullptr) h->step(done, words);
}
inline void phase_page(const PhaseHooks* h) {
  if (h != nullptr && h->page != nullptr) h->page();
}
inline void phase_notes(const PhaseHooks* h, unsigned long n) {
  if (h != nullptr && h->notes != nullptr) h->notes(n);
}
inline int phase_confirm(const PhaseHooks* h, const char* msg) {
  return h != nullptr && h->confirm != nullptr ? h->confirm(msg) : 0;
}

}  // namespace qor
