#include "acronyms.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "translator.h"
#include "bounded.h"
#include "chars.h"
#include "diagnostics.h"
#include "files.h"
#include "shared.h"

namespace {

char g_empty[1] = "";  // the replacement of a line without '|'

// Characters that open the in-band sequences: no entry is found after them.
bool opens_sequence(unsigned char c) { return c == '$' || c == '`' || c == '='; }

// Reads one line without its line feed; line holds the first ACROLINE
// characters. Returns the line's length, ACROLINE + 1 for any longer line
// (whose rest is not read: the table is refused), or -1 at the end of the
// file.
long read_line(FILE* f, char (&line)[ACROLINE + 1]) {
  long n = 0;
  int c;
  while ((c = std::getc(f)) != EOF && c != '\n') {
    if (n < ACROLINE) line[n] = static_cast<char>(c);
    if (++n > ACROLINE) break;
  }
  if (c == EOF && n == 0) return -1;
  line[std::min<long>(n, ACROLINE)] = '\0';
  return n;
}

char* dup_exact(const char* s, std::size_t n) {
  char* p = new (std::nothrow) char[n + 1];
  if (p == nullptr) return nullptr;
  std::memcpy(p, s, n);
  p[n] = '\0';
  return p;
}

// Splits "in|out|field..." into rec. Returns false when a string cannot be
// allocated.
bool store_record(AcronymState& a, const char* line, acro& rec) {
  const char* bar = std::strchr(line, '|');
  if (bar == nullptr) {
    rec.in = dup_exact(line, std::strlen(line));
    rec.out = g_empty;
    return rec.in != nullptr;
  }
  const char* out = bar + 1;
  const char* field = std::strchr(out, '|');
  std::size_t outlen = field ? static_cast<std::size_t>(field - out) : std::strlen(out);
  rec.in = dup_exact(line, static_cast<std::size_t>(bar - line));
  if (rec.in == nullptr) return false;
  rec.out = dup_exact(out, outlen);
  if (rec.out == nullptr) return false;
  a.longest_out = std::max(a.longest_out, outlen);
  for (; field != nullptr; field = std::strchr(field + 1, '|')) {
    const char* f = field + 1;
    if (f[0] == '\0' || f[1] == '\0') continue;
    char two[3] = {qor::to_lower(f[0]), qor::to_lower(f[1]), '\0'};
    if (std::strcmp(two, "ci") == 0) rec.case_insens = 1;
    if (std::strcmp(two, "tl") == 0) rec.ignore_trailing_letters = 1;
  }
  if (rec.case_insens)
    for (char* p = rec.in; *p; ++p) *p = qor::to_lower(*p);
  return true;
}

// Reads every line of f into the table. Returns false after a failure.
bool read_records(AcronymState& a, FILE* f) {
  AcronymStore& t = *a.table;
  char line[ACROLINE + 1];
  long n;
  while ((n = read_line(f, line)) >= 0) {
    if (a.used >= MAXACRO - 1) {
      format_bounded(errmsg, sizeof errmsg, "Too many acronyms\nMax: %d", MAXACRO);
      qor::report(qor::Code::acronyms_too_many, errmsg, "read_acronym_table");
      return false;
    }
    if (n > ACROLINE) {
      format_bounded(errmsg, sizeof errmsg, "Entry %d too long.\nMax. should be %d",
                     a.used + 1, ACROLINE);
      qor::report(qor::Code::acronyms_entry_too_long, errmsg, "read_acronym_table");
      return false;
    }
    if (line[0] == '\0' || line[0] == '|') continue;
    if (!store_record(a, line, t.acronym[a.used++])) return false;
  }
  if (std::ferror(f)) {
    qor::report(qor::Code::translate_read, "Error while reading input file!", "read_acronym_table");
    return false;
  }
  return true;
}

void build_index(AcronymState& a) {
  AcronymStore& t = *a.table;
  // Stable, so that of two records with the same in the earlier line wins.
  std::stable_sort(t.acronym, t.acronym + a.used,
                   [](const acro& x, const acro& y) { return acro_compare(&x, &y) < 0; });
  a.initial = 0;
  for (int i = 0; i < a.used; ++i) {
    acro& rec = t.acronym[i];
    unsigned char first = static_cast<unsigned char>(rec.in[0]);
    a_initl& ix = t.a_initial[first];
    if (first == a.initial) {
      ++ix.count;
    } else if (ix.start == nullptr) {
      ix.start = &rec;
      ix.count = 1;
      a.initial = first;
    }
  }
  a.nfew = 0;
  for (int b = 1; b < 256; ++b) {
    const unsigned char c = static_cast<unsigned char>(b);
    a.starts[b] = t.a_initial[c].count > 0 || t.a_initial[qor::to_lower(c)].count > 0;
    if (!a.starts[b]) continue;
    if (a.nfew < static_cast<int>(sizeof a.few)) a.few[a.nfew] = c;
    ++a.nfew;
  }
}

// True when a record could start somewhere in the n bytes of str.
bool may_match(AcronymState& a, const char* str, std::size_t n) {
  // A search per starting byte pays off on long blocks; a short one (a run
  // of hyphens is cut every two bytes) is read once.
  if (a.nfew <= static_cast<int>(sizeof a.few) && n >= 32) {
    for (int i = 0; i < a.nfew; ++i)
      if (std::memchr(str, a.few[i], n) != nullptr) return true;
    return false;
  }
  for (std::size_t i = 0; i < n; ++i)
    if (a.starts[static_cast<unsigned char>(str[i])]) return true;
  return false;
}

// Stops at the block's end, since no in holds a NUL.
bool same_text(const acro& rec, const char* text, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    char c = rec.case_insens ? qor::to_lower(text[i]) : text[i];
    if (c != rec.in[i]) return false;
  }
  return true;
}

