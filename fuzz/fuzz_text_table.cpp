// The text table parser on arbitrary bytes. A table it accepts and the
// writer takes (the writer refuses zero counts) must load again and
// translate a sentence, as tablecomp's output does in QORONDEL.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "binary_table.h"
#include "engine.h"
#include "fuzz_support.h"
#include "reset_all.h"
#include "table_model.h"
#include "text_table.h"
#include "translator.h"

namespace {

void translate_sample(const Table& table) {
  static char out[QOTRANS_OUTSIZE];
  for (std::uint16_t mode : {std::uint16_t{0}, std::uint16_t{3}}) {
    Translator tr{table};
    std::int16_t len = 0;
    qotrans(tr, "The cat's 12 HATS, 3/4 of them\nnew.", out, &len, mode);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qorfuzz::init_process();
  qor_reset_all();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  Table parsed;
  if (readtext_string(parsed, text) == 1) {
    // A version token without '.' in its first five characters makes a
    // table that does not load; any other refusal is a fault.
    const std::string_view token(parsed.table_version, strnlen(parsed.table_version, sizeof parsed.table_version));
    const bool loadable = token.substr(0, 5).find('.') != std::string_view::npos;
    qorfuzz::MemoryOutput bin;
    if (writetobin_stream(parsed, bin.get()) == 0) {
      qorfuzz::MemoryInput in(bin.close(), false);
      Table loaded;
      if (readbin_stream(loaded, in.get()) == 1)
        translate_sample(loaded);
      else if (loadable)
        qorfuzz::fail("a written table does not load");
    }
  }
  qor_reset_all();
  return 0;
}
