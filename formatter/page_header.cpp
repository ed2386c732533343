// Page headers: the running head and the head for one page, and the numbers
// of the header line or of a page's first line.
#include "page_header.h"

#include <algorithm>
#include <cstring>

#include "bounded.h"
#include "console.h"
#include "format_warning.h"
#include "layout.h"
#include "page_header_testing.h"
#include "page_numbers.h"

namespace {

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
};

PageHeader g_hdr;

void blanks(char (&buf)[QO_HEADERSIZE], std::uint16_t width) {
  std::size_t n = std::min<std::size_t>(width, QO_HEADERSIZE - 1);
  std::memset(buf, ' ', n);
  buf[n] = '\0';
}

bool all_blank(const char* s) { return s[std::strspn(s, " ")] == '\0'; }

}  // namespace

void reset_page_header() { g_hdr = PageHeader{}; }

void header_start(std::uint16_t width, std::int16_t header_ref, std::int16_t pp_top) {
  g_hdr = PageHeader{};
  g_hdr.width = width;
  g_hdr.header_ref = header_ref;
  g_hdr.pp_top = pp_top;
  g_hdr.top_due = true;
  blanks(g_hdr.spaceheader, width);
  copy_bounded(g_hdr.old_header, g_hdr.spaceheader);
  copy_bounded(g_hdr.ovrwrt_header, g_hdr.spaceheader);
}

void header_line_built(const txtline& ln, modeword modeflags) {
  if (g_hdr.taken && (ln.attribs & (HD_BIT | HDO_BIT)) == (modeflags & (HD_BIT | HDO_BIT)))
    g_hdr.taken = false;
}

bool header_page_only_taken(const txtline& ln) {
  return (ln.attribs & HDO_BIT) != 0 && g_hdr.page_only_taken;
}

void header_take(const txtline& ln, pg_settings& pg) {
  if (g_hdr.taken) {
    QO_warning(qor::Code::format_head_after_head, 0, "a head right after another, left off: page %d",
               pg.pagecount);
  } else {
    const char* centred = QO_BEmbCentre(ln.text, g_hdr.width, 0);
    char hdr[QO_HEADERSIZE];
    if (centred == nullptr || !copy_bounded(hdr, centred) || QO_BEmbPad(hdr, g_hdr.width) == nullptr) {
      QO_warning(qor::Code::format_head_not_centred, 0,
                 "head of %zu cells cannot be centred with 10 to spare in %d, left off: page %d",
                 std::strlen(ln.text), g_hdr.width, pg.pagecount);
    } else if (!(ln.attribs & HDO_BIT)) {
      copy_bounded(g_hdr.cur_header, hdr);
    } else if (!g_hdr.page_only_taken) {
      copy_bounded(g_hdr.ovrwrt_header, hdr);
      g_hdr.page_only_taken = true;
    } else {
      QO_warning(qor::Code::format_second_hdo, 0, "a second $hdo head for one page, left off: page %d",
                 pg.pagecount);
    }
  }
  pg.lptr = 0;
  g_hdr.taken = true;
}

void header_code_read(const txtline* ln, modeword modeflags, bool page_ends) {
  if ((modeflags & HD_BIT) && !g_hdr.taken && ln != nullptr &&
      !(ln->attribs & (CS_BIT | RM_BIT | BLOCK_BIT)) && !page_ends)
    g_hdr.cur_header[0] = '\0';
}

const char* header_running_head() { return g_hdr.cur_header; }

void header_hide_number(bool hide) { g_hdr.hide_number = hide; }

void header_line_begins(const pg_settings& pg) { copy_bounded(g_hdr.line_pp, pg.pp); }

void header_page_begins(pg_settings& pg) {
  if (g_hdr.top_due) {
    g_hdr.top_due = false;
    // Before any print page, the first one met is the top's.
    copy_bounded(g_hdr.top_pp, g_hdr.line_pp[0] != '\0' ? g_hdr.line_pp : pg.pp);
  }
  if (!g_hdr.swap_due) return;
  g_hdr.swap_due = false;
  if (!g_hdr.header_ref) {
    // A page before any running head keeps the blank head.
    copy_bounded(g_hdr.old_header, g_hdr.cur_header[0] != '\0' ? g_hdr.cur_header : g_hdr.spaceheader);
    copy_bounded(pg.oldpp, pg.pp);
  }
}

char* header_choose(const pg_settings& pg, const txtline& first) {
  if (pg.header_ind == HDR_NONE || pg.header_ind == HDR_NUMLINE) return nullptr;
  if (!all_blank(g_hdr.ovrwrt_header)) return g_hdr.ovrwrt_header;
  if (pg.storecount > 0 && (first.attribs & TT_BIT) && (first.attribs & SL_BIT)) return g_hdr.spaceheader;
  if (g_hdr.header_ref && g_hdr.cur_header[0] != '\0') return g_hdr.cur_header;
  if (!g_hdr.header_ref) return g_hdr.old_header;
  return g_hdr.spaceheader;
}

