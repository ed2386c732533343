#include "window.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>

#include "chars.h"
#include "dollar_words.h"
#include "engine.h"
#include "translator.h"

namespace {

constexpr unsigned char FF = 0x0C;
constexpr unsigned char CR = 0x0D;
constexpr unsigned char EOFMARK = 0x1A;
constexpr unsigned char GRAVE = 0x60;

unsigned char at(const char* p, int i = 0) { return static_cast<unsigned char>(p[i]); }

bool starts_asc(const char* p) {
  return at(p) == '$' && qor::to_upper(at(p, 1)) == 'A' && qor::to_upper(at(p, 2)) == 'S' &&
         qor::to_upper(at(p, 3)) == 'C';
}

// Drops what carries no meaning for braille, surplus white space and the
// line feed after a hyphen that ends a line. Returns the character left.
unsigned char skip_input(Translator& tr, qowindow& w, unsigned char last, unsigned char before) {
  for (;; ++w.inptr) {
    const unsigned char c = at(w.inptr);
    // Every byte dropped here lies at or below a blank.
    if (c > ' ') return c;
    if (c == FF || c == CR || c == EOFMARK) continue;
    if (w.spcgate == 0 && (c == '\t' || c == ' ' || (c == '\n' && !(tr.translat_flags & 0x10))))
      continue;
    if (c == '\n' && last == '-' && before != ' ') continue;
    return c;
  }
}

// An inserted NUL or end marker would end the string in the middle.
bool usable_sign(unsigned char sign) { return sign != 0 && sign != ENDMARK; }

// ---- capital words and passages (CAPWORDS_FLAG) ----
//
// A capital letter gets the capital sign once; the first of two or more
// capitals in a row gets it twice and they need no more (a capitalised word,
// ended by anything that is not a letter); the first of three or more words
// in a row that have letters and no small one gets it three times (a
// passage). A small letter right after the capitals of a word, and the end
// of the passage's last word, get CAPSTERM. Letters are ASCII and Latin-1.

bool cap_letter(unsigned char c) {
  return qor::is_upper(c) || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}

bool small_letter(unsigned char c) {
  return qor::is_lower(c) || (c >= 0xDF && c != 0xF7);
}


// The letters beyond the 8-bit set come to a UEB table as the escape byte
// and two characters that number them in data/ueb-symbols.tsv (the UTF-8
// reader's kUebSymbols); which of them are capital and small letters, by
// number (written by data/tools/make_ueb_symbols.py --cpp-case; a test
// holds the two together).
constexpr unsigned char kEscape = 0x81;
constexpr char kEscapeDigits[] = "0123456789!#%&()*+,-./:;<=>?@[]_";
// BEGIN ueb-letter-case
constexpr std::uint16_t kEscapeCapitals[] = {
    3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31, 33,
    35, 37, 39, 41, 43, 45, 47, 49, 51, 53, 55, 57, 59, 61, 63, 65,
    67, 69, 71, 73, 75, 77, 79, 81, 83, 85, 87, 89, 91, 93, 94, 96,
    99, 101, 103, 105, 107, 109, 111, 113, 115, 117, 119, 121, 124, 126, 128, 130,
    132, 134, 136, 138, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151,
    152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 189, 191, 193, 195,
    197, 199, 201, 203, 205, 207, 209, 211, 213, 215, 217, 219, 221, 223, 225, 227,
    229, 231, 233, 235, 240, 242, 244, 246, 248, 250, 252, 254, 256, 258, 260, 262,
    264, 266, 268,
};
constexpr std::uint16_t kEscapeSmall[] = {
    4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34,
    36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62, 64, 66,
    68, 70, 72, 74, 76, 78, 80, 82, 84, 86, 88, 90, 92, 95, 97, 98,
    100, 102, 104, 106, 108, 110, 112, 114, 116, 118, 120, 122, 123, 125, 127, 129,
    131, 133, 135, 137, 139, 164, 165, 166, 167, 168, 169, 170, 171, 172, 173, 174,
    175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188, 190, 192,
    194, 196, 198, 200, 202, 204, 206, 208, 210, 212, 214, 216, 218, 220, 222, 224,
    226, 228, 230, 232, 234, 236, 237, 238, 239, 241, 243, 245, 247, 249, 251, 253,
    255, 257, 259, 261, 263, 265, 267, 269,
};
// END ueb-letter-case

int escape_digit(unsigned char c) {
  const char* d = c == 0 ? nullptr : std::strchr(kEscapeDigits, c);
  return d == nullptr ? -1 : static_cast<int>(d - kEscapeDigits);
}

// The number of the escape sequence at p, or -1 when none stands there.
int escape_at(const char* p) {
  if (at(p) != kEscape) return -1;
  const int hi = escape_digit(at(p, 1));
  const int lo = hi < 0 ? -1 : escape_digit(at(p, 2));
  return lo < 0 ? -1 : hi * 32 + lo;
}

// 1 for a capital letter at p, -1 for a small one, 0 for anything else: a
// byte of ASCII or Latin-1, or an escape sequence.
int letter_case(const char* p) {
  const unsigned char c = at(p);
  if (cap_letter(c)) return 1;
  if (small_letter(c)) return -1;
  const int e = escape_at(p);
  if (e < 0) return 0;
  if (std::binary_search(std::begin(kEscapeCapitals), std::end(kEscapeCapitals), e)) return 1;
  if (std::binary_search(std::begin(kEscapeSmall), std::end(kEscapeSmall), e)) return -1;
  return 0;
}

// The character after the one at p: an escape sequence is one.
const char* next_char(const char* p) { return escape_at(p) >= 0 ? p + 3 : p + 1; }

bool word_gap(unsigned char c) { return c == ' ' || c == '\t'; }

bool word_end(unsigned char c) { return c == 0 || word_gap(c) || c == '\n' || c == ENDMARK; }

// True when the word that starts at p has a letter and no small one.
bool caps_word_at(const char* p) {
  bool letters = false;
  for (; !word_end(at(p)); p = next_char(p)) {
    const int c = letter_case(p);
    if (c < 0) return false;
    if (c > 0) letters = true;
  }
  return letters;
}

// The start of the next word after the one p is in, or null when a blank
// line (a new paragraph) or the end of the string comes first.
const char* next_word(const char* p) {
  while (!word_end(at(p))) ++p;
  int line_ends = 0;
  for (;; ++p) {
    if (at(p) == '\n')
      ++line_ends;
    else if (!word_gap(at(p)) && at(p) != '\r')
      break;
  }
  return at(p) == 0 || at(p) == ENDMARK || line_ends > 1 ? nullptr : p;
}

// True when the capital at p is the first of a passage: its word and the
// two after it are all capitals.
bool opens_passage(const qowindow& w, const char* p) {
  const char* start = p;
  while (start > w.instart && !word_end(at(start, -1))) --start;
  for (const char* q = start; q < p; q = next_char(q))
    if (letter_case(q) != 0) return false;  // not the word's first letter
  const char* word = start;
  for (int n = 0; n < 3; ++n) {
    if (word == nullptr || !caps_word_at(word)) return false;
    if (n < 2) word = next_word(word);
  }
  return true;
}

// Puts a capital sign or the terminator into nxtchr before the character
// at inptr (c its first byte), and returns true; false when c goes in as it
// is.
bool capital_signs(Translator& tr, qowindow& w, unsigned char c) {
  const int letter = letter_case(w.inptr);
  if (w.capsigns > 0) {
    --w.capsigns;
    w.nxtchr = tr.table.capsign;
    return true;
  }
  if (w.capdone != 0) {
    w.capdone = 0;
    return false;
  }
  if (w.capmode == 2) {
    if (!word_end(c)) return false;
    const char* next = next_word(w.inptr);
    if (next != nullptr && caps_word_at(next)) return false;
    w.capmode = 0;
    w.nxtchr = CAPSTERM;
    return true;
  }
  if (w.capmode == 1) {
    if (letter > 0) return false;
    w.capmode = 0;
    if (letter < 0) {
      w.nxtchr = CAPSTERM;
      return true;
    }
    return false;
  }
  if (letter <= 0) return false;
  int signs = 1;
  if (opens_passage(w, w.inptr)) {
    signs = 3;
    w.capmode = 2;
  } else if (letter_case(next_char(w.inptr)) > 0) {
    signs = 2;
    w.capmode = 1;
  }
  w.capsigns = static_cast<std::int16_t>(signs - 1);
  w.capdone = 1;
  w.nxtchr = tr.table.capsign;
  return true;
}

// Picks the next character for the window from c, the input at inptr:
// an inserted sign, or c itself (then the input advances).
// Returns true when the character is an inserted alphanumeric sign.
bool choose_next(Translator& tr, qowindow& w, unsigned char c) {
  if (w.escrest > 0) {
    // The two characters that number an escape sequence: part of its
    // character, for the capital and alphanumeric signs too.
    --w.escrest;
    ++w.inptr;
    w.nxtchr = c;
    return false;
  }
  if ((tr.translat_flags & 0x02) && usable_sign(tr.table.alphanumsign) && w.alphanum == 0 && w.format == 0 &&
      !qor::is_lower(c) &&
      ((w.postcodeind == 3 && qor::is_upper(c)) || isalphanum(tr, w.inptr, &w.postcodeind))) {
    w.alphanum = 1;
    w.nxtchr = tr.table.alphanumsign;
    if (w.postcodeind == 3) w.postcodeind = 0;
    return true;
  }
  if (tr.translat_flags & CAPWORDS_FLAG) {
    if (w.format == 0 && usable_sign(tr.table.capsign) && capital_signs(tr, w, c)) return false;
  } else if (qor::is_upper(c) && w.format == 0 && w.caps == 0 && (tr.translat_flags & 0x01) &&
             usable_sign(tr.table.capsign)) {
    // A capital sign marks a letter that is upper case in the source only.
    w.nxtchr = tr.table.capsign;
    w.caps = 1;
    return false;
  }
  unsigned char n = c;
  if (c == kEscape && tr.table.value[kEscape] != 0 && escape_at(w.inptr) >= 0) w.escrest = 2;
  ++w.inptr;
  if (n == '\t') n = ' ';
  if (n == '\n' && !(tr.translat_flags & 0x10)) n = ' ';
  n = qor::to_upper(n);
  w.nxtchr = n;
  if (qor::is_letter(n) && w.caps == 1) w.caps = 0;
  if (w.postcodeind == 1 && n == ' ') {
    w.postcodeind = 2;
  } else if (w.postcodeind >= 2 && n == ' ') {
    // A second space: the postcode is over.
    w.postcodeind = 0;
  } else if (w.postcodeind == 2 && at(w.inptr) != 0 && qor::is_letter(at(w.inptr, 1))) {
    w.postcodeind = 3;
  }
  return false;
}

// The space added after the string, or the end marker.
unsigned char after_end(Translator& tr, qowindow& w) {
  ++w.scount;
  const std::size_t n = static_cast<std::size_t>(w.inptr - w.instart);
  const bool space = w.scount == 1 && w.spcgate == tr.table.inpspaces && n > 1 &&
                     !qor::is_space(at(w.inptr, -1));
  return space ? ' ' : ENDMARK;
}

// True when no format start stands before p in its word.
bool first_dollar_of_word(Translator& tr, const qowindow& w, const char* p) {
  for (const char* q = p; q > w.instart && !qor::is_space(at(q, -1)); --q)
    if (at(q, -1) == tr.table.format_start) return false;
  return true;
}

// True when p, a format start after the first of its word, follows a first
// one that opens no code: what follows that one is text as written, every
// dollar sign of it too ("$$b", "a$$b", "$x$p"), as its warning says.
bool in_text_dollar_word(Translator& tr, const qowindow& w, const char* p) {
  const char* first = nullptr;
  for (const char* q = p; q > w.instart && !qor::is_space(at(q, -1)); --q)
    if (at(q, -1) == tr.table.format_start) first = q - 1;
  return first != nullptr && !qor::is_digit(at(first, 1)) && !dollar_word_is_code(tr, first + 1, false);
}

void bookkeep(Translator& tr, qowindow& w, bool inserted_alphanum, bool text_dollar) {
  if (w.nxtchr == ' ') {
    if (w.spcgate > 0) --w.spcgate;
    // The inserted sign itself never ends its own sequence.
    if (!inserted_alphanum) w.alphanum = 0;
  } else {
    w.spcgate = tr.table.inpspaces;
    if (w.nxtchr == tr.table.format_start && !qor::is_digit(at(w.inptr)) && !text_dollar)
      w.format = 1;
    else if (w.format != 0 && (w.nxtchr == '\\' || w.nxtchr == '\n') && (tr.translat_flags & CAPWORDS_FLAG))
      // A line end after a code (kept, or the '\\' that marks it) ends the
      // code's word as a blank does: the next line's first word takes its
      // capital signs.
      w.format = 0;
    else if (w.nxtchr == '/' && !inserted_alphanum)
      w.alphanum = 0;
  }
  if (w.format == 0 && w.spcgate + 1 == tr.table.inpspaces)
    ++tr.nwords;
  else if (w.spcgate < tr.table.inpspaces)
    w.format = 0;
}

// Moves positions 1 to last of a window row one towards the front, as
// memmove(row, row + 1, last) does. The full-size window (last 9) is moved
// as one 8-byte word and a byte, without a library call per character.
inline void move_front(unsigned char* row, int last) {
  static_assert(MAXBUFSIZE - 1 == 9);
  if (last != MAXBUFSIZE - 1) {
    std::memmove(row, row + 1, static_cast<std::size_t>(last));
    return;
  }
  std::uint64_t head;
  std::memcpy(&head, row + 1, sizeof head);
  const unsigned char ninth = row[9];
  std::memcpy(row, &head, sizeof head);
  row[8] = ninth;
}

// The step of shift for every character but a small letter on the fast
// path: what skip_input drops, the inserted signs, the end of the string.
// Returns true when the string has ended and the window is to be emptied.
// Apart from shift, so that the small letters' loop stays lean.
[[gnu::noinline]] bool enter_next(Translator& tr, qowindow& w, int last, unsigned char entered,
                                  unsigned char before) {
  const unsigned char c = skip_input(tr, w, entered, before);
  if (c != 0 && (c == tr.table.alphanumsign || c == GRAVE || starts_asc(w.inptr))) w.alphanum = 1;
  bool inserted = false;
  bool text_dollar = false;
  if (c == 0 && w.eosind == 0 && w.capmode == 2 && (tr.translat_flags & CAPWORDS_FLAG)) {
    // The string ends a passage: its terminator comes first.
    w.capmode = 0;
    w.nxtchr = CAPSTERM;
  } else {
    if (c == 0) {
      w.eosind = 1;
      w.capmode = 0;  // the string ends a capitalised word
    }
    if (w.eosind == 0) {
      const char* from = w.inptr;
      inserted = choose_next(tr, w, c);
      // A format start of the source begins a format code only where its
      // word is one; else it is a dollar sign and its word text. Before a
      // digit it is the dollar sign, as it always was.
      // A word is named once, at its first dollar sign.
      if (w.inptr != from && c == tr.table.format_start && !w.all_codes && !qor::is_digit(at(from, 1))) {
        const bool first = first_dollar_of_word(tr, w, from);
        text_dollar = (!first && in_text_dollar_word(tr, w, from)) || !dollar_word_is_code(tr, from + 1, first);
      }
    } else {
      w.nxtchr = after_end(tr, w);
    }
  }
  bookkeep(tr, w, inserted, text_dollar);
  if (w.endbits & 1u) return true;
  w.buffer[last] = w.nxtchr;
  // An end marker is no character, even where the table gives '|' a sign.
  if (w.eosind != 0 && w.nxtchr == ENDMARK) {
    w.bval[last] = 0;
    w.endbits = static_cast<std::uint16_t>(w.endbits | (1u << last));
  } else {
    w.bval[last] = tr.table.value[w.nxtchr];
    // A '|' of the source that the table knows: its index tells it from
    // an end marker.
    if (w.nxtchr == ENDMARK && w.bval[last] != 0)
      w.oddbits = static_cast<std::uint16_t>(w.oddbits | (1u << last));
  }
  if (text_dollar) w.textbits = static_cast<std::uint16_t>(w.textbits | (1u << last));
  return false;
}

// Moves a full-size window row on by k (1 to MAXBUFSIZE), its last k
// positions taking add[0] to add[k - 1], in copies of fixed size.
inline void slide_in(unsigned char* row, const unsigned char* add, int k) {
  static_assert(MAXBUFSIZE == 10);
  unsigned char joined[2 * MAXBUFSIZE];
  std::memcpy(joined, row, MAXBUFSIZE);
  std::memcpy(joined + MAXBUFSIZE, add, MAXBUFSIZE);
  std::memcpy(row, joined + k, MAXBUFSIZE);
}

// The scan of isalphanum without its postcode test, which has no effect
// when it finds nothing.
int alphanum_length(Translator& tr, const char* str) {
  int i = 0;
  if (!qor::is_upper(at(str))) return 0;
  for (;;) {
    while (qor::is_upper(at(str, i))) ++i;
    unsigned char prev = 0;
    while (qor::is_punct(at(str, i))) {
      const unsigned char c = at(str, i);
      if ((c == '-' && prev == '-') || c == tr.table.format_start || c == GRAVE || c == '\\') return 0;
      prev = c;
      ++i;
    }
    if (!qor::is_upper(at(str, i))) break;
  }
  if (!qor::is_digit(at(str, i))) return 0;
  while (qor::is_digit(at(str, i))) ++i;
  return i;
}

// What enter_plain_run makes of a source byte.
enum plain_class : unsigned char {
  PLAIN_STOP,   // left to enter_next
  PLAIN_SMALL,  // a small letter
  PLAIN_BLANK,  // a blank or tab
  PLAIN_LINE,   // a line end, where line ends are not kept
  PLAIN_KEPT,   // a line end, where they are
  PLAIN_MARK,   // a digit or a mark that starts nothing
  PLAIN_SLASH,  // '/', which ends an alphanumeric sequence
  PLAIN_DROP,   // what skip_input always drops
  PLAIN_CAPITAL,  // a capital letter
};

inline std::uint32_t plain_key(Translator& tr) {
  return 1u << 24 | std::uint32_t{tr.table.alphanumsign} << 16 | std::uint32_t{tr.table.format_start} << 8 |
         ((tr.translat_flags & 0x10) != 0 ? 1u : 0u) | ((tr.translat_flags & CAPWORDS_FLAG) != 0 ? 2u : 0u);
}

[[gnu::noinline]] const unsigned char* make_plain_classes(Translator& tr, std::uint32_t key) {
  qowindow& w = tr.win;
  w.plain_made_for = key;
  const bool keep = (tr.translat_flags & 0x10) != 0;
  for (int i = 0; i < 256; ++i) {
    const unsigned char c = static_cast<unsigned char>(i);
    unsigned char k = PLAIN_STOP;
    if (qor::is_lower(c))
      k = PLAIN_SMALL;
    else if (qor::is_upper(c))
      k = PLAIN_CAPITAL;
    else if (c == FF || c == CR || c == EOFMARK)
      k = PLAIN_DROP;
    else if (c == ' ' || c == '\t')
      k = PLAIN_BLANK;
    else if (c == '\n')
      k = keep ? PLAIN_KEPT : PLAIN_LINE;
    else if (c == '/')
      k = PLAIN_SLASH;
    // '$' may begin "$asc"; a grave accent and an alphanumeric sign open a
    // sequence; '|' of the source is told from an end marker by its index.
    else if (c > ' ' && c < 0x7F && !qor::is_letter(c) && c != GRAVE && c != ENDMARK && c != '$')
      k = PLAIN_MARK;
    if (c == tr.table.alphanumsign || c == tr.table.format_start || qor::to_upper(c) == tr.table.format_start) k = PLAIN_STOP;
    // The line end after a code ends the code for the capital signs.
    if (c == '\\' && (tr.translat_flags & CAPWORDS_FLAG) != 0) k = PLAIN_STOP;
    w.plain_of[i] = k;
  }
  return w.plain_of;
}

inline const unsigned char* plain_classes_now(Translator& tr) {
  const std::uint32_t key = plain_key(tr);
  return tr.win.plain_made_for == key ? tr.win.plain_of : make_plain_classes(tr, key);
}

// True when the two characters entered last, the window's or those of add
// (k of them), are a hyphen after something other than a blank.
inline bool hyphen_ends_line(const qowindow& w, const unsigned char* add, int k, int last) {
  const unsigned char entered = k >= 1 ? add[k - 1] : w.buffer[last];
  const unsigned char before = k >= 2 ? add[k - 2] : k == 1 ? w.buffer[last] : w.buffer[last - 1];
  return entered == '-' && before != ' ';
}

// What a run of k characters entered at once leaves besides the characters:
// the last one entered, the words counted, the marks moved on.
inline void note_run(Translator& tr, qowindow& w, const unsigned char* add, int k, std::uint32_t words) {
  w.nxtchr = add[k - 1];
  if (words != 0) tr.nwords += words;
  // endbits is empty before the end; the others mostly are.
  if ((w.textbits | w.oddbits) != 0) {
    w.textbits = static_cast<std::uint16_t>(w.textbits >> k);
    w.oddbits = static_cast<std::uint16_t>(w.oddbits >> k);
  }
}

// A character that enter_next would take in unchanged but for its case,
// inserting nothing and dropping nothing before it, while no capital or
// alphanumeric sequence is open: the small letters, single blanks and plain
// marks of ordinary prose. Enters as many of them as come, up to n, and
// moves the window once for all of them. Returns the moves made. What it
// does not take it leaves to enter_next, which the plain window uses for
// every character.
int enter_plain_run(Translator& tr, qowindow& w, int n) {
  if (w.eosind != 0 || w.endbits != 0 || (w.capmode | w.capsigns | w.capdone | w.escrest) != 0) return 0;
  const unsigned char* const cls = plain_classes_now(tr);
  const int size = tr.table.buf_size;
  const int last = size - 1;
  const std::uint16_t spaces = tr.table.inpspaces;
  const std::uint16_t flags = tr.translat_flags;
  const bool capwords = (flags & CAPWORDS_FLAG) != 0;
  // A capital sign that enter_next would insert as it stands, and that
  // enters as a plain mark would.
  const bool signs = usable_sign(tr.table.capsign) && tr.table.capsign > ' ' && tr.table.capsign != '/' &&
                     tr.table.capsign != tr.table.format_start;
  // The alphanumeric sign might go before a capital.
  const bool alnum = (flags & 0x02) != 0 && usable_sign(tr.table.alphanumsign);
  const unsigned char* q = reinterpret_cast<const unsigned char*>(w.inptr);
  // Where the input stands after the last character entered: what skip_input
  // drops goes only with the character after it.
  const unsigned char* taken = q;
  std::uint16_t spcgate = w.spcgate;
  std::int16_t alphanum = w.alphanum;
  std::int16_t postcodeind = w.postcodeind;
  std::int16_t format = w.format;
  std::int16_t caps = w.caps;
  std::uint32_t words = 0;
  unsigned char add[MAXBUFSIZE];
  int k = 0;
  if (n > MAXBUFSIZE) n = MAXBUFSIZE;
  if (postcodeind == 0 && caps == 0) {
    // The bulk of prose, small letters, marks and single blanks, in a lean
    // loop of the same steps as below.
    for (; k < n; ++k) {
      const unsigned char c = q[k];
      const unsigned char cl = cls[c];
      if (cl == PLAIN_SMALL) {
        add[k] = static_cast<unsigned char>(c - 'a' + 'A');
        spcgate = spaces;
      } else if (cl == PLAIN_MARK) {
        add[k] = c;
        spcgate = spaces;
      } else if (cl == PLAIN_BLANK && spcgate != 0) {
        add[k] = ' ';
        --spcgate;
        alphanum = 0;
        if (format == 0 && spcgate + 1 == spaces)
          ++words;
        else if (spcgate < spaces)
          format = 0;
      } else {
        break;
      }
    }
    q += k;
    taken = q;
  }
  while (k < n) {
    const unsigned char c = q[0];
    const unsigned char cl = cls[c];
    unsigned char up = c;
    if (cl == PLAIN_SMALL) {
      up = static_cast<unsigned char>(c - 'a' + 'A');
      if (caps == 1) caps = 0;
      if (postcodeind == 2 && q[1] != 0 && qor::is_letter(q[2])) postcodeind = 3;
      spcgate = spaces;
    } else if (cl == PLAIN_BLANK || cl == PLAIN_LINE) {
      // A blank once the spaces are used up and the line feed after a
      // hyphen that ends a line are dropped.
      if (spcgate == 0 || (cl == PLAIN_LINE && hyphen_ends_line(w, add, k, last))) {
        ++q;
        continue;
      }
      up = ' ';
      if (postcodeind == 1)
        postcodeind = 2;
      else if (postcodeind >= 2)
        postcodeind = 0;
      --spcgate;
      alphanum = 0;
      if (format == 0 && spcgate + 1 == spaces)
        ++words;
      else if (spcgate < spaces)
        format = 0;
    } else if (cl == PLAIN_MARK || cl == PLAIN_SLASH || cl == PLAIN_KEPT) {
      if (cl == PLAIN_KEPT && hyphen_ends_line(w, add, k, last)) {
        ++q;
        continue;
      }
      if (cl == PLAIN_SLASH) alphanum = 0;
      if (cl == PLAIN_KEPT && capwords) format = 0;  // as bookkeep
      if (postcodeind == 2 && q[1] != 0 && qor::is_letter(q[2])) postcodeind = 3;
      spcgate = spaces;
    } else if (cl == PLAIN_DROP) {
      ++q;
      continue;
    } else if (cl == PLAIN_CAPITAL) {
      // choose_next: no alphanumeric sign, then the capital signs: in
      // capital words one before a capital that a small letter follows
      // (no passage, no capitalised word), else one before every capital
      // while caps is 0; then the letter as it is.
      if (format != 0 || (alnum && alphanum == 0 &&
                          (postcodeind == 3 || alphanum_length(tr, reinterpret_cast<const char*>(q)) != 0)))
        break;
      bool sign = false;
      if (capwords) {
        if (!signs || !qor::is_lower(q[1])) break;
        sign = true;
      } else if (caps == 0 && (flags & 0x01) && usable_sign(tr.table.capsign)) {
        if (!signs) break;
        sign = true;
      }
      if (sign) {
        if (k + 2 > n) break;
        add[k++] = tr.table.capsign;
        spcgate = spaces;
      }
      if (caps == 1 || (sign && !capwords)) caps = 0;
      if (postcodeind == 2 && q[1] != 0 && qor::is_letter(q[2])) postcodeind = 3;
      spcgate = spaces;
    } else {
      break;
    }
    add[k++] = up;
    ++q;
    taken = q;
  }
  if (k == 0) return 0;
  w.inptr = reinterpret_cast<const char*>(taken);
  w.spcgate = spcgate;
  w.alphanum = alphanum;
  w.postcodeind = postcodeind;
  w.caps = caps;
  w.format = format;
  note_run(tr, w, add, k, words);
  unsigned char vals[MAXBUFSIZE];
  for (int i = 0; i < k; ++i) vals[i] = tr.table.value[add[i]];
  // The window moves by k; the last k positions take the new characters.
  if (size == MAXBUFSIZE) {
    slide_in(w.buffer, add, k);
    slide_in(w.bval, vals, k);
    return k;
  }
  const int keep = size > k ? size - k : 0;
  for (int i = 0; i < keep; ++i) {
    w.buffer[i] = w.buffer[i + k];
    w.bval[i] = w.bval[i + k];
  }
  for (int i = keep, j = k - (size - keep); i < size; ++i, ++j) {
    w.buffer[i] = add[j];
    w.bval[i] = vals[j];
  }
  return k;
}

// shift for a full-size window whose next nch characters of input are
// small letters, plain marks and single blanks while nothing is open: the
// moves of enter_plain_run's lean loop and nothing else to do. Returns
// false, having changed nothing, for anything else.
[[gnu::always_inline]] inline bool shift_plain(Translator& tr, qowindow& w, int nch) {
  if (tr.table.buf_size != MAXBUFSIZE || nch > MAXBUFSIZE || w.inptr == nullptr) return false;
  if ((w.eosind | w.capmode | w.capsigns | w.capdone | w.caps | w.postcodeind | w.escrest) != 0 ||
      w.endbits != 0)
    return false;
  const unsigned char* const cls = plain_classes_now(tr);
  const unsigned char* const q = reinterpret_cast<const unsigned char*>(w.inptr);
  const std::uint16_t spaces = tr.table.inpspaces;
  std::uint16_t spcgate = w.spcgate;
  std::int16_t alphanum = w.alphanum;
  std::int16_t format = w.format;
  std::uint32_t words = 0;
  unsigned char add[MAXBUFSIZE];
  unsigned char vals[MAXBUFSIZE];
  for (int k = 0; k < nch; ++k) {
    const unsigned char c = q[k];
    const unsigned char cl = cls[c];
    unsigned char up = c;
    if (cl == PLAIN_SMALL) {
      up = static_cast<unsigned char>(c - 'a' + 'A');
      spcgate = spaces;
    } else if (cl == PLAIN_MARK) {
      spcgate = spaces;
    } else if (cl == PLAIN_BLANK && spcgate != 0) {
      up = ' ';
      --spcgate;
      alphanum = 0;
      if (format == 0 && spcgate + 1 == spaces)
        ++words;
      else if (spcgate < spaces)
        format = 0;
    } else {
      return false;
    }
    add[k] = up;
    vals[k] = tr.table.value[up];
  }
  w.inptr += nch;
  w.spcgate = spcgate;
  w.alphanum = alphanum;
  w.format = format;
  note_run(tr, w, add, nch, words);
  slide_in(w.buffer, add, nch);
  slide_in(w.bval, vals, nch);
  w.moved += static_cast<std::uint32_t>(nch);
  return true;
}

}  // namespace

