// Page output: the line store, and each page that goes out as a page of the
// run's page model (book_model.h) written into the embosser-formatted file
// (emb_writer.h): its header line (unless the header type has none), its
// text lines, each ended by a line end, and one form feed unless the run
// has no page breaks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "book_model.h"
#include "format_settings.h"
#include "page_header.h"
#include "page_state.h"

// The page writer of a run: the page being written, and where the run's
// page model stands. In a run that is no book, a volume ends after a page
// that closes with the end-of-volume text the translator writes for $ev (a
// rule of twelve dots-25 cells, then a line ending in a number), as the
// embosser file divides pages; in interpoint a blank page after such an end
// joins the volume as the back of its last sheet.
struct PageWriter {
  BookPage page;                 // the page being written; the caller sets its numbers and head first
  bool counting = false;         // the book's counting run: its pages go nowhere
  bool file_page_open = false;   // bytes of the embosser file's page are written
  bool file_page_blank = true;   // none of them a cell other than a blank
  std::string prev, last;        // its last two lines that hold cells, without blanks around them
  std::size_t in_volume = 0;     // pages of the volume so far
  enum class Due { none, volume, back } due = Due::none;  // after the last page: a new volume, or first a blank back
  std::vector<BookPage> held;    // the kept pages of the embosser file's page not yet complete
};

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

// Writes one page: header (null for none) and linecount lines become
// run.out.page (its numbers and head as the caller set them), which goes into
// the embosser file dest and into run.book. Returns 0, or 1 after a reported
// failure.
int writepg(FormatRun& run, const txtline* line, const char* header, std::uint16_t linecount,
            std::uint16_t pagecount, std::int16_t no_pg_breaks, std::FILE* dest);

// A run's page model begins: the page size and sides of s; the pages kept
// as run.book.keep_pages says.
void book_model_start(FormatRun& run, const FormatSettings& s);

// The run's last page went out: the embosser file's last page, if it has no
// form feed, is counted, and a book has every volume of its plan.
void book_model_end(FormatRun& run);