void header_top_turn(const char* pp) { copy_bounded(g_hdr.turn_pp, pp); }

const char* header_top_turn_pp() { return g_hdr.turn_pp; }

void header_turns_carried(const char* pp) {
  copy_bounded(g_hdr.carried_pp, pp);
  g_hdr.carried = true;
}

const char* header_print_page(const pg_settings& pg) {
  if (g_hdr.pp_top) return g_hdr.top_due ? pg.pp : g_hdr.top_pp;
  if (!g_hdr.header_ref) return pg.oldpp;
  // The newest print page, but for one that begins at the top in place of
  // its indicator: a later one has its indicator on the page.
  if (g_hdr.turn_pp[0] != '\0') return g_hdr.turn_pp;
  return g_hdr.carried ? g_hdr.carried_pp : pg.pp;
}

void header_page_done() {
  g_hdr.top_due = true;
  g_hdr.turn_pp[0] = '\0';
  g_hdr.carried = false;
  if (!g_hdr.header_ref) g_hdr.swap_due = true;
  g_hdr.page_only_taken = false;
  blanks(g_hdr.ovrwrt_header, g_hdr.width);
}

int header_number_room(const pg_settings& pg) {
  if (pg.header_ind != HDR_NUMLINE || pg.linecount != 0) return 0;
  const char* num = QO_pagenumber(pg.pagecount, pg.paginat_ind);
  return (num != nullptr ? static_cast<int>(std::strlen(num)) : 0) + 2;
}

void header_put_numbers(txtline* line, char* header, const char* printpagestr,
                        std::int16_t paginat_ind, std::int16_t header_ind,
                        std::int16_t no_pg_breaks, std::uint16_t pagecount,
                        std::uint16_t linecount, std::uint16_t linelength) {
  const bool header_line = header_ind != HDR_NONE && header_ind != HDR_NUMLINE && header != nullptr;
  // An empty page has no first line to number; line 0 of the store may
  // then be a held-back line of the next page.
  const bool first_line = !header_line && header_ind == HDR_NUMLINE && no_pg_breaks == 0 && linecount > 0;
  if (!header_line && !first_line) return;
  if (g_hdr.hide_number) {
    if (header_line) {
      mk_pagehdr(header, printpagestr, pagecount, paginat_ind);
      const std::size_t width = std::strlen(header);
      for (std::size_t i = width; i > 0 && header[i - 1] != ' '; --i) header[i - 1] = ' ';
    }
    return;
  }
  if (QO_pagenumber(pagecount, paginat_ind) == nullptr) {
    QO_warning(qor::Code::format_no_roman, 0, "page %d has no roman numeral (1 to 4999), its number left off",
               pagecount);
    if (first_line) return;
  }
  if (header_line)
    mk_pagehdr(header, printpagestr, pagecount, paginat_ind);
  else
    addnumtoline(line[0].text, linelength, pagecount, paginat_ind);
}

int mk_pagehdr(char* header, const char* printpagestr, std::uint16_t pagecount,
               std::int16_t paginat_ind) {
  const std::size_t width = std::strlen(header);
  // Clear the print page string and the page number an earlier page left.
  for (std::size_t i = 0; i < width && header[i] != ' '; ++i) header[i] = ' ';
  for (std::size_t i = width; i > 0 && header[i - 1] != ' '; --i) header[i - 1] = ' ';

  std::size_t s = std::strspn(header, " ");
  if (s > 0) {
    std::size_t n = std::min(std::strlen(printpagestr), s - 1);
    std::memcpy(header, printpagestr, n);
  }
  std::size_t t = 0;
  while (t < width && header[width - 1 - t] == ' ') ++t;

  const char* num = QO_pagenumber(pagecount, paginat_ind);
  if (num == nullptr) return 0;
  std::size_t n = std::min(std::strlen(num), width);
  // One blank at least between the header text and the number.
  if (n + 1 > t && width > n) header[width - n - 1] = ' ';
  std::memcpy(header + width - n, num, n);
  return 0;
}

int addnumtoline(char* line, std::uint16_t linelength, std::uint16_t pagecount,
                 std::int16_t paginat_ind) {
  // The line never grows past its buffer.
  const int width = linelength < QO_LINESIZE - 1 ? linelength : static_cast<int>(QO_LINESIZE - 1);
  const int len = static_cast<int>(strnlen(line, QO_LINESIZE - 1));
  for (int i = len; i < width; ++i) line[i] = ' ';
  if (len < width) line[width] = '\0';
  const char* num = QO_pagenumber(pagecount, paginat_ind);
  if (num == nullptr) {
    QO_docerror(qor::Code::format_page_number, "addnumtoline",
                "Error attaching page-number to top line of text: page %d", pagecount);
    return 1;
  }
  const int numlen = static_cast<int>(std::strlen(num));
  if (len <= width - numlen - 2) copy_bounded(line + (width - numlen), static_cast<std::size_t>(numlen) + 1, num);
  return 0;
}
