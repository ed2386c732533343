// The text table parser on arbitrary bytes. A table it accepts must also
// survive the binary writer and loader and translate a sentence.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "binary_table.h"
#include "engine.h"
#include "engine_testing.h"
#include "fuzz_support.h"
#include "table_model.h"
#include "table_model_testing.h"
#include "text_table.h"

namespace {

void translate_sample() {
  static char out[QOTRANS_OUTSIZE];
  for (std::uint16_t mode : {0, 3}) {
    reset_translator();
    std::int16_t len = 0;
    qotrans("The cat's 12 HATS, 3/4 of them\nnew.", out, &len, mode);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qorfuzz::init_process();
  reset_table_model();
  reset_translator();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (readtext_string(text) == 1) {
    qorfuzz::MemoryOutput bin;
    if (writetobin_stream(bin.get()) != 0) qorfuzz::fail("an accepted table does not write");
    std::string_view bytes = bin.close();
    translate_sample();
    qorfuzz::MemoryInput in(bytes, false);
    if (readbin_stream(in.get()) != 1) qorfuzz::fail("a written table does not load");
    translate_sample();
  }
  reset_translator();
  reset_table_model();
  return 0;
}
