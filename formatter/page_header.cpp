// Page headers: the running head and the head for one page, and the numbers
// of the header line or of a page's first line.
#include "page_header.h"

#include <algorithm>
#include <cstring>

#include "bounded.h"
#include "report_format.h"
#include "format_run.h"
#include "format_warning.h"
#include "layout.h"
#include "page_numbers.h"

namespace {

void blanks(char (&buf)[QO_HEADERSIZE], std::uint16_t width) {
  std::size_t n = std::min<std::size_t>(width, QO_HEADERSIZE - 1);
  std::memset(buf, ' ', n);
  buf[n] = '\0';
}

bool all_blank(const char* s) { return s[std::strspn(s, " ")] == '\0'; }

}  // namespace

void header_start(FormatRun& run, std::uint16_t width, std::int16_t header_ref, std::int16_t pp_top) {
  run.hdr = PageHeader{};
  run.hdr.width = width;
  run.hdr.header_ref = header_ref;
  run.hdr.pp_top = pp_top;
  run.hdr.top_due = true;
  blanks(run.hdr.spaceheader, width);
  copy_bounded(run.hdr.old_header, run.hdr.spaceheader);
  copy_bounded(run.hdr.ovrwrt_header, run.hdr.spaceheader);
}

void header_line_built(FormatRun& run, const txtline& ln, modeword modeflags) {
  if (run.hdr.taken && (ln.attribs & (HD_BIT | HDO_BIT)) == (modeflags & (HD_BIT | HDO_BIT)))
    run.hdr.taken = false;
}

bool header_page_only_taken(const FormatRun& run, const txtline& ln) {
  return (ln.attribs & HDO_BIT) != 0 && run.hdr.page_only_taken;
}

void header_take(FormatRun& run, const txtline& ln, pg_settings& pg) {
  if (ln.attribs & HDMORE_BIT) {
    // The rest of a head longer than its line: the header keeps what fit.
    if (!(ln.attribs & HDO_BIT)) {
      const char* t = ln.text + std::strspn(ln.text, " ");
      std::size_t n = std::strlen(t);
      while (n > 0 && t[n - 1] == ' ') --n;
      if (n > 0) run.hdr.whole_head += " " + std::string(t, n);
    }
  } else if (run.hdr.taken) {
    QO_warning(run.warnings, qor::Code::format_head_after_head, 0, "a head right after another, left off: page %d", pg.pagecount);
  } else {
    const char* centred = QO_BEmbCentre(run.layout, ln.text, run.hdr.width, 0);
    char hdr[QO_HEADERSIZE];
    if (centred == nullptr || !copy_bounded(hdr, centred) || QO_BEmbPad(hdr, run.hdr.width) == nullptr) {
      QO_warning(run.warnings, qor::Code::format_head_not_centred, 0,
                 "head of %zu cells cannot be centred with 10 to spare in %d, left off: page %d",
                 std::strlen(ln.text), run.hdr.width, pg.pagecount);
    } else if (!(ln.attribs & HDO_BIT)) {
      copy_bounded(run.hdr.cur_header, hdr);
      const char* t = ln.text + std::strspn(ln.text, " ");
      std::size_t n = std::strlen(t);
      while (n > 0 && t[n - 1] == ' ') --n;
      run.hdr.whole_head.assign(t, n);
    } else if (!run.hdr.page_only_taken) {
      copy_bounded(run.hdr.ovrwrt_header, hdr);
      run.hdr.page_only_taken = true;
    } else {
      QO_warning(run.warnings, qor::Code::format_second_hdo, 0, "a second $hdo head for one page, left off: page %d", pg.pagecount);
    }
  }
  pg.lptr = 0;
  run.hdr.taken = true;
}

void header_code_read(FormatRun& run, const txtline* ln, modeword modeflags, bool page_ends) {
  if ((modeflags & HD_BIT) && !run.hdr.taken && ln != nullptr &&
      !(ln->attribs & (CS_BIT | RM_BIT | BLOCK_BIT)) && !page_ends)
    run.hdr.cur_header[0] = '\0';
}

const char* header_running_head(const FormatRun& run) { return run.hdr.cur_header; }

std::string header_whole_head(const FormatRun& run) {
  return all_blank(run.hdr.cur_header) ? std::string() : run.hdr.whole_head;
}

void header_hide_number(FormatRun& run, bool hide) { run.hdr.hide_number = hide; }

void header_line_begins(FormatRun& run, const pg_settings& pg) { copy_bounded(run.hdr.line_pp, pg.pp); }

void header_page_begins(FormatRun& run, pg_settings& pg) {
  if (run.hdr.top_due) {
    run.hdr.top_due = false;
    // Before any print page, the first one met is the top's.
    copy_bounded(run.hdr.top_pp, run.hdr.line_pp[0] != '\0' ? run.hdr.line_pp : pg.pp);
  }
  if (!run.hdr.swap_due) return;
  run.hdr.swap_due = false;
  if (!run.hdr.header_ref) {
    // A page before any running head keeps the blank head.
    copy_bounded(run.hdr.old_header, run.hdr.cur_header[0] != '\0' ? run.hdr.cur_header : run.hdr.spaceheader);
    copy_bounded(pg.oldpp, pg.pp);
  }
}

char* header_choose(FormatRun& run, const pg_settings& pg, const txtline& first) {
  if (pg.header_ind == HDR_NONE || pg.header_ind == HDR_NUMLINE) return nullptr;
  if (!all_blank(run.hdr.ovrwrt_header)) return run.hdr.ovrwrt_header;
  if (pg.storecount > 0 && (first.attribs & TT_BIT) && (first.attribs & SL_BIT)) return run.hdr.spaceheader;
  if (run.hdr.header_ref && run.hdr.cur_header[0] != '\0') return run.hdr.cur_header;
  if (!run.hdr.header_ref) return run.hdr.old_header;
  return run.hdr.spaceheader;
}

