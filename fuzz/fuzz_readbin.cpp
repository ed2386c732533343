// The binary table loader on arbitrary bytes. A table it accepts must
// translate a sentence in both grades.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "binary_table.h"
#include "engine.h"
#include "fuzz_support.h"
#include "reset_all.h"
#include "translator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qorfuzz::init_process();
  qor_reset_all();
  qorfuzz::MemoryInput in(std::string_view(reinterpret_cast<const char*>(data), size), false);
  Table table;
  if (readbin_stream(table, in.get()) == 1) {
    static char out[QOTRANS_OUTSIZE];
    for (std::uint16_t mode : {std::uint16_t{0}, std::uint16_t{3}}) {
      Translator tr{table};
      std::int16_t len = 0;
      qotrans(tr, "The cat's 12 HATS, 3/4 of them\nnew.", out, &len, mode);
    }
  }
  qor_reset_all();
  return 0;
}
