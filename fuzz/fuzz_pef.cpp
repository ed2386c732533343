// The PEF writer on arbitrary bytes. Input: one byte of settings (bit 0 both
// sides, the bits above it the most pages in a volume, 0 for none), then
// the embosser-formatted file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "pef.h"

namespace {

std::size_t count(std::string_view s, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = s.find(what); at != std::string_view::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

// Every row holds cells U+2800..U+283F only.
void check_rows(std::string_view doc) {
  for (std::size_t at = doc.find("<row>"); at != std::string_view::npos; at = doc.find("<row>", at + 1)) {
    std::size_t i = at + 5;
    while (i + 6 > doc.size() || doc.compare(i, 6, "</row>") != 0) {
      if (i + 3 > doc.size() || doc[i] != '\xE2' || doc[i + 1] != '\xA0' ||
          (static_cast<unsigned char>(doc[i + 2]) & 0xC0) != 0x80)
        qorfuzz::fail("a row holds something other than six-dot cells");
      i += 3;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qorfuzz::init_process();
  if (size == 0) return 0;
  pef_options opt;
  opt.date = "2026-12-24";
  opt.duplex = (data[0] & 1) != 0;
  opt.volume_pages = data[0] >> 1;
  qorfuzz::MemoryInput in({reinterpret_cast<const char*>(data) + 1, size - 1}, false);
  pef_book book;
  std::string err;
  if (!pef_scan(in.get(), book, &err)) {
    if (err.empty()) qorfuzz::fail("a refused file without a reason");
    return 0;
  }
  if (!pef_plan(book, opt, &err)) qorfuzz::fail("a page size taken from the file does not fit it");
  qorfuzz::MemoryOutput out;
  if (!pef_write(in.get(), book, opt, out.get(), &err)) qorfuzz::fail("a scanned file not written");
  std::string_view doc = out.close();
  if (count(doc, "<page>") != book.pages.size()) qorfuzz::fail("pages lost or added");
  if (count(doc, "<volume ") != book.volume_starts.size()) qorfuzz::fail("volumes lost or added");
  if (book.volume_starts.empty() || book.volume_starts[0] != 0) qorfuzz::fail("the first volume does not begin the book");
  if (doc.substr(doc.size() - 7) != "</pef>\n") qorfuzz::fail("document not closed");
  check_rows(doc);
  return 0;
}
