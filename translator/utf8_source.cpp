#include "utf8_source.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

#include "bounded.h"
#include "diagnostics.h"
#include "files.h"
#include "shared.h"

namespace {

// The file translation reads on without seeking back; the default replay
// serves a seek back of up to 64 KiB from memory, a longer one converts the
// file again from its start.
constexpr std::size_t kDefaultReplay = 64 * 1024;


// ---------------------------------------------------------------- decoding

// Strict UTF-8: the bounds of the next continuation byte shut out overlong
// forms, surrogates and values above U+10FFFF.
struct Decoder {
  char32_t cp = 0;
  int need = 0;
  unsigned char lo = 0x80, hi = 0xBF;
};

enum { kMore = 0, kChar = 1, kBad = -1 };

int decode(Decoder& d, unsigned char b) {
  if (d.need == 0) {
    d.lo = 0x80;
    d.hi = 0xBF;
    if (b < 0x80) {
      d.cp = b;
      return kChar;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      d.need = 1;
      d.cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      d.need = 2;
      d.cp = b & 0x0F;
      if (b == 0xE0) d.lo = 0xA0;
      if (b == 0xED) d.hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      d.need = 3;
      d.cp = b & 0x07;
      if (b == 0xF0) d.lo = 0x90;
      if (b == 0xF4) d.hi = 0x8F;
    } else {
      return kBad;
    }
    return kMore;
  }
  if (b < d.lo || b > d.hi) {
    d.need = 0;
    return kBad;
  }
  d.lo = 0x80;
  d.hi = 0xBF;
  d.cp = (d.cp << 6) | (b & 0x3F);
  return --d.need == 0 ? kChar : kMore;
}

// ---------------------------------------------------------------- mapping

// Plain forms of U+00A0..U+00FF for a table without the Latin-1 byte; null
// is unidentified, "" is dropped without a word.
constexpr const char* kLatin1[96] = {
    " ",   nullptr, nullptr, "GBP", nullptr, "JPY", nullptr, nullptr,  // A0
    nullptr, "(C)", "a",   "\"",  nullptr, "",    "(R)", nullptr,      // A8
    nullptr, "+/-", "2",   "3",   "'",   nullptr, nullptr, ".",        // B0
    nullptr, "1",   "o",   "\"",  "1/4", "1/2", "3/4", nullptr,        // B8
    "A",   "A",   "A",   "A",   "A",   "A",   "AE",  "C",              // C0
    "E",   "E",   "E",   "E",   "I",   "I",   "I",   "I",              // C8
    "D",   "N",   "O",   "O",   "O",   "O",   "O",   "x",              // D0
    "O",   "U",   "U",   "U",   "U",   "Y",   "TH",  "ss",             // D8
    "a",   "a",   "a",   "a",   "a",   "a",   "ae",  "c",              // E0
    "e",   "e",   "e",   "e",   "i",   "i",   "i",   "i",              // E8
    "d",   "n",   "o",   "o",   "o",   "o",   "o",   "/",              // F0
    "o",   "u",   "u",   "u",   "u",   "y",   "th",  "y",              // F8
};

// Base letters of U+0100..U+024F and U+1E00..U+1EFF from their canonical
// decompositions; '.' marks a character without one (see kSpecial).
constexpr char kBase0100[] =
    "AaAaAaCcCcCcCcDd..EeEeEeEeEeGgGgGgGgHh..IiIiIiIiI...JjKk.LlLlLl."
    "...NnNnNn...OoOoOo..RrRrRrSsSsSsSsTtTt..UuUuUuUuUuUuWwYyYZzZzZz."
    "................................Oo.............Uu..............."
    ".............AaIiOoUuUuUuUuUu.AaAa....GgKkOoOo..j...Gg..NnAa...."
    "AaAaEeEeIiIiOoOoRrRrUuUuSsTt..Hh......AaEeOoOoOoOoYy............"
    "................";
constexpr char kBase1E00[] =
    "AaBbBbBbCcDdDdDdDdDdEeEeEeEeEeFfGgHhHhHhHhHhIiIiKkKkKkLlLlLlLlMm"
    "MmMmNnNnNnNnOoOoOoOoPpPpRrRrRrRrSsSsSsSsSsTtTtTtTtUuUuUuUuUuVvVv"
    "WwWwWwWwWwXxXxYyZzZzZzhtwy......AaAaAaAaAaAaAaAaAaAaAaAaEeEeEeEe"
    "EeEeEeEeIiIiOoOoOoOoOoOoOoOoOoOoOoOoUuUuUuUuUuUuUuYyYyYyYy......";
static_assert(sizeof kBase0100 == 0x150 + 1 && sizeof kBase1E00 == 0x100 + 1);

struct Special {
  char32_t code;
  const char* text;  // "" dropped without a word
};

// Sorted by code.
constexpr Special kSpecial[] = {
    {0x0110, "D"},   {0x0111, "d"},   {0x0126, "H"},   {0x0127, "h"},   {0x0131, "i"},
    {0x0132, "IJ"},  {0x0133, "ij"},  {0x0138, "k"},   {0x013F, "L"},   {0x0140, "l"},
    {0x0141, "L"},   {0x0142, "l"},   {0x0149, "'n"},  {0x014A, "N"},   {0x014B, "n"},
    {0x0152, "OE"},  {0x0153, "oe"},  {0x0166, "T"},   {0x0167, "t"},   {0x017F, "s"},
    {0x0180, "b"},   {0x0192, "f"},   {0x01C4, "DZ"},  {0x01C5, "Dz"},  {0x01C6, "dz"},
    {0x01C7, "LJ"},  {0x01C8, "Lj"},  {0x01C9, "lj"},  {0x01CA, "NJ"},  {0x01CB, "Nj"},
    {0x01CC, "nj"},  {0x01F1, "DZ"},  {0x01F2, "Dz"},  {0x01F3, "dz"},  {0x02B9, "'"},
    {0x02BA, "\""},  {0x02BB, "'"},   {0x02BC, "'"},   {0x02BD, "'"},   {0x02C6, "^"},
    {0x02C8, "'"},   {0x02DC, "~"},   {0x034F, ""},    {0x061C, ""},    {0x1680, " "},
    {0x180E, ""},    {0x200B, ""},    {0x200C, ""},    {0x200D, ""},    {0x200E, ""},
    {0x200F, ""},    {0x2010, "-"},   {0x2011, "-"},   {0x2012, "-"},   {0x2013, "-"},
    {0x2014, "--"},  {0x2015, "--"},  {0x2018, "'"},   {0x2019, "'"},   {0x201A, "'"},
    {0x201B, "'"},   {0x201C, "\""},  {0x201D, "\""},  {0x201E, "\""},  {0x201F, "\""},
    {0x2022, "*"},   {0x2023, "*"},   {0x2024, "."},   {0x2025, ".."},  {0x2026, "..."},
    {0x2027, ""},    {0x2028, "\n"},  {0x2029, "\n"},  {0x202A, ""},    {0x202B, ""},
    {0x202C, ""},    {0x202D, ""},    {0x202E, ""},    {0x202F, " "},   {0x2032, "'"},
    {0x2033, "\""},  {0x2034, "'''"}, {0x2035, "'"},   {0x2036, "\""},  {0x2039, "'"},
    {0x203A, "'"},   {0x203C, "!!"},  {0x2043, "-"},   {0x2044, "/"},   {0x2047, "??"},
    {0x2048, "?!"},  {0x2049, "!?"},  {0x205F, " "},   {0x2060, ""},    {0x2061, ""},
    {0x2062, ""},    {0x2063, ""},    {0x2064, ""},    {0x2066, ""},    {0x2067, ""},
    {0x2068, ""},    {0x2069, ""},    {0x2122, "TM"},  {0x2212, "-"},   {0x2215, "/"},
    {0x2217, "*"},   {0x2219, "*"},   {0x2264, "<="},  {0x2265, ">="},  {0x25AA, "*"},
    {0x25CF, "*"},   {0x25E6, "*"},   {0x3000, " "},   {0xFB00, "ff"},  {0xFB01, "fi"},
    {0xFB02, "fl"},  {0xFB03, "ffi"}, {0xFB04, "ffl"}, {0xFB05, "st"},  {0xFB06, "st"},
    {0xFE58, "-"},   {0xFE63, "-"},   {0xFEFF, ""},    {0xFF0D, "-"},
};

// The characters that a UEB table writes with signs of its own beyond its
// 8-bit set, in the order of data/ueb-symbols.tsv (written with it by
// data/tools/make_ueb_symbols.py; a test holds the two together). A table
// whose alphabet has the escape byte gets such a character as the byte and
// its number in two characters of kEscapeDigits, and a rule for each.
constexpr unsigned char kEscape = 0x81;
constexpr char kEscapeDigits[] = "0123456789!#%&()*+,-./:;<=>?@[]_";
static_assert(sizeof kEscapeDigits == 32 + 1);
constexpr char32_t kUebSymbols[] = {
// BEGIN ueb-symbols
    0x00B2, 0x00B3, 0x00B9, 0x0100, 0x0101, 0x0102, 0x0103, 0x0106, 0x0107, 0x0108,
    0x0109, 0x010C, 0x010D, 0x010E, 0x010F, 0x0110, 0x0111, 0x0112, 0x0113, 0x0114,
    0x0115, 0x011A, 0x011B, 0x011C, 0x011D, 0x011E, 0x011F, 0x0122, 0x0123, 0x0124,
    0x0125, 0x0126, 0x0127, 0x0128, 0x0129, 0x012A, 0x012B, 0x012C, 0x012D, 0x0134,
    0x0135, 0x0136, 0x0137, 0x0139, 0x013A, 0x013B, 0x013C, 0x013D, 0x013E, 0x0141,
    0x0142, 0x0143, 0x0144, 0x0145, 0x0146, 0x0147, 0x0148, 0x014C, 0x014D, 0x014E,
    0x014F, 0x0154, 0x0155, 0x0156, 0x0157, 0x0158, 0x0159, 0x015A, 0x015B, 0x015C,
    0x015D, 0x015E, 0x015F, 0x0160, 0x0161, 0x0162, 0x0163, 0x0164, 0x0165, 0x0166,
    0x0167, 0x0168, 0x0169, 0x016A, 0x016B, 0x016C, 0x016D, 0x016E, 0x016F, 0x0174,
    0x0175, 0x0176, 0x0177, 0x0178, 0x0179, 0x017A, 0x017D, 0x017E, 0x0180, 0x01B5,
    0x01B6, 0x01CD, 0x01CE, 0x01CF, 0x01D0, 0x01D1, 0x01D2, 0x01D3, 0x01D4, 0x01D5,
    0x01D6, 0x01D7, 0x01D8, 0x01D9, 0x01DA, 0x01DB, 0x01DC, 0x01DE, 0x01DF, 0x01E6,
    0x01E7, 0x01E8, 0x01E9, 0x01F0, 0x01F4, 0x01F5, 0x01F8, 0x01F9, 0x01FA, 0x01FB,
    0x021E, 0x021F, 0x0228, 0x0229, 0x022A, 0x022B, 0x022C, 0x022D, 0x0232, 0x0233,
    0x0391, 0x0392, 0x0393, 0x0394, 0x0395, 0x0396, 0x0397, 0x0398, 0x0399, 0x039A,
    0x039B, 0x039C, 0x039D, 0x039E, 0x039F, 0x03A0, 0x03A1, 0x03A3, 0x03A4, 0x03A5,
    0x03A6, 0x03A7, 0x03A8, 0x03A9, 0x03B1, 0x03B2, 0x03B3, 0x03B4, 0x03B5, 0x03B6,
    0x03B7, 0x03B8, 0x03B9, 0x03BA, 0x03BB, 0x03BC, 0x03BD, 0x03BE, 0x03BF, 0x03C0,
    0x03C1, 0x03C2, 0x03C3, 0x03C4, 0x03C5, 0x03C6, 0x03C7, 0x03C8, 0x03C9, 0x1E08,
    0x1E09, 0x1E10, 0x1E11, 0x1E14, 0x1E15, 0x1E16, 0x1E17, 0x1E1C, 0x1E1D, 0x1E20,
    0x1E21, 0x1E26, 0x1E27, 0x1E28, 0x1E29, 0x1E2E, 0x1E2F, 0x1E30, 0x1E31, 0x1E3E,
    0x1E3F, 0x1E4C, 0x1E4D, 0x1E4E, 0x1E4F, 0x1E50, 0x1E51, 0x1E52, 0x1E53, 0x1E54,
    0x1E55, 0x1E78, 0x1E79, 0x1E7A, 0x1E7B, 0x1E7C, 0x1E7D, 0x1E80, 0x1E81, 0x1E82,
    0x1E83, 0x1E84, 0x1E85, 0x1E8C, 0x1E8D, 0x1E90, 0x1E91, 0x1E97, 0x1E98, 0x1E99,
    0x1EA4, 0x1EA5, 0x1EA6, 0x1EA7, 0x1EAA, 0x1EAB, 0x1EAE, 0x1EAF, 0x1EB0, 0x1EB1,
    0x1EB4, 0x1EB5, 0x1EBC, 0x1EBD, 0x1EBE, 0x1EBF, 0x1EC0, 0x1EC1, 0x1EC4, 0x1EC5,
    0x1ED0, 0x1ED1, 0x1ED2, 0x1ED3, 0x1ED6, 0x1ED7, 0x1EF2, 0x1EF3, 0x1EF8, 0x1EF9,
    0x2013, 0x2014, 0x2015, 0x2020, 0x2021, 0x2023, 0x2030, 0x2032, 0x2033, 0x2034,
    0x2070, 0x2074, 0x2075, 0x2076, 0x2077, 0x2078, 0x2079, 0x2080, 0x2081, 0x2082,
    0x2083, 0x2084, 0x2085, 0x2086, 0x2087, 0x2088, 0x2089, 0x20A3, 0x20A6, 0x2117,
    0x2150, 0x2151, 0x2152, 0x2153, 0x2154, 0x2155, 0x2156, 0x2157, 0x2158, 0x2159,
    0x215A, 0x215B, 0x215C, 0x215D, 0x215E, 0x2190, 0x2191, 0x2192, 0x2193, 0x2212,
    0x221A, 0x221E, 0x2236, 0x2237, 0x2248, 0x2260, 0x2264, 0x2265, 0x25A1, 0x25B3,
    0x25CB, 0x2640, 0x2642, 0x266D, 0x266E, 0x266F, 0x2713, 0x2E3A, 0x3003,
// END ueb-symbols
};
static_assert(std::size(kUebSymbols) <= 32 * 32);
static_assert(std::is_sorted(std::begin(kUebSymbols), std::end(kUebSymbols)));

// The escape sequence of cp (3 bytes), or 0 when the list lacks it.
int put_escape(char32_t cp, char* out) {
  const char32_t* end = std::end(kUebSymbols);
  const char32_t* at = std::lower_bound(std::begin(kUebSymbols), end, cp);
  if (at == end || *at != cp) return 0;
  const auto i = static_cast<std::size_t>(at - std::begin(kUebSymbols));
  out[0] = static_cast<char>(kEscape);
  out[1] = kEscapeDigits[i >> 5];
  out[2] = kEscapeDigits[i & 31];
  return 3;
}

constexpr bool sorted_by_code() {
  for (std::size_t i = 1; i < sizeof kSpecial / sizeof kSpecial[0]; ++i)
    if (kSpecial[i - 1].code >= kSpecial[i].code) return false;
  return true;
}
static_assert(sorted_by_code());

const char* find_special(char32_t cp) {
  std::size_t lo = 0, hi = sizeof kSpecial / sizeof kSpecial[0];
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    if (kSpecial[mid].code == cp) return kSpecial[mid].text;
    if (kSpecial[mid].code < cp)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

// Combining accents after a letter: the Latin-1 letter they make with it.
struct Composition {
  char base;
  char16_t mark;
  unsigned char letter;
};

constexpr Composition kCompose[] = {
    {'A', 0x0300, 0xC0}, {'A', 0x0301, 0xC1}, {'A', 0x0302, 0xC2}, {'A', 0x0303, 0xC3},
    {'A', 0x0308, 0xC4}, {'A', 0x030A, 0xC5}, {'C', 0x0327, 0xC7}, {'E', 0x0300, 0xC8},
    {'E', 0x0301, 0xC9}, {'E', 0x0302, 0xCA}, {'E', 0x0308, 0xCB}, {'I', 0x0300, 0xCC},
    {'I', 0x0301, 0xCD}, {'I', 0x0302, 0xCE}, {'I', 0x0308, 0xCF}, {'N', 0x0303, 0xD1},
    {'O', 0x0300, 0xD2}, {'O', 0x0301, 0xD3}, {'O', 0x0302, 0xD4}, {'O', 0x0303, 0xD5},
    {'O', 0x0308, 0xD6}, {'U', 0x0300, 0xD9}, {'U', 0x0301, 0xDA}, {'U', 0x0302, 0xDB},
    {'U', 0x0308, 0xDC}, {'Y', 0x0301, 0xDD}, {'a', 0x0300, 0xE0}, {'a', 0x0301, 0xE1},
    {'a', 0x0302, 0xE2}, {'a', 0x0303, 0xE3}, {'a', 0x0308, 0xE4}, {'a', 0x030A, 0xE5},
    {'c', 0x0327, 0xE7}, {'e', 0x0300, 0xE8}, {'e', 0x0301, 0xE9}, {'e', 0x0302, 0xEA},
    {'e', 0x0308, 0xEB}, {'i', 0x0300, 0xEC}, {'i', 0x0301, 0xED}, {'i', 0x0302, 0xEE},
    {'i', 0x0308, 0xEF}, {'n', 0x0303, 0xF1}, {'o', 0x0300, 0xF2}, {'o', 0x0301, 0xF3},
    {'o', 0x0302, 0xF4}, {'o', 0x0303, 0xF5}, {'o', 0x0308, 0xF6}, {'u', 0x0300, 0xF9},
    {'u', 0x0301, 0xFA}, {'u', 0x0302, 0xFB}, {'u', 0x0308, 0xFC}, {'y', 0x0301, 0xFD},
    {'y', 0x0308, 0xFF},
};

char32_t compose(char32_t base, char32_t mark) {
  for (const Composition& c : kCompose)
    if (static_cast<char32_t>(static_cast<unsigned char>(c.base)) == base && c.mark == mark)
      return c.letter;
  return 0;
}

// Marks that belong to the character before them and have no form of their
// own here: combining accents and variation selectors.
bool is_mark(char32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
         (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
         (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFE20 && cp <= 0xFE2F) ||
         (cp >= 0xE0100 && cp <= 0xE01EF);
}

struct Alphabet {
  bool has[256];
};

void take_alphabet(Alphabet& a, const utf8_alphabet* in_alphabet) {
  for (int c = 0; c < 256; ++c) a.has[c] = c >= 0x80 && in_alphabet != nullptr && in_alphabet->has[c];
}

// The same letter in the other case, within Latin-1; 0 if none.
unsigned char other_case(char32_t cp) {
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return static_cast<unsigned char>(cp + 0x20);
  if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return static_cast<unsigned char>(cp - 0x20);
  return 0;
}

int put_text(const char* text, char* out) {
  int n = static_cast<int>(std::strlen(text));
  std::memcpy(out, text, static_cast<std::size_t>(n));
  return n;
}

// Writes the 8-bit form of cp (at most 3 bytes) to out and returns its
// length, or -1 when cp is unidentified.
int map_char(char32_t cp, const Alphabet& a, char* out) {
  // A control character the translator does not take (NUL, byte 1,
  // backspace, escape, delete) is reported with the others, never passed on
  // to be boxed one by one or to end a string. A vertical tab (a word
  // processor's line break) is white space, as a line feed is.
  if (cp == '\v') {
    out[0] = ' ';
    return 1;
  }
  if ((cp < 0x20 || cp == 0x7F) && cp != 0x1A && cp != '\t' && cp != '\n' && cp != '\f' && cp != '\r') return -1;
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (a.has[kEscape] && !(cp <= 0xFF && a.has[cp]))
    if (int n = put_escape(cp, out)) return n;
  if (cp >= 0xA0 && cp <= 0xFF) {
    if (a.has[cp]) {
      out[0] = static_cast<char>(cp);
      return 1;
    }
    unsigned char oc = other_case(cp);
    if (oc != 0 && a.has[oc]) {
      out[0] = static_cast<char>(oc);
      return 1;
    }
    const char* text = kLatin1[cp - 0xA0];
    return text ? put_text(text, out) : -1;
  }
  if (cp == 0x20AC) {
    if (a.has[0x80]) {
      out[0] = static_cast<char>(0x80);
      return 1;
    }
    return put_text("EUR", out);
  }
  // The bullet and the trade mark sign at their cp1252 places, where the
  // table has a sign for them (UEB); else as below.
  if ((cp == 0x2022 && a.has[0x95]) || (cp == 0x2122 && a.has[0x99])) {
    out[0] = static_cast<char>(cp == 0x2022 ? 0x95 : 0x99);
    return 1;
  }
  if (cp >= 0xFF01 && cp <= 0xFF5E) {  // full-width forms of ASCII
    out[0] = static_cast<char>(cp - 0xFEE0);
    return 1;
  }
  if (cp >= 0x2000 && cp <= 0x200A) {
    out[0] = ' ';
    return 1;
  }
  if (const char* text = find_special(cp)) return put_text(text, out);
  char base = '.';
  if (cp >= 0x0100 && cp < 0x0250) base = kBase0100[cp - 0x0100];
  if (cp >= 0x1E00 && cp < 0x1F00) base = kBase1E00[cp - 0x1E00];
  if (base != '.') {
    out[0] = base;
    return 1;
  }
  return -1;
}

void tally_add(utf8_tally& t, char32_t cp) {
  for (int i = 0; i < t.nchars; ++i) {
    if (t.chars[i].code == cp) {
      ++t.chars[i].count;
      return;
    }
  }
  if (t.nchars < utf8_listed) {
    t.chars[t.nchars++] = {cp, 1};
    return;
  }
  ++t.others;
}

// The most bytes one character becomes: a note.
constexpr int kMostOut = UTF8_NOTE_LEN;

// Bytes to the table's 8-bit set. Each character is held back until the
// next one has been seen, so that combining accents can join it.
struct Converter {
  const Alphabet* alpha = nullptr;
  utf8_tally* tally = nullptr;  // null: count nothing
  Decoder dec;
  char32_t held = 0;
  bool holding = false;
};

// A character with no 8-bit form goes on as a note the engine writes
// (UTF8_NOTE and its code); a control character, which has no visible
// form, is dropped and counted.
int emit(Converter& c, char32_t cp, char* out) {
  int n = map_char(cp, *c.alpha, out);
  if (n >= 0) return n;
  if (cp >= 0xA0) {
    out[0] = static_cast<char>(UTF8_NOTE);
    for (int i = 1; i < UTF8_NOTE_LEN; ++i)
      out[i] = static_cast<char>(UTF8_NOTE_DIGIT + ((cp >> (4 * (UTF8_NOTE_LEN - 1 - i))) & 0xF));
    return UTF8_NOTE_LEN;
  }
  if (c.tally != nullptr) tally_add(*c.tally, cp);
  return 0;
}

// Feeds one byte; writes at most kMostOut bytes to out and returns their number.
int convert_byte(Converter& c, unsigned char b, char* out) {
  if (decode(c.dec, b) != kChar) return 0;  // invalid bytes were ruled out before
  char32_t cp = c.dec.cp;
  if (is_mark(cp)) {
    if (c.holding) {
      char32_t joined = compose(c.held, cp);
      if (joined != 0) c.held = joined;
    }
    return 0;
  }
  int n = c.holding ? emit(c, c.held, out) : 0;
  c.held = cp;
  c.holding = true;
  return n;
}

int convert_end(Converter& c, char* out) {
  if (!c.holding) return 0;
  c.holding = false;
  return emit(c, c.held, out);
}

// What a scan of the whole text found.
struct Scan {
  bool valid = true;
  bool multibyte = false;
};

void scan_byte(Scan& s, Decoder& d, unsigned char b) {
  if (!s.valid) return;
  if (b >= 0x80) s.multibyte = true;
  if (decode(d, b) == kBad) s.valid = false;
}

void scan_end(Scan& s, const Decoder& d) {
  if (d.need != 0) s.valid = false;
}

// The number of printable ASCII characters (0x20 to 0x7E) that the n bytes
// at p start with: bytes that every reading passes on as they are, so that
// a run of them is taken in bulk, eight at a time.
std::size_t plain_prefix(const char* p, std::size_t n) {
  constexpr std::uint64_t k01 = 0x0101010101010101u, k20 = 0x20 * k01, k80 = 0x80 * k01;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, sizeof w);
    // A high bit for each byte from 0x7F up or below 0x20, and perhaps for
    // a byte that a carry or a borrow from a marked one reaches: higher in
    // the word, so that little-endian the first mark in memory is a true
    // one; big-endian the count may come short, never long.
    const std::uint64_t marks = ((w + k01) | w | (w - k20)) & k80;
    if (marks != 0)
      return i + static_cast<std::size_t>(std::endian::native == std::endian::little ? std::countr_zero(marks)
                                                                                     : std::countl_zero(marks)) /
                     8;
  }
  while (i < n && static_cast<unsigned char>(p[i]) >= 0x20 && static_cast<unsigned char>(p[i]) < 0x7F) ++i;
  return i;
}

// ---------------------------------------------------------------- stream

// An 8-bit byte that the translator would not know: a control byte or a
// byte from 0x80 up that is not in the table's alphabet. NUL would end the
// translator's strings and byte 1 is the format code mark of the braille it
// writes: in a source both are no text. Ctrl-Z and white space are the
// translator's own; a vertical tab is read as a blank (kBlank).
struct EightBit {
  bool drop[256];
};

constexpr unsigned char kBlank = '\v';

void take_eight_bit(EightBit& e, const utf8_alphabet* in_alphabet) {
  for (int c = 0; c < 256; ++c) {
    const bool control = (c < 0x20 || c == 0x7F) && c != 0x1A && c != '\t' && c != '\n' && c != '\v' &&
                         c != '\f' && c != '\r';
    e.drop[c] = (control || c >= 0x80) && !(in_alphabet != nullptr && in_alphabet->has[c]);
  }
  // The escape byte is the reader's own: in 8-bit text it is no character.
  e.drop[kEscape] = true;
}

// A byte of 8-bit text the table lacks that is read as the Latin-1
// character of its value, as a UTF-8 text's is (a control byte and the
// escape byte are dropped).
bool latin1_mapped(int b) { return b >= 0xA0; }

// A byte that a backspace before it strikes over the byte before that: a
// visible one the translator keeps.
bool strikes_over(const EightBit& e, int b) { return b > 0x20 && b != 0x7F && !e.drop[b]; }

// The most bytes a run of backspaces strikes over; as many are held back
// from the reader of 8-bit text until the bytes after them are known.
constexpr std::uint64_t kStrikeHold = 8;

struct SourceCookie {
  FILE* raw = nullptr;
  Alphabet alpha{};
  EightBit eight{};
  bool eight_bit = false;  // an 8-bit file whose unknown bytes are dropped
  Converter conv;
  utf8_tally tally{};
  std::unique_ptr<char[]> ring;  // the last converted bytes, for seeking back
  std::size_t ring_size = 0;
  std::uint64_t produced = 0;  // converted bytes so far
  std::uint64_t pos = 0;       // the reader's position
  bool finished = false;       // the file is converted to its end
  bool failed = false;         // a read of the file failed
  char in[8192];               // the file's bytes, read ahead
  std::size_t in_pos = 0, in_end = 0;
  bool in_short = false;       // the last read of the file came short
};

void restart(SourceCookie& c) {
  c.conv = Converter{};
  c.conv.alpha = &c.alpha;
  c.produced = 0;
  c.finished = false;
  c.in_pos = c.in_end = 0;
  c.in_short = false;
}

// The next byte of the file, or EOF.
int next_in(SourceCookie& c) {
  if (c.in_pos == c.in_end) {
    c.in_pos = 0;
    c.in_end = fread(c.in, 1, sizeof c.in, c.raw);
    c.in_short = c.in_end < sizeof c.in;
    if (c.in_end == 0) return EOF;
  }
  return static_cast<unsigned char>(c.in[c.in_pos++]);
}

// Gives back the byte next_in has just returned.
void unget_in(SourceCookie& c) { --c.in_pos; }

void put_ring(SourceCookie& c, const char* p, std::size_t n) {
  while (n > 0) {
    const std::size_t at = static_cast<std::size_t>(c.produced % c.ring_size);
    const std::size_t k = std::min(n, c.ring_size - at);
    std::memcpy(c.ring.get() + at, p, k);
    c.produced += k;
    p += k;
    n -= k;
  }
}

// The length of the run of plain bytes that starts the bytes read ahead
// (reading more when fewer than eight are there), as far as it fits into
// the ring with slack bytes more beside those the reader has still to take.
std::size_t plain_run(SourceCookie& c, std::size_t slack) {
  if (c.in_end - c.in_pos < 8 && !c.in_short) {
    std::memmove(c.in, c.in + c.in_pos, c.in_end - c.in_pos);
    c.in_end -= c.in_pos;
    c.in_pos = 0;
    const std::size_t want = sizeof c.in - c.in_end;
    const std::size_t got = fread(c.in + c.in_end, 1, want, c.raw);
    c.in_end += got;
    c.in_short = got < want;
  }
  const std::uint64_t waiting = c.produced - c.pos;
  if (waiting + slack >= c.ring_size) return 0;
  const std::size_t most = std::min(c.in_end - c.in_pos, static_cast<std::size_t>(c.ring_size - waiting) - slack);
  return plain_prefix(c.in + c.in_pos, most);
}

// Converts until at least one more byte is there. Returns 1, 0 at the end
// of the file, -1 after a read error.
int produce(SourceCookie& c) {
  char tmp[kMostOut];
  while (!c.finished) {
    // A run of plain bytes passes as it is. Converted, each takes the
    // place of the one held before it, and the last is held in turn.
    if (c.eight_bit || c.conv.dec.need == 0) {
      if (const std::size_t k = plain_run(c, c.eight_bit ? 0 : kMostOut); k > 0) {
        const char* run = c.in + c.in_pos;
        c.in_pos += k;
        if (c.eight_bit) {
          put_ring(c, run, k);
          return 1;
        }
        put_ring(c, tmp, static_cast<std::size_t>(convert_byte(c.conv, static_cast<unsigned char>(run[0]), tmp)));
        put_ring(c, run, k - 1);
        c.conv.held = static_cast<unsigned char>(run[k - 1]);
        return 1;
      }
    }
    int ch = next_in(c);
    int n;
    if (c.eight_bit && ch != EOF) {
      // Overstrike, as manual pages and fortune files make bold ("X BS X")
      // and underlined ("_ BS X", "__ BS BS XY") letters: each letter once,
      // the underscores dropped. The bytes struck are still held back from
      // the reader.
      if (ch == 0x08 && c.produced > 0) {
        std::uint64_t k = 1;
        int next;
        while ((next = next_in(c)) == 0x08) ++k;
        const std::uint64_t struck = std::min<std::uint64_t>({k, c.produced, kStrikeHold});
        for (std::uint64_t j = 0; j < struck; ++j) {
          if (j > 0) next = next_in(c);
          if (next == EOF) break;
          if (!strikes_over(c.eight, next)) {
            unget_in(c);
            break;
          }
          if (next != '_') c.ring[(c.produced - struck + j) % c.ring_size] = static_cast<char>(next);
        }
        continue;
      }
      if (c.eight.drop[ch]) {
        // A Latin-1 character the table lacks reads as in UTF-8 text: its
        // plain form, or a note.
        if (!latin1_mapped(ch)) continue;
        n = emit(c.conv, static_cast<char32_t>(ch), tmp);
        for (int i = 0; i < n; ++i) c.ring[(c.produced++) % c.ring_size] = tmp[i];
        if (n > 0) return 1;
        continue;
      }
      c.ring[(c.produced++) % c.ring_size] = static_cast<char>(ch == kBlank ? ' ' : ch);
      return 1;
    }
    if (ch == EOF) {
      if (ferror(c.raw)) {
        c.failed = true;
        return -1;
      }
      n = convert_end(c.conv, tmp);
      c.finished = true;
    } else {
      n = convert_byte(c.conv, static_cast<unsigned char>(ch), tmp);
    }
    for (int i = 0; i < n; ++i) c.ring[(c.produced++) % c.ring_size] = tmp[i];
    if (n > 0) return 1;
  }
  return 0;
}

ssize_t source_read(void* cookie, char* buf, size_t size) {
  auto& c = *static_cast<SourceCookie*>(cookie);
  if (c.failed) return -1;
  size_t n = 0;
  while (n < size) {
    // In 8-bit text the newest byte waits until the next is known, as a
    // backspace after it may strike it over.
    const std::uint64_t held = c.eight_bit && !c.finished ? kStrikeHold : 0;
    if (c.pos + held < c.produced) {
      const std::size_t at = static_cast<std::size_t>(c.pos % c.ring_size);
      const std::size_t k = static_cast<std::size_t>(
          std::min<std::uint64_t>({size - n, c.produced - held - c.pos, c.ring_size - at}));
      std::memcpy(buf + n, c.ring.get() + at, k);
      n += k;
      c.pos += k;
      continue;
    }
    int r = produce(c);
    if (r < 0) return n > 0 ? static_cast<ssize_t>(n) : -1;
    if (r == 0 && c.pos >= c.produced) break;
  }
  return static_cast<ssize_t>(n);
}

int source_seek(void* cookie, off64_t* offset, int whence) {
  auto& c = *static_cast<SourceCookie*>(cookie);
  std::int64_t target;
  if (whence == SEEK_SET) {
    target = *offset;
  } else if (whence == SEEK_CUR) {
    target = static_cast<std::int64_t>(c.pos) + *offset;
  } else if (whence == SEEK_END) {
    int r;
    while ((r = produce(c)) > 0) {
    }
    if (r < 0) return -1;
    target = static_cast<std::int64_t>(c.produced) + *offset;
  } else {
    errno = EINVAL;
    return -1;
  }
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  auto t = static_cast<std::uint64_t>(target);
  if (c.produced > c.ring_size && t < c.produced - c.ring_size) {
    if (fseek(c.raw, 0, SEEK_SET) != 0) return -1;
    restart(c);
  }
  while (c.produced < t) {
    int r = produce(c);
    if (r < 0) return -1;
    if (r == 0) break;
  }
  c.pos = t;
  *offset = target;
  return 0;
}

int source_close(void* cookie) {
  auto* c = static_cast<SourceCookie*>(cookie);
  utf8_report(c->tally);
  int r = fclose(c->raw);
  delete c;
  return r;
}

// ------------------------------------------------------- UTF-16 and UTF-32

// A file that begins with the byte-order mark of UTF-16 or UTF-32, read as
// the same text in UTF-8 (the mark too, which the conversion then drops). A
// unit that is no character (an unpaired surrogate, a value past U+10FFFF,
// bytes cut short at the end) becomes U+FFFD, which is reported.
struct WideCookie {
  FILE* raw;
  int unit;  // 2 or 4 bytes
  bool big;  // big-endian
  char pend[4];
  int npend = 0;
  int ipend = 0;
  int pushed = -1;  // a UTF-16 unit read ahead, not a low surrogate
};

// The next unit, or -1 at the end (-2 for bytes cut short there).
long next_unit(WideCookie& w) {
  if (w.pushed >= 0) {
    long u = w.pushed;
    w.pushed = -1;
    return u;
  }
  unsigned char b[4];
  std::size_t got = fread(b, 1, static_cast<std::size_t>(w.unit), w.raw);
  if (got == 0) return -1;
  if (got < static_cast<std::size_t>(w.unit)) return -2;
  unsigned long v = 0;
  for (int i = 0; i < w.unit; ++i) v = (v << 8) | b[w.big ? i : w.unit - 1 - i];
  return static_cast<long>(v);
}

int put_utf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

// The next character, or -1 at the end.
long next_char(WideCookie& w) {
  long u = next_unit(w);
  if (u == -1) return -1;
  if (u == -2) return 0xFFFD;
  if (w.unit == 4) return (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) ? 0xFFFD : u;
  if (u >= 0xDC00 && u <= 0xDFFF) return 0xFFFD;
  if (u < 0xD800 || u > 0xDBFF) return u;
  long low = next_unit(w);
  if (low >= 0xDC00 && low <= 0xDFFF) return 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
  if (low >= 0) w.pushed = static_cast<int>(low);
  return 0xFFFD;
}

ssize_t wide_read(void* cookie, char* buf, size_t size) {
  auto& w = *static_cast<WideCookie*>(cookie);
  size_t n = 0;
  while (n < size) {
    if (w.ipend < w.npend) {
      buf[n++] = w.pend[w.ipend++];
      continue;
    }
    long cp = next_char(w);
    if (cp < 0) break;
    w.npend = put_utf8(static_cast<char32_t>(cp), w.pend);
    w.ipend = 0;
  }
  if (n == 0 && ferror(w.raw)) return -1;
  return static_cast<ssize_t>(n);
}

// Only back to the start, as the readers above need.
int wide_seek(void* cookie, off64_t* offset, int whence) {
  auto& w = *static_cast<WideCookie*>(cookie);
  if (whence != SEEK_SET || *offset != 0) {
    errno = EINVAL;
    return -1;
  }
  if (fseek(w.raw, 0, SEEK_SET) != 0) return -1;
  w.npend = w.ipend = 0;
  w.pushed = -1;
  return 0;
}

int wide_close(void* cookie) {
  auto* w = static_cast<WideCookie*>(cookie);
  int r = fclose(w->raw);
  delete w;
  return r;
}

// The unit size and byte order that the file's byte-order mark names, or 0.
int wide_form(FILE* raw, bool& big) {
  unsigned char b[4] = {1, 1, 1, 1};
  std::size_t got = fread(b, 1, 4, raw);
  clearerr(raw);
  if (fseek(raw, 0, SEEK_SET) != 0) return 0;
  if (got >= 4 && b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) return big = false, 4;
  if (got >= 4 && b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) return big = true, 4;
  if (got >= 2 && b[0] == 0xFF && b[1] == 0xFE) return big = false, 2;
  if (got >= 2 && b[0] == 0xFE && b[1] == 0xFF) return big = true, 2;
  return 0;
}

// raw read as UTF-8 when it is UTF-16 or UTF-32 with a byte-order mark.
FILE* as_utf8(FILE* raw) {
  bool big = false;
  int unit = wide_form(raw, big);
  if (unit == 0) return raw;
  auto* w = new WideCookie{raw, unit, big, {}};
  cookie_io_functions_t fns{};
  fns.read = wide_read;
  fns.seek = wide_seek;
  fns.close = wide_close;
  FILE* f = fopencookie(w, "r", fns);
  if (f == nullptr) {
    delete w;
    return raw;
  }
  return f;
}

}  // namespace