namespace {

// shift but for the moves shift_plain takes.
// Past the string's end and the blank after it, only end markers enter:
// enter_next's step for each of them, without its tests (the bookkeeping an
// end marker does: no capital word, no blank to come). Returns true when
// the window has emptied.
bool enter_end_marks(Translator& tr, qowindow& w, int last, std::int16_t nch, std::int16_t& moves) {
  while (moves < nch) {
    move_front(w.buffer, last);
    move_front(w.bval, last);
    w.endbits = static_cast<std::uint16_t>(w.endbits >> 1);
    w.textbits = static_cast<std::uint16_t>(w.textbits >> 1);
    w.oddbits = static_cast<std::uint16_t>(w.oddbits >> 1);
    ++moves;
    w.capmode = 0;
    ++w.scount;
    w.nxtchr = ENDMARK;
    w.spcgate = tr.table.inpspaces;
    if (w.endbits & 1u) return true;
    w.buffer[last] = ENDMARK;
    w.bval[last] = 0;
    w.endbits = static_cast<std::uint16_t>(w.endbits | (1u << last));
  }
  return false;
}

[[gnu::noinline]] std::int16_t shift_steps(Translator& tr, std::int16_t nch, const char* str) {
  qowindow& w = tr.win;
  const int last = tr.table.buf_size - 1;
  if (w.inptr == nullptr) {
    w.inptr = str;
    w.instart = str;
    w.buffer[last] = ' ';
    w.bval[last] = tr.table.value[static_cast<unsigned char>(' ')];
    w.spcgate = 0;
    w.scount = 0;
    w.eosind = 0;
  }
  const bool fast = engine_shortcuts();
  std::int16_t moves = 0;
  bool finished = false;
  while (moves < nch) {
    if (fast) {
      moves = static_cast<std::int16_t>(moves + enter_plain_run(tr, w, nch - moves));
      if (moves == nch) break;
      if (w.eosind != 0 && w.scount != 0 && at(w.inptr) == 0 && tr.table.format_start != ENDMARK) {
        finished = enter_end_marks(tr, w, last, nch, moves);
        break;
      }
    }
    // The two characters that entered last, before the move loses one.
    const unsigned char entered = w.buffer[last];
    const unsigned char before = w.buffer[last - 1];
    move_front(w.buffer, last);
    move_front(w.bval, last);
    w.endbits = static_cast<std::uint16_t>(w.endbits >> 1);
    w.textbits = static_cast<std::uint16_t>(w.textbits >> 1);
    w.oddbits = static_cast<std::uint16_t>(w.oddbits >> 1);
    ++moves;
    if (enter_next(tr, w, last, entered, before)) {
      finished = true;
      break;
    }
  }
  if (finished) {
    w.inptr = nullptr;
    std::memset(w.buffer, 0, tr.table.buf_size);
    w.bval[0] = 0;
    w.endbits = 0;
    w.textbits = 0;
    recount_oddbits(tr);
  }
  w.moved += static_cast<std::uint32_t>(moves);
  return moves;
}

}  // namespace

