#include "emb_writer.h"

#include <cstring>

#include "console.h"

namespace {

// The page's lines go out in chunks of this size, each in one write: a
// page of the formatter's line store (32 lines of up to 127 cells and their
// line ends) and its form feed.
constexpr std::size_t kPageChunk = 32 * (127 + 2) + 1;

}  // namespace

int emb_write_page(std::FILE* dest, const BookPage& page) {
  if (page.has_header) {
    if (std::fputs(page.header.c_str(), dest) == EOF || std::fputc('\n', dest) == EOF) {
      QO_error(qor::Code::format_write_header, "writepg", "Error writing page header to formatted file: page %d", page.braille_number);
      return 1;
    }
  }
  char chunk[kPageChunk];
  std::size_t used = 0;
  auto put = [&](const char* s, std::size_t n) {
    if (used + n > sizeof chunk) {
      if (std::fwrite(chunk, 1, used, dest) != used) return false;
      used = 0;
    }
    // A line longer than a chunk goes out by itself.
    if (n > sizeof chunk) return std::fwrite(s, 1, n, dest) == n;
    std::memcpy(chunk + used, s, n);
    used += n;
    return true;
  };
  bool ok = true;
  for (std::size_t i = 0; i < page.lines.size() && ok; ++i) {
    const std::string& t = page.lines[i].text;
    ok = put(t.data(), t.size()) && put("\n", 1);
  }
  if (ok && page.form_feed) ok = put("\f", 1);
  if (ok && used > 0) ok = std::fwrite(chunk, 1, used, dest) == used;
  if (!ok || std::fflush(dest) == EOF) {
    QO_error(qor::Code::format_write_page, "writepg", "Error writing to formatted file: page %d", page.braille_number);
    return 1;
  }
  return 0;
}
