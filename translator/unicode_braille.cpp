#include "unicode_braille.h"

namespace {

// Braille ASCII of the cells U+2800..U+283F, in pattern order.
constexpr char kCells[] = " A1B'K2L@CIF/MSP\"E3H9O6R^DJG>NTQ,*5<-U8V.%[$+X!&;:4\\0Z7(_?W]#Y)=";
static_assert(sizeof kCells == 64 + 1);

struct DotTable {
  signed char dots[128];
};

constexpr DotTable make_dots() {
  DotTable t{};
  for (signed char& d : t.dots) d = -1;
  for (int p = 0; p < 64; ++p) {
    auto c = static_cast<unsigned char>(kCells[p]);
    t.dots[c] = static_cast<signed char>(p);
    // a-z and ` { | } ~ lie 0x20 above A-Z and @ [ \ ] ^.
    if (c >= 0x40 && c <= 0x5E) t.dots[c + 0x20] = static_cast<signed char>(p);
  }
  return t;
}

constexpr DotTable kDots = make_dots();

void append_cell(int dots, std::string& out) {
  // U+2800 + dots in UTF-8: E2, A0 + the top two bits, 80 + the low six.
  out += static_cast<char>(0xE2);
  out += static_cast<char>(0xA0 | (dots >> 6));
  out += static_cast<char>(0x80 | (dots & 0x3F));
}

}  // namespace

int braille_dots(unsigned char c) { return c < 128 ? kDots.dots[c] : -1; }

std::string ascii_to_unicode_braille(unsigned char c) {
  std::string out;
  int dots = braille_dots(c);
  if (dots >= 0) append_cell(dots, out);
  return out;
}

std::size_t unicode_braille_line(std::string_view ascii, std::string& out) {
  std::size_t bad = 0;
  for (char ch : ascii) {
    auto c = static_cast<unsigned char>(ch);
    int dots = braille_dots(c);
    if (dots >= 0) {
      append_cell(dots, out);
    } else if (c == '\n' || c == '\r' || c == '\f') {
      out += ch;
    } else {
      out += '?';
      ++bad;
    }
  }
  return bad;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}