// The right context: a word may not go on after the match, and a one-letter
// entry does not stand for a letter that ends a sentence.
bool ends_word(const acro& rec, const char* str, std::size_t p, std::size_t n) {
  if (rec.ignore_trailing_letters) return true;
  unsigned char after = static_cast<unsigned char>(str[p + n]);
  if (qor::is_alnum(after) || after == '$') return false;
  return !(n == 1 && after == '.');
}

// A blank, tab, line end or hyphen: where a word's run ends for the search
// (the set strchr(" \t\n\r-", c) finds for a byte other than NUL).
bool ends_word_run(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '-';
}

// The first record that applies at p, or null.
const acro* find_match(AcronymState& a, const char* str, std::size_t p) {
  if (p > 0 && opens_sequence(static_cast<unsigned char>(str[p - 1]))) return nullptr;
  const AcronymStore& t = *a.table;
  unsigned char b = static_cast<unsigned char>(str[p]);
  const a_initl* pass[2] = {&t.a_initial[b], &t.a_initial[qor::to_lower(b)]};
  for (int state = uppercase; state != nomore; --state) {
    const a_initl* ix = pass[uppercase - state];
    if (state == common && ix == pass[0]) break;  // the same records again
    for (int i = 0; i < ix->count; ++i) {
      const acro& rec = ix->start[i];
      std::size_t n = std::strlen(rec.in);
      if (same_text(rec, str + p, n) && ends_word(rec, str, p, n)) return &rec;
    }
  }
  return nullptr;
}

void free_records(AcronymState& a) {
  if (a.table != nullptr) {
    AcronymStore& t = *a.table;
    for (acro& rec : t.acronym) {
      if (rec.in == nullptr) break;
      t.a_initial[static_cast<unsigned char>(rec.in[0])].start = nullptr;
      if (rec.out != g_empty) delete[] rec.out;
      delete[] rec.in;
      rec.in = rec.out = nullptr;
    }
  }
  a.table.reset();
  a.used = 0;
  a.initial = 0;
  a.longest_out = 0;
  a.nfew = 0;
  std::fill(std::begin(a.starts), std::end(a.starts), false);
}

}  // namespace

int acro_compare(const acro* ac1, const acro* ac2) {
  const unsigned char* a = reinterpret_cast<const unsigned char*>(ac1->in);
  const unsigned char* b = reinterpret_cast<const unsigned char*>(ac2->in);
  while (*a != '\0' && *a == *b) ++a, ++b;
  return -(static_cast<int>(*a) - static_cast<int>(*b));
}

int read_acronym_table(Translator& tr, const char* acrotablename) {
  AcronymState& a = tr.acro;
  free_records(a);
  FILE* f = QOR_fopen(acrotablename, "r");
  if (f == nullptr) return 0;
  a.table.reset(new (std::nothrow) AcronymStore{});
  bool ok = a.table != nullptr && read_records(a, f);
  if (QOR_fclose(f) != 0 || !ok) return 0;
  build_index(a);
  return 1;
}

std::size_t acronym_room(const Translator& tr, std::size_t len) {
  const AcronymState& a = tr.acro;
  return len * std::max<std::size_t>(1, a.longest_out) + 1;
}

void process_acronyms(Translator& tr, char* str, std::size_t cap) {
  AcronymState& a = tr.acro;
  if (a.table == nullptr) return;
  std::size_t len = std::strlen(str);
  if (!may_match(a, str, len)) return;
  std::size_t p = 0;
  while (str[p] != '\0') {
    for (;;) {
      const acro* hit = find_match(a, str, p);
      std::size_t inlen = hit ? std::strlen(hit->in) : 0;
      std::size_t outlen = hit ? std::strlen(hit->out) : 0;
      if (hit != nullptr && len - inlen + outlen < cap) {
        std::memmove(str + p + outlen, str + p + inlen, len - p - inlen + 1);
        std::memcpy(str + p, hit->out, outlen);
        len = len - inlen + outlen;
        p += outlen;
      } else {
        ++p;
      }
      if (str[p] == '\0') return;
      // At the start of the block (a deletion there) the next word follows.
      unsigned char c = p == 0 ? ' ' : static_cast<unsigned char>(str[p - 1]);
      if (!(qor::is_space(c) || (qor::is_punct(c) && !opens_sequence(c)))) break;
    }
    // Inside a word: nothing is found until the word has ended.
    while (str[p] != '\0' && !ends_word_run(static_cast<unsigned char>(str[p]))) ++p;
    while (str[p] == ' ' || str[p] == '\n' || str[p] == '\r') ++p;
  }
}

void close_acronym_table(Translator& tr) { free_records(tr.acro); }

AcronymState::~AcronymState() { free_records(*this); }
