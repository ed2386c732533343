// brlproof's PEF reader, on arbitrary bytes: a book is read or refused with
// a reason, never more; what it reads is braille cells only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "pef_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qorfuzz::init_process();
  std::string_view in(reinterpret_cast<const char*>(data), size);
  pef_book book;
  std::string error;
  if (read_pef(in, book, error)) {
    if (book.volumes == 0) qorfuzz::fail("a book without a volume read");
    for (const pef_page& p : book.pages) {
      if (p.volume == 0 || p.volume > book.volumes) qorfuzz::fail("a page outside the book's volumes");
      for (const std::string& r : p.rows) {
        if (r.size() % 3 != 0) qorfuzz::fail("a row that is not whole cells");
        for (std::size_t i = 0; i + 2 < r.size(); i += 3)
          if (static_cast<unsigned char>(r[i]) != 0xE2 || (static_cast<unsigned char>(r[i + 1]) & 0xFC) != 0xA0)
            qorfuzz::fail("a row holding something other than braille cells");
      }
    }
  } else if (error.empty()) {
    qorfuzz::fail("refused without a reason");
  }
  return 0;
}
