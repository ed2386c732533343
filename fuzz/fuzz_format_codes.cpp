// The format code file loader on arbitrary bytes, then isFC and
// QO_getFCparams on arbitrary code words. Input: page width byte, page
// length byte, the format code file, NUL, then code words separated by NUL.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "format_codes.h"
#include "fuzz_support.h"
#include "reset_all.h"
#include "word_reader.h"

namespace {

void probe(std::string_view word, const FormatCodeTable& table) {
  word = word.substr(0, QO_WBUFSIZE - 1);  // the word reader's longest word
  // Buffers of exactly their documented sizes, for the sanitizer.
  std::unique_ptr<char[]> instr(new char[word.size() + 1]);
  std::memcpy(instr.get(), word.data(), word.size());
  instr[word.size()] = '\0';
  std::unique_ptr<char[]> out(new char[QO_FCOUTSIZE]);
  std::unique_ptr<char[]> core(new char[QO_FCCORESIZE]);
  std::unique_ptr<FCparam> params(new FCparam{});
  const QO_FCode* rec = isFC(instr.get(), out.get(), table);
  if (rec == nullptr) return;
  if (std::memchr(out.get(), '\0', QO_FCOUTSIZE) == nullptr) qorfuzz::fail("expansion unterminated");
  if (QO_FChasparams(rec)) {
    QO_getFCparams(instr.get(), params.get(), core.get(), rec);
    if (std::memchr(core.get(), '\0', QO_FCCORESIZE) == nullptr) qorfuzz::fail("core unterminated");
    if (std::memchr(params->spar, '\0', QO_SPARSIZE) == nullptr) qorfuzz::fail("spar unterminated");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qorfuzz::init_process();
  qor_reset_all();
  if (size < 2) return 0;
  const std::uint16_t width = data[0];
  const std::uint16_t length = data[1];
  qorfuzz::Split s = qorfuzz::split_at_nul({reinterpret_cast<const char*>(data) + 2, size - 2});
  qorfuzz::MemoryInput file(s.head, true);
  FormatCodeTable table;
  if (QO_ReadBFormatCodes(file.get(), "QOBEMBFC.TAB", width, length, table)) {
    if (table.records.empty() || table.records.size() >= QO_FCTABSIZE) qorfuzz::fail("table beyond its capacity");
    std::string_view rest = s.tail;
    while (!rest.empty()) {
      qorfuzz::Split w = qorfuzz::split_at_nul(rest);
      probe(w.head, table);
      rest = w.tail;
    }
  }
  qor_reset_all();
  return 0;
}
