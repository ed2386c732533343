#include "report_format.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bounded.h"

namespace {

// The message in at most 127 bytes, with the system text of a non-zero
// saved errno after it.
void report_formatted(qor::Code code, const char* modulename, int saved, const char* fmt, std::va_list ap) {
  char* buf = static_cast<char*>(std::malloc(128));
  if (buf == nullptr) {
    qor::report(qor::Code::memory_report, "Memory allocation error", "QO_error");
    return;
  }
  vformat_bounded(buf, 128, fmt, ap);
  if (saved != 0) {
    std::string text = std::string(buf) + ": " + std::strerror(saved);
    copy_bounded(buf, 128, text);
  }
  qor::report(code, buf, modulename);
  std::free(buf);
}

}  // namespace

int QO_error(qor::Code code, const char* modulename, const char* fmt, ...) {
  int saved = errno;
  std::va_list ap;
  va_start(ap, fmt);
  report_formatted(code, modulename, saved, fmt, ap);
  va_end(ap);
  errno = saved;
  return saved;
}

void QO_docerror(qor::Code code, const char* modulename, const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  report_formatted(code, modulename, 0, fmt, ap);
  va_end(ap);
  errno = 0;
}
