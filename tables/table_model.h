// The translation table as it is held in memory: a Table record, filled by
// the loaders and read by the translator.
#pragma once

#include <cstddef>
#include <cstdint>

// Hard limits of the design. Loaders clamp counts to them; the table compiler
// rejects a text table that exceeds one.
constexpr int MAXNSV = 15;      // state variables
constexpr int MAXNIC = 35;      // input classes
constexpr int NDTC = 20;        // condition lines
constexpr int MAXRCC = 5;       // right-context classes
constexpr int MAXNAT = 200;     // alphabet entries, the terminating one included
constexpr int MAXNCT = 1250;    // contraction entries
constexpr int MAXNCT_R = 4096;  // contraction entries of a table that names feature R
static_assert(MAXNCT <= MAXNCT_R);
constexpr int MAXBUFSIZE = 10;  // translation window, longest contraction input
constexpr int MAXOUTSIZE = 7;   // longest contraction output
constexpr int RCCROW = 20;      // bytes of one right-context row
constexpr int RCCLASSES = 4;    // class numbers consulted in a row
constexpr unsigned char ENDCLASS = 0xFF;  // cclass of the terminating entry; ends a row

// One input character the table knows.
struct alph {
  std::uint16_t extent;  // 1-based index of its first contraction entry, 0 for none
  unsigned char symbol;  // letters in upper case
  unsigned char cclass;  // 1 to nic; ENDCLASS for the terminating entry
  unsigned char altsg;   // sign alone while state variable 10 is 'Y'
  unsigned char singsg;  // ordinary sign alone
  unsigned char ascsg;   // sign alone while state variable 5 is 'Y'
};

// One contraction rule.
struct cont {
  char* ctable;          // input after the group letter; owned, NUL-terminated
  char* tsign;           // output bytes; owned, NUL-terminated, may be empty
  std::int16_t branch;   // search link (see the parser)
  unsigned char rcc;     // ' ' for none, else a right-context class name
  unsigned char iclass;  // 1 to nic
  unsigned char shifno;  // window characters consumed
};

// Scrambling of the binary table file: the low byte of xormask is XORed
// into every byte of an item; after each item the mask is rotated left by
// inc bits. Writer and loader start every file from the same compiled-in
// pair.
constexpr std::uint16_t INITIAL_XORMASK = 0xA5C3;
constexpr std::int16_t INITIAL_INC = 5;

// One translation table in memory, with what its loaders keep while they
// read or write it. A Table owns what it holds: its destructor releases it.
// Loaders fill one in place (readbin, readtext); the translator reads it
// through a const reference, so one table serves any number of translators.
// The table is loaded when nsv, nic, ndtc, nat and nct are non-zero and
// stvar is allocated.
struct Table {
  Table() = default;
  ~Table();
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Counts.
  std::uint16_t nsv = 0;
  std::uint16_t nic = 0;
  std::uint16_t ndtc = 0;
  std::uint16_t nnt = 0;
  std::uint16_t nat = 0;
  std::uint16_t nct = 0;
  std::uint16_t buf_size = 0;
  std::uint16_t out_size = 0;
  std::uint16_t inpspaces = 0;

  alph* alphabet = nullptr;         // nat records, the last the terminating entry
  cont* contraction = nullptr;      // nct records
  unsigned char value[256] = {};    // 1-based alphabet index by character, 0 if none

  // State machine. Rows are NUL-terminated; element k-1 holds item k. stvar
  // is the state the table starts a translator in; each translator keeps
  // its own copy that it moves on.
  char* stvar = nullptr;                  // nsv bytes 'Y'/'N'
  char* trans[MAXNSV] = {};               // nsv rows of nic bytes 'S','R','T','-'
  char* cond[NDTC] = {};                  // ndtc rows of nsv bytes 'Y','N','-'
  char* decis[MAXNIC] = {};               // per input class: a row of cond, or null
  unsigned char nonter[MAXRCC] = {};          // right-context class names
  unsigned char rcclas[MAXRCC][RCCROW] = {};  // up to 4 cclass values, ENDCLASS ends early

  // Miscellaneous settings.
  unsigned char capsign = 0;
  unsigned char alphanumsign = 0;
  unsigned char format_start = 0;
  std::uint16_t translat_flags = 0;  // 0x01 caps, 0x02 alphanumeric, 0x10 keep line ends
  char table_versno[7] = {};
  // The version token as the text table gave it (up to 10 characters): what
  // the binary header carries. The loader sets it from the header's word.
  char table_version[11] = {};

  // Counts the releases of the table (each load starts with one), so that
  // what a reader has derived from a loaded table can tell that the table
  // is no longer the one it was derived from.
  std::uint32_t table_generation = 0;

  // The binary file's scrambling while it is read or written, and the
  // latches and put-back position of that load or write (binary_table.h).
  std::uint16_t xormask = INITIAL_XORMASK;
  std::int16_t inc = INITIAL_INC;
  int e_read_err = 0;
  int e_write_err = 0;
  long e_filepos = 0;
};

// Translator features a table may need beyond the first design, each named
// by a letter after a '+' in its version token ("1.0+C"): C, capital words
// and passages (translat_flags 0x20); R, room for MAXNCT_R contraction
// entries (the token alone asks for it). A loader refuses a table that
// names one this program does not know. The binary header keeps 5
// characters of the token, so a token that names features is at most that
// long ("1.+CR").
constexpr char TABLE_FEATURES[] = "CR";
constexpr std::size_t FEATURE_TOKEN_MAX = 5;
constexpr std::uint16_t FEATURE_FLAGS_C = 0x20;

// The first feature letter of token that this program does not know, or 0.
char unknown_table_feature(const char* token);
// True when token names feature f.
bool table_feature_named(const char* token, char f);
// The most contraction entries a table with this version token may hold.
int contraction_limit(const char* token);

// True when the table can be used by the translator.
bool table_loaded(const Table& t);

// Frees what loading allocated, in the system's order: each entry's tsign
// then ctable, the alphabet and contraction arrays, the transition rows,
// each condition line once, stvar. Marks the table as not loaded. Releasing
// an empty table does nothing.
void release_table(Table& t);

// release_table, then every field of the table back to zero: the state
// before any table was loaded (the release count goes on). Loaders start
// from it.
void clear_table(Table& t);