std::int16_t shift(Translator& tr, std::int16_t nch, const char* str) {
  if (nch <= 0) return 0;
  if (engine_shortcuts() && shift_plain(tr, tr.win, nch)) return nch;
  return shift_steps(tr, nch, str);
}

void move_on(Translator& tr, int n, const char* str) {
  if (n <= 0 || (tr.translat_err & QOTRANS_STOPPING) != 0) return;
  if (shift(tr, static_cast<std::int16_t>(n), str) < n) tr.translat_err |= QOTRANS_SHORT;
}

int ispostcode(const char* str) {
  // The patterns never look further than this; a copy keeps sscanf's cost
  // bounded on a long string.
  char text[64];
  std::size_t n = strnlen(str, sizeof text - 1);
  std::memcpy(text, str, n);
  text[n] = '\0';
  char f1[3], f2[3], f3[3], f4[3], f5[3], f6[2];
  int got = std::sscanf(text, " %2[A-Z]%2[0-9]%*[ \t\n]%2[0-9]%2[A-Z]%1[.,()-:;!\"'?]", f1, f2,
                        f3, f4, f5);
  if (got >= 4) return 1;
  if (got != 2) return 0;
  got = std::sscanf(text, " %2[A-Z]%2[0-9]%1[A-Z]%*[ \t\n]%2[0-9]%2[A-Z]%1[.,()-:;!\"'?]", f1,
                    f2, f6, f3, f4, f5);
  return got >= 5 ? 1 : 0;
}

