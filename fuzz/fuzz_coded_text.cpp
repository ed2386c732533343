// Coded text, plain or coded by hand, on arbitrary bytes: it reads into a
// tree, the tree writes coded text ended by a line end, and that reads
// again, never more; read with each node placed, the tree is the same but
// for the places.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "coded_text_reader.h"
#include "coded_text_writer.h"
#include "fuzz_support.h"
#include "tree_text.h"
#include "shipped_data.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qorfuzz::init_process();
  static const auto codes = qor::document::format_code_names(qorfuzz::format_code_text());
  std::string_view in(reinterpret_cast<const char*>(data), size);
  const qor::document::Document doc = qor::document::read_coded_text(in, codes);
  const std::string coded = qor::document::write_coded_text(doc);
  if (coded.empty() || coded.back() != '\n') qorfuzz::fail("coded text not ended by a line end");
  (void)qor::document::read_coded_text(coded, codes);
  if (qor::document::tree_text(qor::document::read_coded_text_placed(in, codes), false) !=
      qor::document::tree_text(doc, false))
    qorfuzz::fail("a placed reading is another tree");
  return 0;
}
