// The line builder: one line of the embosser-formatted file per call, from
// the words and format codes of the word reader.
#pragma once

#include <cstdint>
#include <cstdio>

#include "format_codes.h"
#include "page_state.h"

// Builds the next line. linelength is the usable width of this line,
// pagelength the lines per page; p is the run's page state; modeflags the
// mode word; *forcedpage is set to 1 to ask for a page break after this
// line; *EndOfText is set when the input is exhausted. Returns the line
// (valid until the next call), or null: with *EndOfText clear after a
// reported failure. A null source resets the word reader and returns null.
txtline* QO_bembline(std::uint16_t linelength, std::uint16_t pagelength, pg_settings* p,
                     QO_FCode** BFC, std::FILE* source, modeword* modeflags,
                     std::int16_t* forcedpage, std::int16_t* EndOfText);

// True when nothing of source is left to build: no word or code waiting,
// no indicator due, the word reader spent. The next call ends the text.
bool line_builder_spent(std::FILE* source);

// The print page in effect where the text of the line just built begins: a
// turn without an indicator line before its first word counts.
const char* line_builder_start_pp();
