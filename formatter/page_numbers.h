// Braille page numbers in digits and roman numerals, the form a run's page
// numbers take, and the print page string.
#pragma once

#include <cstdint>

#include "page_state.h"

// The conversions' results, one buffer each, owned by the caller (a format
// run holds one). Each conversion returns its buffer in n, overwritten by
// its next call with n.
struct PageNumbers {
  char bnum[9];     // ";-#" and five digit letters
  char roman[17];   // 4888 takes the longest numeral, 16 letters
  char broman[18];  // ";" and the numeral
  char shownpp[QO_PPSIZE + 8];  // the print page as a UEB header shows it
};

// "#" and one letter per digit (1-9 as A-I, 0 as J); ";-" before a negative.
// num is taken in the range of a page counter, -32768 to 65535.
char* IToBrl(PageNumbers& n, int num);

// The same for a decimal number written as text, optionally led by "-".
char* IStrToBrl(PageNumbers& n, const char* numstr);

// Roman numeral of n (1 to 4999), small letters for mode 0, capitals
// otherwise; null if n has none.
char* IToRom(PageNumbers& pn, int n, int mode);

// ";" and the roman numeral in capitals; null if n has none.
char* IToBRom(PageNumbers& pn, int n);

// Stores pnvalue in *pnbuf if it is 0 to maxlen. Returns it, or -1 with
// *pnbuf unchanged.
int QO_setpageno(std::int16_t pnvalue, std::uint16_t* pnbuf, std::uint16_t maxlen);

// Sets buf (capacity maxlen + 1) to ppstr, led by ";" unless ppstr begins
// with "#" or ";"; empty ppstr empties buf. Returns buf.
char* QO_set_ppstr(const char* ppstr, char* buf, std::int16_t maxlen);

// The braille page number in the run's form: paginat_ind 0 digits, 1 roman
// numerals (null for a number without a roman form).
const char* QO_pagenumber(PageNumbers& n, std::uint16_t pagecount, std::int16_t paginat_ind);

// The print page indicator line for the PP string ppstr, at most width cells
// (out: a QO_LINESIZE buffer). British (form 1): dots 2-5, then a number
// as braille digits (26: "3#BF"), any other string as PP stores it; the
// line builder centres it. UEB as UK practice writes it (form 3): the same
// after dot 5 ("\"3#BF"), centred too. UEB in the North American form (form 2): a rule of dots 3-6 across the line
// up to the number at the right margin, its digits without the number sign.
// Returns out; empty for an empty ppstr.
char* QO_ppindicator(PageNumbers& pn, const char* ppstr, std::int16_t form, std::uint16_t width, char* out);

// The print page string pp (as PP stores it, ";26") as the header line of a
// UEB page shows it: a number in UEB's digits with the number sign ("#BF"),
// what follows the digits kept; any other string as it is.
const char* QO_ueb_print_page(PageNumbers& pn, const char* pp);
