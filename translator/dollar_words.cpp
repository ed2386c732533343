#include "dollar_words.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "chars.h"
#include "diagnostics.h"
#include "files.h"
#include "paths.h"
#include "table_model.h"
#include "translator.h"

namespace {

// Distinct words reported at most; a document of nothing else says so once.
constexpr std::size_t MAXREPORTED = 1000;
// Longest word shown in a warning.
constexpr std::size_t SHOWN = 60;

bool is_param_letter(char c) { return c == 'n' || c == 'c' || c == 's'; }

bool word_end(unsigned char c) { return c == '\0' || c == '\\' || qor::is_space(c); }

// The word after the format start, in capitals.
std::string word_at(const char* text) {
  std::string w;
  for (const char* p = text; !word_end(static_cast<unsigned char>(*p)); ++p)
    w.push_back(static_cast<char>(qor::to_upper(static_cast<unsigned char>(*p))));
  return w;
}

// True when rest is parameters that params accepts; a missing one at the
// end takes its default.
bool accepts(std::string_view rest, std::string_view params) {
  for (char p : params) {
    if (rest.empty()) return true;
    if (p == 's') return true;
    if (p == 'c') {
      rest.remove_prefix(1);
      continue;
    }
    std::size_t i = 0;
    if (rest[0] == '+' || rest[0] == '-') i = 1;
    std::size_t digits = i;
    while (digits < rest.size() && qor::is_digit(static_cast<unsigned char>(rest[digits]))) ++digits;
    if (digits == i) {
      if (i == 1) return false;  // a sign without a number
      continue;                  // none written: the default
    }
    rest.remove_prefix(digits);
  }
  return rest.empty();
}

bool all_digits(std::string_view s) {
  for (char c : s)
    if (!qor::is_digit(static_cast<unsigned char>(c))) return false;
  return true;
}

// The translator's own sequences, which no record of the file names.
bool translator_code(std::string_view w) {
  if (w.size() >= 2 && w[0] == 'F' && qor::is_digit(static_cast<unsigned char>(w[1]))) {
    // A fraction only with its oblique stroke and a denominator: "$f3" or
    // "$f3/x" is text, as the fraction sequence could not be read.
    std::size_t i = 1;
    while (i < w.size() && qor::is_digit(static_cast<unsigned char>(w[i]))) ++i;
    return i + 1 < w.size() && w[i] == '/' && qor::is_digit(static_cast<unsigned char>(w[i + 1]));
  }
  if (w == "ASC" || w == "ALT" || w == "EB") return true;
  return w.size() >= 2 && w.substr(0, 2) == "EV" && all_digits(w.substr(2));
}

// A sequence the translation table itself writes: a rule of the format
// start's group whose whole input, blanks after it aside, is the word (the
// markers the importers write, $li, $ewi, $tn, are such rules). A rule that
// consumes its input and needs nothing after it (the marker that closes an
// emphasis or a note, $eei, $te) may also begin a word that goes on with
// punctuation: the word, "village$eei," or "$te.", is that rule's and the
// marks after it.
// Calls take(input, n, entry) for each rule of the format start's group,
// with its input after the format start and n its length less the blanks
// after it, until one returns true; false when none does (or no table).
// The rules of the format start's group (none without a table), by the
// first character of their input, made once for each table.
void make_format_rules(dollar_words& d, const Table& t) {
  if (d.rules_made && d.rules_generation == t.table_generation && d.rules_table == &t) return;
  d.rules_made = true;
  d.rules_generation = t.table_generation;
  d.rules_table = &t;
  for (auto& v : d.rules_by_first) v.clear();
  const unsigned char v = t.value[t.format_start];
  if (v == 0 || v > t.nat || t.alphabet == nullptr || t.contraction == nullptr) return;
  const int first = t.alphabet[v - 1].extent;
  if (first < 1 || first > t.nct) return;
  int last = t.nct;
  for (int a = 0; a < t.nat; ++a)
    if (t.alphabet[a].extent > first && t.alphabet[a].extent - 1 < last) last = t.alphabet[a].extent - 1;
  for (int i = first; i <= last; ++i) {
    const cont& e = t.contraction[i - 1];
    if (e.ctable == nullptr) continue;
    const std::size_t whole = std::strlen(e.ctable);
    std::size_t n = whole;
    while (n > 0 && e.ctable[n - 1] == ' ') --n;
    if (n == 0) continue;
    format_rule r{std::string(n, '\0'), n == whole, n == whole && e.rcc == ' ' && e.shifno == n + 1};
    for (std::size_t k = 0; k < n; ++k) r.input[k] = static_cast<char>(qor::to_upper(static_cast<unsigned char>(e.ctable[k])));
    d.rules_by_first[static_cast<unsigned char>(r.input[0])].push_back(std::move(r));
  }
}

// True when take(rule) holds for a rule of the format start's group whose
// input begins with w's first character.
template <class Take>
bool any_format_rule(const Translator& tr, std::string_view w, Take take) {
  if (w.empty()) return false;
  dollar_words& d = const_cast<dollar_words&>(tr.dollar);
  make_format_rules(d, tr.table);
  for (const format_rule& r : d.rules_by_first[static_cast<unsigned char>(w[0])])
    if (take(r)) return true;
  return false;
}

bool table_sequence(const Translator& tr, const std::string& w) {
  return any_format_rule(tr, w, [&](const format_rule& r) {
    const std::size_t n = r.input.size();
    if (n > w.size()) return false;
    if (n < w.size() && !(r.closed && qor::is_punct(static_cast<unsigned char>(w[n])))) return false;
    return w.compare(0, n, r.input) == 0;
  });
}

bool is_code(const Translator& tr, const std::string& w) {
  if (translator_code(w) || table_sequence(tr, w)) return true;
  // As the formatter looks a code up: the first record whose core begins
  // the word decides (a record's core is never empty here).
  if (w.empty()) return false;
  for (const std::uint16_t i : tr.dollar.codes_by_first[static_cast<unsigned char>(w[0])]) {
    const code_record& r = tr.dollar.codes[i];
    if (w.compare(0, r.core.size(), r.core) == 0)
      return accepts(std::string_view(w).substr(r.core.size()), r.params);
  }
  return false;
}

void report(Translator& tr, const char* text) {
  std::string w(text, strnlen(text, SHOWN + 1));
  const std::size_t end = [&] {
    std::size_t n = 0;
    while (n < w.size() && !word_end(static_cast<unsigned char>(w[n]))) ++n;
    return n;
  }();
  const bool cut = end > SHOWN;
  w.resize(cut ? SHOWN : end);
  if (tr.dollar.warnings == nullptr || tr.dollar.reported.count(w) != 0) return;
  if (tr.dollar.reported.size() >= MAXREPORTED) {
    if (!tr.dollar.more_reported)
      qor::report(qor::Code::text_more_not_format_codes, "More words that are no format code kept as text",
                  "", {}, tr.dollar.warnings);
    tr.dollar.more_reported = true;
    return;
  }
  tr.dollar.reported.insert(w);
  qor::report(qor::Code::text_not_a_format_code,
              "Not a format code, kept as text: " + std::string(1, static_cast<char>(tr.table.format_start)) + w +
                  (cut ? "..." : ""),
              "", {}, tr.dollar.warnings);
}

}  // namespace

