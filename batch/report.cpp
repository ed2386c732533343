// What a worker said, what it wrote, and the tables shown to the user.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "batch.h"

namespace qorbatch {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

std::string clock_text(double seconds) {
  long s = seconds < 0 ? 0 : static_cast<long>(seconds + 0.5);
  char buf[32];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

// The tail of a long name, so that the file name itself stays in view.
std::string fit(const std::string& s, std::size_t width) {
  if (s.size() <= width) return s;
  return "..." + s.substr(s.size() - (width - 3));
}


// Without the control bytes a message may quote from the braille.
std::string printable(std::string_view text) {
  std::string out;
  for (char c : trim(text))
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  return out;
}

}  // namespace

void WorkerReport::warning(std::string_view text) {
  ++warnings_;
  if (first_warnings_.size() < kWarningsKept) first_warnings_.push_back(printable(text));
}

void WorkerReport::record(const qor::Diagnostic& d) {
  // The box shows the message's first line after "error : ".
  const std::string_view first = std::string_view(d.message).substr(0, d.message.find('\n'));
  const qor::DiagnosticKind* kind = qor::find_diagnostic_kind(d.code);
  if (d.severity == qor::Severity::warning) {
    if (kind != nullptr && kind->form == qor::Form::line)
      warning("Warning: " + std::string(first));
    else
      warning(first);
    return;
  }
  if (errors_++ == 0) {
    first_error_ = printable(first);
    if (first_error_.empty()) first_error_ = "error in " + d.function;
  }
}

void WorkerReport::record_line(std::string_view text) {
  qor::Diagnostic d;
  if (qor::parse_diagnostic_line(text, d)) record(d);
}

void PageCounter::feed(std::string_view bytes) {
  const std::size_t last = bytes.rfind('\f');
  if (last != std::string_view::npos) {
    pages_ += static_cast<long>(std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(last) + 1, '\f'));
    tail_ = false;
    bytes.remove_prefix(last + 1);
  }
  if (!tail_) tail_ = bytes.find_first_not_of("\r\n") != std::string_view::npos;
}

long count_pages_in(std::string_view emb) {
  PageCounter c;
  c.feed(emb);
  return c.pages();
}

long count_pages(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  PageCounter c;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) c.feed(std::string_view(buf, static_cast<std::size_t>(n)));
  close(fd);
  return n < 0 ? -1 : c.pages();
}

std::string summary_table(const std::vector<Result>& rows, double seconds) {
  std::size_t width = std::strlen("document");
  for (const Result& r : rows) width = std::max(width, r.document.size());
  width = std::min<std::size_t>(width, 48);
  std::string out;
  char buf[160];
  std::snprintf(buf, sizeof buf, "%-*s %7s %9s  %s\n", static_cast<int>(width), "document", "pages",
                "warnings", "status");
  out += buf;
  long pages = 0;
  std::size_t ok = 0;
  for (const Result& r : rows) {
    std::string p = r.pages < 0 ? "-" : std::to_string(r.pages);
    std::snprintf(buf, sizeof buf, "%-*s %7s %9d  ", static_cast<int>(width),
                  fit(r.document, width).c_str(), p.c_str(), r.warnings);
    out += buf;
    out += r.status;
    out += '\n';
    if (r.pages > 0) pages += r.pages;
    if (r.status == "ok") ++ok;
  }
  std::snprintf(buf, sizeof buf, "%zu document%s: %zu converted, %zu not; %ld pages in %.1f s\n",
                rows.size(), rows.size() == 1 ? "" : "s", ok, rows.size() - ok, pages, seconds);
  out += buf;
  bool noted = false;
  for (const Result& r : rows) {
    if (r.first_warnings.empty()) continue;
    if (!noted) out += "\nwarnings:\n";
    noted = true;
    for (const std::string& w : r.first_warnings) out += r.document + ": " + w + "\n";
    if (r.warnings > static_cast<int>(r.first_warnings.size()))
      out += r.document + ": (" + std::to_string(r.warnings - static_cast<int>(r.first_warnings.size())) +
             " more)\n";
  }
  return out;
}

std::string progress_line(std::size_t done, std::size_t total, long pages, int failed,
                          double seconds_left, int width) {
  char tail[128];
  std::snprintf(tail, sizeof tail, " %zu/%zu documents  %ld pages%s  %s left", done, total, pages,
                failed > 0 ? ("  " + std::to_string(failed) + " failed").c_str() : "",
                seconds_left < 0 ? "--:--" : clock_text(seconds_left).c_str());
  int bar = width - 3 - static_cast<int>(std::strlen(tail));
  if (bar > 40) bar = 40;
  std::string out;
  if (bar >= 5) {
    int filled = total == 0 ? bar : static_cast<int>(static_cast<double>(bar) * static_cast<double>(done) / static_cast<double>(total));
    out = "[" + std::string(static_cast<std::size_t>(filled), '#') +
          std::string(static_cast<std::size_t>(bar - filled), '.') + "]";
  }
  out += tail;
  if (static_cast<int>(out.size()) >= width && width > 1) out.resize(static_cast<std::size_t>(width - 1));
  return out;
}

}  // namespace qorbatch
