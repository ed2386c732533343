#include "addresses.h"

#include <cstring>
#include <iterator>

namespace {

// The marks: the symbol escape and two characters past the symbols' numbers
// (data/tools/make_ueb.py, COMPUTER_MARKS).
constexpr char kBeginPlain[] = "\x81_0";    // begins, grade 1 text: no indicator
constexpr char kBeginWord[] = "\x81_1";     // begins, grade 1 word indicator
constexpr char kBeginPassage[] = "\x81_2";  // begins, grade 1 passage indicator
constexpr char kEndPlain[] = "\x81_3";      // ends
constexpr char kEndPassage[] = "\x81_4";    // ends, grade 1 terminator
constexpr char kWordAgain[] = "\x81_5";     // the word indicator of a further word
constexpr char kAddressGoesOn[] = "\x81_6";  // inside an address: no word begins
constexpr char kAddressBegins[] = "\x81_7";  // an address: no whole-word sign at its start
constexpr char kNothing[] = "\x81_8";        // no sign, no change: parts a shortform's letters

// The shortforms (Rules of Unified English Braille 10.9 and Appendix 1;
// SHORTFORMS of data/tools/make_ueb.py, which a test holds this to). None
// stands in an address, whose letters-sequences do not stand alone (2.6),
// nor within one, which is no longer word of the Shortforms List (10.9.2).
constexpr std::string_view kShortforms[] = {
    "about", "above", "according", "across", "after", "afternoon", "afterward", "again", "against",
    "almost", "already", "also", "although", "altogether", "always", "because", "before", "behind",
    "below", "beneath", "beside", "between", "beyond", "blind", "braille", "children", "conceive",
    "conceiving", "could", "deceive", "deceiving", "declare", "declaring", "either", "first", "friend",
    "good", "great", "herself", "him", "himself", "immediate", "its", "itself", "letter", "little",
    "much", "must", "myself", "necessary", "neither", "oneself", "ourselves", "paid", "perceive",
    "perceiving", "perhaps", "quick", "receive", "receiving", "rejoice", "rejoicing", "said", "should",
    "such", "themselves", "thyself", "today", "together", "tomorrow", "tonight", "would", "your",
    "yourself", "yourselves"};

// A span of up to this many symbols-sequences takes the word indicator
// before each; a passage, three or more, the passage indicator and its
// terminator.
constexpr int kWordsOfWordIndicators = 2;

// The characters of an address after which its next letters would begin a
// word for the table (its marks of class OPEN, TEXTOPEN, LOWOPEN).
bool opens_word(char c) { return c != '\0' && std::strchr("/\\&-([{<~|", c) != nullptr; }

constexpr bool blank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
constexpr bool alnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
constexpr bool letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr char lower(unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

bool starts_nocase(std::string_view s, std::string_view p) {
  if (s.size() < p.size()) return false;
  for (std::size_t i = 0; i < p.size(); ++i)
    if (lower(static_cast<unsigned char>(s[i])) != p[i]) return false;
  return true;
}

// Printable ASCII only: an address of the text has nothing else.
bool address_chars(std::string_view w) {
  for (const char ch : w) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= ' ' || c >= 0x7F) return false;
  }
  return true;
}

bool is_asc_code(std::string_view w) { return w.size() == 4 && w[0] == '$' && starts_nocase(w.substr(1), "asc"); }

bool email(std::string_view w) {
  const std::size_t at = w.find('@');
  if (at == std::string_view::npos || at == 0 || w.find('@', at + 1) != std::string_view::npos) return false;
  for (std::size_t i = 0; i < at; ++i) {
    const unsigned char c = static_cast<unsigned char>(w[i]);
    if (!alnum(c) && std::strchr("._%+-", c) == nullptr) return false;
  }
  const std::size_t dot = w.find('.', at + 2);
  return dot != std::string_view::npos && dot + 1 < w.size() && alnum(static_cast<unsigned char>(w[dot + 1]));
}

