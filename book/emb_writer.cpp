#include "emb_writer.h"

#include <cstring>

#include "report_format.h"

namespace {

// The page's lines go out in chunks of this size, each in one write: a
// page of the formatter's line store (32 lines of up to 127 cells and their
// line ends) and its form feed.
constexpr std::size_t kPageChunk = 32 * (127 + 2) + 1;

// The page's writing, for lines however they are held: line(i) gives the
// text of line i.
template <class LineAt>
int write_lines(std::FILE* dest, const char* header, std::size_t n, LineAt line, bool form_feed,
                std::uint16_t braille_number) {
  if (header != nullptr) {
    if (std::fputs(header, dest) == EOF || std::fputc('\n', dest) == EOF) {
      QO_error(qor::Code::format_write_header, "writepg", "Error writing page header to formatted file: page %d", braille_number);
      return 1;
    }
  }
  char chunk[kPageChunk];
  std::size_t used = 0;
  auto put = [&](const char* s, std::size_t k) {
    if (used + k > sizeof chunk) {
      if (std::fwrite(chunk, 1, used, dest) != used) return false;
      used = 0;
    }
    // A line longer than a chunk goes out by itself.
    if (k > sizeof chunk) return std::fwrite(s, 1, k, dest) == k;
    std::memcpy(chunk + used, s, k);
    used += k;
    return true;
  };
  bool ok = true;
  for (std::size_t i = 0; i < n && ok; ++i) {
    const std::string_view t = line(i);
    ok = put(t.data(), t.size()) && put("\n", 1);
  }
  if (ok && form_feed) ok = put("\f", 1);
  if (ok && used > 0) ok = std::fwrite(chunk, 1, used, dest) == used;
  if (!ok || std::fflush(dest) == EOF) {
    QO_error(qor::Code::format_write_page, "writepg", "Error writing to formatted file: page %d", braille_number);
    return 1;
  }
  return 0;
}

}  // namespace

int emb_write_page(std::FILE* dest, const BookPage& page) {
  return write_lines(
      dest, page.has_header ? page.header.c_str() : nullptr, page.lines.size(),
      [&page](std::size_t i) { return std::string_view(page.lines[i].text); }, page.form_feed, page.braille_number);
}

int emb_write_lines(std::FILE* dest, const char* header, const std::string_view* lines, std::size_t n,
                    bool form_feed, std::uint16_t braille_number) {
  return write_lines(
      dest, header, n, [lines](std::size_t i) { return lines[i]; }, form_feed, braille_number);
}
