// Warnings of the format phase: what of the document could not be carried
// out where it stands. Formatting goes on; the format phase stops only when
// it cannot read or write its files or runs out of memory.
#pragma once

#include <cstddef>

#include "diagnostics.h"

// How a run's warnings go out. With quiet set they are dropped instead of
// reported (a fuzzer meets thousands a second; the book's counting run
// leaves them to the writing run).
struct FormatWarnings {
  bool quiet = false;
};

// Reports the message as a warning of kind code, at word (the word of the
// text, 0 when unknown), unless w is quiet: the console shows it as
// "Warning: " and the message, one line on standard error.
__attribute__((format(printf, 4, 5))) void QO_warning(const FormatWarnings& w, qor::Code code, unsigned long word,
                                                      const char* fmt, ...);

// The code word as the document wrote it: the translated file's byte 1
// shown as '$', cut to fit out (cap bytes). Returns out.
const char* QO_showcode(const char* word, char* out, std::size_t cap);
