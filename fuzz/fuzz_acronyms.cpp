// The acronym table reader on arbitrary bytes, then process_acronyms on
// arbitrary blocks. Input: the table file, NUL, then blocks separated by
// NUL. The first byte of a block chooses the room behind it: the room the
// file translation gives, or just a little more than the block.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "acronyms.h"
#include "engine.h"
#include "fuzz_support.h"
#include "reset_all.h"
#include "translator.h"

namespace {

constexpr std::size_t kBlock = 256;  // the file translation's longest block

void apply(Translator& tr, std::string_view block) {
  if (block.empty()) return;
  const unsigned char choice = static_cast<unsigned char>(block[0]);
  block.remove_prefix(1);
  block = block.substr(0, kBlock);
  std::size_t cap = std::max(QOTRANS_OUTSIZE, acronym_room(tr, kBlock));
  if (choice & 0x80) cap = block.size() + 1 + (choice & 0x3F);
  // Exactly cap bytes, so that the sanitizer sees any write beyond them.
  std::unique_ptr<char[]> buf(new char[cap]);
  std::memcpy(buf.get(), block.data(), block.size());
  buf[block.size()] = '\0';
  process_acronyms(tr, buf.get(), cap);
  if (std::memchr(buf.get(), '\0', cap) == nullptr) qorfuzz::fail("block left unterminated");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qorfuzz::init_process();
  qor_reset_all();
  qorfuzz::Split s = qorfuzz::split_at_nul({reinterpret_cast<const char*>(data), size});
  std::string path = qorfuzz::scratch_file("QOBACRO.TAB", s.head);
  Table none;  // the acronym table needs no translation table
  Translator tr{none};
  if (read_acronym_table(tr, path.c_str()) == 1) {
    std::string_view rest = s.tail;
    while (!rest.empty()) {
      qorfuzz::Split b = qorfuzz::split_at_nul(rest);
      apply(tr, b.head);
      rest = b.tail;
    }
  }
  qor_reset_all();
  return 0;
}
