// Braille page numbers, the print page string and the number on a page's
// first text line.
#include "page_numbers.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "bounded.h"
#include "chars.h"
#include "report_format.h"
#include "page_state.h"

namespace {

// Largest number that has a roman form here.
constexpr int kRomanMax = 4999;

// Appends c to dst if there is room; roman numerals are bounded by kRomanMax.
void put(char* dst, std::size_t cap, std::size_t& len, char c) {
  if (len + 1 < cap) dst[len++] = c;
}

void repeat(char* dst, std::size_t cap, std::size_t& len, char c, int times) {
  for (int t = 0; t < times; ++t) put(dst, cap, len, c);
}

}  // namespace

char* IToBrl(PageNumbers& n, int num) {
  // The counter's range keeps the form within bnum.
  if (num < -32768) num = -32768;
  if (num > 65535) num = 65535;
  // The decimal form, as "%d" writes it; written by hand, as every line of
  // a page asks for it.
  char digits[8];
  char* p = digits + sizeof digits;
  *--p = '\0';
  unsigned v = num < 0 ? static_cast<unsigned>(-num) : static_cast<unsigned>(num);
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (num < 0) *--p = '-';
  return IStrToBrl(n, p);
}

char* IStrToBrl(PageNumbers& n, const char* numstr) {
  char* out = n.bnum;
  const std::size_t cap = sizeof n.bnum;
  std::size_t len = 0;
  const char* s = numstr;
  if (*s == '-') {
    put(out, cap, len, ';');
    put(out, cap, len, '-');
    ++s;
  }
  put(out, cap, len, '#');
  for (; qor::is_digit(*s); ++s) put(out, cap, len, *s == '0' ? static_cast<char>('0' + 26)
                                                               : static_cast<char>(*s + 16));
  out[len] = '\0';
  return out;
}

char* IToRom(PageNumbers& pn, int n, int mode) {
  if (n <= 0 || n > kRomanMax) return nullptr;
  char* out = pn.roman;
  const std::size_t cap = sizeof pn.roman;
  std::size_t len = 0;
  repeat(out, cap, len, 'm', n / 1000);
  n %= 1000;
  if (n >= 900) {
    put(out, cap, len, 'c');
    put(out, cap, len, 'm');
    n -= 900;
  } else if (n >= 500) {
    put(out, cap, len, 'd');
    n -= 500;
  }
  if (n / 100 == 4) {
    put(out, cap, len, 'c');
    put(out, cap, len, 'd');
  } else {
    repeat(out, cap, len, 'c', n / 100);
  }
  n %= 100;
  if (n >= 90) {
    put(out, cap, len, 'x');
    put(out, cap, len, 'c');
    n -= 90;
  } else if (n >= 50) {
    put(out, cap, len, 'l');
    n -= 50;
  }
  if (n / 10 == 4) {
    put(out, cap, len, 'x');
    put(out, cap, len, 'l');
  } else {
    repeat(out, cap, len, 'x', n / 10);
  }
  n %= 10;
  if (n == 9) {
    put(out, cap, len, 'i');
    put(out, cap, len, 'x');
    n = 0;
  } else if (n >= 5) {
    put(out, cap, len, 'v');
    n -= 5;
  } else if (n == 4) {
    put(out, cap, len, 'i');
    put(out, cap, len, 'v');
    n = 0;
  }
  repeat(out, cap, len, 'i', n);
  out[len] = '\0';
  if (mode != 0)
    for (std::size_t i = 0; i < len; ++i) out[i] = qor::to_upper(out[i]);
  return out;
}

char* IToBRom(PageNumbers& pn, int n) {
  const char* rom = IToRom(pn, n, 1);
  if (rom == nullptr) return nullptr;
  copy_bounded(pn.broman, ";");
  append_bounded(pn.broman, rom);
  return pn.broman;
}

int QO_setpageno(std::int16_t pnvalue, std::uint16_t* pnbuf, std::uint16_t maxlen) {
  if (pnvalue < 0 || static_cast<std::uint16_t>(pnvalue) > maxlen) return -1;
  *pnbuf = static_cast<std::uint16_t>(pnvalue);
  return pnvalue;
}

char* QO_set_ppstr(const char* ppstr, char* buf, std::int16_t maxlen) {
  if (maxlen < 0) maxlen = 0;
  const std::size_t cap = static_cast<std::size_t>(maxlen) + 1;
  buf[0] = '\0';
  if (*ppstr == '\0') return buf;
  std::size_t start = 0;
  if (*ppstr != '#' && *ppstr != ';') {
    if (cap < 2) return buf;
    buf[0] = ';';
    start = 1;
  }
  copy_bounded(buf + start, cap - start, ppstr);
  return buf;
}

const char* QO_pagenumber(PageNumbers& n, std::uint16_t pagecount, std::int16_t paginat_ind) {
  return paginat_ind == 1 ? IToBRom(n, pagecount) : IToBrl(n, pagecount);
}

char* QO_ppindicator(PageNumbers& pn, const char* ppstr, std::int16_t form, std::uint16_t width, char* out) {
  constexpr std::size_t kCap = QO_LINESIZE;
  out[0] = '\0';
  if (ppstr == nullptr || *ppstr == '\0') return out;
  char number[QO_PPSIZE];
  std::size_t digits = 0;
  while (qor::is_digit(ppstr[digits])) ++digits;
  if (digits > 0 && digits < 6) {
    char d[8] = {};
    std::memcpy(d, ppstr, digits);
    copy_bounded(number, IStrToBrl(pn, d));
    append_bounded(number, ppstr + digits);
  } else {
    QO_set_ppstr(ppstr, number, static_cast<std::int16_t>(QO_PPSIZE - 2));
  }
  const std::size_t w = std::min<std::size_t>(width, kCap - 1);
  if (form == PPIND_UEB) {
    const char* num = number[0] == '#' ? number + 1 : number;
    const std::size_t n = std::min(std::strlen(num), w);
    std::memset(out, '-', w - n);
    std::memcpy(out + (w - n), num, n);
    out[w] = '\0';
    return out;
  }
  copy_bounded(out, std::min(w + 1, kCap), form == PPIND_UEB_UK ? "\"3" : "3");
  append_bounded(out, std::min(w + 1, kCap), number);
  return out;
}

const char* QO_ueb_print_page(PageNumbers& pn, const char* pp) {
  if (pp == nullptr) return pp;
  const char* s = *pp == ';' ? pp + 1 : pp;
  std::size_t digits = 0;
  while (qor::is_digit(s[digits])) ++digits;
  if (digits == 0 || digits > 5) return pp;
  char d[8] = {};
  std::memcpy(d, s, digits);
  copy_bounded(pn.shownpp, IStrToBrl(pn, d));
  append_bounded(pn.shownpp, s + digits);
  return pn.shownpp;
}
