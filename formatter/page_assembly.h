// Page assembly: the format run's main loop. Takes lines from the line
// builder, aligns and stores them, places the page boundary and the header
// and hands each page to page output.
#pragma once

#include <cstdint>
#include <cstdio>

#include "format_codes.h"
#include "format_settings.h"
#include "page_state.h"

struct FormatRun;

// Page assembly's part of a run: the page state, the line store and the
// print pages of its lines.
struct PageAssembly {
  pg_settings pg;
  linestore line;
  char line_pp[QO_STORESIZE][QO_PPSIZE];  // the print page in effect after each stored line
  char start_pp[QO_STORESIZE][QO_PPSIZE];  // and where its text begins
  txtline blankline;
};


// The formatter's version, shown in the banner.
constexpr const char* QO_FORMAT_VERSION = "1.7";

// Widest page the header buffers hold, and the most text lines per page
// the line store holds.
constexpr std::uint16_t QO_MAXPAGEWIDTH = 47;

// Formats source (binary) into dest (text mode) with the page settings of s
// (its report flag is not read) and the format codes run.codes; run is
// fresh (value-initialised, its codes loaded). Returns 0 when the run
// completed (also for an empty source), 1 after a reported failure or a
// confirmed abort.
int QO_formatexec(FormatRun& run, std::FILE* source, std::FILE* dest, const char* infl_name,
                  const char* outfl_name, const FormatSettings& s);

// Moves the page boundary *linecount up over headings, block lines and
// footers. pagesize is the number of stored lines; *attribs the bits current
// at the full page (changed). Returns the last line that stays on the page,
// -1 when the boundary was left as it was, or 0 when it cannot be placed.
int QO_confirmpage(const txtline* line, modeword* attribs, std::uint16_t pagesize,
                   std::uint16_t* linecount, std::uint16_t pagecount);

// 1 when a run can lay pages of this width and length out; 0 after
// reporting why not (module "QO_formatexec").
int QO_checkpagesize(std::uint16_t linelength, std::uint16_t pagelength, std::int16_t header_ind);