int isalphanum(Translator& tr, const char* str, std::int16_t* postcodeind) {
  const int i = alphanum_length(tr, str);
  if (i != 0 && ispostcode(str)) *postcodeind = 1;
  return i;
}

void save_window(Translator& tr, window_save& s) {
  qowindow& w = tr.win;
  std::memcpy(s.buffer, w.buffer, sizeof s.buffer);
  std::memcpy(s.bval, w.bval, sizeof s.bval);
  s.inptr = w.inptr;
  s.instart = w.instart;
  s.spcgate = w.spcgate;
  s.scount = w.scount;
  s.eosind = w.eosind;
  s.endbits = w.endbits;
  s.textbits = w.textbits;
  s.oddbits = w.oddbits;
  std::memset(w.buffer, 0, sizeof w.buffer);
  w.inptr = nullptr;
  w.endbits = 0;
  w.textbits = 0;
  recount_oddbits(tr);
}

void restore_window(Translator& tr, const window_save& s) {
  qowindow& w = tr.win;
  std::memcpy(w.buffer, s.buffer, sizeof s.buffer);
  std::memcpy(w.bval, s.bval, sizeof s.bval);
  w.inptr = s.inptr;
  w.instart = s.instart;
  w.spcgate = s.spcgate;
  w.scount = s.scount;
  w.eosind = s.eosind;
  w.endbits = s.endbits;
  w.textbits = s.textbits;
  w.oddbits = s.oddbits;
}

void recount_oddbits(Translator& tr) {
  qowindow& w = tr.win;
  std::uint16_t odd = 0;
  const auto look = [&](int i) {
    const unsigned want = w.buffer[i] == ENDMARK ? 0u : static_cast<unsigned>(tr.table.value[w.buffer[i]]);
    if (w.bval[i] != want) odd = static_cast<std::uint16_t>(odd | (1u << i));
  };
  // Twice for every string: the full-size window in a loop of fixed length.
  if (tr.table.buf_size >= MAXBUFSIZE) {
    for (int i = 0; i < MAXBUFSIZE; ++i) look(i);
  } else {
    for (int i = 0; i < tr.table.buf_size; ++i) look(i);
  }
  w.oddbits = odd;
}


