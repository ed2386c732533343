// Braille page numbers in digits and roman numerals, the print page string,
// and the number on the first text line of a page without a header line.
#pragma once

#include <cstdint>

// Each conversion returns its own buffer, overwritten by its next call.

// "#" and one letter per digit (1-9 as A-I, 0 as J); ";-" before a negative.
// num is taken in the range of a page counter, -32768 to 65535.
char* IToBrl(int num);

// The same for a decimal number written as text, optionally led by "-".
char* IStrToBrl(const char* numstr);

// Roman numeral of n (1 to 4999), small letters for mode 0, capitals
// otherwise; null if n has none.
char* IToRom(int n, int mode);

// ";" and the roman numeral in capitals; null if n has none.
char* IToBRom(int n);

// Stores pnvalue in *pnbuf if it is 0 to maxlen. Returns it, or -1 with
// *pnbuf unchanged.
int QO_setpageno(std::int16_t pnvalue, std::uint16_t* pnbuf, std::uint16_t maxlen);

// Sets buf (capacity maxlen + 1) to ppstr, led by ";" unless ppstr begins
// with "#" or ";"; empty ppstr empties buf. Returns buf.
char* QO_set_ppstr(const char* ppstr, char* buf, std::int16_t maxlen);

// Blank-fills line (a QO_LINESIZE buffer) to linelength and puts the page
// number flush right when the text leaves two columns before it. Returns 0,
// or 1 after reporting that the number has no form.
int addnumtoline(char* line, std::uint16_t linelength, std::uint16_t pagecount,
                 std::int16_t paginat_ind);
