#include "binary_table.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bounded.h"
#include "chars.h"
#include "diagnostics.h"
#include "files.h"
#include "paths.h"
#include "shared.h"
#include "table_model.h"

std::uint16_t xormask = INITIAL_XORMASK;
std::int16_t inc = INITIAL_INC;

namespace {

// Latches and the put-back position of the load or write in progress.
struct ScrambleState {
  int read_err = 0;
  int write_err = 0;
  long filepos = 0;
};
ScrambleState g_scramble;

const char kLoader[] = "readfrombin";
const char kWriter[] = "writetobin";
const char kHeader[] = "QOR Translation Tables\r\n   Version B";
constexpr int kCtrlZ = 0x1A;
constexpr unsigned char kComma = 0x2C;
constexpr std::uint16_t kNullDecision = 0x8000;

unsigned char mask_byte() { return static_cast<unsigned char>(xormask & 0xFF); }

void rotate_left() {
  unsigned n = static_cast<unsigned>(inc) & 15u;
  xormask = static_cast<std::uint16_t>((xormask << n) | (xormask >> ((16u - n) & 15u)));
}

void rotate_right() {
  unsigned n = static_cast<unsigned>(inc) & 15u;
  xormask = static_cast<std::uint16_t>((xormask >> n) | (xormask << ((16u - n) & 15u)));
}

long stream_length(FILE* f) {
  long here = std::ftell(f);
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  long len = std::ftell(f);
  std::fseek(f, here, SEEK_SET);
  return len;
}

void report(qor::Code code, const char* function) { qor::report(code, errmsg, function); }

// --- 16-bit little-endian items ---------------------------------------------

int read_u16(std::uint16_t& v, FILE* f) {
  unsigned char b[2] = {0, 0};
  int r = e_read(b, 2, f);
  v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  return r;
}

int read_u8(unsigned char& v, FILE* f) {
  v = 0;
  return e_read(&v, 1, f);
}

int write_u16(std::uint16_t v, FILE* f) {
  unsigned char b[2] = {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>(v >> 8)};
  return e_write(b, 2, f);
}

int write_u8(unsigned char v, FILE* f) { return e_write(&v, 1, f); }

void clamp(std::uint16_t& v, int max) {
  if (v > max) v = static_cast<std::uint16_t>(max);
}

// --- loader steps ----------------------------------------------------------------

bool invalid_file() {
  qor::report(qor::Code::table_invalid, "Invalid binary table file", kLoader);
  return false;
}

// Reads plain bytes up to and including stop. False at end of file.
bool skip_through(FILE* f, int stop) {
  for (;;) {
    int c = std::getc(f);
    if (c == EOF) return false;
    if (c == stop) return true;
  }
}

bool read_header(FILE* f) {
  if (!skip_through(f, '\n')) return invalid_file();
  int c;
  while ((c = std::getc(f)) != EOF && c != 'B') {
  }
  if (c == EOF || std::ungetc(c, f) == EOF) return invalid_file();
  // A blank-delimited word of at most 6 characters: "B" and the version.
  std::memset(table_versno, 0, sizeof table_versno);
  while ((c = std::getc(f)) != EOF && qor::is_space(static_cast<unsigned char>(c))) {
  }
  std::size_t n = 0;
  while (c != EOF && !qor::is_space(static_cast<unsigned char>(c)) && n < 6) {
    table_versno[n++] = static_cast<char>(c);
    if (n < 6) c = std::getc(f);
  }
  if (n < 6 && c != EOF) std::ungetc(c, f);
  copy_bounded(table_version, table_versno[0] == 'B' ? table_versno + 1 : table_versno);
  if (std::strchr(table_versno, '.') == nullptr) return invalid_file();
  if (const char feature = unknown_table_feature(table_version)) {
    format_bounded(errmsg, sizeof errmsg,
                   "The translation table (version %s) needs the translator feature '%c', "
                   "which this program does not have",
                   table_version, feature);
    report(qor::Code::table_feature_missing, kLoader);
    return false;
  }
  if (!skip_through(f, kCtrlZ)) return invalid_file();
  return true;
}

bool read_transitions(FILE* f) {
  int r = read_u16(nsv, f);
  r |= read_u16(nic, f);
  clamp(nsv, MAXNSV);
  clamp(nic, MAXNIC);
  for (int i = 0; i < nsv; ++i) {
    trans[i] = static_cast<char*>(std::calloc(nic + 1u, 1));
    if (trans[i] == nullptr) {
      format_bounded(errmsg, sizeof errmsg, "Memory allocation error: trans%d\n", i);
      report(qor::Code::table_memory_transitions, kLoader);
      return false;
    }
    r |= e_read(trans[i], nic, f);
  }
  stvar = static_cast<char*>(std::calloc(nsv + 1u, 1));
  if (stvar == nullptr) {
    qor::report(qor::Code::table_memory_state_variables, "Memory allocation error: state variables\n",
                kLoader);
    return false;
  }
  r |= e_read(stvar, nsv, f);
  if (r != 0) {
    qor::report(qor::Code::table_read_transitions, "Error reading transition table from binary file.",
                kLoader);
    return false;
  }
  return true;
}

bool read_decisions(FILE* f) {
  int r = read_u16(ndtc, f);
  clamp(ndtc, NDTC);
  for (int i = 0; i < ndtc; ++i) {
    cond[i] = static_cast<char*>(std::calloc(nsv + 1u, 1));
    if (cond[i] == nullptr) {
      format_bounded(errmsg, sizeof errmsg, "Memory allocation error - decis / cond%d\n", i);
      report(qor::Code::table_memory_conditions, kLoader);
      return false;
    }
  }
  for (int i = 0; i < ndtc && r == 0; ++i) {
    for (;;) {
      unsigned char c;
      r |= read_u8(c, f);
      if (r != 0 || c == kComma) break;
      if (e_putback(c, f, 1) != 0) return false;
      std::uint16_t entry;
      r |= read_u16(entry, f);
      if (r != 0) break;
      int j = entry & 0x7FFF;
      // A class beyond nic comes only from a damaged file; it has no slot.
      if (j >= nic) continue;
      decis[j] = (entry & kNullDecision) ? nullptr : cond[i];
    }
    r |= e_read(cond[i], nsv, f);
  }
  if (r != 0) {
    qor::report(qor::Code::table_read_conditions, "Error reading decision/condition table from binary file.",
                kLoader);
    return false;
  }
  return true;
}

bool read_settings(FILE* f) {
  int r = read_u16(buf_size, f);
  r |= read_u16(out_size, f);
  r |= read_u16(inpspaces, f);
  r |= read_u8(capsign, f);
  r |= read_u16(translat_flags, f);
  r |= read_u8(alphanumsign, f);
  r |= read_u8(format_start, f);
  if (r != 0) {
    qor::report(qor::Code::table_read_settings, "Error reading miscellaneous settings from binary file.",
                kLoader);
    return false;
  }
  // The translator's window has room for no more.
  clamp(buf_size, MAXBUFSIZE);
  clamp(out_size, MAXOUTSIZE);
  return true;
}

bool read_right_context(FILE* f) {
  int r = read_u16(nnt, f);
  clamp(nnt, MAXRCC);
  for (int i = 0; i < nnt; ++i) {
    r |= read_u8(nonter[i], f);
    r |= e_read(rcclas[i], RCCROW, f);
  }
  if (r != 0) {
    qor::report(qor::Code::table_read_right_context, "Error reading rcc table from binary file.", kLoader);
    return false;
  }
  return true;
}

bool read_counts(FILE* f) {
  int r = read_u16(nat, f);
  r |= read_u16(nct, f);
  clamp(nat, MAXNAT);
  clamp(nct, contraction_limit(table_version));
  if (r != 0 || inpspaces == 0 || buf_size == 0 || out_size == 0 || nat == 0 || nct == 0 ||
      nsv == 0 || nic == 0 || ndtc == 0) {
    qor::report(qor::Code::table_initialisation, "Binary table initialisation error", kLoader);
    return false;
  }
  return true;
}

bool read_lookup(FILE* f) {
  int r = e_read(value, sizeof value, f);
  alphabet = static_cast<alph*>(std::calloc(nat, sizeof(alph)));
  if (alphabet == nullptr) {
    qor::report(qor::Code::table_memory_alphabet, "Error allocating memory for the Alphabet table.", kLoader);
    return false;
  }
  contraction = static_cast<cont*>(std::calloc(nct, sizeof(cont)));
  if (contraction == nullptr) {
    qor::report(qor::Code::table_memory_contractions, "Error allocating memory for the Contraction table.",
                kLoader);
    return false;
  }
  for (int a = 0; a < nat; ++a) r |= read_u16(alphabet[a].extent, f);
  if (r != 0) {
    std::printf("Error reading alphabet table's extent or value to binary file.\n");
    return false;
  }
  // The translator indexes the alphabet and the contraction table with these
  // unchecked; a damaged file must not send it outside them.
  bool sane = true;
  for (unsigned char v : value)
    if (v > nat) sane = false;
  for (int a = 0; a < nat; ++a)
    if (alphabet[a].extent > nct + 1) sane = false;
  if (!sane) {
    qor::report(qor::Code::table_initialisation, "Binary table initialisation error", kLoader);
    return false;
  }
  return true;
}

// Reads a length byte and that many bytes into a fresh string. Returns the
// read result; dst is null only when the allocation failed.
int read_string(char*& dst, FILE* f, bool& alloc_failed) {
  unsigned char len;
  int r = read_u8(len, f);
  dst = static_cast<char*>(std::calloc(len + 1u, 1));
  if (dst == nullptr) {
    alloc_failed = true;
    return -1;
  }
  r |= e_read(dst, len, f);
  return r;
}

bool read_entries(FILE* f) {
  int running = 1;  // 1-based number of the next contraction entry
  for (int a = 1; a <= nat; ++a) {
    alph& e = alphabet[a - 1];
    int r = read_u8(e.symbol, f);
    r |= read_u8(e.cclass, f);
    if (a == nat) {
      if (r == 0) break;
    } else {
      r |= read_u8(e.altsg, f);
      r |= read_u8(e.singsg, f);
      r |= read_u8(e.ascsg, f);
      int end = alphabet[a].extent;
      while (end != 0 && running < end && r == 0) {
        if (running > nct) {
          r = -1;  // the extents claim more entries than the table holds
          break;
        }
        cont& c = contraction[running - 1];
        std::uint16_t branch;
        r |= read_u16(branch, f);
        c.branch = static_cast<std::int16_t>(branch);
        r |= read_u8(c.iclass, f);
        r |= read_u8(c.shifno, f);
        r |= read_u8(c.rcc, f);
        bool alloc_failed = false;
        r |= read_string(c.ctable, f, alloc_failed);
        if (!alloc_failed) r |= read_string(c.tsign, f, alloc_failed);
        if (alloc_failed) {
          const cont* before = running > 1 ? &contraction[running - 2] : &contraction[0];
          format_bounded(errmsg, sizeof errmsg, "%s %p\n%s: ",
                         "** Memory allocation error:\nlast successful allocation at address",
                         static_cast<const void*>(before), "contraction table error");
          report(qor::Code::table_memory_entry, kLoader);
          return false;
        }
        if (c.branch > nct) r = -1;
        ++running;
      }
    }
    if (r != 0) {
      const char* last = running > 1 && contraction[running - 2].ctable != nullptr
                             ? contraction[running - 2].ctable
                             : "";
      format_bounded(errmsg, sizeof errmsg,
                     "Error reading alphabet/contraction table from binary file.\nAlphabet entry: "
                     "%d (%c); contraction entry: %c%s\n",
                     a, e.symbol, e.symbol, last);
      report(qor::Code::table_read_contractions, kLoader);
      return false;
    }
  }
  // The records after the last one the file holds stay zero-filled, but with
  // empty strings: a damaged table whose links lead onto them must not make
  // the rule search read through a null string.
  for (int k = running - 1; k < nct; ++k) {
    cont& c = contraction[k];
    if (c.ctable == nullptr) c.ctable = static_cast<char*>(std::calloc(1, 1));
    if (c.tsign == nullptr) c.tsign = static_cast<char*>(std::calloc(1, 1));
    if (c.ctable == nullptr || c.tsign == nullptr) {
      format_bounded(errmsg, sizeof errmsg, "%s: ", "contraction table error");
      report(qor::Code::table_contractions, kLoader);
      return false;
    }
  }
  return true;
}

// --- writer steps -------------------------------------------------------------

bool write_header(FILE* f) {
  char counts[160];
  format_bounded(counts, sizeof counts,
                 "Alphabet: %03d; contraction: %04d; classes: %02d;\r\n   state table: %02d; "
                 "condition lines: %02d; right context classes: %1d",
                 nat, nct, nic, nsv, ndtc, nnt);
  const char* token = table_version[0] != '\0' ? table_version : "xx.yy";
  bool ok = std::fputs(kHeader, f) >= 0;
  ok &= std::fputs(token, f) >= 0;
  ok &= std::fputs("\r\n", f) >= 0;
  ok &= std::fputs(counts, f) >= 0;
  ok &= std::fputs("\r\n", f) >= 0;
  ok &= std::putc(kCtrlZ, f) != EOF;
  if (!ok || std::ferror(f)) {
    std::printf("Error writing header to binary file.\n");
    return false;
  }
  return true;
}

bool write_transitions(FILE* f) {
  int r = write_u16(nsv, f);
  r |= write_u16(nic, f);
  for (int i = 0; i < nsv; ++i) r |= e_write(trans[i], nic, f);
  r |= e_write(stvar, nsv, f);
  if (r != 0) {
    std::printf("Error writing transition table to binary file.\n");
    return false;
  }
  return true;
}

bool write_decisions(FILE* f) {
  int r = write_u16(ndtc, f);
  bool listed[MAXNIC] = {};  // null classes already written
  for (int i = 0; i < ndtc; ++i) {
    for (int j = 0; j < nic && j < MAXNIC; ++j) {
      if (decis[j] == cond[i]) {
        r |= write_u16(static_cast<std::uint16_t>(j), f);
      } else if (decis[j] == nullptr && !listed[j]) {
        r |= write_u16(static_cast<std::uint16_t>(j | kNullDecision), f);
        listed[j] = true;
      }
    }
    r |= write_u8(kComma, f);
    r |= e_write(cond[i], nsv, f);
  }
  if (r != 0) {
    std::printf("Error writing decision/condition table to binary file.\n");
    return false;
  }
  return true;
}

bool write_settings(FILE* f) {
  int r = write_u16(buf_size, f);
  r |= write_u16(out_size, f);
  r |= write_u16(inpspaces, f);
  r |= write_u8(capsign, f);
  r |= write_u16(translat_flags, f);
  r |= write_u8(alphanumsign, f);
  r |= write_u8(format_start, f);
  if (r != 0) {
    std::printf("Error writing miscellaneous settings to binary file.\n");
    return false;
  }
  return true;
}

bool write_right_context(FILE* f) {
  int r = write_u16(nnt, f);
  for (int i = 0; i < nnt && i < MAXRCC; ++i) {
    r |= write_u8(nonter[i], f);
    r |= e_write(rcclas[i], RCCROW, f);
  }
  if (r != 0) {
    std::printf("Error writing rcc table to binary file.\n");
    return false;
  }
  return true;
}

bool write_counts(FILE* f) {
  int r = write_u16(nat, f);
  r |= write_u16(nct, f);
  if (inpspaces == 0 || buf_size == 0 || out_size == 0 || nat == 0 || nct == 0 || nsv == 0 ||
      nic == 0 || ndtc == 0) {
    std::printf("Text table initialisation error\n");
    return false;
  }
  // A failed write of the counts latches e_write; the next section reports it.
  (void)r;
  return true;
}

bool write_lookup(FILE* f) {
  int r = e_write(value, sizeof value, f);
  for (int a = 0; a < nat; ++a) r |= write_u16(alphabet[a].extent, f);
  if (r != 0) {
    std::printf("Error writing alphabet table's extent or value to binary file.\n");
    return false;
  }
  return true;
}

int write_string(const char* s, FILE* f) {
  if (s == nullptr) s = "";
  std::size_t n = std::strlen(s);
  if (n > 255) n = 255;
  int r = write_u8(static_cast<unsigned char>(n), f);
  r |= e_write(s, static_cast<std::uint16_t>(n), f);
  return r;
}

bool write_entries(FILE* f) {
  int running = 1;
  for (int a = 1; a <= nat; ++a) {
    const alph& e = alphabet[a - 1];
    int r = write_u8(e.symbol, f);
    r |= write_u8(e.cclass, f);
    if (a < nat) {
      r |= write_u8(e.altsg, f);
      r |= write_u8(e.singsg, f);
      r |= write_u8(e.ascsg, f);
      int end = alphabet[a].extent;
      while (end != 0 && running < end && running <= nct) {
        const cont& c = contraction[running - 1];
        r |= write_u16(static_cast<std::uint16_t>(c.branch), f);
        r |= write_u8(c.iclass, f);
        r |= write_u8(c.shifno, f);
        r |= write_u8(c.rcc, f);
        r |= write_string(c.ctable, f);
        r |= write_string(c.tsign, f);
        ++running;
      }
    }
    if (r != 0) {
      const char* last = running > 1 && contraction[running - 2].ctable != nullptr
                             ? contraction[running - 2].ctable
                             : "";
      format_bounded(errmsg, sizeof errmsg,
                     "Error writing alphabet/contraction table to binary file.\nAlphabet entry: %d "
                     "(%c); contraction entry: %c%s\n",
                     a, e.symbol, e.symbol, last);
      report(qor::Code::table_write_contractions, kWriter);
      return false;
    }
  }
  return true;
}

}  // namespace

