// Reports whose message is formatted first, printf-style: the front end
// the translator, the formatter and the writers report through.
#pragma once

#include "diagnostics.h"

// The formatter's reporting front end: formats the message, adds the system
// text for a non-zero errno, reports it as a record of kind code. Returns
// the errno it found, which it leaves as it was.
__attribute__((format(printf, 3, 4))) int QO_error(qor::Code code, const char* modulename, const char* fmt,
                                                   ...);

// Reports a fault of the document or of a data file: the formatted message
// alone, never a stale system text (errno is left 0).
__attribute__((format(printf, 3, 4))) void QO_docerror(qor::Code code, const char* modulename,
                                                       const char* fmt, ...);
