// Dollar words: which words of a source that begin with the format start
// ('$') are format codes. A word is a code when it is the core of a record
// of the format code file, alone or followed by parameters the record
// accepts (n a number, c one character, s the rest of the word), one of
// the translator's own sequences ($f and a digit, $asc, $alt, $ev with its
// volume number, $eb), or a word that a rule of the loaded translation
// table takes whole (the importers' markers; one that closes an emphasis or
// a note also before punctuation: "$eei,"); letters in either case. A word
// ends at white space, the end of the text or a '\' (the line end after a
// code). Any other dollar word is text, written as the table writes it.
#pragma once

#include <cstdio>
#include <string_view>

// Learns the codes from the format code file fcname, found as LocateFile
// finds it (as given when it names a folder, else in the start-up folder,
// then the program's), without a message when it is absent or unreadable.
// Returns 1, or 0 when no code was learnt: then every dollar word is taken
// for a code, as the format phase will report the file itself.
int learn_format_codes(const char* fcname);

// The same from an open stream in text mode, which it does not close.
int learn_format_codes_stream(std::FILE* f);

// True when the dollar word whose text after the format start begins at
// text is a format code; always true while no code is learnt. With report,
// a word that is no code and does not begin with a digit (the dollar sign
// before an amount) is reported once per distinct word as a warning on
// standard error: "Warning: Not a format code, kept as text: $HOME".
bool dollar_word_is_code(const char* text, bool report);

// True when the dollar word whose text after the format start begins at
// word is one that a rule of the loaded table takes together with the blank
// after it: a marker written against the word that follows ("$ewi", "$tn").
bool dollar_word_opens_next(std::string_view word);

// Where the warnings go: standard error at start-up, none when f is null.
void dollar_word_warnings(std::FILE* f);

// Back to the start-up state: no code learnt, nothing reported, warnings
// to standard error.
void reset_dollar_words();