bool path(std::string_view w) {
  const auto at = [&w](std::size_t i) -> unsigned char {
    return i < w.size() ? static_cast<unsigned char>(w[i]) : static_cast<unsigned char>(0);
  };
  // A drive: C:\ or C:/ and something after it.
  if (w.size() > 3 && letter(at(0)) && at(1) == ':' && (at(2) == '\\' || at(2) == '/')) return true;
  // From the home, this or the parent folder.
  if ((starts_nocase(w, "~/") || starts_nocase(w, "./") || starts_nocase(w, "../")) && alnum(at(w.find('/') + 1)))
    return true;
  // From the root, two folders deep at least: /usr/bin (not and/or, 1/2).
  if (at(0) == '/' && letter(at(1))) {
    const std::size_t second = w.find('/', 1);
    return second != std::string_view::npos && alnum(at(second + 1));
  }
  // A Windows path without its drive, to a file with its extension or two
  // folders deep: docs\readme.txt, Windows\System32\drivers (not H\RS4).
  const std::size_t back = w.find('\\');
  if (back == std::string_view::npos || back == 0 || !alnum(at(back - 1)) || !alnum(at(back + 1))) return false;
  const std::size_t last = w.rfind('\\');
  const std::size_t dot = w.find('.', last);
  return (last != back && alnum(at(last + 1))) || (dot != std::string_view::npos && alnum(at(dot + 1)));
}

struct Word {
  std::size_t from, to;  // in the text
};

// The words of text from pos on, a word a time.
bool next_word(std::string_view text, std::size_t& pos, Word& w) {
  while (pos < text.size() && blank(static_cast<unsigned char>(text[pos]))) ++pos;
  if (pos >= text.size()) return false;
  w.from = pos;
  while (pos < text.size() && !blank(static_cast<unsigned char>(text[pos]))) ++pos;
  w.to = pos;
  return true;
}

}  // namespace

std::vector<std::string> computer_text_shortforms() {
  return {std::begin(kShortforms), std::end(kShortforms)};
}

bool table_marks_computer_text(const Table& t) {
  if (t.value[0x81] == 0 || t.contraction == nullptr) return false;
  bool begins = false, ends = false;
  for (int i = 0; i < t.nct; ++i) {
    const cont& e = t.contraction[i];
    if (e.ctable == nullptr || e.tsign == nullptr) continue;
    if (std::strcmp(e.ctable, kBeginWord + 1) == 0 && std::strcmp(e.tsign, ";;") == 0) begins = true;
    if (std::strcmp(e.ctable, kEndPassage + 1) == 0 && std::strcmp(e.tsign, ";'") == 0) ends = true;
  }
  return begins && ends;
}

std::string_view address_core(std::string_view w) {
  while (!w.empty() && std::strchr("([{<\"'", w.front()) != nullptr) w.remove_prefix(1);
  while (!w.empty() && std::strchr(".,;:!?)]}>'\"", w.back()) != nullptr) w.remove_suffix(1);
  return w;
}

// A name of the web without its www.: letters and digits in two parts or
// more, parted by single full stops, the last one a common top-level
// domain (rnib.org.uk, example.com; not e.g., etc. or 3.5).
bool domain_name(std::string_view w) {
  static constexpr std::string_view kDomains[] = {"com", "org", "net", "edu", "gov", "uk", "io", "info",
                                                  "biz", "us", "au", "nz", "ca", "ie", "eu"};
  const std::size_t dot = w.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  std::string tld;
  for (const char c : w.substr(dot + 1)) tld += lower(static_cast<unsigned char>(c));
  bool known = false;
  for (const std::string_view d : kDomains) known = known || tld == d;
  if (!known || !letter(static_cast<unsigned char>(w[0]))) return false;
  char before = '.';
  for (const char c : w) {
    if (c == '.' && before == '.') return false;
    if (c != '.' && c != '-' && !alnum(static_cast<unsigned char>(c))) return false;
    before = c;
  }
  return true;
}

bool looks_like_computer_text(std::string_view w) {
  if (w.empty() || !address_chars(w)) return false;
  const char c0 = lower(static_cast<unsigned char>(w[0]));
  if ((c0 == 'h' || c0 == 'f' || c0 == 'm' || c0 == 'w') &&
      (starts_nocase(w, "http://") || starts_nocase(w, "https://") || starts_nocase(w, "ftp://") ||
       starts_nocase(w, "file://") || starts_nocase(w, "mailto:") ||
       (starts_nocase(w, "www.") && w.size() > 4 && alnum(static_cast<unsigned char>(w[4])))))
    return w.size() > 7 || starts_nocase(w, "www.");
  return email(w) || path(w) || domain_name(w);
}

