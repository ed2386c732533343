// The line builder: one line of the embosser-formatted file per call, from
// the words and format codes of the word reader.
#pragma once

#include <cstdint>
#include <cstdio>

#include "format_codes.h"
#include "layout.h"
#include "page_state.h"
#include "word_reader.h"

struct FormatRun;

// What the line builder keeps from one line to the next in a run (the
// run's word reader is its own record). A value-initialised record is at
// the start of a file.
struct LineBuilder {
  txtline line;
  char Wbuffer[QO_WBUFSIZE];
  char FCbuffer[QO_FCCORESIZE];
  FCparam FCpar;
  char inbuffer[QO_INBUFSIZE];
  tab tabs[QO_TABCOUNT];
  std::uint16_t svspaces;
  std::int16_t blockflg;
  std::int16_t EndOfFile;
  // The code met while looking ahead for the word after a look-ahead code.
  // It survives the line end only when a first tab jump fails, so that the
  // retry on the next line does not lose it.
  char svFC[QO_FCCORESIZE];
  FCparam svFCpar;
  // Where the waiting code, the code read ahead and the running head's code
  // stood, for the warnings.
  QO_CodeOrigin FCorigin;
  QO_CodeOrigin svFCorigin;
  QO_CodeOrigin head_origin;
  // A print page turn met inside a line: the line ends there, and the next
  // line is the indicator, with the string taking effect only then.
  bool pp_pending;
  char start_pp[QO_PPSIZE];  // the print page in effect where the line's text begins
  char pending_pp[QO_SPARSIZE];
  SourceSpan wspan;          // where the word in Wbuffer came from
};



// Builds the next line of run. linelength is the usable width of this line,
// pagelength the lines per page; p is the run's page state; modeflags the
// mode word; *forcedpage is set to 1 to ask for a page break after this
// line; *EndOfText is set when the input is exhausted. Returns the line
// (valid until the next call), or null: with *EndOfText clear after a
// reported failure. A null source resets the word reader and returns null.
// The format codes are run.codes.
txtline* QO_bembline(FormatRun& run, std::uint16_t linelength, std::uint16_t pagelength, pg_settings* p,
                     std::FILE* source, modeword* modeflags, std::int16_t* forcedpage,
                     std::int16_t* EndOfText);

// True when nothing of source is left to build: no word or code waiting,
// no indicator due, the word reader spent. The next call ends the text.
bool line_builder_spent(const FormatRun& run, std::FILE* source);

// The print page in effect where the text of the line just built begins: a
// turn without an indicator line before its first word counts.
const char* line_builder_start_pp(const FormatRun& run);