int learn_format_codes_stream(Translator& tr, std::FILE* f) {
  tr.dollar.codes.clear();
  for (auto& v : tr.dollar.codes_by_first) v.clear();
  tr.dollar.learnt = false;
  std::string line;
  bool header = true;
  for (int c = std::fgetc(f);; c = std::fgetc(f)) {
    if (c != EOF && c != '\n' && c != 26) {
      // A record's first field is short; the rest of a line is not needed.
      if (line.size() < 256) line.push_back(static_cast<char>(c));
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (header) {
      header = !line.empty();  // the header is free text up to an empty line
    } else {
      std::size_t i = 0;
      while (i < line.size() && qor::is_space(static_cast<unsigned char>(line[i]))) ++i;
      std::size_t j = i;
      while (j < line.size() && !qor::is_space(static_cast<unsigned char>(line[j]))) ++j;
      std::string_view in = std::string_view(line).substr(i, j - i);
      if (!in.empty() && in[0] == '\x01') in.remove_prefix(1);
      if (!in.empty()) {
        code_record r;
        std::size_t k = 0;
        while (k < in.size() && !is_param_letter(in[k])) r.core.push_back(in[k++]);
        for (; k < in.size(); ++k)
          if (is_param_letter(in[k])) r.params.push_back(in[k]);
        tr.dollar.codes.push_back(std::move(r));
      }
    }
    line.clear();
    if (c == EOF || c == 26) break;
  }
  tr.dollar.learnt = !tr.dollar.codes.empty() && !std::ferror(f);
  if (!tr.dollar.learnt) tr.dollar.codes.clear();
  for (auto& v : tr.dollar.codes_by_first) v.clear();
  for (std::size_t i = 0; i < tr.dollar.codes.size() && i <= UINT16_MAX; ++i)
    if (!tr.dollar.codes[i].core.empty())
      tr.dollar.codes_by_first[static_cast<unsigned char>(tr.dollar.codes[i].core[0])].push_back(
          static_cast<std::uint16_t>(i));
  return tr.dollar.learnt ? 1 : 0;
}

int learn_format_codes(Translator& tr, const char* fcname, std::initializer_list<const FilePath*> folders) {
  tr.dollar.codes.clear();
  for (auto& v : tr.dollar.codes_by_first) v.clear();
  tr.dollar.learnt = false;
  FilePath fp;
  std::string found;
  if (qor::split_path(fcname, fp) && (fp.drv[0] != '\0' || fp.dir[0] != '\0')) {
    found = qor::find_existing(fcname);
  } else {
    for (const FilePath* p : folders) {
      char candidate[256];
      if (!qor::compose_path(candidate, sizeof candidate, p->drv, p->dir, fcname, "")) continue;
      found = qor::find_existing(candidate);
      if (!found.empty()) break;
    }
  }
  std::FILE* f = found.empty() ? nullptr : qor::open_file(found.c_str(), "r");
  const int r = f != nullptr ? learn_format_codes_stream(tr, f) : 0;
  if (f != nullptr) std::fclose(f);
  errno = 0;  // the format phase reports the file itself
  return r;
}

bool dollar_word_opens_next(const Translator& tr, std::string_view word) {
  std::string w;
  for (char c : word) {
    if (word_end(static_cast<unsigned char>(c))) break;
    w.push_back(static_cast<char>(qor::to_upper(static_cast<unsigned char>(c))));
  }
  return any_format_rule(tr, w, [&](const format_rule& r) { return !r.whole && r.input == w; });
}

bool dollar_word_is_code(Translator& tr, const char* text, bool warn) {
  if (!tr.dollar.learnt) return true;
  const std::string w = word_at(text);
  if (is_code(tr, w)) return true;
  if (warn && !w.empty() && !qor::is_digit(static_cast<unsigned char>(w[0]))) report(tr, text);
  return false;
}

void dollar_word_warnings(Translator& tr, std::FILE* f) { tr.dollar.warnings = f; }

