// The acronym table: fixed strings replaced in the source text before it is
// translated into braille (the acronym pass of the file translation).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

constexpr int MAXACRO = 512;   // records; the one after the last used stays empty
constexpr int ACROLINE = 120;  // characters of one line of the acronym table file

// One entry of the acronym table.
struct acro {
  char* in;   // text to find; owned; lower case when case_insens is set
  char* out;  // replacement; owned, or the module's shared empty string
  unsigned case_insens : 1;              // compare in without regard to case
  unsigned ignore_trailing_letters : 1;  // any character may follow the match
};

// Where the records beginning with one byte lie in the sorted table. The
// count is wider than a byte, so that no record beyond the 255th with the
// same first byte is ignored.
struct a_initl {
  acro* start;
  std::uint16_t count;
};

// The table and its index live on the heap only while they are loaded, so
// that their storage is free again before the translation table is loaded.
struct AcronymStore {
  acro acronym[MAXACRO];
  a_initl a_initial[256];
};

// A translator's acronym table.
struct AcronymState {
  AcronymState() = default;
  ~AcronymState();  // frees the records, as close_acronym_table
  AcronymState(const AcronymState&) = delete;
  AcronymState& operator=(const AcronymState&) = delete;
  std::unique_ptr<AcronymStore> table;
  int used = 0;                // records stored
  unsigned char initial = 0;   // first byte of the record last indexed
  std::size_t longest_out = 0; // longest replacement, for acronym_room
  // The bytes a record can start at (in either case, as find_match looks):
  // a text without any of them is left as it is, unsearched. Few of them
  // are looked for one by one.
  bool starts[256] = {};
  unsigned char few[8] = {};
  int nfew = 0;                // bytes in few, or more than fit there
};

struct Translator;

// Search state at one position of the block.
enum { nomore = 0, common = 1, uppercase = 2 };

// Reads the acronym table file (text mode), sorts it and builds the index.
// Returns 1, or 0 after a reported failure (records read so far stay
// allocated until close_acronym_table).
int read_acronym_table(Translator& tr, const char* acrotablename);

// Applies the table to the NUL-terminated block str in place; cap is the
// size of the buffer holding it. A replacement that would not fit in cap is
// not made, so no text is ever lost; acronym_room says how much room a block
// can need.
void process_acronyms(Translator& tr, char* str, std::size_t cap);

// Bytes a block of len characters can need after process_acronyms with the
// table now loaded, terminator included.
std::size_t acronym_room(const Translator& tr, std::size_t len);

// Frees every record and gives the table's storage back.
void close_acronym_table(Translator& tr);

// Sort order of the table: the negated unsigned byte-wise comparison of the
// two in strings (descending order, so NATO is tried before NAT).
int acro_compare(const acro* ac1, const acro* ac2);
