// The format code table: loading the format code file, looking codes up and
// parsing their parameters.
#include "format_codes.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bounded.h"
#include "chars.h"
#include "report_format.h"
#include "files.h"

namespace {

constexpr const char* kModule = "QO_GetBFormatCodes";
constexpr int kEndOfFile = 26;

bool is_param_letter(char c) { return c == 'n' || c == 'c' || c == 's'; }

// Reads one line without its line end. False at the end of the file; a byte
// 26 ends the file as text mode does. A line keeps its first
// QO_FCLINEMAX bytes; the rest is passed over with a report, so no line,
// however long, is held whole.
bool read_line(std::FILE* fp, std::string& line, long& lineno) {
  line.clear();
  int c = std::fgetc(fp);
  if (c == EOF || c == kEndOfFile) return false;
  ++lineno;
  bool reported = false;
  while (c != EOF && c != kEndOfFile && c != '\n') {
    if (line.size() < QO_FCLINEMAX) {
      line.push_back(static_cast<char>(c));
    } else if (!reported) {
      QO_docerror(qor::Code::codes_line_too_long, kModule,
                  "Line %ld of format code file too long (more than %d characters)", lineno,
             static_cast<int>(QO_FCLINEMAX));
      reported = true;
    }
    c = std::fgetc(fp);
  }
  if (c == kEndOfFile) std::ungetc(c, fp);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool at_end(std::FILE* fp) {
  int c = std::fgetc(fp);
  if (c == EOF || c == kEndOfFile) return true;
  std::ungetc(c, fp);
  return false;
}

// The record's fields, scanned as "%s %s %d %d %c %d" would scan them.
struct Fields {
  std::string in, out;
  long r1 = 0, r2 = 0, dflt = 0;
  char reduceto = '\0';
  int count = 0;
};

struct Scanner {
  const char* p;
  void skip_space() {
    while (qor::is_space(*p)) ++p;
  }
  bool string(std::string& s) {
    skip_space();
    if (*p == '\0') return false;
    const char* start = p;
    while (*p != '\0' && !qor::is_space(*p)) ++p;
    s.assign(start, p);
    return true;
  }
  bool number(long& v) {
    skip_space();
    const char* q = p;
    bool neg = false;
    if (*q == '+' || *q == '-') neg = *q++ == '-';
    if (!qor::is_digit(*q)) return false;
    long n = 0;
    for (; qor::is_digit(*q); ++q)
      if (n < 100000) n = n * 10 + (*q - '0');
    v = neg ? -n : n;
    p = q;
    return true;
  }
  bool character(char& c) {
    skip_space();
    if (*p == '\0') return false;
    c = *p++;
    return true;
  }
};

Fields scan_fields(const std::string& line) {
  Fields f;
  Scanner s{line.c_str()};
  if (!s.string(f.in)) return f;
  ++f.count;
  if (!s.string(f.out)) return f;
  ++f.count;
  if (!s.number(f.r1)) return f;
  ++f.count;
  if (!s.number(f.r2)) return f;
  ++f.count;
  if (!s.character(f.reduceto)) return f;
  ++f.count;
  if (!s.number(f.dflt)) return f;
  ++f.count;
  return f;
}

std::int16_t to16(long v) {
  if (v < SHRT_MIN) return SHRT_MIN;
  if (v > SHRT_MAX) return SHRT_MAX;
  return static_cast<std::int16_t>(v);
}

// Builds record i from its line into rec. Returns false after a report.
bool make_record(const std::string& line, int i, std::uint16_t linelen, std::uint16_t pagelen,
                 QO_FCode& out) {
  Fields f = scan_fields(line);
  if (f.count < 2) {
    QO_docerror(qor::Code::codes_field_incorrect, kModule, "Record %d field %d incorrect", i, f.count);
    return false;
  }
  if (f.count == 5 && qor::is_digit(f.reduceto)) {
    f.dflt = f.reduceto - '0';
    f.reduceto = '\0';
  }
  if (f.in.size() >= QO_FCINSIZE) {
    QO_docerror(qor::Code::codes_field_too_long, kModule, "Record %d field %d too long", i, 1);
    return false;
  }
  if (f.out.size() >= QO_FCOUTSIZE) {
    QO_docerror(qor::Code::codes_field_too_long, kModule, "Record %d field %d too long", i, 2);
    return false;
  }
  QO_FCode* rec = &out;
  *rec = QO_FCode{};
  copy_bounded(rec->in, f.in);
  copy_bounded(rec->out, f.out);
  rec->r1 = to16(f.r1);
  rec->r2 = to16(f.r2);
  rec->dflt = to16(f.dflt);
  rec->reduceto = qor::to_lower(f.reduceto);
  switch (rec->reduceto) {
    case 'm':
      rec->r2 = 32767;
      break;
    case 'p':
      if (static_cast<int>(pagelen) < rec->r2) rec->r2 = to16(pagelen);
      break;
    case 'l':
      if (static_cast<int>(linelen) < rec->r2) rec->r2 = to16(linelen);
      break;
    default:
      break;
  }
  if (rec->dflt < rec->r1 && rec->dflt != 0)
    rec->dflt = rec->r1;
  else if (rec->dflt > rec->r2)
    rec->dflt = rec->r2;
  return true;
}

bool blank_line(const std::string& line) {
  for (char c : line)
    if (!qor::is_space(c)) return false;
  return true;
}

}  // namespace

bool QO_ReadBFormatCodes(std::FILE* fp, const char* FCfname, std::uint16_t linelen,
                         std::uint16_t pagelen, FormatCodeTable& table) {
  std::string line;
  long lineno = 0;
  // The header is free text up to the first empty line.
  for (;;) {
    if (!read_line(fp, line, lineno)) {
      QO_docerror(qor::Code::codes_incorrect_file, kModule, "Incorrect format code file: %s", FCfname);
      return false;
    }
    if (line.empty()) break;
  }
  std::vector<QO_FCode> records;
  try {
    records.reserve(QO_FCTABSIZE - 1);
  } catch (const std::bad_alloc&) {
    QO_docerror(qor::Code::codes_memory, kModule, "Memory allocation error: record %d", 1);
    return false;
  }

  for (;;) {
    const int i = static_cast<int>(records.size()) + 1;
    if (!read_line(fp, line, lineno)) {
      if (!records.empty()) break;  // only empty lines followed the last record
      QO_docerror(qor::Code::codes_record_not_read, kModule, "Record %d of format code file not read", i);
      return false;
    }
    // A line without any field is no record: tables may end with one.
    if (!blank_line(line)) {
      if (records.size() == QO_FCTABSIZE - 1) {
        QO_docerror(qor::Code::codes_too_many, kModule, "Too many records in format code file: record %d", i);
        return false;
      }
      QO_FCode rec;
      if (!make_record(line, i, linelen, pagelen, rec)) return false;
      records.push_back(rec);  // within the room reserved
    }
    if (at_end(fp)) {
      if (records.empty()) {
        QO_docerror(qor::Code::codes_record_not_read, kModule, "Record %d of format code file not read", 1);
        return false;
      }
      break;
    }
  }
  table.records = std::move(records);
  return true;
}

bool QO_GetBFormatCodes(const char* FCfname, std::uint16_t linelen, std::uint16_t pagelen,
                        FormatCodeTable& table) {
  std::FILE* fp = QOR_fopen(FCfname, "r");
  if (fp == nullptr) return false;
  FormatCodeTable loaded;
  const bool ok = QO_ReadBFormatCodes(fp, FCfname, linelen, pagelen, loaded);
  if (QOR_fclose(fp) != 0 || !ok) return false;
  table = std::move(loaded);
  return true;
}

const QO_FCode* isFC(const char* instr, char* FCbuffer, const FormatCodeTable& FCtable) {
  // Most records differ from instr in the first or second character; those
  // are passed over before the general comparison.
  const char first = qor::to_upper(instr[0]);
  const char second = first != '\0' ? qor::to_upper(instr[1]) : '\0';
  for (const QO_FCode& entry : FCtable.records) {
    const char* in = entry.in;
    const char c1 = in[1];
    if ((c1 != second && c1 != '\0' && !is_param_letter(c1)) || in[0] != first) continue;
    std::size_t k = 0;
    while (in[k] != '\0' && !is_param_letter(in[k]) && qor::to_upper(instr[k]) == in[k]) ++k;
    if (k > 0 && (in[k] == '\0' || is_param_letter(in[k]))) {
      copy_bounded(FCbuffer, QO_FCOUTSIZE, entry.out);
      return &entry;
    }
  }
  return nullptr;
}

bool QO_FChasparams(const QO_FCode* entry) {
  const std::size_t len = std::strlen(entry->in);
  return len > 0 && qor::is_lower(entry->in[len - 1]);
}

namespace {

// A decimal number at s, an optional sign and digits, held to 16 bits.
std::int16_t read_number(const char* s) {
  bool neg = false;
  if (*s == '+' || *s == '-') neg = *s++ == '-';
  long n = 0;
  for (; qor::is_digit(*s); ++s)
    if (n < 100000) n = n * 10 + (*s - '0');
  return to16(neg ? -n : n);
}

}  // namespace

FCparam* QO_getFCparams(const char* FCstring, FCparam* params, char* FCcore,
                        const QO_FCode* FCentry) {
  const char* in = FCentry->in;
  const std::size_t len = std::strlen(FCstring);
  std::size_t i = 0, j = 0, k = 0;
  std::int16_t* target = &params->npar1;
  while (i <= len && in[j] != '\0') {
    const char c = FCstring[i];
    if (c == 'l') {  // keep every parameter as it stands
      ++i;
      break;
    }
    if (c == 'i' || c == 'd') {
      for (; FCstring[i] == 'i'; ++i)
        if (*target < SHRT_MAX) ++*target;
      for (; FCstring[i] == 'd' && *target > 0; ++i) --*target;
    } else if (in[j] == 'n') {
      *target = read_number(FCstring + i);
      if (*target == 0 && c != '0') *target = FCentry->dflt;
      while (qor::is_digit(FCstring[i])) ++i;
      // A number followed by text is held to the record's bounds.
      if (in[j + 1] == '\0' && FCstring[i] != ' ' && FCstring[i] != '\0') {
        if (*target < FCentry->r1)
          *target = FCentry->r1;
        else if (FCentry->r2 > 0 && *target > FCentry->r2)
          *target = FCentry->r2;
      }
      if (target == &params->npar1) target = &params->npar2;
    } else if (in[j] == 'c') {
      params->spar[0] = c;
      params->spar[1] = '\0';
      ++i;
    } else if (in[j] == 's') {
      copy_bounded(params->spar, FCstring + i);
      break;
    } else {
      if (k < QO_FCCORESIZE - 1) FCcore[k++] = c;
      ++i;
    }
    ++j;
  }
  FCcore[k] = '\0';
  return params;
}
