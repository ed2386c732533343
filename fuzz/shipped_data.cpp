#include "shipped_data.h"

#include "binary_table.h"
#include "fuzz_support.h"
#include "text_table.h"

namespace qorfuzz {

void load_english_table(Table& t) {
  Table parsed;
  if (readtext_string(parsed, english_table_text()) != 1) fail("the English table does not parse");
  MemoryOutput bin;
  if (writetobin_stream(parsed, bin.get()) != 0) fail("the English table does not write");
  MemoryInput in(bin.close(), false);
  if (readbin_stream(t, in.get()) != 1) fail("the English table does not load");
}

}  // namespace qorfuzz