void e_begin() {
  xormask = INITIAL_XORMASK;
  inc = INITIAL_INC;
  g_scramble = ScrambleState{};
}

int e_read(void* buf, std::uint16_t nbytes, FILE* f) {
  if (g_scramble.read_err != 0) return -1;
  auto* out = static_cast<unsigned char*>(buf);
  std::uint16_t n = 0;
  while (n < nbytes) {
    if (std::feof(f)) break;
    int c = std::getc(f);
    if (c == EOF || std::ferror(f)) break;
    out[n++] = static_cast<unsigned char>(c ^ mask_byte());
  }
  if (n == nbytes) {
    rotate_left();
    return 0;
  }
  long pos = std::ftell(f);
  format_bounded(errmsg, sizeof errmsg, "Cannot read from file:\npos. %ld", pos);
  if (pos >= 0 && pos == stream_length(f))
    append_bounded(errmsg, " .. Attempt to read beyond end-of-file");
  report(qor::Code::table_read_past, "e_read");
  g_scramble.read_err = -1;
  return -1;
}

int e_putback(int c, FILE* f, int shift_mask) {
  long pos = std::ftell(f);
  if (g_scramble.filepos >= pos - 1) {
    qor::report(qor::Code::table_putback_twice, "This function cannot be called for 2 subsequent characters",
                "e_putback");
    return -1;
  }
  if (shift_mask == 1) rotate_right();
  if (std::ungetc((c ^ mask_byte()) & 0xFF, f) == EOF) {
    format_bounded(errmsg, sizeof errmsg, "Error returning character '%c' to buffer", c);
    report(qor::Code::table_putback, "e_putback");
    return -1;
  }
  g_scramble.filepos = std::ftell(f);
  return 0;
}

