// Warnings of the format phase: what of the document could not be carried
// out where it stands. Formatting goes on; the format phase stops only when
// it cannot read or write its files or runs out of memory.
#pragma once

#include <cstddef>

#include "diagnostics.h"

// Reports the message as a warning of kind code, at word (the word of
// the text, 0 when unknown): the console shows it as "Warning: " and the
// message, one line on standard error.
__attribute__((format(printf, 3, 4))) void QO_warning(qor::Code code, unsigned long word, const char* fmt,
                                                      ...);

// The code word as the document wrote it: the translated file's byte 1
// shown as '$', cut to fit out (cap bytes). Returns out.
const char* QO_showcode(const char* word, char* out, std::size_t cap);
