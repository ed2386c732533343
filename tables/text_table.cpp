#include "text_table.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "bounded.h"
#include "chars.h"
#include "diagnostics.h"
#include "files.h"
#include "shared.h"
#include "table_model.h"

namespace {

const char kParser[] = "qoinit";
constexpr std::size_t kLineCap = 2048;  // a line holds at most 2047 characters
constexpr std::size_t kMaxHeader = 80;
constexpr std::size_t kMaxToken = 10;
constexpr unsigned kEndClass = 0xFF;

struct Switch {
  char keyword[kLineCap];
  unsigned value;
  unsigned sign;
};

// What one run of the parser keeps while it reads: on the heap for its size.
struct Parser {
  FILE* f;
  Table* t;         // the table being filled
  char line[kLineCap];
  std::size_t len;  // characters in line
  int lineno;       // 1-based number of the line in line
  Switch caps, alnum;
  char keyword[kLineCap];
};

bool fail(qor::Code code, const char* msg) {
  qor::report(code, msg, kParser);
  return false;
}

__attribute__((format(printf, 2, 3))) bool failf(qor::Code code, const char* fmt, ...) {
  std::va_list ap;
  va_start(ap, fmt);
  vformat_bounded(errmsg, sizeof errmsg, fmt, ap);
  va_end(ap);
  return fail(code, errmsg);
}

// Reads the next line without its line feed. Characters beyond 2047 are
// dropped so the line count stays that of the file. False at end of file.
bool read_line(Parser& p) {
  int c = std::getc(p.f);
  if (c == EOF) return false;
  p.len = 0;
  while (c != EOF && c != '\n') {
    if (p.len < kLineCap - 1) p.line[p.len++] = static_cast<char>(c);
    c = std::getc(p.f);
  }
  p.line[p.len] = '\0';
  ++p.lineno;
  return true;
}

// A line the table must have; its absence ends the parse with a report, so
// no section ever works on a missing line.
bool need_line(Parser& p, const char* what) {
  if (read_line(p)) return true;
  return failf(qor::Code::tt_unexpected_end, "Unexpected end of tables file:\n   %s expected at line %d\n", what, p.lineno + 1);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool begins_nocase(const char* s, const char* prefix) {
  return qor::compare_nocase(s, prefix, std::strlen(prefix)) == 0;
}

unsigned hex_digit(char c) {
  if (qor::is_digit(c)) return static_cast<unsigned>(c - '0');
  return static_cast<unsigned>(qor::to_upper(c) - 'A' + 10);
}

// A count line: a 17-character label, then the value. 0 when there is none.
bool read_count(Parser& p, const char* what, unsigned& v) {
  v = 0;
  if (!need_line(p, what)) return false;
  if (std::sscanf(p.line, "%*17c%x", &v) != 1) v = 0;
  return true;
}

// --- header ------------------------------------------------------------------

bool take_version(Table& t, const char* line) {
  const char* at = std::strstr(line, "v.");
  if (at == nullptr) at = std::strstr(line, "V.");
  std::string token;
  if (at != nullptr) {
    const char* s = at + 2;
    // Ended at any white space, as the loader reads the version word of the
    // binary header: a token the loader would cut short is never written.
    while (qor::is_space(*s)) ++s;
    while (*s != '\0' && !qor::is_space(*s)) token += *s++;
  }
  if (token.size() > kMaxToken)
    return failf(qor::Code::tt_version_too_long, "Version token too long: %.40s\n   Max: %d characters\n", token.c_str(),
                 static_cast<int>(kMaxToken));
  if (token.empty()) token = "xx.yy";
  if (const char feature = unknown_table_feature(token.c_str()))
    return failf(qor::Code::tt_feature_missing, "The table (version %s) needs the translator feature '%c', which this "
                 "program does not have\n",
                 token.c_str(), feature);
  if (token.find('+') != std::string::npos && token.size() > FEATURE_TOKEN_MAX)
    return failf(qor::Code::tt_features_too_long, "Version token too long for its features: %s\n   Max: %d characters\n",
                 token.c_str(), static_cast<int>(FEATURE_TOKEN_MAX));
  copy_bounded(t.table_version, token);
  copy_bounded(t.table_versno, token);
  return true;
}

// A first character, blanks, then a whole hexadecimal number: the file
// starts with the alphabet. Words such as "Danish" or "A Braille table" whose
// letters merely begin like a number are header text.
bool reads_as_alphabet_line(const char* line) {
  if (line[0] == '\0' || !is_blank(line[1])) return false;
  const char* s = line + 1;
  while (is_blank(*s)) ++s;
  const char* digits = s;
  while (qor::is_xdigit(*s)) ++s;
  return s > digits && (*s == '\0' || qor::is_space(*s));
}

bool read_header(Parser& p) {
  if (!read_line(p)) return fail(qor::Code::tt_header_missing, "Table header missing");
  if (p.len > kMaxHeader)
    return failf(qor::Code::tt_header_too_long, "Table header too long: %d characters\n   Max: %d\n", static_cast<int>(p.len),
                 static_cast<int>(kMaxHeader));
  if (reads_as_alphabet_line(p.line)) return fail(qor::Code::tt_header_missing, "Table header missing");
  return take_version(*p.t, p.line);
}

// --- alphabet ----------------------------------------------------------------

bool read_alphabet(Parser& p) {
  Table& t = *p.t;
  t.alphabet = static_cast<alph*>(std::calloc(MAXNAT, sizeof(alph)));
  if (t.alphabet == nullptr) return fail(qor::Code::table_memory_alphabet, "Error allocating memory for the Alphabet table.");
  int count = 0;
  for (;;) {
    if (!need_line(p, "Alphabet entry")) return false;
    if (count == MAXNAT)
      return failf(qor::Code::tt_too_many_alphabet, "Too many alphabet table entries: %d\n   Max: %d\n", count + 1, MAXNAT);
    char sym = 0;
    unsigned cls = 0, alt = 0, sing = 0, asc = 0;
    std::sscanf(p.line, "%c %x %x %x %x", &sym, &cls, &alt, &sing, &asc);
    alph& e = t.alphabet[count++];
    e.symbol = static_cast<unsigned char>(sym);
    e.cclass = static_cast<unsigned char>(cls);
    e.altsg = static_cast<unsigned char>(alt);
    e.singsg = static_cast<unsigned char>(sing);
    e.ascsg = static_cast<unsigned char>(asc);
    t.value[e.symbol] = static_cast<unsigned char>(count);
    if (cls == kEndClass) break;
  }
  t.nat = static_cast<std::uint16_t>(count);
  auto* shrunk = static_cast<alph*>(std::realloc(t.alphabet, t.nat * sizeof(alph)));
  if (shrunk == nullptr) return fail(qor::Code::tt_realloc_alphabet, "Cannot reallocate alphabet table");
  t.alphabet = shrunk;
  return true;
}

// --- sizes and switches ------------------------------------------------------------

bool read_sizes(Parser& p) {
  Table& t = *p.t;
  unsigned bs, os, sp;
  if (!read_count(p, "Translation window size", bs) || !read_count(p, "Output size", os))
    return false;
  if (bs > MAXBUFSIZE || os > MAXOUTSIZE)
    return fail(qor::Code::tt_buffer_size, "Contraction table error: input or output buffer size too large!");
  t.buf_size = static_cast<std::uint16_t>(bs);
  t.out_size = static_cast<std::uint16_t>(os);
  if (!read_count(p, "Max. input spaces", sp)) return false;
  if (sp == 0 || sp >= bs)
    return failf(qor::Code::tt_input_spaces, "Error while reading max. input spaces field: %d\n", static_cast<int>(sp));
  t.inpspaces = static_cast<std::uint16_t>(sp);
  return true;
}

bool read_switch(Parser& p, const char* what, Switch& s, unsigned char& sign, unsigned bit) {
  Table& t = *p.t;
  s.keyword[0] = '\0';
  s.value = s.sign = 0;
  if (!need_line(p, what)) return false;
  if (std::sscanf(p.line, "%2047s %2x %2x", s.keyword, &s.value, &s.sign) == 3) {
    if (s.value != 0) t.translat_flags = static_cast<std::uint16_t>(t.translat_flags | s.value | bit);
    sign = static_cast<unsigned char>(s.sign);
  }
  return true;
}

// Only the keyword's beginning counts; a longer keyword such as
// ALPHANUMSIGNENABLE is held whole, never cut into the numbers after it.
bool keyword_is(const Switch& s, const char* prefix) { return begins_nocase(s.keyword, prefix); }

bool read_switches(Parser& p) {
  Table& t = *p.t;
  Switch& caps = p.caps;
  Switch& alnum = p.alnum;
  if (!read_switch(p, "CAPSENABLE line", caps, t.capsign, 0x01) ||
      !read_switch(p, "ALPHANUMSIGNENABLE line", alnum, t.alphanumsign, 0x02))
    return false;
  if (!keyword_is(caps, "caps"))
    return failf(qor::Code::tt_caps, "Invalid CAPSENABLE switch or capsign: %02d, %c\n", static_cast<int>(caps.value),
                 static_cast<int>(caps.sign));
  if (!keyword_is(alnum, "alphanum"))
    return failf(qor::Code::tt_alnum, "Invalid ALPHANUMSIGNENABLE switch or alphanumsign: %02d, %c\n",
                 static_cast<int>(alnum.value), static_cast<int>(alnum.sign));
  // A table that switches on a feature says so in its version, so that an
  // older loader refuses it rather than translate it wrongly.
  if ((t.translat_flags & FEATURE_FLAGS_C) && !table_feature_named(t.table_version, 'C'))
    return failf(qor::Code::tt_switch20, "Switch 20 (capital words and passages) needs \"+C\" in the version token: "
                 "v. %s\n",
                 t.table_version);
  return true;
}

bool read_format_start(Parser& p) {
  Table& t = *p.t;
  char (&keyword)[kLineCap] = p.keyword;
  keyword[0] = '\0';
  unsigned v = 0;
  if (!need_line(p, "FORMAT_START line")) return false;
  if (std::sscanf(p.line, "%2047s%x", keyword, &v) == 2 && begins_nocase(keyword, "format")) {
    t.format_start = static_cast<unsigned char>(v);
    return true;
  }
  t.format_start = '$';
  failf(qor::Code::tt_format_start, "Invalid FORMAT_START entry: %s, %02d\nDefault of '%c' being used", keyword, 0, '$');
  return true;  // a warning: parsing goes on
}

// --- contraction entries -----------------------------------------------------------

char* new_string(const char* s, std::size_t n) {
  auto* d = static_cast<char*>(std::calloc(n + 1, 1));
  if (d != nullptr) std::memcpy(d, s, n);
  return d;
}

// Fills entry from the current line. Returns false only when memory ran out.
bool parse_entry(const Parser& p, cont& entry, unsigned& iclass) {
  const Table& t = *p.t;
  const char* line = p.line;
  std::size_t len = p.len;
  std::size_t maxin = t.buf_size - 1u;
  std::size_t n = 0;
  while (n < maxin && 1 + n < len && line[1 + n] != '|') ++n;
  unsigned shift = 0;
  iclass = 0;
  if (len > 13) std::sscanf(line + 13, "%x %x", &iclass, &shift);
  char out[MAXOUTSIZE];
  std::size_t m = 0;
  if (len >= 23) {
    for (std::size_t pos = 23; m < t.out_size && pos < len && qor::is_xdigit(line[pos]); pos += 2) {
      unsigned v = hex_digit(line[pos]);
      if (pos + 1 < len && qor::is_xdigit(line[pos + 1])) v = v * 16 + hex_digit(line[pos + 1]);
      if (v == 0) break;
      out[m++] = static_cast<char>(v);
    }
  }
  entry.rcc = static_cast<unsigned char>(len > 12 ? line[12] : ' ');
  entry.iclass = static_cast<unsigned char>(iclass);
  entry.shifno = static_cast<unsigned char>(shift);
  entry.branch = 0;
  entry.ctable = new_string(line + 1, n);
  entry.tsign = new_string(out, m);
  return entry.ctable != nullptr && entry.tsign != nullptr;
}

bool read_contractions(Parser& p) {
  Table& t = *p.t;
  const int limit = contraction_limit(t.table_version);
  t.contraction = static_cast<cont*>(std::calloc(static_cast<std::size_t>(limit), sizeof(cont)));
  if (t.contraction == nullptr) return fail(qor::Code::table_memory_contractions, "Error allocating memory for the Contraction table.");
  int count = 0;
  int k = 1;            // alphabet entry whose group comes next
  int previous = -1;    // group letter of the previous line
  for (;;) {
    if (!need_line(p, "Contraction table entry")) {
      t.nct = static_cast<std::uint16_t>(count);
      return false;
    }
    cont entry{};
    unsigned iclass;
    bool stored = parse_entry(p, entry, iclass);
    if (iclass == kEndClass) {
      std::free(entry.ctable);
      std::free(entry.tsign);
      break;
    }
    if (count == limit) {
      std::free(entry.ctable);
      std::free(entry.tsign);
      t.nct = static_cast<std::uint16_t>(count);
      if (limit == MAXNCT_R)
        return failf(qor::Code::tt_too_many_entries, "Too many translation table entries: %d\n   Max: %d\n", count + 1, limit);
      return failf(qor::Code::tt_too_many_entries_r, "Too many translation table entries: %d\n   Max: %d (%d with \"+R\" in the "
                   "version token)\n",
                   count + 1, limit, MAXNCT_R);
    }
    t.contraction[count++] = entry;
    t.nct = static_cast<std::uint16_t>(count);  // what release must free
    if (!stored) return fail(qor::Code::table_memory_contractions, "Error allocating memory for the Contraction table.");
    unsigned char letter = static_cast<unsigned char>(p.line[0]);
    if (letter != previous) {
      if (k >= t.nat || letter != t.alphabet[k - 1].symbol)
        return failf(qor::Code::tt_sequence, "Table sequence error ..\nAlphabet symbol: '%c'.\nContraction table entry "
                     "%d:-\n   %s **\n",
                     t.alphabet[k - 1].symbol, count, p.line);
      t.alphabet[k - 1].extent = static_cast<std::uint16_t>(count);
      ++k;
      previous = letter;
    }
  }
  t.nct = static_cast<std::uint16_t>(count);
  if (t.nct == 0) {
    std::free(t.contraction);
    t.contraction = nullptr;
  } else {
    auto* shrunk = static_cast<cont*>(std::realloc(t.contraction, t.nct * sizeof(cont)));
    if (shrunk == nullptr) return fail(qor::Code::tt_realloc_contractions, "Cannot reallocate contraction table");
    t.contraction = shrunk;
  }
  int groups = k - 1;
  if (groups > 0) {
    // Every symbol has a group: the end mark lies one past the last group's
    // start, so only its first entry is searched and written. Otherwise the
    // symbols after the last group keep extent 0 and the end mark closes the
    // last group after its last entry, so the walk of the binary file reads
    // exactly that group.
    int last_start = t.alphabet[groups - 1].extent;
    t.alphabet[t.nat - 1].extent =
        static_cast<std::uint16_t>(k == t.nat ? last_start + 1 : t.nct + 1);
    for (int a = 1; a < groups; ++a) link_group(t, t.alphabet[a - 1].extent, t.alphabet[a].extent - 1);
  }
  return true;
}

// --- right context, transitions, decisions ------------------------------------------

bool read_right_context(Parser& p) {
  Table& t = *p.t;
  if (!need_line(p, "Number of right context classes")) return false;
  unsigned v = 0;
  int got = std::sscanf(p.line, "%x", &v);
  if (got == EOF) v = 0;
  if (got == 0 || v > MAXRCC)
    return failf(qor::Code::tt_right_context, "Error while reading right context table ..\n   MAXRCC = %d; rcc = %d\n", MAXRCC,
                 got == 0 ? 0 : static_cast<int>(v));
  t.nnt = static_cast<std::uint16_t>(v);
  for (int i = 0; i < t.nnt; ++i) {
    if (!need_line(p, "Right context class")) return false;
    char name = 0;
    unsigned c[RCCLASSES] = {0, 0, 0, 0};
    std::sscanf(p.line, "%*12c %c%2x%2x%2x%2x", &name, &c[0], &c[1], &c[2], &c[3]);
    t.nonter[i] = static_cast<unsigned char>(name);
    for (int j = 0; j < RCCLASSES; ++j) t.rcclas[i][j] = static_cast<unsigned char>(c[j]);
  }
  return true;
}

bool read_transitions(Parser& p) {
  Table& t = *p.t;
  unsigned sv, ic;
  if (!read_count(p, "Number of state variables", sv) ||
      !read_count(p, "Number of input classes", ic))
    return false;
  if (sv == 0 || sv > MAXNSV || ic == 0 || ic > MAXNIC)
    return failf(qor::Code::tt_transitions, "Error while reading transition table ..\n   MAXNSV = %d; MAXNIC = %d; nsv = %d; "
                 "nic = %d",
                 MAXNSV, MAXNIC, static_cast<int>(sv), static_cast<int>(ic));
  t.nsv = static_cast<std::uint16_t>(sv);
  t.nic = static_cast<std::uint16_t>(ic);
  for (int i = 0; i < t.nsv; ++i) {
    if (!need_line(p, "Transition table row")) return false;
    t.trans[i] = static_cast<char*>(std::calloc(t.nic + 1u, 1));
    if (t.trans[i] == nullptr) return failf(qor::Code::table_memory_transitions, "Memory allocation error: trans%d\n", i);
    bool ok = p.len >= t.nic;
    for (int j = 0; j < t.nic && j < static_cast<int>(p.len); ++j) {
      char c = p.line[j];
      t.trans[i][j] = c;
      if (c != 'R' && c != 'S' && c != 'T' && c != '-') ok = false;
    }
    if (!ok) return failf(qor::Code::tt_transition_chars, "Invalid character(s) in transition table:\n   %s\n", t.trans[i]);
  }
  return true;
}

bool is_decision_char(char c) { return c == 'G' || c == 'Y' || c == 'F' || c == '-'; }

bool read_decisions(Parser& p) {
  Table& t = *p.t;
  unsigned n;
  if (!read_count(p, "Number of condition lines", n)) return false;
  if (n == 0 || n > NDTC)
    return failf(qor::Code::tt_conditions, "Error while reading decision / condition table ..\n   NDTC = %d, ndtc = %d\n", NDTC,
                 static_cast<int>(n));
  t.ndtc = static_cast<std::uint16_t>(n);
  for (int i = 0; i < t.ndtc; ++i) {
    if (!need_line(p, "Decision / condition line")) return false;
    t.cond[i] = static_cast<char*>(std::calloc(t.nsv + 1u, 1));
    if (t.cond[i] == nullptr) return failf(qor::Code::table_memory_conditions, "Memory allocation error - decis / cond%d\n", i);
    bool ok = p.len >= t.nic;
    for (int j = 0; j < t.nic && j < static_cast<int>(p.len); ++j) {
      char c = p.line[j];
      if (c == 'Y') t.decis[j] = t.cond[i];
      else if (c == 'G') t.decis[j] = nullptr;
      if (!is_decision_char(c)) ok = false;
    }
    if (ok && p.len > t.nic && is_decision_char(p.line[t.nic])) ok = false;
    if (!ok) return failf(qor::Code::tt_decision_entry, "Invalid decision table entry:\n   %s\n", p.line);
    std::size_t pos = t.nic;
    while (pos < p.len && is_blank(p.line[pos])) ++pos;
    std::size_t m = 0;
    bool good = true;
    for (; m < t.nsv && pos + m < p.len; ++m) {
      char c = p.line[pos + m];
      t.cond[i][m] = c;
      if (c != 'N' && c != 'Y' && c != '-') good = false;
    }
    if (!good || m < t.nsv) return failf(qor::Code::tt_condition_entry, "Invalid condition table entry:\n   %s\n", t.cond[i]);
  }
  return true;
}

}  // namespace

static void link_range(Table& t, int first, int last, int d, int r) {
  auto char_at = [&t](int entry, int pos) -> int {
    const char* s = t.contraction[entry - 1].ctable;
    std::size_t n = std::strlen(s);
    return static_cast<std::size_t>(pos) <= n ? static_cast<unsigned char>(s[pos - 1]) : -1;
  };
  int start = first;
  while (start <= last) {
    int c = char_at(start, d);
    int end = start;
    if (c != -1)
      while (end + 1 <= last && char_at(end + 1, d) == c) ++end;
    bool last_run = end == last;
    if (!last_run) {
      t.contraction[start - 1].branch = static_cast<std::int16_t>(end + 1);
      if (end > start) link_range(t, start + 1, end, d + 1, d);
    } else if (end > start) {
      t.contraction[start - 1].branch = static_cast<std::int16_t>(-(d + 1));
      link_range(t, start + 1, end, d + 1, r);
    } else {
      t.contraction[start - 1].branch = static_cast<std::int16_t>(-r);
    }
    start = end + 1;
  }
}

void link_group(Table& t, int first, int last) {
  if (first >= 1 && first <= last) link_range(t, first, last, 1, 0);
}

int readtext_stream(Table& t, FILE* f) {
  clear_table(t);
  const std::unique_ptr<Parser> parse(new (std::nothrow) Parser);
  if (parse == nullptr) return fail(qor::Code::tt_memory_parser, "Memory allocation error - parser\n");
  Parser& p = *parse;
  p.f = f;
  p.t = &t;
  p.len = 0;
  p.lineno = 0;
  p.line[0] = '\0';
  bool ok = read_header(p) && read_alphabet(p) && read_sizes(p) && read_switches(p) &&
            read_format_start(p) && read_contractions(p) && read_right_context(p) &&
            read_transitions(p) && read_decisions(p);
  if (!ok) return 0;
  t.stvar = static_cast<char*>(std::calloc(t.nsv + 1u, 1));
  if (t.stvar == nullptr) return fail(qor::Code::tt_memory_stvar, "Memory allocation error - stvar\n");
  std::memset(t.stvar, 'N', t.nsv);
  return 1;
}

int readtext(Table& t, const char* textfilename) {
  // A directory opens for reading on Linux; it is no tables file.
  struct stat st;
  std::string found = qor::find_existing(textfilename);
  bool is_dir = !found.empty() && stat(found.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  FILE* f = is_dir ? nullptr : qor::open_file(textfilename, "r");
  if (f == nullptr && !is_dir && errno == qor::kNotRegularFile) {
    // A FIFO or a device is never read: it could hang or never end.
    failf(qor::Code::file_not_regular, "Not a regular file, not read: \n%s", textfilename);
    return 0;
  }
  if (f == nullptr) {
    failf(qor::Code::tt_cannot_open, "Unable to open tables file: \n%s", textfilename);
    return 0;
  }
  int ok = readtext_stream(t, f);
  std::fclose(f);
  return ok;
}

int readtext_string(Table& t, std::string_view text) {
  std::string copy(text);
  FILE* raw = copy.empty() ? std::fopen("/dev/null", "rb")
                           : fmemopen(copy.data(), copy.size(), "rb");
  if (raw == nullptr) return 0;
  FILE* f = qor::text_stream(raw, false);
  if (f == nullptr) return 0;
  int ok = readtext_stream(t, f);
  std::fclose(f);
  return ok;
}
