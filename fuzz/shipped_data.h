// The shipped English table and format code file, built into the fuzz
// targets so that they need no path at run time.
#pragma once

#include "table_model.h"

#include <cstddef>
#include <string_view>

extern const unsigned char shipped_english[];
extern const std::size_t shipped_english_size;
extern const unsigned char shipped_formatcodes[];
extern const std::size_t shipped_formatcodes_size;

namespace qorfuzz {

inline std::string_view english_table_text() {
  return {reinterpret_cast<const char*>(shipped_english), shipped_english_size};
}
inline std::string_view format_code_text() {
  return {reinterpret_cast<const char*>(shipped_formatcodes), shipped_formatcodes_size};
}

// Compiles the English table as tablecomp does and loads the result as
// QORONDEL does, into t; stops the process when either fails.
void load_english_table(Table& t);

}  // namespace qorfuzz
