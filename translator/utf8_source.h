// UTF-8 source text: a document written as UTF-8 is brought into the table's
// 8-bit character set (ISO-8859-1: U+00A0..U+00FF is the byte of the same
// value) before the acronym pass reads it.
//
// Each character becomes, in this order of preference:
//  - the byte itself, for U+0000..U+007F;
//  - its Latin-1 byte, when the table's alphabet has it (a letter also in its
//    other case, since the translator reads letters regardless of case);
//  - its plain form: curly quotes, primes and guillemets become ' or ",
//    hyphens, en dashes and the minus sign "-", em dashes and horizontal bars
//    "--", the ellipsis "...", every Unicode space a blank, bullets "*",
//    ligatures their letters, full-width forms their ASCII forms, the euro
//    sign "EUR" (or byte 0x80 when the alphabet has it, as Windows wrote it);
//  - for an accented Latin letter its base letter(s): e for é, ae for æ, ss
//    for ß, o for ø, OE for Œ;
//  - for a table whose alphabet has the escape byte 0x81 (UEB), a character
//    of data/ueb-symbols.tsv (Greek, accented letters outside Latin-1,
//    arrows, daggers, level indicators, fractions, dashes, the minus...) as
//    that byte and two characters that number it there; the table writes
//    its sign. In 8-bit text the byte itself is no character;
//  - a blank for a vertical tab (a word processor's line break), as for
//    any white space;
//  - nothing, silently, for what has no visible form: the byte-order mark and
//    other zero-width characters, direction marks, the soft hyphen, combining
//    accents (after a letter they first combine with it, so e and U+0301
//    read as é);
//  - otherwise a note: the byte UTF8_NOTE and six bytes UTF8_NOTE_DIGIT
//    plus a hex digit of the code point, high first, which the translator
//    writes as a transcriber's note naming the character (engine.h);
//  - a control character is unidentified: dropped, and reported once per
//    distinct character with its code point and count. So are the control bytes the
//    translator does not take, NUL and byte 1 (the format code mark of the
//    braille) among them, in UTF-8 and 8-bit text alike.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// A character with no sign in the table, handed on to the translator.
constexpr unsigned char UTF8_NOTE = 0x02;
constexpr unsigned char UTF8_NOTE_DIGIT = 0x10;
constexpr int UTF8_NOTE_LEN = 7;

// Which 8-bit characters the table's alphabet has: has[c] for the byte c.
// Bytes from 0x80 up are looked at, and control bytes for 8-bit text.
struct utf8_alphabet {
  bool has[256];
};

// The unidentified characters of one document, in order of first
// appearance. Beyond the first utf8_listed distinct characters only the
// occurrences are counted.
constexpr int utf8_listed = 12;

struct utf8_tally {
  struct entry {
    char32_t code;
    unsigned long count;
  };
  entry chars[utf8_listed];
  int nchars;
  unsigned long others;  // occurrences of characters beyond the listed ones
};

// 1 when text is valid UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF, nothing cut short) with at least one multi-byte character; a
// byte-order mark counts as one. 0 otherwise (plain ASCII, or 8-bit text).
int utf8_detect(std::string_view text);

// Opens the source document name for the translator, in binary mode. When
// the file is UTF-8 (utf8_detect over the whole file) the stream yields it
// converted as above, character by character in constant memory, and seeks
// back and forth like a file. A file that begins with the byte-order mark of
// UTF-16 or UTF-32 (either byte order) is read as the same text in UTF-8.
// Any other file comes as its bytes, but for those the alphabet lacks: a
// byte from 0xA0 up is its Latin-1 character, converted as above; a control
// byte (0x80 to 0x9F among them) is dropped and reported once for each
// value with its count, as unidentified characters are.
// alphabet (none when null) is read during this call only. The stream keeps
// replay converted bytes (0: 64 KiB; at least 16) for seeking back without
// converting the file again from its start. The unidentified characters
// are reported (utf8_report) when the stream is closed. Returns null after
// reporting a failure as QOR_fopen does.
FILE* utf8_open_source(const char* name, const utf8_alphabet* alphabet, std::size_t replay = 0);

// Converts one complete line or buffer (a character is never split across
// two calls) for the pipe-friendly translator: UTF-8 text is converted as
// above and its unidentified characters are added to tally; text that is not
// valid UTF-8 is returned as its bytes, but for those the alphabet lacks:
// Latin-1 characters converted as above, control bytes dropped and added to
// tally (as U+0000..U+009F) as well.
std::string utf8_convert(std::string_view text, const utf8_alphabet* alphabet, utf8_tally& tally);

// True when text is printable ASCII (0x20 to 0x7E) throughout: text that
// utf8_convert would return as it is, whatever the alphabet.
bool utf8_plain(std::string_view text);

// Reports each listed character, "Unidentified character U+2603 (3 times)
// dropped", then the rest in one line, through QOR_Error (module
// "utf8_report"), and empties the tally.
void utf8_report(utf8_tally& tally);

void utf8_clear_tally(utf8_tally& tally);
