// qotrans with the shipped English table on arbitrary text. Input: a flag
// byte (bit 0 grade 1, bit 1 trace on, bit 2 capital words and passages,
// bit 3 line ends kept), then text; a NUL or every 256th
// byte ends one string, as the file translation hands them over. The text
// is translated by a new translator with the shortcuts on and again with them
// off (the plain engine): both must give the same braille. The dollar words
// are judged by the shipped format code file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "dollar_words.h"
#include "engine.h"
#include "engine_testing.h"
#include "fuzz_support.h"
#include "shipped_data.h"
#include "table_model.h"
#include "translator.h"

namespace {

// The table, loaded once; each translation has a translator of its own.
Table g_table;

// Translates the input string by string with a fresh translator; returns
// the braille of every call, each ended by a NUL.
std::string translate(const std::uint8_t* data, std::size_t size, bool shortcuts) {
  set_engine_shortcuts(shortcuts);
  Translator tr{g_table};
  // The dollar words the shipped format code file makes codes of.
  dollar_word_warnings(tr, nullptr);
  std::string codes(qorfuzz::format_code_text());
  if (FILE* f = fmemopen(codes.data(), codes.size(), "r")) {
    learn_format_codes_stream(tr, f);
    std::fclose(f);
  }
  const std::uint16_t mode = (data[0] & 1) ? 3 : 0;
  if (data[0] & 4) tr.translat_flags |= 0x20;
  if (data[0] & 8) tr.translat_flags |= 0x10;
  qorfuzz::MemoryOutput trace;
  if (data[0] & 2) qotrans_set_trace(tr, trace.get());

  std::string braille;
  std::unique_ptr<char[]> out(new char[QOTRANS_OUTSIZE]);
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  while (!rest.empty()) {
    qorfuzz::Split s = qorfuzz::split_at_nul(rest.substr(0, QOTRANS_INSIZE));
    std::string text(s.head);
    rest.remove_prefix(s.head.size() + (s.head.size() < rest.size() && rest[s.head.size()] == '\0'));
    std::int16_t len = 0;
    char* r = qotrans(tr, text.c_str(), out.get(), &len, mode);
    if (r == nullptr) break;  // a stopping error: every later call fails too
    if (len < 0 || static_cast<std::size_t>(len) >= QOTRANS_OUTSIZE ||
        std::strlen(out.get()) != static_cast<std::size_t>(len))
      qorfuzz::fail("length does not match the braille");
    braille.append(out.get(), static_cast<std::size_t>(len)).push_back('\0');
  }
  qotrans_set_trace(tr, nullptr);
  return braille;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qorfuzz::init_process();
  qorfuzz::load_english_table(g_table);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The shortcuts change nothing, and a translator leaves nothing in the
  // table for the next.
  const bool differ = translate(data, size, true) != translate(data, size, false);
  set_engine_shortcuts(true);
  if (differ) qorfuzz::fail("the plain engine translates the text differently");
  return 0;
}
