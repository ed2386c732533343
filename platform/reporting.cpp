// The process's reporting: where qor::report hands each record. Apart from
// the table and the line format, so that a program that only reads records
// (qorstudio, through qorbatch's report) needs no error box of its own.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "diagnostics.h"
#include "shared.h"

namespace qor {

namespace {

// A fact of the whole process: the descriptor it was given; and of each
// thread, whether warning lines reach the console (off while the library
// runs the program in-process on it).
struct Reporting {
  int fd = -1;
};

Reporting g_reporting;
thread_local bool t_console = true;

// Writes all of text, or closes the channel: a reader that went away ends
// the channel, never the run.
void send(std::string_view text) {
  while (!text.empty() && g_reporting.fd >= 0) {
    const ssize_t w = ::write(g_reporting.fd, text.data(), text.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      close_diagnostics_channel();
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(w));
  }
}

}  // namespace

void report(Code id, std::string_view message, std::string_view function, Place place, std::FILE* lines) {
  const DiagnosticKind& k = diagnostic_kind(id);
  Diagnostic d{k.severity, std::string(k.code), std::string(message), std::string(function),
               std::move(place)};
  if (g_reporting.fd >= 0) send(diagnostic_line(d) + '\n');
  if (k.form == Form::box) {
    QOR_Error(d.message.c_str(), d.function.c_str(), -1, -1);
  } else if (lines != nullptr && t_console) {
    std::fputs("Warning: ", lines);
    std::fwrite(d.message.data(), 1, d.message.size(), lines);
    std::fputc('\n', lines);
    std::fflush(lines);
  }
  if (Diagnostics* sink = collecting_diagnostics()) sink->report(std::move(d));
}

bool console_warning_lines(bool on) {
  const bool before = t_console;
  t_console = on;
  return before;
}

bool open_diagnostics_channel(const char* fd_text) {
  close_diagnostics_channel();
  if (fd_text == nullptr) return false;
  const std::string_view s(fd_text);
  unsigned long n = 0;
  // Digits alone, and none of the console's descriptors.
  if (s.empty() || s.size() > 9 || std::from_chars(s.data(), s.data() + s.size(), n).ptr != s.data() + s.size() ||
      n < 3)
    return false;
  const int fd = static_cast<int>(n);
  const int fl = fcntl(fd, F_GETFL);
  if (fl < 0 || ((fl & O_ACCMODE) != O_WRONLY && (fl & O_ACCMODE) != O_RDWR)) return false;
  const int fdfl = fcntl(fd, F_GETFD);
  if (fdfl < 0 || fcntl(fd, F_SETFD, fdfl | FD_CLOEXEC) < 0) return false;
  g_reporting.fd = fd;
  return true;
}

void close_diagnostics_channel() {
  // The descriptor is the parent's: it is left open, only no longer used.
  g_reporting.fd = -1;
}

}  // namespace qor
