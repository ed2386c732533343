// The word reader and page assembly on arbitrary translated braille, with
// the shipped format code file. Input: six bytes of page settings (width,
// length, start page, header type and anticipation, grade), then the
// braille. The settings are taken into the range a run accepts. The run
// completes, no line may be wider than the page, and a second run from the
// reset state, with the shortcuts off, must write the same file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "engine.h"
#include "engine_testing.h"
#include "files.h"
#include "format_codes.h"
#include "format_run.h"
#include "fuzz_support.h"
#include "page_assembly.h"
#include "page_state.h"
#include "reset_all.h"
#include "shared.h"
#include "shipped_data.h"
#include "word_reader.h"

namespace {

struct Settings {
  std::uint16_t width;
  std::uint16_t length;
  std::uint16_t start;
  std::int16_t header;
  std::int16_t anticipate;
  int grade;
};

Settings settings(const std::uint8_t* b) {
  Settings s;
  s.width = static_cast<std::uint16_t>(1 + b[0] % QO_MAXPAGEWIDTH);
  s.header = static_cast<std::int16_t>(b[4] & 3);
  s.anticipate = static_cast<std::int16_t>((b[4] >> 2) & 1);
  s.grade = (b[4] & 8) ? 1 : 2;
  const int least = 2 + (s.header == HDR_INPAGE ? 1 : 0);
  const int most = static_cast<int>(QO_STORESIZE) + (s.header == HDR_INPAGE ? 1 : 0);
  s.length = static_cast<std::uint16_t>(b[1] % 8 == 0 ? 0 : least + b[1] % (most - least + 1));
  s.start = static_cast<std::uint16_t>(b[2] | b[3] << 8);
  return s;
}

void load_codes(const Settings& s, FormatCodeTable& t) {
  qorfuzz::MemoryInput f(qorfuzz::format_code_text(), true);
  if (!QO_ReadBFormatCodes(f.get(), "QOBEMBFC.TAB", s.width, s.length, t))
    qorfuzz::fail("the shipped format codes do not load");
}

// Every item the word reader hands out, until the end of the text. Each
// call consumes text, so the items are bounded by the bytes.
void read_words(std::string_view braille, const FormatCodeTable& table) {
  WordReader reader;
  qorfuzz::MemoryInput in(braille, false);
  std::unique_ptr<char[]> inbuf(new char[QO_INBUFSIZE]);
  std::unique_ptr<char[]> word(new char[QO_WBUFSIZE]);
  std::unique_ptr<char[]> code(new char[QO_FCCORESIZE]);
  std::unique_ptr<FCparam> params(new FCparam{});
  std::int16_t eot = 0;
  const std::size_t most = 4 * braille.size() + 16;
  for (std::size_t n = 0;; ++n) {
    if (n > most) qorfuzz::fail("the word reader does not advance");
    char* w = QO_getword(reader, in.get(), inbuf.get(), word.get(), code.get(), params.get(), table, &eot);
    if (w == nullptr) break;
    if (std::memchr(word.get(), '\0', QO_WBUFSIZE) == nullptr) qorfuzz::fail("word unterminated");
    if (std::memchr(code.get(), '\0', QO_FCCORESIZE) == nullptr) qorfuzz::fail("code unterminated");
  }
  QO_getword(reader, nullptr, inbuf.get(), word.get(), code.get(), params.get(), table, &eot);
}

// No line of the embosser file is wider than the page.
void check_lines(std::string_view file, std::uint16_t width) {
  std::size_t cells = 0;
  for (char c : file) {
    if (c == '\r' || c == '\n' || c == '\f') {
      cells = 0;
    } else if (++cells > width) {
      qorfuzz::fail("a line wider than the page");
    }
  }
}

// One format run from the reset state, the shortcuts on or off; returns the
// embosser file.
std::string format(const Settings& s, std::string_view braille, bool shortcuts) {
  qor_reset_all();
  set_engine_shortcuts(shortcuts);
  FormatRun run;
  load_codes(s, run.codes);
  // Standard error is the fuzzer's: the document's warnings go with the boxes.
  run.warnings.quiet = std::getenv("QOR_FUZZ_STDOUT") == nullptr;
  qorfuzz::MemoryInput source(braille, false);
  qorfuzz::MemoryOutput raw;
  std::FILE* dest = qor::text_stream(raw.release(), true);
  if (dest == nullptr) qorfuzz::fail("cannot open a text stream");
  const FormatSettings fs{.linelength = s.width,
                          .pagelength = s.length,
                          .startpage = s.start,
                          .header_ind = s.header,
                          .header_ref = s.anticipate,
                          .grade = static_cast<std::int16_t>(s.grade)};
  // The files are memory, so only the document could stop the run: it never may.
  if (QO_formatexec(run, source.get(), dest, "in.BRL", "out.EMB", fs) != 0)
    qorfuzz::fail("the document stopped the format phase");
  std::fclose(dest);  // closes the memory stream as well
  qor_reset_all();
  set_engine_shortcuts(true);
  return std::string(raw.bytes());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qorfuzz::init_process();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  const Settings s = settings(data);
  std::string_view braille(reinterpret_cast<const char*>(data) + 6, size - 6);

  qor_reset_all();
  FormatCodeTable codes;
  load_codes(s, codes);
  read_words(braille, codes);

  const std::string file = format(s, braille, true);
  check_lines(file, s.width);
  // The resets leave nothing of the first run behind, and the shortcuts
  // change nothing.
  if (format(s, braille, false) != file)
    qorfuzz::fail("the same braille formats differently after a reset or without the shortcuts");
  return 0;
}
