// qortrans: the pipe-friendly translator. Plain text in, one line of
// braille ASCII out per line of text, with the binary translation table
// that QORONDEL uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "translator.h"

// Longest block handed to qotrans at once, as the file translation does.
constexpr std::size_t QORTRANS_BLOCK = LINE_BLOCK;

struct qortrans_options {
  int grade = 2;             // 1 or 2
  std::string table;         // binary table; empty: QORBRL.TAB beside the program; a bare
                             // name not found in the current directory: beside the program
  std::string code;          // -c: "ueb" or "seb", the shipped table of that code
  std::string acronyms;      // acronym table, or empty for none
  std::string input;         // text file, or empty for standard input
  bool trace = false;        // one trace line per translation step
  bool keep_codes = false;   // keep format-code words (byte 1 ...) in the output
  bool unicode = false;      // write Unicode braille instead of braille ASCII
  bool back = false;         // -b: braille in, print out (back_translation.h)
};

// Reads the command line. Returns 1 to run, 0 after printing the help text
// (to out), -1 after printing a usage error (to err).
int qortrans_args(int argc, char** argv, qortrans_options& o, FILE* out, FILE* err);

// The cut of a line into blocks: the length of the first block of text,
// at most QORTRANS_BLOCK, ending before a space where there is one, and not
// right after a word that braille joins to the next (the file translation's
// joining words); the whole text when it is short enough.
std::size_t qortrans_cut(Translator& tr, std::string_view text);

// Removes the format-code words (byte 1 up to the next blank) and the blank
// after each, which are for the formatter, not for a reader.
std::string qortrans_strip_codes(std::string_view braille);

// Longest piece of a line read at once: a longer line is read, converted
// and translated piece by piece, so that memory does not grow with it.
constexpr std::size_t QORTRANS_SEGMENT = 65536;

// Where the translation of one line stands between its pieces.
using qortrans_line_state = line_blocks_state;

// Translates the blocks of text (the untranslated rest of a line) that can
// be cut without seeing more of the line, all of them when line_end, and
// appends their braille. Returns the bytes of text used; the rest is to come
// again with more of the line. stop: no table, the rest of the line is lost.
std::size_t qortrans_blocks(Translator& tr, std::string_view text, bool line_end, const qortrans_options& o,
                            qortrans_line_state& st, std::string& braille, std::uint16_t& failed,
                            bool& stop);

// qortrans_strip_codes on braille that comes in pieces: what may be written
// of each piece is appended to out, trailing blanks held back.
using qortrans_code_filter = code_filter;
inline void qortrans_filter_codes(std::string_view piece, qortrans_code_filter& f, std::string& out) {
  filter_codes(piece, f, out);
}

// Translates one line (no line feed) with tr, block by block,
// and returns its braille. A block that fails with a stopping error is
// kept as far as it went, the engine is started afresh and the next block
// goes on; failed gets the error bits of the failed blocks (0 when none).
std::string qortrans_line(Translator& tr, std::string_view line, const qortrans_options& o,
                          std::uint16_t& failed);

// The whole run: options, table, input, output. Returns the exit status:
// 0 when every line translated, 1 when some failed, 2 when nothing could be
// done (usage, table or input missing), 3 when the output could not be
// written (a full disk, a closed pipe).
int qortrans_main(int argc, char** argv);
