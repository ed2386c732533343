// Page output: the line store and the embosser-formatted file. Each page is
// its header line (unless the header type has none), its text lines, each
// ended by a line end, and one form feed unless the run has no page breaks.
#pragma once

#include <cstdint>
#include <cstdio>

#include "page_header.h"
#include "page_state.h"

// Stores a copy of *linep at place *storecount. A line outside a block moves
// the page boundary *linecount up to the store's end. Returns the next free
// place, or null after reporting that the store is full.
txtline* QO_storeline(txtline* line, const txtline* linep, std::uint16_t* linecount,
                      std::uint16_t* storecount);

// Puts the page numbers on the page, writes its first *linecount lines,
// carries the held-back lines to the front of the store, counts the page
// (unless no_pg_breaks) and offers the abort. header may be null. Returns 0
// to go on, 1 to end the run (a reported failure or a confirmed abort).
int QO_mkpage(FormatRun& run, txtline* line, char* header, const char* printpagestr, std::int16_t paginat_ind,
              std::int16_t header_ind, std::int16_t no_pg_breaks, std::uint16_t* pagecount,
              std::uint16_t* linecount, std::uint16_t* storecount, std::uint16_t linelength,
              std::FILE* dest);

// Writes one page. Returns 0, or 1 after a reported failure.
int writepg(const txtline* line, const char* header, std::uint16_t linecount,
            std::uint16_t pagecount, std::int16_t no_pg_breaks, std::FILE* dest);
