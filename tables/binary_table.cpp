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

namespace {

const char kLoader[] = "readfrombin";
const char kWriter[] = "writetobin";
const char kHeader[] = "QOR Translation Tables\r\n   Version B";
constexpr int kCtrlZ = 0x1A;
constexpr unsigned char kComma = 0x2C;
constexpr std::uint16_t kNullDecision = 0x8000;

unsigned char mask_byte(Table& t) { return static_cast<unsigned char>(t.xormask & 0xFF); }

void rotate_left(Table& t) {
  unsigned n = static_cast<unsigned>(t.inc) & 15u;
  t.xormask = static_cast<std::uint16_t>((t.xormask << n) | (t.xormask >> ((16u - n) & 15u)));
}

void rotate_right(Table& t) {
  unsigned n = static_cast<unsigned>(t.inc) & 15u;
  t.xormask = static_cast<std::uint16_t>((t.xormask >> n) | (t.xormask << ((16u - n) & 15u)));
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

int read_u16(Table& t, std::uint16_t& v, FILE* f) {
  unsigned char b[2] = {0, 0};
  int r = e_read(t, b, 2, f);
  v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  return r;
}

int read_u8(Table& t, unsigned char& v, FILE* f) {
  v = 0;
  return e_read(t, &v, 1, f);
}

int write_u16(Table& t, std::uint16_t v, FILE* f) {
  unsigned char b[2] = {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>(v >> 8)};
  return e_write(t, b, 2, f);
}

int write_u8(Table& t, unsigned char v, FILE* f) { return e_write(t, &v, 1, f); }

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

bool read_header(Table& t, FILE* f) {
  if (!skip_through(f, '\n')) return invalid_file();
  int c;
  while ((c = std::getc(f)) != EOF && c != 'B') {
  }
  if (c == EOF || std::ungetc(c, f) == EOF) return invalid_file();
  // A blank-delimited word of at most 6 characters: "B" and the version.
  std::memset(t.table_versno, 0, sizeof t.table_versno);
  while ((c = std::getc(f)) != EOF && qor::is_space(static_cast<unsigned char>(c))) {
  }
  std::size_t n = 0;
  while (c != EOF && !qor::is_space(static_cast<unsigned char>(c)) && n < 6) {
    t.table_versno[n++] = static_cast<char>(c);
    if (n < 6) c = std::getc(f);
  }
  if (n < 6 && c != EOF) std::ungetc(c, f);
  copy_bounded(t.table_version, t.table_versno[0] == 'B' ? t.table_versno + 1 : t.table_versno);
  if (std::strchr(t.table_versno, '.') == nullptr) return invalid_file();
  if (const char feature = unknown_table_feature(t.table_version)) {
    format_bounded(errmsg, sizeof errmsg,
                   "The translation table (version %s) needs the translator feature '%c', "
                   "which this program does not have",
                   t.table_version, feature);
    report(qor::Code::table_feature_missing, kLoader);
    return false;
  }
  if (!skip_through(f, kCtrlZ)) return invalid_file();
  return true;
}

bool read_transitions(Table& t, FILE* f) {
  int r = read_u16(t, t.nsv, f);
  r |= read_u16(t, t.nic, f);
  clamp(t.nsv, MAXNSV);
  clamp(t.nic, MAXNIC);
  for (int i = 0; i < t.nsv; ++i) {
    t.trans[i] = static_cast<char*>(std::calloc(t.nic + 1u, 1));
    if (t.trans[i] == nullptr) {
      format_bounded(errmsg, sizeof errmsg, "Memory allocation error: trans%d\n", i);
      report(qor::Code::table_memory_transitions, kLoader);
      return false;
    }
    r |= e_read(t, t.trans[i], t.nic, f);
  }
  t.stvar = static_cast<char*>(std::calloc(t.nsv + 1u, 1));
  if (t.stvar == nullptr) {
    qor::report(qor::Code::table_memory_state_variables, "Memory allocation error: state variables\n", kLoader);
    return false;
  }
  r |= e_read(t, t.stvar, t.nsv, f);
  if (r != 0) {
    qor::report(qor::Code::table_read_transitions, "Error reading transition table from binary file.",
                kLoader);
    return false;
  }
  return true;
}

bool read_decisions(Table& t, FILE* f) {
  int r = read_u16(t, t.ndtc, f);
  clamp(t.ndtc, NDTC);
  for (int i = 0; i < t.ndtc; ++i) {
    t.cond[i] = static_cast<char*>(std::calloc(t.nsv + 1u, 1));
    if (t.cond[i] == nullptr) {
      format_bounded(errmsg, sizeof errmsg, "Memory allocation error - decis / cond%d\n", i);
      report(qor::Code::table_memory_conditions, kLoader);
      return false;
    }
  }
  for (int i = 0; i < t.ndtc && r == 0; ++i) {
    for (;;) {
      unsigned char c;
      r |= read_u8(t, c, f);
      if (r != 0 || c == kComma) break;
      if (e_putback(t, c, f, 1) != 0) return false;
      std::uint16_t entry;
      r |= read_u16(t, entry, f);
      if (r != 0) break;
      int j = entry & 0x7FFF;
      // A class beyond nic comes only from a damaged file; it has no slot.
      if (j >= t.nic) continue;
      t.decis[j] = (entry & kNullDecision) ? nullptr : t.cond[i];
    }
    r |= e_read(t, t.cond[i], t.nsv, f);
  }
  if (r != 0) {
    qor::report(qor::Code::table_read_conditions, "Error reading decision/condition table from binary file.",
                kLoader);
    return false;
  }
  return true;
}

bool read_settings(Table& t, FILE* f) {
  int r = read_u16(t, t.buf_size, f);
  r |= read_u16(t, t.out_size, f);
  r |= read_u16(t, t.inpspaces, f);
  r |= read_u8(t, t.capsign, f);
  r |= read_u16(t, t.translat_flags, f);
  r |= read_u8(t, t.alphanumsign, f);
  r |= read_u8(t, t.format_start, f);
  if (r != 0) {
    qor::report(qor::Code::table_read_settings, "Error reading miscellaneous settings from binary file.",
                kLoader);
    return false;
  }
  // The translator's window has room for no more.
  clamp(t.buf_size, MAXBUFSIZE);
  clamp(t.out_size, MAXOUTSIZE);
  return true;
}

bool read_right_context(Table& t, FILE* f) {
  int r = read_u16(t, t.nnt, f);
  clamp(t.nnt, MAXRCC);
  for (int i = 0; i < t.nnt; ++i) {
    r |= read_u8(t, t.nonter[i], f);
    r |= e_read(t, t.rcclas[i], RCCROW, f);
  }
  if (r != 0) {
    qor::report(qor::Code::table_read_right_context, "Error reading rcc table from binary file.", kLoader);
    return false;
  }
  return true;
}

bool read_counts(Table& t, FILE* f) {
  int r = read_u16(t, t.nat, f);
  r |= read_u16(t, t.nct, f);
  clamp(t.nat, MAXNAT);
  clamp(t.nct, contraction_limit(t.table_version));
  if (r != 0 || t.inpspaces == 0 || t.buf_size == 0 || t.out_size == 0 || t.nat == 0 || t.nct == 0 ||
      t.nsv == 0 || t.nic == 0 || t.ndtc == 0) {
    qor::report(qor::Code::table_initialisation, "Binary table initialisation error", kLoader);
    return false;
  }
  return true;
}

bool read_lookup(Table& t, FILE* f) {
  int r = e_read(t, t.value, sizeof t.value, f);
  t.alphabet = static_cast<alph*>(std::calloc(t.nat, sizeof(alph)));
  if (t.alphabet == nullptr) {
    qor::report(qor::Code::table_memory_alphabet, "Error allocating memory for the Alphabet table.", kLoader);
    return false;
  }
  t.contraction = static_cast<cont*>(std::calloc(t.nct, sizeof(cont)));
  if (t.contraction == nullptr) {
    qor::report(qor::Code::table_memory_contractions, "Error allocating memory for the Contraction table.", kLoader);
    return false;
  }
  for (int a = 0; a < t.nat; ++a) r |= read_u16(t, t.alphabet[a].extent, f);
  if (r != 0) {
    std::printf("Error reading alphabet table's extent or value to binary file.\n");
    return false;
  }
  // The translator indexes the alphabet and the contraction table with these
  // unchecked; a damaged file must not send it outside them.
  bool sane = true;
  for (unsigned char v : t.value)
    if (v > t.nat) sane = false;
  for (int a = 0; a < t.nat; ++a)
    if (t.alphabet[a].extent > t.nct + 1) sane = false;
  if (!sane) {
    qor::report(qor::Code::table_initialisation, "Binary table initialisation error", kLoader);
    return false;
  }
  return true;
}

// Reads a length byte and that many bytes into a fresh string. Returns the
// read result; dst is null only when the allocation failed.
int read_string(Table& t, char*& dst, FILE* f, bool& alloc_failed) {
  unsigned char len;
  int r = read_u8(t, len, f);
  dst = static_cast<char*>(std::calloc(len + 1u, 1));
  if (dst == nullptr) {
    alloc_failed = true;
    return -1;
  }
  r |= e_read(t, dst, len, f);
  return r;
}

bool read_entries(Table& t, FILE* f) {
  int running = 1;  // 1-based number of the next contraction entry
  for (int a = 1; a <= t.nat; ++a) {
    alph& e = t.alphabet[a - 1];
    int r = read_u8(t, e.symbol, f);
    r |= read_u8(t, e.cclass, f);
    if (a == t.nat) {
      if (r == 0) break;
    } else {
      r |= read_u8(t, e.altsg, f);
      r |= read_u8(t, e.singsg, f);
      r |= read_u8(t, e.ascsg, f);
      int end = t.alphabet[a].extent;
      while (end != 0 && running < end && r == 0) {
        if (running > t.nct) {
          r = -1;  // the extents claim more entries than the table holds
          break;
        }
        cont& c = t.contraction[running - 1];
        std::uint16_t branch;
        r |= read_u16(t, branch, f);
        c.branch = static_cast<std::int16_t>(branch);
        r |= read_u8(t, c.iclass, f);
        r |= read_u8(t, c.shifno, f);
        r |= read_u8(t, c.rcc, f);
        bool alloc_failed = false;
        r |= read_string(t, c.ctable, f, alloc_failed);
        if (!alloc_failed) r |= read_string(t, c.tsign, f, alloc_failed);
        if (alloc_failed) {
          const cont* before = running > 1 ? &t.contraction[running - 2] : &t.contraction[0];
          format_bounded(errmsg, sizeof errmsg, "%s %p\n%s: ",
                         "** Memory allocation error:\nlast successful allocation at address",
                         static_cast<const void*>(before), "contraction table error");
          report(qor::Code::table_memory_entry, kLoader);
          return false;
        }
        if (c.branch > t.nct) r = -1;
        ++running;
      }
    }
    if (r != 0) {
      const char* last = running > 1 && t.contraction[running - 2].ctable != nullptr
                             ? t.contraction[running - 2].ctable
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
  for (int k = running - 1; k < t.nct; ++k) {
    cont& c = t.contraction[k];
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

bool write_header(Table& t, FILE* f) {
  char counts[160];
  format_bounded(counts, sizeof counts,
                 "Alphabet: %03d; contraction: %04d; classes: %02d;\r\n   state table: %02d; "
                 "condition lines: %02d; right context classes: %1d",
                 t.nat, t.nct, t.nic, t.nsv, t.ndtc, t.nnt);
  const char* token = t.table_version[0] != '\0' ? t.table_version : "xx.yy";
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

bool write_transitions(Table& t, FILE* f) {
  int r = write_u16(t, t.nsv, f);
  r |= write_u16(t, t.nic, f);
  for (int i = 0; i < t.nsv; ++i) r |= e_write(t, t.trans[i], t.nic, f);
  r |= e_write(t, t.stvar, t.nsv, f);
  if (r != 0) {
    std::printf("Error writing transition table to binary file.\n");
    return false;
  }
  return true;
}

bool write_decisions(Table& t, FILE* f) {
  int r = write_u16(t, t.ndtc, f);
  bool listed[MAXNIC] = {};  // null classes already written
  for (int i = 0; i < t.ndtc; ++i) {
    for (int j = 0; j < t.nic && j < MAXNIC; ++j) {
      if (t.decis[j] == t.cond[i]) {
        r |= write_u16(t, static_cast<std::uint16_t>(j), f);
      } else if (t.decis[j] == nullptr && !listed[j]) {
        r |= write_u16(t, static_cast<std::uint16_t>(j | kNullDecision), f);
        listed[j] = true;
      }
    }
    r |= write_u8(t, kComma, f);
    r |= e_write(t, t.cond[i], t.nsv, f);
  }
  if (r != 0) {
    std::printf("Error writing decision/condition table to binary file.\n");
    return false;
  }
  return true;
}

bool write_settings(Table& t, FILE* f) {
  int r = write_u16(t, t.buf_size, f);
  r |= write_u16(t, t.out_size, f);
  r |= write_u16(t, t.inpspaces, f);
  r |= write_u8(t, t.capsign, f);
  r |= write_u16(t, t.translat_flags, f);
  r |= write_u8(t, t.alphanumsign, f);
  r |= write_u8(t, t.format_start, f);
  if (r != 0) {
    std::printf("Error writing miscellaneous settings to binary file.\n");
    return false;
  }
  return true;
}

bool write_right_context(Table& t, FILE* f) {
  int r = write_u16(t, t.nnt, f);
  for (int i = 0; i < t.nnt && i < MAXRCC; ++i) {
    r |= write_u8(t, t.nonter[i], f);
    r |= e_write(t, t.rcclas[i], RCCROW, f);
  }
  if (r != 0) {
    std::printf("Error writing rcc table to binary file.\n");
    return false;
  }
  return true;
}

bool write_counts(Table& t, FILE* f) {
  int r = write_u16(t, t.nat, f);
  r |= write_u16(t, t.nct, f);
  if (t.inpspaces == 0 || t.buf_size == 0 || t.out_size == 0 || t.nat == 0 || t.nct == 0 || t.nsv == 0 ||
      t.nic == 0 || t.ndtc == 0) {
    std::printf("Text table initialisation error\n");
    return false;
  }
  // A failed write of the counts latches e_write; the next section reports it.
  (void)r;
  return true;
}

bool write_lookup(Table& t, FILE* f) {
  int r = e_write(t, t.value, sizeof t.value, f);
  for (int a = 0; a < t.nat; ++a) r |= write_u16(t, t.alphabet[a].extent, f);
  if (r != 0) {
    std::printf("Error writing alphabet table's extent or value to binary file.\n");
    return false;
  }
  return true;
}

int write_string(Table& t, const char* s, FILE* f) {
  if (s == nullptr) s = "";
  std::size_t n = std::strlen(s);
  if (n > 255) n = 255;
  int r = write_u8(t, static_cast<unsigned char>(n), f);
  r |= e_write(t, s, static_cast<std::uint16_t>(n), f);
  return r;
}

bool write_entries(Table& t, FILE* f) {
  int running = 1;
  for (int a = 1; a <= t.nat; ++a) {
    const alph& e = t.alphabet[a - 1];
    int r = write_u8(t, e.symbol, f);
    r |= write_u8(t, e.cclass, f);
    if (a < t.nat) {
      r |= write_u8(t, e.altsg, f);
      r |= write_u8(t, e.singsg, f);
      r |= write_u8(t, e.ascsg, f);
      int end = t.alphabet[a].extent;
      while (end != 0 && running < end && running <= t.nct) {
        const cont& c = t.contraction[running - 1];
        r |= write_u16(t, static_cast<std::uint16_t>(c.branch), f);
        r |= write_u8(t, c.iclass, f);
        r |= write_u8(t, c.shifno, f);
        r |= write_u8(t, c.rcc, f);
        r |= write_string(t, c.ctable, f);
        r |= write_string(t, c.tsign, f);
        ++running;
      }
    }
    if (r != 0) {
      const char* last = running > 1 && t.contraction[running - 2].ctable != nullptr
                             ? t.contraction[running - 2].ctable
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

void e_begin(Table& t) {
  t.xormask = INITIAL_XORMASK;
  t.inc = INITIAL_INC;
  t.e_read_err = 0;
  t.e_write_err = 0;
  t.e_filepos = 0;
}

int e_read(Table& t, void* buf, std::uint16_t nbytes, FILE* f) {
  if (t.e_read_err != 0) return -1;
  auto* out = static_cast<unsigned char*>(buf);
  std::uint16_t n = 0;
  while (n < nbytes) {
    if (std::feof(f)) break;
    int c = std::getc(f);
    if (c == EOF || std::ferror(f)) break;
    out[n++] = static_cast<unsigned char>(c ^ mask_byte(t));
  }
  if (n == nbytes) {
    rotate_left(t);
    return 0;
  }
  long pos = std::ftell(f);
  format_bounded(errmsg, sizeof errmsg, "Cannot read from file:\npos. %ld", pos);
  if (pos >= 0 && pos == stream_length(f))
    append_bounded(errmsg, " .. Attempt to read beyond end-of-file");
  report(qor::Code::table_read_past, "e_read");
  t.e_read_err = -1;
  return -1;
}

int e_putback(Table& t, int c, FILE* f, int shift_mask) {
  long pos = std::ftell(f);
  if (t.e_filepos >= pos - 1) {
    qor::report(qor::Code::table_putback_twice, "This function cannot be called for 2 subsequent characters", "e_putback");
    return -1;
  }
  if (shift_mask == 1) rotate_right(t);
  if (std::ungetc((c ^ mask_byte(t)) & 0xFF, f) == EOF) {
    format_bounded(errmsg, sizeof errmsg, "Error returning character '%c' to buffer", c);
    report(qor::Code::table_putback, "e_putback");
    return -1;
  }
  t.e_filepos = std::ftell(f);
  return 0;
}

int e_write(Table& t, const void* buf, std::uint16_t nbytes, FILE* f) {
  if (t.e_write_err != 0) return -1;
  const auto* in = static_cast<const unsigned char*>(buf);
  for (std::uint16_t i = 0; i < nbytes; ++i) {
    if (std::putc(in[i] ^ mask_byte(t), f) == EOF) {
      format_bounded(errmsg, sizeof errmsg, "Cannot write to file:\npos. %ld", std::ftell(f));
      report(qor::Code::table_write_failed, "e_write");
      t.e_write_err = -1;
      return -1;
    }
  }
  rotate_left(t);
  return 0;
}

int readbin_stream(Table& t, FILE* f) {
  clear_table(t);
  e_begin(t);
  return read_header(t, f) && read_transitions(t, f) && read_decisions(t, f) && read_settings(t, f) &&
                 read_right_context(t, f) && read_counts(t, f) && read_lookup(t, f) && read_entries(t, f)
             ? 1
             : 0;
}

int readbin(Table& t, const char* binaryfilename) {
  FILE* f = QOR_fopen(binaryfilename, "rb");
  if (f == nullptr) return 0;
  int ok = readbin_stream(t, f);
  if (QOR_fclose(f) != 0) return 0;
  return ok;
}

int writetobin_stream(Table& t, FILE* f) {
  e_begin(t);
  return write_header(t, f) && write_transitions(t, f) && write_decisions(t, f) && write_settings(t, f) &&
                 write_right_context(t, f) && write_counts(t, f) && write_lookup(t, f) && write_entries(t, f)
             ? 0
             : -1;
}

// The table is written under a temporary name beside its place and renamed
// over it only when every byte is out (qor::create_output), so a failed write
// (a full disk) never leaves a broken table where a working one stood.
int writetobin(Table& t, const char* binaryfilename) {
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
  int r = writetobin_stream(t, f);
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
