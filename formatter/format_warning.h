// Warnings of the format phase: what of the document could not be carried
// out where it stands. Formatting goes on; the format phase stops only when
// it cannot read or write its files or runs out of memory.
#pragma once

#include <cstddef>

// How a run's warnings go out. With quiet set they are dropped instead of
// written (a fuzzer meets thousands a second; the book's counting run
// leaves them to the writing run).
struct FormatWarnings {
  bool quiet = false;
};

// Writes "Warning: " and the message as one line on standard error, unless
// w is quiet.
__attribute__((format(printf, 2, 3))) void QO_warning(const FormatWarnings& w, const char* fmt, ...);

// The code word as the document wrote it: the translated file's byte 1
// shown as '$', cut to fit out (cap bytes). Returns out.
const char* QO_showcode(const char* word, char* out, std::size_t cap);
