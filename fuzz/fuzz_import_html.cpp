// HTML through libxml2's HTML parser, and (first byte odd) XHTML read as XML first, on arbitrary bytes: a document is imported or refused with a
// reason, never more.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "importers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qorfuzz::init_process();
  if (size == 0) return 0;
  using qor::import::Format;
  const Format f = (data[0] & 1) ? Format::xhtml : Format::html;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string coded, error;
  if (qor::import::import_data(f, in, coded, error)) {
    if (coded.empty() || coded.back() != '\n') qorfuzz::fail("coded text not ended by a line end");
  } else if (error.empty()) {
    qorfuzz::fail("refused without a reason");
  }
  return 0;
}
