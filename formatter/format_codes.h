// The format code table: which in-band codes exist, how they are written in
// the translated braille file, their parameters and their expansions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// Starts every format code word and every code of an expansion.
constexpr char QO_FCSTART = '\x01';

// Field limits of a record, terminators included.
constexpr std::size_t QO_FCINSIZE = 10;   // in: at most 9 characters
constexpr std::size_t QO_FCOUTSIZE = 30;  // out: at most 29 characters
// Capacity of the table, one more than the records it holds: at most 127.
constexpr std::size_t QO_FCTABSIZE = 128;
// Longest line of the format code file that is read; a longer one is
// reported and cut there.
constexpr std::size_t QO_FCLINEMAX = 65536;
// Capacity of a core buffer: byte 1, at most 9 core characters, NUL.
constexpr std::size_t QO_FCCORESIZE = 11;
// Capacity of FCparam::spar: at most 19 characters and NUL.
constexpr std::size_t QO_SPARSIZE = 20;

// One record of the format code file.
struct QO_FCode {
  char in[QO_FCINSIZE];    // byte 1, core, parameter letters n, c, s
  char out[QO_FCOUTSIZE];  // the expansion: codes back to back, each from byte 1
  std::int16_t r1;         // lower bound of a numeric parameter
  std::int16_t r2;         // upper bound; 0 = none where a parameter is bounded
  char reduceto;           // m, p, l or NUL
  std::int16_t dflt;       // value of a missing number
};

// The parameters of the code read last; fields not filled keep their values.
struct FCparam {
  std::int16_t npar1;
  std::int16_t npar2;
  char spar[QO_SPARSIZE];
};

// The format code table: the records of one format code file, in file
// order, at most QO_FCTABSIZE - 1. A caller owns it (a format run holds
// one); records are never added after the load, so pointers to them stay
// valid while the table lives.
struct FormatCodeTable {
  std::vector<QO_FCode> records;
};

// Loads the format code file FCfname (text mode) into table, which is
// replaced only on success. Returns true, or false after a reported failure.
bool QO_GetBFormatCodes(const char* FCfname, std::uint16_t linelen, std::uint16_t pagelen,
                        FormatCodeTable& table);

// The loader's core: reads the table from an open text stream, which it does
// not close. FCfname is used in messages only.
bool QO_ReadBFormatCodes(std::FILE* fp, const char* FCfname, std::uint16_t linelen,
                         std::uint16_t pagelen, FormatCodeTable& table);

// The first record whose core is a prefix of instr (letters of instr taken
// as capitals). Its out is copied into FCbuffer (at least QO_FCOUTSIZE
// bytes). Null if none matches, FCbuffer untouched.
const QO_FCode* isFC(const char* instr, char* FCbuffer, const FormatCodeTable& FCtable);

// True when the record takes parameters (in ends with a lower-case letter).
bool QO_FChasparams(const QO_FCode* entry);

// Parses the parameters of FCstring against FCentry->in on top of params;
// FCcore (at least QO_FCCORESIZE bytes) receives byte 1 and the core.
FCparam* QO_getFCparams(const char* FCstring, FCparam* params, char* FCcore,
                        const QO_FCode* FCentry);
