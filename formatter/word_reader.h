// The word reader: the formatter's only reader of the translated braille
// file. Hands out one braille word or one expanded format code per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "book_model.h"
#include "format_codes.h"

// Buffers the caller owns and passes in, terminators included.
constexpr std::size_t QO_INBUFSIZE = 257;  // up to 255 characters of the file
constexpr std::size_t QO_INBUFREAD = 255;
constexpr std::size_t QO_WBUFSIZE = 236;   // a word of at most 235 characters

// Where the code handed out last came from: the file's code word (byte 1
// and all, cut to 39 characters), the record it matched and its number among
// the file's words, counted from 1 since the reset call. Codes of one
// expansion share their word.
struct QO_CodeOrigin {
  char word[40];
  const QO_FCode* rec;
  unsigned long wordno;
};

constexpr std::size_t QO_FCSTORESIZE = 64;
constexpr std::size_t QO_WSTORESIZE = 256;

// The reader of one format run: what it keeps between its calls. A fresh
// record is at the start of a file.
struct WordReader {
  char* bufptr = nullptr;             // where the next word starts, or none
  std::int16_t bufleft = 0;           // characters of inbuffer not yet taken
  char FCstore[QO_FCSTORESIZE] = {};  // codes of the expansion not yet handed out
  bool FCp1 = false;                  // FCstore holds pending codes
  char Wstore[QO_WSTORESIZE] = {};    // the word to hand out next
  bool noFCallowed = false;           // code recognition switched off
  std::string wstr;                   // nxtword's result
  unsigned long words = 0;            // words taken from the file
  QO_CodeOrigin origin = {};          // of the code handed out last
  // Where the items come from in the file, for the lines' source spans.
  char* buffer = nullptr;             // the caller's inbuffer as last refilled
  std::int64_t base = 0;              // the file offset of buffer[0]
  std::int64_t filepos = -1;          // the offset read up to; -1 before the first refill
  SourceSpan word_span;               // the file's word taken last
  SourceSpan wstore_span;             // the word Wstore holds came from
  SourceSpan item;                    // the item handed out last came from (a code's expansion: its code word)
};

// One item of the translated braille file. infile is the file opened in
// binary mode; a null infile is the reset call. inbuffer (QO_INBUFSIZE),
// Wbuffer (QO_WBUFSIZE), FCbuffer (QO_FCCORESIZE). Returns Wbuffer with:
//   a word in Wbuffer, FCbuffer empty: a braille word;
//   Wbuffer empty, FCbuffer byte 1 and a core: a code, parameters in
//     FCparbuffer;
//   both empty: nothing to place.
// Null at the end of the text (EndOfText set), after a reported failure, or
// for the reset call. EndOfText is set, never cleared; it may be set already
// with the last word.
char* QO_getword(WordReader& r, std::FILE* infile, char* inbuffer, char* Wbuffer, char* FCbuffer,
                 FCparam* FCparbuffer, const FormatCodeTable& FC, std::int16_t* EndOfText);

// The next item, taken, when it is a plain word that QO_getword would hand
// out with nothing else to do: no refill due, nothing kept back, not a code,
// not cut, not the last of the file. The word stays in the caller's inbuffer
// until the next call of the reader. Else empty, and nothing is taken.
std::string_view QO_takeplainword(WordReader& r);

// Where a word QO_takeplainword took last came from in the file (valid
// until the reader's next call).
SourceSpan QO_wordspan(const WordReader& r, std::string_view word);

const QO_CodeOrigin& QO_codeorigin(const WordReader& r);

// True when the reader has nothing left to hand out from infile: no word or
// code kept, the buffer and the file spent.
bool word_reader_spent(const WordReader& r, std::FILE* infile);

// Takes the next word at *bufptr, advancing it and *bufleft. Returns the
// word (valid until the next call with r), or null after a reported failure.
char* nxtword(WordReader& r, char** bufptr, std::int16_t* bufleft);

// Refills inbuffer: keeps the unread text at bufptr, moved to the start, and
// reads behind it. Returns the start of inbuffer, or null after a reported
// failure.
char* QO_readin(std::FILE* infile, char* inbuffer, char* bufptr, std::int16_t* bufleft);
