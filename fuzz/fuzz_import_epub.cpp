// EPUB: the ZIP container, its package file, spine and XHTML documents, on arbitrary bytes: a document is imported or refused with a
// reason, never more.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "importers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qorfuzz::init_process();
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string coded, error;
  if (qor::import::import_data(qor::import::Format::epub, in, coded, error)) {
    if (coded.empty() || coded.back() != '\n') qorfuzz::fail("coded text not ended by a line end");
  } else if (error.empty()) {
    qorfuzz::fail("refused without a reason");
  }
  return 0;
}
