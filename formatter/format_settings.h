// The settings of one format run, as the driver hands them to the format
// phase: named fields, so that no two numbers of one type change places.
#pragma once

#include <cstdint>

#include "page_state.h"

struct FormatSettings {
  std::uint16_t linelength = 40;         // cells per line, 1 to 47
  std::uint16_t pagelength = 25;         // lines per page; 0 is a run without page breaks
  std::uint16_t startpage = 1;           // braille number of the first page
  std::int16_t header_ind = HDR_INPAGE;  // header type
  std::int16_t header_ref = 1;           // 1 a head shows from the page it is read on, 0 from the next
  std::int16_t reportflag = 0;           // create the report file
  std::int16_t ScreenOn = 0;             // banner and page count on the console
  std::int16_t ppind = PPIND_NONE;       // print page indicators in the text, and their form
  std::int16_t header_pp_top = 0;        // 1 the header shows the print page at the page's top, 0 the newest
  std::int16_t ueb = 0;                  // 1 the book's own words (title page, contents, end texts) in UEB
  std::uint16_t volume_pages = 0;        // most braille pages in a volume; 0 one volume, no title page
  std::int16_t running_numbers = 0;      // 1 braille page numbers run on through the volumes
  std::int16_t contents = 0;             // 1 a contents list at the front of the first volume
  std::int16_t interpoint = 0;           // 1 both sides of the paper, each a braille page
  std::int16_t grade = 0;                // the translation's grade, 1 or 2, which $G toggles and word
                                         // division follows; 0 unknown (a translated file formatted alone)
};
