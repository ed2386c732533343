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

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shared.h"

struct Translator;

// One record of the format code file, as the dollar words know it.
struct code_record {
  std::string core;    // capitals, '#' or '\'
  std::string params;  // the parameter letters n, c, s in order
};

// A rule of the format start's group, as the dollar words compare it: its
// input after the format start in capitals, less the blanks after it.
struct format_rule {
  std::string input;
  bool whole;   // no blanks came off
  bool closed;  // it takes its input and needs nothing after it
};

// What a translator has learnt and reported of the dollar words.
struct dollar_words {
  bool learnt = false;
  std::vector<code_record> codes;  // in file order: the formatter takes the first match
  // The codes' places in codes by the first character of their core, in
  // file order, so that a word is compared with those alone.
  std::vector<std::uint16_t> codes_by_first[256];
  // The table's format rules by their first character, made again for
  // every table (rules_generation, rules_table).
  std::vector<format_rule> rules_by_first[256];
  std::uint32_t rules_generation = 0;
  const void* rules_table = nullptr;
  bool rules_made = false;
  std::set<std::string> reported;
  bool more_reported = false;
  std::FILE* warnings = stderr;
};

// Learns the codes from the format code file fcname, found as LocateFile
// finds it (as given when it names a folder, else in each of folders in
// turn: QORONDEL gives its start-up folder, then the program's), without a
// message when it is absent or unreadable. Returns 1, or 0 when no code was
// learnt: then every dollar word is taken for a code, as the format phase
// will report the file itself.
int learn_format_codes(Translator& tr, const char* fcname,
                       std::initializer_list<const FilePath*> folders = {});

// The same from an open stream in text mode, which it does not close.
int learn_format_codes_stream(Translator& tr, std::FILE* f);

// True when the dollar word whose text after the format start begins at
// text is a format code; always true while no code is learnt. With report,
// a word that is no code and does not begin with a digit (the dollar sign
// before an amount) is reported once per distinct word as a warning on
// standard error: "Warning: Not a format code, kept as text: $HOME".
bool dollar_word_is_code(Translator& tr, const char* text, bool report);

// True when the dollar word whose text after the format start begins at
// word is one that a rule of the loaded table takes together with the blank
// after it: a marker written against the word that follows ("$ewi", "$tn").
bool dollar_word_opens_next(const Translator& tr, std::string_view word);

// Where the warnings go: standard error at start-up, none when f is null.
void dollar_word_warnings(Translator& tr, std::FILE* f);