void utf8_clear_tally(utf8_tally& tally) { tally = utf8_tally{}; }

int utf8_detect(std::string_view text) {
  Scan s;
  Decoder d;
  for (char ch : text) scan_byte(s, d, static_cast<unsigned char>(ch));
  scan_end(s, d);
  return s.valid && s.multibyte ? 1 : 0;
}

std::string utf8_convert(std::string_view text, const utf8_alphabet* in_alphabet, utf8_tally& tally) {
  Scan s;
  Decoder d;
  for (char ch : text) scan_byte(s, d, static_cast<unsigned char>(ch));
  scan_end(s, d);
  if (!s.valid || !s.multibyte) {
    // 8-bit text (plain ASCII among it) is its bytes, but for those the
    // table does not know, which are dropped and counted.
    EightBit known;
    take_eight_bit(known, in_alphabet);
    std::size_t first = 0;
    while (first < text.size() && !known.drop[static_cast<unsigned char>(text[first])] &&
           text[first] != static_cast<char>(kBlank))
      ++first;
    if (first == text.size()) return std::string(text);
    std::string out(text.substr(0, first));
    Alphabet alpha;
    take_alphabet(alpha, in_alphabet);
    Converter c;
    c.alpha = &alpha;
    char tmp[kMostOut];
    for (std::size_t i = first; i < text.size(); ++i) {
      const unsigned char b = static_cast<unsigned char>(text[i]);
      if (known.drop[b] && latin1_mapped(b))
        out.append(tmp, static_cast<std::size_t>(emit(c, b, tmp)));
      else if (known.drop[b])
        tally_add(tally, b);
      else
        out += static_cast<char>(b == kBlank ? ' ' : b);
    }
    return out;
  }

  Alphabet alpha;
  take_alphabet(alpha, in_alphabet);
  Converter c;
  c.alpha = &alpha;
  c.tally = &tally;
  std::string out;
  out.reserve(text.size());
  char tmp[kMostOut];
  for (char ch : text) out.append(tmp, static_cast<std::size_t>(convert_byte(c, static_cast<unsigned char>(ch), tmp)));
  out.append(tmp, static_cast<std::size_t>(convert_end(c, tmp)));
  return out;
}

