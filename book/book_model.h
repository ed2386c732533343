// The page model: the book a format run lays out, as volumes of pages of
// lines of braille ASCII, each line with the place in the translated braille
// file its words came from. The format phase fills it page by page as the
// pages go out; the embosser file is written from it (emb_writer.h), and
// the PEF book takes its volumes and sides from it.
//
// A model keeps every page only when asked (keep_pages): QORONDEL's run
// keeps the counts alone, so that its memory does not grow with the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where a line came from: byte offsets in the translated braille file (the
// format phase's input), from the first byte of the line's first word to one
// past the last byte of its last word. Format codes on the line are inside
// the span when they stand between its words, outside it when they stand
// before the first or after the last. A word divided at the line end counts
// whole on both lines. Empty (begin == end) for a line the formatter makes
// alone: blank lines, print page indicators, the book's title pages,
// contents and end texts, and text that codes write (99, CPYPP).
struct SourceSpan {
  std::int64_t begin = 0;
  std::int64_t end = 0;
  bool empty() const { return begin == end; }
};

struct BookLine {
  std::string text;   // the cells as the line is written, without its line end
  SourceSpan source;
};

// One page as the format phase writes it: one call of the page writer. A
// page without a form feed (a run without page breaks) runs on in the
// embosser file into the next.
struct BookPage {
  bool has_header = false;       // the header line is the page's first line
  std::string header;            // as written: print page at the left, the head, the number at the right
  std::vector<BookLine> lines;   // the text lines under it
  std::uint16_t braille_number = 0;  // the braille page counter for the page (its number in its volume)
  std::string number_shown;      // the braille page number as it stands on the page ("#AB", ";XIV"); empty when none does
  std::string print_page;        // the print page string the header shows; empty for none
  std::string running_head;      // the head the header shows, without numbers and blanks; empty for none
  bool form_feed = false;        // the page ends with a form feed
};

struct BookVolume {
  // Pages of the volume as the embosser file divides them (each ended by a
  // form feed, or by the end of the file), title pages, contents and blank
  // sides included.
  std::size_t page_count = 0;
  std::vector<BookPage> pages;   // every page written, when the book keeps them
};

struct BrailleBook {
  bool keep_pages = false;       // set by the caller before the run: keep every page, not the counts alone
  std::uint16_t width = 0;       // cells per line
  std::uint16_t length = 0;      // lines per page, header line included; 0 for a run without page breaks
  bool duplex = false;           // interpoint: each braille page is one side of a sheet
  std::vector<BookVolume> volumes;
};

// The pages of each volume, as the PEF writer takes them.
inline std::vector<std::size_t> book_volume_sizes(const BrailleBook& book) {
  std::vector<std::size_t> sizes;
  for (const BookVolume& v : book.volumes) sizes.push_back(v.page_count);
  return sizes;
}
