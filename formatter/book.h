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
#include <string>
#include <vector>

#include "format_settings.h"
#include "page_state.h"

// The fewest pages a volume can hold: its title page (with interpoint, and
// the title's blank back), one page of text and the end-of-volume text on a
// page of its own.
constexpr std::uint16_t book_least_volume_pages(bool interpoint) { return interpoint ? 4 : 3; }

struct FormatRun;

// What the book knows of its document and its making, besides the text,
// which the driver gives the run before the format phase: the title pages'
// texts as braille (the translator's; empty where unknown, and all empty
// for a translated file formatted alone), and the document's metadata as
// print for the writers (PEF).
struct BookInfo {
  std::string title;      // the whole title; empty: the running head at the first page
  std::string author;
  std::string publisher;
  std::string edition;    // the edition and year as the title page gives them
  std::string isbn;       // "ISBN 0-14-..." as braille
  std::string code;       // the code and grade ("Unified English Braille, grade 2")
  std::string producer;   // "Produced by ..."
  // The transcriber's notes page of the first volume, shown when the run
  // wrote characters without a sign as notes (notes > 0).
  unsigned long notes = 0;
  std::string notes_heading, notes_text;
  // The print metadata, for the PEF book's head.
  std::string print_title, print_author, print_language, print_publisher, print_identifier;
};

// The book of one run: the counting run's records, the plan, and where the
// writing run stands in it.
struct BookPageRec {
  bool heading_start = false;  // begins with a heading
  bool para_start = false;     // begins with a paragraph
  bool ends_volume = false;    // ends with the document's own end of volume
  bool ends_book = false;      // or end of book
  std::uint16_t lines = 0;
  std::string first_pp;        // the first print page string it shows
  std::string last_pp;         // the newest at its end
  std::string top_pp;          // the print page it begins with at a turn, else empty
};

struct BookHeading {
  std::size_t page;
  int level;
  std::string text;
  std::string pp;  // the print page it stands on, as PP stores it; empty: none
};

enum class BookEndText { none, volume, book };

struct PlannedVolume {
  std::size_t first = 0, last = 0;  // its text pages
  std::size_t prelim = 0;           // sides before the first text page
  std::size_t notes_at = 0;         // side (from 0) of the transcriber's notes page
  std::size_t notes_pages = 0;      // 1 when it has one
  std::size_t contents_at = 0;      // side (from 0) of the first contents page
  std::size_t contents_pages = 0;
  BookEndText end = BookEndText::none;
  bool end_own_page = false;        // the end text does not fit the last page
  std::uint16_t first_number = 1;   // braille number of its first side
};

struct BookPlan {
  FormatSettings s;
  std::uint16_t width = 40;
  std::uint16_t text_lines = 24;
  std::vector<BookPageRec> pages;
  std::vector<BookHeading> headings;
  std::string title;    // the running head at the first page, whole
  std::vector<PlannedVolume> vols;
  std::vector<std::vector<std::string>> contents;  // the contents' lines of each volume
  // The writing run.
  std::size_t cur = 0;
  bool opened = false;
  bool show_number = true;
  std::vector<std::size_t> written;  // sides of each volume
};


// True when the settings ask for anything of the book (and the run has page
// breaks): page assembly then lays the book out twice.
bool book_wanted(const FormatSettings& s);

// The counting run begins: text_lines lines under the header, width cells.
void book_start(FormatRun& run, const FormatSettings& s, std::uint16_t width, std::uint16_t text_lines);

// The counting run: the page whose first linecount lines are line is about
// to go out; first is the first print page string that took effect on it
// (empty when none did), pp the newest at its last line, top the print page
// it begins with when it begins at a turn (empty when it goes on with the
// one before).
void book_count_page(FormatRun& run, const txtline* line, std::uint16_t linecount, const char* first, const char* pp,
                     const char* top);

// Between the runs: divides the pages into volumes and lays out the
// contents. Returns the number of volumes.
std::size_t book_plan(FormatRun& run);

// The writing run, before text page number index (from 0) goes out: writes
// the title page, the contents and the blank sides due before it, puts the
// end-of-volume text on it when it ends a volume and it has room (line is
// the store: *linecount lines of the page, *storecount held), and sets
// *pagecount to its number. Returns 0, or 1 after a reported write failure.
int book_before_page(FormatRun& run, std::size_t index, std::FILE* dest, txtline* line, std::uint16_t* linecount,
                     std::uint16_t* storecount, std::uint16_t* pagecount);

// The writing run, after text page index went out: the end text on a page of
// its own when it did not fit. Returns 0, or 1 after a reported failure.
int book_after_page(FormatRun& run, std::size_t index, std::FILE* dest);

// Whether the page about to go out shows its braille page number: in
// interpoint only the right-hand sides do.
bool book_shows_number(const FormatRun& run);