int e_write(const void* buf, std::uint16_t nbytes, FILE* f) {
  if (g_scramble.write_err != 0) return -1;
  const auto* in = static_cast<const unsigned char*>(buf);
  for (std::uint16_t i = 0; i < nbytes; ++i) {
    if (std::putc(in[i] ^ mask_byte(), f) == EOF) {
      format_bounded(errmsg, sizeof errmsg, "Cannot write to file:\npos. %ld", std::ftell(f));
      report(qor::Code::table_write_failed, "e_write");
      g_scramble.write_err = -1;
      return -1;
    }
  }
  rotate_left();
  return 0;
}

int readbin_stream(FILE* f) {
  clear_table();
  e_begin();
  return read_header(f) && read_transitions(f) && read_decisions(f) && read_settings(f) &&
                 read_right_context(f) && read_counts(f) && read_lookup(f) && read_entries(f)
             ? 1
             : 0;
}

int readbin(const char* binaryfilename) {
  FILE* f = QOR_fopen(binaryfilename, "rb");
  if (f == nullptr) return 0;
  int ok = readbin_stream(f);
  if (QOR_fclose(f) != 0) return 0;
  return ok;
}

int writetobin_stream(FILE* f) {
  e_begin();
  return write_header(f) && write_transitions(f) && write_decisions(f) && write_settings(f) &&
                 write_right_context(f) && write_counts(f) && write_lookup(f) && write_entries(f)
             ? 0
             : -1;
}

// The table is written under a temporary name beside its place and renamed
// over it only when every byte is out (qor::create_output), so a failed write
// (a full disk) never leaves a broken table where a working one stood.
int writetobin(const char* binaryfilename) {
  std::string err;
  FILE* f = qor::create_output(binaryfilename, false, false, &err);
  if (f == nullptr) {
    if (err.empty())
      format_bounded(errmsg, sizeof errmsg, "Cannot open binary file: %s", binaryfilename);
    else
      copy_bounded(errmsg, err);
    report(err.empty() ? qor::Code::table_cannot_write_file : qor::Code::file_output_refused, kWriter);
    return -1;
  }
  int r = writetobin_stream(f);
  if (r != 0) {
    qor::discard_output(f);
    return r;
  }
  if (!qor::commit_output(f, &err)) {
    copy_bounded(errmsg, err);
    report(qor::Code::file_output_refused, kWriter);
    return -1;
  }
  return 0;
}
