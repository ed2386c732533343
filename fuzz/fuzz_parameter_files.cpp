// The parameter-file reader on arbitrary bytes. Input: the braille
// configuration file, NUL, the system configuration file; each is read
// through its own key table into fresh records.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "fuzz_support.h"
#include "parameter_files.h"
#include "params.h"
#include "shared.h"

namespace {

template <std::size_t N>
void check_field(const char (&field)[N]) {
  if (std::memchr(field, '\0', N) == nullptr) qorfuzz::fail("field left unterminated");
}

void check_info(const FileInfo& fi) {
  check_field(fi.Dir);
  check_field(fi.Ext);
  check_field(fi.Name);
}

// Reads the file at path into the table; FName is the 81-byte buffer the
// reader rewrites.
void decode(const std::string& path, XrefEntry* xref, int count) {
  char FName[81];
  if (path.size() >= sizeof FName) qorfuzz::fail("scratch path too long");
  std::memcpy(FName, path.c_str(), path.size() + 1);
  DecodeParameterFile(FName, xref, count);
  check_field(FName);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qorfuzz::init_process();
  qorfuzz::Split s = qorfuzz::split_at_nul({reinterpret_cast<const char*>(data), size});

  // On the heap, so that the sanitizer sees a field written past its end.
  std::unique_ptr<BrlParams> bp(new BrlParams{});
  std::unique_ptr<XrefEntry[]> brl(new XrefEntry[kBrlKeys]);
  Form_Brl_DecodeTable(bp.get(), brl.get());
  decode(qorfuzz::scratch_file("QORBRL.LST", s.head), brl.get(), kBrlKeys);
  check_info(bp->Trans);
  check_info(bp->EmbForm);
  check_field(bp->TransTable);
  check_field(bp->AcronymTable);
  check_field(bp->EmbFormatCode);
  // A yes/no or named key holds one of its values, whatever the file says.
  for (std::int16_t v : {bp->HeaderReflect, bp->KeepLineEnds, bp->PefFile, bp->HeaderPpTop, bp->RunningNumbers,
                         bp->ContentsPage, bp->Interpoint})
    if (v != 0 && v != 1) qorfuzz::fail("a yes/no setting neither yes nor no");
  if (bp->PrintPageInd < 0 || bp->PrintPageInd > PRINTPAGE_IMPORTED) qorfuzz::fail("print page indicators");
  check_field(bp->BrailleCode);
  if (bp->BrailleCode[0] != '\0' && std::strcmp(bp->BrailleCode, "SEB") != 0 &&
      std::strcmp(bp->BrailleCode, "UEB") != 0)
    qorfuzz::fail("a braille code that is none of the names");

  std::unique_ptr<SystemParams> sp(new SystemParams{});
  std::unique_ptr<XrefEntry[]> sys(new XrefEntry[kConfigKeys]);
  Form_Config_DecodeTable(sp.get(), sys.get());
  decode(qorfuzz::scratch_file("QORSYS.LST", s.tail), sys.get(), kConfigKeys);
  check_info(sp->Source);
  return 0;
}