void header_top_turn(FormatRun& run, const char* pp) { copy_bounded(run.hdr.turn_pp, pp); }

const char* header_top_turn_pp(const FormatRun& run) { return run.hdr.turn_pp; }

void header_turns_carried(FormatRun& run, const char* pp) {
  copy_bounded(run.hdr.carried_pp, pp);
  run.hdr.carried = true;
}

const char* header_print_page(const FormatRun& run, const pg_settings& pg) {
  if (run.hdr.pp_top) return run.hdr.top_due ? pg.pp : run.hdr.top_pp;
  if (!run.hdr.header_ref) return pg.oldpp;
  // The newest print page, but for one that begins at the top in place of
  // its indicator: a later one has its indicator on the page.
  if (run.hdr.turn_pp[0] != '\0') return run.hdr.turn_pp;
  return run.hdr.carried ? run.hdr.carried_pp : pg.pp;
}

void header_page_done(FormatRun& run) {
  run.hdr.top_due = true;
  run.hdr.turn_pp[0] = '\0';
  run.hdr.carried = false;
  if (!run.hdr.header_ref) run.hdr.swap_due = true;
  run.hdr.page_only_taken = false;
  blanks(run.hdr.ovrwrt_header, run.hdr.width);
}

int header_number_room(FormatRun& run, const pg_settings& pg) {
  if (pg.header_ind != HDR_NUMLINE || pg.linecount != 0) return 0;
  const char* num = QO_pagenumber(run.numbers, pg.pagecount, pg.paginat_ind);
  return (num != nullptr ? static_cast<int>(std::strlen(num)) : 0) + 2;
}

void header_put_numbers(FormatRun& run, txtline* line, char* header, const char* printpagestr,
                        std::int16_t paginat_ind, std::int16_t header_ind,
                        std::int16_t no_pg_breaks, std::uint16_t pagecount,
                        std::uint16_t linecount, std::uint16_t linelength) {
  const bool header_line = header_ind != HDR_NONE && header_ind != HDR_NUMLINE && header != nullptr;
  // An empty page has no first line to number; line 0 of the store may
  // then be a held-back line of the next page.
  const bool first_line = !header_line && header_ind == HDR_NUMLINE && no_pg_breaks == 0 && linecount > 0;
  if (!header_line && !first_line) return;
  if (run.hdr.hide_number) {
    if (header_line) {
      mk_pagehdr(run.numbers, header, printpagestr, pagecount, paginat_ind);
      const std::size_t width = std::strlen(header);
      for (std::size_t i = width; i > 0 && header[i - 1] != ' '; --i) header[i - 1] = ' ';
    }
    return;
  }
  if (QO_pagenumber(run.numbers, pagecount, paginat_ind) == nullptr) {
    QO_warning(run.warnings, qor::Code::format_no_roman, 0, "page %d has no roman numeral (1 to 4999), its number left off", pagecount);
    if (first_line) return;
  }
  const char* num = QO_pagenumber(run.numbers, pagecount, paginat_ind);
  std::string shown = num != nullptr ? num : "";
  if (header_line) {
    mk_pagehdr(run.numbers, header, printpagestr, pagecount, paginat_ind);
  } else {
    const int width = linelength < QO_LINESIZE - 1 ? linelength : static_cast<int>(QO_LINESIZE - 1);
    // addnumtoline leaves the number off a line with too little room.
    if (static_cast<int>(strnlen(line[0].text, QO_LINESIZE - 1)) > width - static_cast<int>(shown.size()) - 2)
      shown.clear();
    addnumtoline(run.numbers, line[0].text, linelength, pagecount, paginat_ind);
  }
  run.out.page.number_shown = shown;
}

std::string header_head(const char* header) {
  std::string h(header);
  const std::size_t width = h.size();
  for (std::size_t i = 0; i < width && h[i] != ' '; ++i) h[i] = ' ';
  for (std::size_t i = width; i > 0 && h[i - 1] != ' '; --i) h[i - 1] = ' ';
  const std::size_t a = h.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return h.substr(a, h.find_last_not_of(' ') - a + 1);
}

int mk_pagehdr(PageNumbers& numbers, char* header, const char* printpagestr, std::uint16_t pagecount,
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

  const char* num = QO_pagenumber(numbers, pagecount, paginat_ind);
  if (num == nullptr) return 0;
  std::size_t n = std::min(std::strlen(num), width);
  // One blank at least between the header text and the number.
  if (n + 1 > t && width > n) header[width - n - 1] = ' ';
  std::memcpy(header + width - n, num, n);
  return 0;
}

int addnumtoline(PageNumbers& numbers, char* line, std::uint16_t linelength, std::uint16_t pagecount,
                 std::int16_t paginat_ind) {
  // The line never grows past its buffer.
  const int width = linelength < QO_LINESIZE - 1 ? linelength : static_cast<int>(QO_LINESIZE - 1);
  const int len = static_cast<int>(strnlen(line, QO_LINESIZE - 1));
  for (int i = len; i < width; ++i) line[i] = ' ';
  if (len < width) line[width] = '\0';
  const char* num = QO_pagenumber(numbers, pagecount, paginat_ind);
  if (num == nullptr) {
    QO_docerror(qor::Code::format_page_number, "addnumtoline",
                "Error attaching page-number to top line of text: page %d", pagecount);
    return 1;
  }
  const int numlen = static_cast<int>(std::strlen(num));
  if (len <= width - numlen - 2) copy_bounded(line + (width - numlen), static_cast<std::size_t>(numlen) + 1, num);
  return 0;
}