bool utf8_plain(std::string_view text) { return plain_prefix(text.data(), text.size()) == text.size(); }

void utf8_report(utf8_tally& tally) {
  for (int i = 0; i < tally.nchars; ++i) {
    const utf8_tally::entry& e = tally.chars[i];
    format_bounded(errmsg, sizeof errmsg, "Unidentified character U+%04lX (%lu time%s) dropped",
                   static_cast<unsigned long>(e.code), e.count, e.count == 1 ? "" : "s");
    qor::report(qor::Code::text_unidentified, errmsg, "utf8_report");
  }
  if (tally.others > 0) {
    format_bounded(errmsg, sizeof errmsg, "Other unidentified characters (%lu time%s) dropped", tally.others,
                   tally.others == 1 ? "" : "s");
    qor::report(qor::Code::text_other_unidentified, errmsg, "utf8_report");
  }
  utf8_clear_tally(tally);
}

FILE* utf8_open_source(const char* name, const utf8_alphabet* in_alphabet, std::size_t replay) {
  FILE* raw = QOR_fopen(name, "rb");
  if (raw == nullptr) return nullptr;
  raw = as_utf8(raw);

  // First pass: is it UTF-8? Most sources are plain ASCII, so a byte below
  // 0x80 between characters, which can neither start a multi-byte
  // character nor end the scan, is passed over at once, eight at a time
  // where they are printable; those the 8-bit reading would drop or strike
  // over are noted, as an ASCII text without them is read as it is.
  auto cookie = std::make_unique<SourceCookie>();
  take_alphabet(cookie->alpha, in_alphabet);
  take_eight_bit(cookie->eight, in_alphabet);
  restart(*cookie);
  cookie->conv.tally = &cookie->tally;
  Scan s;
  Decoder d;
  bool ascii_kept = true;  // no ASCII byte that the 8-bit reading drops or strikes over
  char tmp[kMostOut];
  char chunk[8192];
  std::size_t got;
  while (s.valid && (got = fread(chunk, 1, sizeof chunk, raw)) > 0) {
    for (std::size_t i = 0; i < got && s.valid;) {
      if (d.need == 0) {
        i += plain_prefix(chunk + i, got - i);
        if (i == got) break;
      }
      const unsigned char b = static_cast<unsigned char>(chunk[i++]);
      if (b < 0x80 && d.need == 0) {
        if (b == 0x08 || b == kBlank || cookie->eight.drop[b]) ascii_kept = false;
        continue;
      }
      scan_byte(s, d, b);
    }
  }
  // Second pass, for UTF-8 only: which characters will be lost? A run of
  // plain bytes loses none and leaves its last byte held.
  if (!ferror(raw) && s.valid) {
    scan_end(s, d);
    if (s.valid && s.multibyte && fseek(raw, 0, SEEK_SET) == 0) {
      Converter& conv = cookie->conv;
      while ((got = fread(chunk, 1, sizeof chunk, raw)) > 0)
        for (std::size_t i = 0; i < got;) {
          const std::size_t k = conv.dec.need == 0 ? plain_prefix(chunk + i, got - i) : 0;
          if (k > 1) {
            convert_byte(conv, static_cast<unsigned char>(chunk[i]), tmp);
            i += k;
            conv.held = static_cast<unsigned char>(chunk[i - 1]);
            continue;
          }
          convert_byte(conv, static_cast<unsigned char>(chunk[i++]), tmp);
        }
      convert_end(cookie->conv, tmp);
    }
  }
  if (ferror(raw)) {
    // The translation reads the file again and reports the failure.
    clearerr(raw);
    s.valid = false;
  }
  if (fseek(raw, 0, SEEK_SET) != 0) {
    format_bounded(errmsg, sizeof errmsg, "Error while reading input file: %s", name);
    qor::report(qor::Code::file_cannot_read, errmsg, "utf8_open_source", {name, 0, 0});
    fclose(raw);
    errno = 0;
    return nullptr;
  }
  if (s.valid && !s.multibyte && ascii_kept) return raw;  // plain ASCII: nothing to drop
  if (!s.valid || !s.multibyte) {
    // 8-bit text: the bytes the translator would not know are counted here
    // and dropped as they are read, reported once for each value.
    // Backspaces that strike over a byte, as the reading does, are no loss.
    bool any = false;
    std::uint64_t kept = 0;    // bytes kept, as far as a run may strike them
    std::uint64_t run = 0;     // backspaces in a row
    std::uint64_t strike = 0;  // bytes still to be struck over by the run
    auto drop_backspaces = [&](std::uint64_t n) {
      for (; n > 0; --n) tally_add(cookie->tally, 0x08);
    };
    const bool* const drop = cookie->eight.drop;
    while ((got = fread(chunk, 1, sizeof chunk, raw)) > 0)
      for (std::size_t i = 0; i < got; ++i) {
        // Outside a run of backspaces a kept byte only counts: the bulk of
        // any text, so it takes no more than this, and a run of printable
        // ASCII (which no table drops) is counted at once.
        if (run == 0 && strike == 0) {
          const std::size_t k = plain_prefix(chunk + i, got - i);
          if (k > 0) {
            kept = std::min<std::uint64_t>(kept + k, kStrikeHold);
            i += k - 1;
            continue;
          }
        }
        const unsigned char b = static_cast<unsigned char>(chunk[i]);
        if (run == 0 && strike == 0 && b != 0x08 && b != kBlank && !drop[b]) {
          if (kept < kStrikeHold) ++kept;
          continue;
        }
        if (b == 0x08) {
          drop_backspaces(strike);
          strike = 0;
          ++run;
          any = true;
          continue;
        }
        if (run > 0) {
          strike = std::min<std::uint64_t>({run, kept, kStrikeHold});
          drop_backspaces(run - strike);
          run = 0;
        }
        if (strike > 0) {
          if (strikes_over(cookie->eight, b)) {
            --strike;
            continue;
          }
          drop_backspaces(strike);
          strike = 0;
        }
        if (!cookie->eight.drop[b]) {
          kept = std::min<std::uint64_t>(kept + 1, kStrikeHold);
          any = any || b == kBlank;
          continue;
        }
        if (!latin1_mapped(b)) tally_add(cookie->tally, b);
        any = true;
      }
    drop_backspaces(run + strike);
    clearerr(raw);
    if (fseek(raw, 0, SEEK_SET) != 0 || !any) return raw;
    cookie->eight_bit = true;
  }

  cookie->raw = raw;
  cookie->ring_size = replay == 0 ? kDefaultReplay : replay < 16 ? 16 : replay;
  cookie->ring = std::make_unique<char[]>(cookie->ring_size);
  cookie->conv.tally = nullptr;  // counted once, in the first pass
  restart(*cookie);
  cookie_io_functions_t fns{};
  fns.read = source_read;
  fns.seek = source_seek;
  fns.close = source_close;
  FILE* f = fopencookie(cookie.get(), "r", fns);
  if (f == nullptr) {
    fclose(raw);
    format_bounded(errmsg, sizeof errmsg, "Error while opening file: %s", name);
    qor::report(qor::Code::file_cannot_open, errmsg, "utf8_open_source", {name, 0, 0});
    errno = 0;
    return nullptr;
  }
  cookie.release();
  return f;
}
