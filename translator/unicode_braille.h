// Unicode braille for sighted proofreaders: the 64 cells of six-dot braille
// ASCII written as U+2800..U+283F.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The dot pattern of braille ASCII byte c (bit 0 dot 1 ... bit 5 dot 6), or
// -1 when c is no cell. Lower-case letters and ` { | } ~ are the cells of
// their upper-case and @ [ \ ] ^ forms.
int braille_dots(unsigned char c);

// Appends the UTF-8 form of code point cp to out.
void append_utf8(std::string& out, char32_t cp);

// The UTF-8 form of cell c (three bytes), or "" when c is no cell.
std::string ascii_to_unicode_braille(unsigned char c);

// Appends ascii to out with every cell in Unicode braille (the blank cell
// too, as U+2800); line feeds, carriage returns and form feeds stay as they
// are, and any other byte becomes "?". Returns the number of such bytes.
std::size_t unicode_braille_line(std::string_view ascii, std::string& out);