bool mark_computer_text(std::string_view text, AscState& asc, bool grade1, std::string& out) {
  // Most texts have none: a cheap look for what every address, path and
  // span has.
  bool maybe = asc.open || asc.pending;
  for (std::size_t i = 0; i < text.size() && !maybe; ++i) {
    const char c = text[i];
    maybe = c == '@' || c == '/' || c == '\\' || c == '$' ||
            (c == '.' && i > 0 && i + 1 < text.size() && alnum(static_cast<unsigned char>(text[i - 1])) &&
             letter(static_cast<unsigned char>(text[i + 1])));
  }
  if (!maybe) return false;

  std::string res;
  std::size_t copied = 0;
  bool changed = false;
  auto put = [&](std::size_t at, const char* mark) {
    res.append(text.substr(copied, at - copied));
    res += mark;
    copied = at;
    changed = true;
  };
  // An address or path of the text: grade 2, one symbols-sequence.
  auto address = [&](std::size_t from, std::size_t size) {
    if (grade1) return;
    const std::size_t end = from + size;
    // A single letter first (C:\, b@x.org) stands no more alone than the
    // rest (2.6): it goes on as a word does, with no grade 1 indicator.
    const bool one_letter = letter(static_cast<unsigned char>(text[from])) && from + 1 < end &&
                            !alnum(static_cast<unsigned char>(text[from + 1]));
    put(from, one_letter ? kAddressGoesOn : kAddressBegins);
    for (std::size_t i = from; i < end; ++i) {
      if (i + 1 < end && opens_word(text[i]) && letter(static_cast<unsigned char>(text[i + 1]))) {
        put(i + 1, kAddressGoesOn);
        continue;
      }
      // A shortform's letters, parted after their first unit (a letter, or
      // ch, sh, th, wh), so that its rules do not take them.
      std::size_t longest = 0;
      for (const std::string_view f : kShortforms)
        if (f.size() > longest && starts_nocase(text.substr(i, end - i), f)) longest = f.size();
      if (longest == 0) continue;
      const char second = lower(static_cast<unsigned char>(text[i + 1]));
      const char first = lower(static_cast<unsigned char>(text[i]));
      const bool pair = second == 'h' && (first == 'c' || first == 's' || first == 't' || first == 'w');
      put(i + (pair ? 2 : 1), kNothing);
      i += longest - 1;
    }
  };

  // A span whose words begin at pos: marked up to its close, if this text
  // has it (pos then after the close), else to the text's end, open.
  auto span = [&](std::size_t& pos) {
    std::size_t scan = pos;
    Word v{};
    int words = 0;
    bool closed = false;
    std::size_t first = 0, last_end = 0;
    while (next_word(text, scan, v)) {
      if (is_asc_code(text.substr(v.from, v.to - v.from))) {
        closed = true;
        break;
      }
      if (words++ == 0) first = v.from;
      last_end = v.to;
    }
    if (words == 0) {
      // An empty span writes nothing; one whose words come in the next
      // text begins there.
      asc.pending = !closed;
      pos = closed ? scan : text.size();
      return;
    }
    if (closed && words == 1) {
      // One address or path alone, as the importers mark one: as in the
      // text.
      const std::string_view only = text.substr(first, last_end - first);
      const std::string_view core = address_core(only);
      if (looks_like_computer_text(core)) {
        address(first + static_cast<std::size_t>(core.data() - only.data()), core.size());
        pos = scan;
        return;
      }
    }
    const bool passage = !closed || words > kWordsOfWordIndicators;
    put(first, grade1 ? kBeginPlain : passage ? kBeginPassage : kBeginWord);
    if (!passage && !grade1) {
      std::size_t again = pos;
      Word u{};
      for (int k = 0; next_word(text, again, u) && u.from < last_end; ++k)
        if (k > 0) put(u.from, kWordAgain);
    }
    if (closed) {
      put(last_end, passage && !grade1 ? kEndPassage : kEndPlain);
      pos = scan;
    } else {
      asc.open = true;
      pos = text.size();
    }
  };

  std::size_t pos = 0;
  Word w{};
  if (asc.pending) {
    asc.pending = false;
    span(pos);
  }
  while (next_word(text, pos, w)) {
    const std::string_view word = text.substr(w.from, w.to - w.from);
    if (asc.open) {
      // The words of a span open from before this text, up to its close:
      // a passage, as it ran across texts.
      if (!is_asc_code(word)) continue;
      std::size_t end = w.from;
      while (end > 0 && blank(static_cast<unsigned char>(text[end - 1]))) --end;
      put(end, grade1 ? kEndPlain : kEndPassage);
      asc.open = false;
      continue;
    }
    if (is_asc_code(word)) {
      span(pos);
      continue;
    }
    const std::string_view core = address_core(word);
    if (!looks_like_computer_text(core)) continue;
    address(w.from + static_cast<std::size_t>(core.data() - word.data()), core.size());
  }
  if (!changed) return false;
  res.append(text.substr(copied));
  out = std::move(res);
  return true;
}
