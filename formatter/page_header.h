// Page headers, all of their policy in one place: the running head and the
// head for one page only (centred and blank-filled to the page width when
// their line is built), when the running head is cleared and when a page
// takes it over, which head a page shows, the print page string at the left
// and the braille page number at the right, or the number on the first text
// line of a page without a header line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "page_numbers.h"
#include "page_state.h"

struct FormatRun;

// Capacity of a header buffer: a header is at most 47 cells wide.
constexpr std::size_t QO_HEADERSIZE = 48;

// The heads of one run and what decides them, kept from page to page.
struct PageHeader {
  char cur_header[QO_HEADERSIZE];     // the latest running head
  char old_header[QO_HEADERSIZE];     // the running head at the page's first line
  char ovrwrt_header[QO_HEADERSIZE];  // a head for this page only; blanks if none
  char spaceheader[QO_HEADERSIZE];    // the blank head
  std::uint16_t width;
  std::int16_t header_ref;
  std::int16_t pp_top;       // the header shows the print page at the page's top
  char top_pp[QO_PPSIZE];    // the print page string as the page's first line began
  char line_pp[QO_PPSIZE];   // the print page string as the line being built began
  bool top_due;              // the next stored line is a page's first
  char turn_pp[QO_PPSIZE];   // the print page whose indicator the page's top left out; empty if none
  char carried_pp[QO_PPSIZE];  // the newest print page of a page whose last indicators moved on
  bool carried;
  bool hide_number;          // the page about to go out shows no braille number
  bool taken;            // a header line was taken, the line bits have not moved on
  bool page_only_taken;  // a head for this page only was taken on this page
  bool swap_due;         // the page's first stored line takes over the running head
  std::string whole_head;  // the latest running head whole, with the lines it ran on to
};


// A run starts: no running head yet, every head blank, width cells wide.
// header_ref 1 shows a head (and the print page) on the page where it is
// read, 0 from the page after; pp_top 1 shows the print page in effect at
// the page's first line whatever header_ref says.
void header_start(FormatRun& run, std::uint16_t width, std::int16_t header_ref, std::int16_t pp_top);

// A line came from the line builder: once the line bits have moved past the
// header line taken last, the next header line is taken anew.
void header_line_built(FormatRun& run, const txtline& ln, modeword modeflags);

// True when ln is a head for this page only and this page has one already:
// the line is dropped.
bool header_page_only_taken(const FormatRun& run, const txtline& ln);

// ln is a header line: it becomes the running head or this page's own. A
// head that cannot be centred, or a second head for one page, is left off
// with a warning.
void header_take(FormatRun& run, const txtline& ln, pg_settings& pg);

// After a line that stored no blank lines: a header code read while the page
// goes on clears the running head the moment it is read.
void header_code_read(FormatRun& run, const txtline* ln, modeword modeflags, bool page_ends);

// The latest running head (centred and blank-filled), empty before any.
const char* header_running_head(const FormatRun& run);
// The same head whole, as its text had it before the header cut it to its
// line (the lines it ran on to joined by a blank); empty when there is none.
std::string header_whole_head(const FormatRun& run);

// The page about to go out shows no braille page number (the left-hand
// side of an interpoint sheet); its header keeps the print page.
void header_hide_number(FormatRun& run, bool hide);

// A line is about to be built: the print page string it begins under.
void header_line_begins(FormatRun& run, const pg_settings& pg);

// The first line of a page is stored: the print page string it began under
// is the page's top one; with header_ref 0 the page takes over the running head (blank
// before any) and the print page string.
void header_page_begins(FormatRun& run, pg_settings& pg);

// The head of the page about to be written, or null when the header type
// has no header line. first is the page's first stored line.
char* header_choose(FormatRun& run, const pg_settings& pg, const txtline& first);

// A print page indicator left out at the page's top, as the header shows
// that print page: the header shows pp, whatever print pages follow.
void header_top_turn(FormatRun& run, const char* pp);

// The print page whose indicator the page's top left out, empty if none.
const char* header_top_turn_pp(const FormatRun& run);

// The page about to go out ends before print page indicators that go to the
// next page with their text: its header shows pp, the print page before
// them, in place of the newest.
void header_turns_carried(FormatRun& run, const char* pp);

// The print page string the page's header shows.
const char* header_print_page(const FormatRun& run, const pg_settings& pg);

// A page went out: the head for one page is spent.
void header_page_done(FormatRun& run);

// Cells the next line leaves for the page number: on the first line of a
// page numbered on its first line, the number and two blanks; else none.
int header_number_room(FormatRun& run, const pg_settings& pg);

// Puts the page numbers on the page about to be written: into header (which
// may be null) for a page with a header line, else onto line[0] when the
// page has lines and breaks. A number without a roman form is left off
// with a warning.
void header_put_numbers(FormatRun& run, txtline* line, char* header, const char* printpagestr,
                       std::int16_t paginat_ind, std::int16_t header_ind,
                       std::int16_t no_pg_breaks, std::uint16_t pagecount,
                       std::uint16_t linecount, std::uint16_t linelength);

// The head a header line shows: its text without the print page string at
// the left, the number at the right and the blanks around it.
std::string header_head(const char* header);

// Completes header (blank-filled to the page width, NUL-terminated) in
// place: the print page string at the left, the braille page number at the
// right, with the numbers of an earlier page cleared. Returns 0.
int mk_pagehdr(PageNumbers& numbers, char* header, const char* printpagestr, std::uint16_t pagecount,
               std::int16_t paginat_ind);

// Blank-fills line (a QO_LINESIZE buffer) to linelength and puts the page
// number flush right when the text leaves two columns before it. Returns 0,
// or 1 after reporting that the number has no form.
int addnumtoline(PageNumbers& numbers, char* line, std::uint16_t linelength, std::uint16_t pagecount,
                 std::int16_t paginat_ind);
