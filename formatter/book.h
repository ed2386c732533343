// The book: volumes that open with a title page and end with the
// end-of-volume text, a contents page at the front of the first, and
// interpoint sides. Page assembly lays the book out twice: the first run
// writes nothing and notes one small record per page (how it begins and
// ends, its print pages, the headings on it), the plan divides the pages
// into volumes and lays out the contents from those records, and the second
// run writes the pages with the title pages, contents, blank sides and end
// texts put in and each page numbered in its volume. Memory grows with the
// pages' records and the headings, never with the pages' text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "format_settings.h"
#include "page_state.h"

// The fewest pages a volume can hold: its title page (with interpoint, and
// the title's blank back), one page of text and the end-of-volume text on a
// page of its own.
constexpr std::uint16_t book_least_volume_pages(bool interpoint) { return interpoint ? 4 : 3; }

// True when the settings ask for anything of the book (and the run has page
// breaks): page assembly then lays the book out twice.
bool book_wanted(const FormatSettings& s);

// The counting run begins: text_lines lines under the header, width cells.
void book_start(const FormatSettings& s, std::uint16_t width, std::uint16_t text_lines);

// The counting run: the page whose first linecount lines are line is about
// to go out; first is the first print page string that took effect on it
// (empty when none did), pp the newest at its last line, top the print page
// it begins with when it begins at a turn (empty when it goes on with the
// one before).
void book_count_page(const txtline* line, std::uint16_t linecount, const char* first, const char* pp,
                     const char* top);

// Between the runs: divides the pages into volumes and lays out the
// contents. Returns the number of volumes.
std::size_t book_plan();

// The writing run, before text page number index (from 0) goes out: writes
// the title page, the contents and the blank sides due before it, puts the
// end-of-volume text on it when it ends a volume and it has room (line is
// the store: *linecount lines of the page, *storecount held), and sets
// *pagecount to its number. Returns 0, or 1 after a reported write failure.
int book_before_page(std::size_t index, std::FILE* dest, txtline* line, std::uint16_t* linecount,
                     std::uint16_t* storecount, std::uint16_t* pagecount);

// The writing run, after text page index went out: the end text on a page of
// its own when it did not fit. Returns 0, or 1 after a reported failure.
int book_after_page(std::size_t index, std::FILE* dest);

// Whether the page about to go out shows its braille page number: in
// interpoint only the right-hand sides do.
bool book_shows_number();

// The pages of each volume of the book last written, blank sides, title
// pages and contents included; empty when the run was no book.
const std::vector<std::size_t>& book_volume_pages();
