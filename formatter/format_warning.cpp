#include "format_warning.h"

#include <cstdarg>
#include <cstdio>

#include "format_codes.h"

void QO_warning(const FormatWarnings& w, qor::Code code, unsigned long word, const char* fmt, ...) {
  if (w.quiet) return;
  char text[256];
  std::va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  qor::report(code, text, "", {"", 0, word});
}

const char* QO_showcode(const char* word, char* out, std::size_t cap) {
  std::size_t n = 0;
  for (; word[n] != '\0' && n + 1 < cap; ++n) {
    const unsigned char c = static_cast<unsigned char>(word[n]);
    // Control bytes would break the warning's one line.
    out[n] = word[n] == QO_FCSTART ? '$' : (c < 0x20 || c == 0x7f) ? '?' : word[n];
  }
  if (cap > 0) out[n] = '\0';
  return out;
}
