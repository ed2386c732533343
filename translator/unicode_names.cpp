#include "unicode_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace {

struct NameRange {
  char32_t first, last;
  const char* prefix;
};

#include "unicode_names.inc"

void put_name(char* out, std::size_t cap, std::string_view a, std::string_view b = {}) {
  std::size_t n = 0;
  for (std::string_view part : {a, b})
    for (char c : part)
      if (n + 1 < cap) out[n++] = c;
  out[n] = '\0';
}

// Hangul syllables, named by their jamo as the Unicode standard composes
// them (3.12).
constexpr char32_t kSBase = 0xAC00;
constexpr int kLCount = 19, kVCount = 21, kTCount = 28;
constexpr const char* kJamoL[kLCount] = {"G", "GG", "N", "D", "DD", "R", "M", "B", "BB", "S",
                                         "SS", "", "J", "JJ", "C", "K", "T", "P", "H"};
constexpr const char* kJamoV[kVCount] = {"A",  "AE", "YA", "YAE", "EO", "E",  "YEO", "YE", "O",  "WA", "WAE",
                                         "OE", "YO", "U",  "WEO", "WE", "WI", "YU",  "EU", "YI", "I"};
constexpr const char* kJamoT[kTCount] = {"",  "G",  "GG", "GS", "N", "NJ", "NH", "D", "L", "LG",
                                         "LM", "LB", "LS", "LT", "LP", "LH", "M", "B", "BS", "S",
                                         "SS", "NG", "J",  "C",  "K",  "T",  "P",  "H"};

// The line of kUnicodeNames that holds byte at.
std::string_view line_at(std::string_view all, std::size_t at) {
  const std::size_t start = all.rfind('\n', at == 0 ? 0 : at - 1);
  const std::size_t from = start == std::string_view::npos || at == 0 ? 0 : start + 1;
  const std::size_t end = all.find('\n', from);
  return all.substr(from, end - from);
}

unsigned long code_of(std::string_view line) { return std::strtoul(std::string(line.substr(0, line.find(' '))).c_str(), nullptr, 16); }

}  // namespace

bool unicode_name(char32_t cp, char* out, std::size_t cap) {
  if (cap == 0) return false;
  out[0] = '\0';
  if (cp >= kSBase && cp < kSBase + kLCount * kVCount * kTCount) {
    const int s = static_cast<int>(cp - kSBase);
    char jamo[24];
    std::snprintf(jamo, sizeof jamo, "%s%s%s", kJamoL[s / (kVCount * kTCount)], kJamoV[(s % (kVCount * kTCount)) / kTCount],
                  kJamoT[s % kTCount]);
    put_name(out, cap, "HANGUL SYLLABLE ", jamo);
    return true;
  }
  for (const NameRange& r : kUnicodeNameRanges) {
    if (cp >= r.first && cp <= r.last) {
      char hex[12];
      std::snprintf(hex, sizeof hex, "%04lX", static_cast<unsigned long>(cp));
      put_name(out, cap, r.prefix, hex);
      return true;
    }
  }
  // Binary search over the lines, each found from a byte within it.
  const std::string_view all(kUnicodeNames, sizeof kUnicodeNames - 1);
  std::size_t lo = 0, hi = all.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::string_view line = line_at(all, mid);
    const std::size_t line_start = static_cast<std::size_t>(line.data() - all.data());
    const unsigned long code = code_of(line);
    if (code == cp) {
      put_name(out, cap, line.substr(line.find(' ') + 1));
      return true;
    }
    if (code < cp)
      lo = line_start + line.size() + 1;
    else
      hi = line_start;
  }
  return false;
}
