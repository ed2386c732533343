// The office documents, Word and OpenDocument text: the ZIP container, the
// entries that tell which it is, word/document.xml with its styles and
// numbering or content.xml with its styles and metadata, on arbitrary bytes:
// a document is imported or refused with a reason, never more.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "importers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qorfuzz::init_process();
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // As a Word file is named, then by what its entries say, as import_file
  // reads a ZIP.
  qor::import::Format f = qor::import::Format::docx;
  std::string what, why;
  if (!qor::import::container_format(in, f, what, why)) {
    if (what.empty() && why.empty()) qorfuzz::fail("container refused without a reason");
    return 0;
  }
  std::string coded, error;
  if (qor::import::import_data(f, in, coded, error)) {
    if (coded.empty() || coded.back() != '\n') qorfuzz::fail("coded text not ended by a line end");
  } else if (error.empty()) {
    qorfuzz::fail("refused without a reason");
  }
  return 0;
}
