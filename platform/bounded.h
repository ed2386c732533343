// Bounded writes into the fixed character arrays of the records.
// Every copy terminates its destination and says whether it had to cut.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

// Copies src into dst (capacity cap, terminator included). Returns false
// when src had to be cut to fit.
inline bool copy_bounded(char* dst, std::size_t cap, std::string_view src) {
  if (cap == 0) return src.empty();
  std::size_t n = src.size() < cap - 1 ? src.size() : cap - 1;
  if (n > 0) std::memmove(dst, src.data(), n);
  dst[n] = '\0';
  return n == src.size();
}

template <std::size_t N>
bool copy_bounded(char (&dst)[N], std::string_view src) {
  return copy_bounded(dst, N, src);
}

// Appends src behind the string already in dst.
inline bool append_bounded(char* dst, std::size_t cap, std::string_view src) {
  std::size_t len = strnlen(dst, cap);
  if (len >= cap) return false;
  return copy_bounded(dst + len, cap - len, src);
}

template <std::size_t N>
bool append_bounded(char (&dst)[N], std::string_view src) {
  return append_bounded(dst, N, src);
}

// snprintf that reports truncation.
inline bool vformat_bounded(char* dst, std::size_t cap, const char* fmt, std::va_list ap) {
  int n = std::vsnprintf(dst, cap, fmt, ap);
  return n >= 0 && static_cast<std::size_t>(n) < cap;
}

__attribute__((format(printf, 3, 4))) inline bool format_bounded(char* dst, std::size_t cap,
                                                                 const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  bool ok = vformat_bounded(dst, cap, fmt, ap);
  va_end(ap);
  return ok;
}
