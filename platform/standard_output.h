// The end of a program whose standard output must all go out: a write to it
// that failed (a full disk, a closed pipe with SIGPIPE ignored) fails the
// program, even when all it wrote was its help.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace qor {

// Flushes standard output. Returns true when every write to it went out;
// else false, with the system's reason in *why when this flush failed (an
// earlier write's reason is gone, and *why is then empty).
inline bool standard_output_ok(std::string* why) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && !std::ferror(stdout)) return true;
  *why = !flushed && errno != 0 ? std::strerror(errno) : "";
  return false;
}

// The status a program ends with: status, or when that is 0 and standard
// output was not all written, failure after "PROGRAM: error writing
// standard output: REASON" on standard error. A program that failed
// already has said why.
inline int finish_standard_output(const char* program, int status, int failure) {
  std::string why;
  if (standard_output_ok(&why) || status != 0) return status;
  std::fprintf(stderr, "%s: error writing standard output%s%s\n", program, why.empty() ? "" : ": ", why.c_str());
  return failure;
}

}  // namespace qor
