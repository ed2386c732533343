// Margins, tab stops, tab jumps, fills and the whole-line alignments.
#include "layout.h"

#include <cstring>

#include "bounded.h"
#include "chars.h"

namespace {

// Number characters of the decimal stop: digit letters, decimal point, digit
// separator (word_split.cpp adds the number sign for its ranges).
constexpr const char* barab_digits = "ABCDEFGHIJabcdefghij1'";
constexpr char kDecimalPoint = '1';
constexpr char kNumberSign = '#';

bool is_barab_digit(char c) { return c != '\0' && std::strchr(barab_digits, c) != nullptr; }

char filler_of(std::uint16_t tabnumber) {
  if (tabnumber == 8) return '\'';
  if (tabnumber == 9) return '-';
  return ' ';
}

// Blanks before text into dst (QO_ALIGNSIZE); null if that exceeds 63 cells.
char* shift_right(char* dst, const char* text, int len, int spaces) {
  if (spaces < 0 || spaces + len > static_cast<int>(QO_ALIGNSIZE) - 1) return nullptr;
  std::memmove(dst + spaces, text, static_cast<std::size_t>(len));
  std::memset(dst, ' ', static_cast<std::size_t>(spaces));
  dst[spaces + len] = '\0';
  return dst;
}

}  // namespace

std::int16_t QO_setmargin(std::int16_t mvalue, std::int16_t* mbuf, std::int16_t maxlen) {
  const int absval = mvalue < 0 ? -static_cast<int>(mvalue) : mvalue;
  if (absval > maxlen) return -1;
  *mbuf = mvalue;
  return static_cast<std::int16_t>(absval > 32767 ? 32767 : absval);
}

std::int16_t QO_settab(std::uint16_t tabnumber, char tabtype, std::uint16_t tabpos,
                       tab* tabset, std::uint16_t linelength) {
  if (tabnumber < 1 || tabnumber > QO_TABCOUNT) return -1;
  if (tabpos == 0 || tabpos > linelength) return -1;
  const char type = qor::to_upper(tabtype);
  if (type != 'L' && type != 'R' && type != 'D') return -1;
  tabset[tabnumber - 1].type = type;
  tabset[tabnumber - 1].pos = tabpos;
  return 0;
}

char* QO_tabjump(std::uint16_t tabnumber, tab* tabs, char* line, std::uint16_t* lpos,
                 std::uint16_t llength, const char* nextword) {
  if (tabnumber < 1 || tabnumber > QO_TABCOUNT) return nullptr;
  tab& stop = tabs[tabnumber - 1];
  stop.filler = filler_of(tabnumber);

  const int pos = stop.pos;
  const int at = *lpos;
  const int wordlen = static_cast<int>(std::strlen(nextword));
  int cwu = 0;
  int fraclen = 0;
  bool integer = false;
  switch (stop.type) {
    case 'L':
      cwu = pos - at - 1;
      break;
    case 'R':
      cwu = pos - at - wordlen;
      break;
    case 'D': {
      const char* point = std::strchr(nextword, kDecimalPoint);
      const char* sign = std::strchr(nextword, kNumberSign);
      if (sign != nullptr && (point == nullptr || point < sign) && sign - nextword + 2 < wordlen &&
          is_barab_digit(sign[2])) {
        // An integer of two or more digits: no alignment.
        integer = true;
        cwu = 1;
        break;
      }
      // Without a decimal point the point is taken to follow the word.
      const int intlen = point != nullptr ? static_cast<int>(point - nextword) : wordlen;
      fraclen = wordlen - intlen;
      cwu = pos - at - 1 - intlen;
      break;
    }
    default:
      return nullptr;
  }
  if (cwu < 1) return nullptr;

  if (!integer) {
    bool fits = true;
    if (stop.type == 'L') fits = cwu + at + wordlen <= llength;
    if (stop.type == 'R') fits = at + 1 < llength;
    if (stop.type == 'D') fits = cwu + at + fraclen < llength;
    if (!fits) return nullptr;
  }
  // The cells drawn and the caller's blank stay within the line's buffer.
  const int cells = cwu - 1;
  if (at + cells + 1 > static_cast<int>(QO_LINESIZE) - 1) return nullptr;

  int w = at;
  if (cwu >= 4) {
    line[w++] = at == 0 ? stop.filler : ' ';
    for (int c = 0; c < cwu - 2; ++c) line[w++] = stop.filler;
  } else {
    for (int c = 0; c < cells; ++c) line[w++] = ' ';
  }
  line[w] = '\0';
  *lpos = static_cast<std::uint16_t>(w);
  return line;
}

char* QO_mkfiller(char filler, std::uint16_t n, char* line, std::uint16_t* lpos,
                  std::uint16_t llength) {
  if (*lpos + 1 > llength || n == 0) return nullptr;
  int k = n;
  if (llength - *lpos < k) k = llength - *lpos;
  if (*lpos + k > static_cast<int>(QO_LINESIZE) - 1) k = static_cast<int>(QO_LINESIZE) - 1 - *lpos;
  if (k <= 0) return nullptr;
  std::memset(line + *lpos, static_cast<unsigned char>(filler), static_cast<std::size_t>(k));
  line[*lpos + k] = '\0';
  *lpos = static_cast<std::uint16_t>(*lpos + k);
  return line;
}

char* QO_BEmbCentre(Layout& l, const char* text, std::uint16_t maxlen, std::uint16_t startpos) {
  const int len = static_cast<int>(strnlen(text, QO_ALIGNSIZE));
  if (len > static_cast<int>(QO_ALIGNSIZE) - 1) return nullptr;
  if (startpos + len + 10 > maxlen) return nullptr;
  int spaces = (maxlen - len - startpos) / 2;
  if (len % 2 == 1) ++spaces;
  return shift_right(l.centred, text, len, spaces);
}

char* QO_BEmbRjust(Layout& l, const char* text, std::uint16_t maxlen, std::uint16_t startpos) {
  const int len = static_cast<int>(strnlen(text, QO_ALIGNSIZE));
  if (len > static_cast<int>(QO_ALIGNSIZE) - 1) return nullptr;
  if (startpos + len + 5 > maxlen) return nullptr;
  return shift_right(l.rjust, text, len, maxlen - len - startpos);
}

char* QO_BEmbPad(char* text, std::uint16_t length, std::size_t textsize) {
  if (static_cast<std::size_t>(length) + 1 > textsize) return nullptr;
  const std::size_t len = strnlen(text, textsize);
  if (len >= length) return nullptr;
  std::memset(text + len, ' ', length - len);
  text[length] = '\0';
  return text;
}
