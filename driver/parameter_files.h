// Parameter files: the system and braille configuration files, one
// "key value" setting a line, read through a key table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "params.h"

// One key of a parameter file: the key word, the field it sets, the kind of
// value ('S' string, 'P' system file name, 'F' file name, 'I' integer,
// 'B' yes/no, 'W' yes/no/imported, 'C' the name of a braille code, '0'
// recognised and ignored) and, for the string kinds, the field's size with
// its terminator; for an integer, the values it accepts; for an integer and
// a named value, how a message names what the key takes.
struct XrefEntry {
  char pardesc[40];
  void* parloc;
  char partype;
  std::uint16_t parsize;
  std::int32_t least;
  std::int32_t most;
  const char* range;
};

constexpr int kConfigKeys = 9;  // keys of the system configuration file
constexpr int kBrlKeys = 32;    // keys of the braille configuration file

// Longest line of a parameter file that is read; a longer one is reported
// as too long and passed over.
constexpr std::size_t PARAM_LINE_MAX = 65536;

// Build the key tables over the records passed in. Return 1.
int Form_Config_DecodeTable(SystemParams* SP, XrefEntry* Xref);
int Form_Brl_DecodeTable(BrlParams* BP, XrefEntry* Xref);

// Reads the parameter file FName (an 81-byte buffer, rewritten with the path
// where it was found). Returns 1 when read, 0 after reporting that it was not
// found, not opened or not readable, or that a value in it was bad.
int DecodeParameterFile(char* FName, XrefEntry* Xref, int MaxEntry);

// The core of DecodeParameterFile: decodes every line of an open stream,
// reporting the lines that begin with no key and the bad values.
// Returns 1, 0 on a read error (which the caller reports), or -1 when a
// value was bad.
int DecodeParameterStream(std::FILE* stream, XrefEntry* Xref, int MaxEntry);

// Sets the field of the first key the line begins with. Returns 1 when the
// line was empty or began with a key, 0 when it began with no key, -1 after
// reporting a value the key does not take (the field keeps its value): an
// integer that is no number or out of its range, a string longer than its
// field, a word that is none of the key's names.
int DecodeLine(char* Line, XrefEntry* Table, int Maxcount);

// The page length against the header type, once both are read: 0, or 2 to
// 32 text lines with a header line on top (3 to 33 with header type 3).
// Returns 1, or 0 after reporting.
int CheckPageLength(const BrlParams* BP);

// The volume size against the pages a volume cannot do without, once the
// whole file is read: 0 (one volume), or at least a title page, one page of
// text and one for the end-of-volume text (with interpoint, the title's blank
// back as well). Returns 1, or 0 after reporting.
int CheckVolumePages(const BrlParams* BP);

// The first character of Line that is not white space, or null when the line
// ends (NUL or line feed) before one.
char* strnxtelmnt(char* Line);

void StrParam(char* Entry, char* point, std::uint16_t amount);
void SystemFileNameParam(char* Entry, char* point, std::uint16_t amount);
void FileNameParam(char* Entry, char* point, std::uint16_t amount);
// Yes or No in any case, the whole word; false for anything else, which
// changes nothing.
bool BooleanParam(const char* Entry, std::int16_t* point);
// Yes, No, or Imported (PRINTPAGE_IMPORTED); false for anything else.
bool YesNoImportedParam(const char* Entry, std::int16_t* point);
