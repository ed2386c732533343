// Page assembly: header lines and text lines, the line store, the page
// boundary and the header of each page.
#include "page_assembly.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "book.h"
#include "bounded.h"
#include "chars.h"
#include "report_format.h"
#include "format_run.h"
#include "format_warning.h"
#include "layout.h"
#include "line_builder.h"
#include "page_header.h"
#include "page_output.h"
#include "shared.h"

namespace {

constexpr const char* kModule = "QO_formatexec";

// The locals of one run.
struct Run {
  FormatRun* f;
  std::FILE* source;
  std::FILE* dest;
  std::uint16_t width;
  std::uint16_t pagelength;
  std::uint16_t startpage;
  modeword modeflags = 0;
  modeword svmode = 0;
  std::int16_t EndOfText = 0;
  std::int16_t forcedpage = 0;
  std::int16_t prevforcedpage = 0;
  bool nostore = false;
  bool heading_foot = false;  // blank lines owed after a heading do not fit: the page ends above it
  bool counting = false;       // the book's counting run: pages noted, nothing written
  bool book = false;           // the book's writing run
  std::size_t page_index = 0;  // pages the run has put out
  char top_pp[QO_PPSIZE] = "";  // the counting run: the print page in effect at the page's first line
  std::uint16_t held = 0;       // lines held over at the top of the page being built, but an open block's
};

void reset_line_builder(Run& r) {
  std::int16_t eot = 0;
  QO_bembline(*r.f, r.width, r.pagelength, &r.f->pa.pg, nullptr, &r.modeflags, &r.forcedpage, &eot);
}

std::uint16_t width_of_next_line(const Run& r) {
  int w = r.width;
  if (r.modeflags & (CS_BIT | HD_BIT | HDO_BIT))
    w -= 10;
  else if (r.modeflags & RM_BIT)
    w -= 5;
  else
    w -= header_number_room(*r.f, r.f->pa.pg);
  return static_cast<std::uint16_t>(std::max(w, 1));
}

// Stores ln with the print pages in effect where its text begins and after
// it; begins is null for a line the line builder did not build.
txtline* store_line(Run& r, const txtline* ln, const char* begins) {
  pg_settings& pg = r.f->pa.pg;
  txtline* next = QO_storeline(r.f->pa.line, ln, &pg.linecount, &pg.storecount);
  if (next != nullptr) {
    copy_bounded(r.f->pa.line_pp[pg.storecount - 1], pg.pp);
    copy_bounded(r.f->pa.start_pp[pg.storecount - 1], begins != nullptr ? begins : pg.pp);
  }
  return next;
}

// The print pages of the n stored lines from from move with them to the top.
void move_line_pps(Run& r, std::uint16_t from, std::uint16_t n) {
  std::memmove(r.f->pa.line_pp, r.f->pa.line_pp + from, n * sizeof r.f->pa.line_pp[0]);
  std::memmove(r.f->pa.start_pp, r.f->pa.start_pp + from, n * sizeof r.f->pa.start_pp[0]);
}

// The header line shows the print page, so that an indicator at a page's
// top is left out.
bool header_shows_turn(const pg_settings& pg) {
  return pg.header_ind != HDR_NONE && pg.header_ind != HDR_NUMLINE && !pg.no_pg_breaks;
}

// A line too long to centre or justify is written as it stands.
void align(Run& r, txtline& ln) {
  const pg_settings& pg = r.f->pa.pg;
  if (ln.attribs & CS_BIT) {
    const char* c = QO_BEmbCentre(r.f->layout, ln.text, r.width, 0);
    if (c == nullptr)
      QO_warning(r.f->warnings, qor::Code::format_not_centred, 0,
                 "$cs line of %zu cells cannot be centred with 10 to spare in %d, written as it stands: page %d line %d",
                 std::strlen(ln.text), r.width, pg.pagecount, pg.storecount + 1);
    else
      copy_bounded(ln.text, c);
  } else if (ln.attribs & RM_BIT) {
    const char* c = QO_BEmbRjust(r.f->layout, ln.text, r.width, 0);
    if (c == nullptr)
      QO_warning(r.f->warnings, qor::Code::format_not_justified, 0,
                 "$rm line of %zu cells cannot be justified with 5 to spare in %d, written as it stands: page %d line %d",
                 std::strlen(ln.text), r.width, pg.pagecount, pg.storecount + 1);
    else
      copy_bounded(ln.text, c);
  }
}

// Blank lines owed by SL: stored if they leave a line free on the page,
// else the page ends and the next begins with one blank line. Lines of an
// open block do not move the boundary, so the store bounds them too. Blank
// lines after a heading are the heading's: no page ends between them, and
// when they do not fit, the page ends as a full one would, above the
// heading, which takes them to the next page.
int store_blank_lines(Run& r) {
  pg_settings& pg = r.f->pa.pg;
  const bool after_heading = pg.storecount > 0 && (r.f->pa.line[pg.storecount - 1].attribs & H_BIT);
  // Lines held over at the page's top stand on it before the boundary
  // reaches them.
  const std::uint16_t on = std::max(pg.linecount, r.held);
  if (on + pg.blanklines < r.pagelength) {
    while (pg.blanklines > 0 && pg.linecount < r.pagelength && pg.storecount < r.pagelength) {
      r.f->pa.blankline.text[0] = '\0';
      r.f->pa.blankline.attribs = r.modeflags | (after_heading ? H_BIT : 0);
      r.f->pa.blankline.source = SourceSpan{};
      if (store_line(r, &r.f->pa.blankline, nullptr) == nullptr) return 1;
      --pg.blanklines;
    }
    if (pg.blanklines == 0) r.modeflags &= ~SL_BIT;
  } else if (after_heading && !pg.no_pg_breaks && pg.linecount < on && on == pg.storecount) {
    // Headings held over fill the page with their blank lines: moving them
    // on gains nothing, so they stay, and the next page begins with one.
    pg.linecount = on;
    pg.blanklines = 1;
    r.forcedpage = 1;
  } else if (after_heading && !pg.no_pg_breaks && pg.linecount == pg.storecount) {
    r.heading_foot = true;
  } else {
    pg.linecount = on;
    pg.blanklines = 1;
    r.forcedpage = 1;
  }
  return 0;
}

// One pass of the line loop: one line from the line builder, or the blank
// lines owed. Returns 1 when the run must end with failure.
int line_pass(Run& r) {
  pg_settings& pg = r.f->pa.pg;
  const std::uint16_t w = width_of_next_line(r);
  r.nostore = false;
  txtline* ln = nullptr;
  if (pg.blanklines == 0) {
    header_line_begins(*r.f, pg);
    ln = QO_bembline(*r.f, w, r.pagelength, &pg, r.source, &r.modeflags, &r.forcedpage, &r.EndOfText);
    if (ln == nullptr && !r.EndOfText) return 1;
  }
  if (ln != nullptr) header_line_built(*r.f, *ln, r.modeflags);

  bool header = false;
  if (ln != nullptr && ln->text[0] != '\0') {
    if (header_page_only_taken(*r.f, *ln)) r.nostore = true;
    // A turn at the top of a page: the header line says it already.
    if ((ln->attribs & PPIND_BIT) && pg.storecount == 0 && header_shows_turn(pg)) {
      r.nostore = true;
      header_top_turn(*r.f, pg.pp);
    }
    if (ln->attribs & (HD_BIT | HDO_BIT)) {
      // A header line is never stored as text.
      header_take(*r.f, *ln, pg);
      header = true;
    } else {
      align(r, *ln);
    }
  }
  // A page forced before anything of the run stands on it is ignored.
  if (r.forcedpage && pg.lptr == 0 && pg.linecount == 0 && pg.pagecount == r.startpage) r.forcedpage = 0;
  if (r.forcedpage) {
    if (ln != nullptr) ln->attribs &= ~(H_BIT | BLOCK_BIT);
    pg.linecount = pg.storecount;
  }
  // Empty lines reach the page only as blank lines.
  if (ln != nullptr && ln->text[0] != '\0' && !(ln->attribs & (HD_BIT | HDO_BIT)) && !header &&
      !r.nostore) {
    if (store_line(r, ln, line_builder_start_pp(*r.f)) == nullptr) return 1;
  }
  if (pg.blanklines > 0 && (r.modeflags & SL_BIT)) {
    if (store_blank_lines(r) != 0) return 1;
  } else {
    header_code_read(*r.f, ln, r.modeflags, r.EndOfText || r.forcedpage || pg.storecount >= r.pagelength);
  }
  if (pg.storecount >= 1) header_page_begins(*r.f, pg);
  return 0;
}

// A print page indicator goes with the text after it: a page that would end
// with indicators (and headings just before them) ends above them, and they
// go to the next page. A page of nothing else stays as it is. Returns true
// when lines moved.
bool carry_turns(Run& r) {
  pg_settings& pg = r.f->pa.pg;
  const std::uint16_t end = pg.linecount;
  if (end == 0 || !(r.f->pa.line[end - 1].attribs & PPIND_BIT)) return false;
  std::uint16_t k = end;
  while (k > 0 && (r.f->pa.line[k - 1].attribs & (PPIND_BIT | H_BIT))) --k;
  if (k == 0) return false;
  header_turns_carried(*r.f, r.f->pa.line_pp[k - 1]);
  pg.linecount = k;
  return true;
}

// The print page the page about to go out begins with when it begins at a
// turn: the one its header says in place of the indicator, that of the
// indicator it begins with, or that of a turn without one before its text;
// empty when it goes on with before, the print page the page before ended in.
const char* top_turn(Run& r, const char* before) {
  const pg_settings& pg = r.f->pa.pg;
  if (header_top_turn_pp(*r.f)[0] != '\0') return header_top_turn_pp(*r.f);
  for (std::uint16_t i = 0; i < pg.linecount; ++i) {
    if (r.f->pa.line[i].text[0] == '\0') continue;
    if (r.f->pa.line[i].attribs & PPIND_BIT) return r.f->pa.line_pp[i];
    return std::strcmp(r.f->pa.start_pp[i], before) != 0 ? r.f->pa.start_pp[i] : "";
  }
  return "";
}

// The page before went out: indicators now at the top of the store are at
// the top of this page, and a header line that shows the print page says
// them.
void drop_top_turns(Run& r) {
  pg_settings& pg = r.f->pa.pg;
  if (!header_shows_turn(pg)) return;
  std::uint16_t n = 0;
  while (n < pg.storecount && (r.f->pa.line[n].attribs & PPIND_BIT)) ++n;
  if (n == 0) return;
  header_top_turn(*r.f, r.f->pa.line_pp[n - 1]);
  pg.storecount = static_cast<std::uint16_t>(pg.storecount - n);
  std::memmove(r.f->pa.line, r.f->pa.line + n, pg.storecount * sizeof(txtline));
  move_line_pps(r, n, pg.storecount);
}

// One page: lines until it is full, forced or the text ends, then the
// boundary, the header and the output. Returns 1 when the run must end.
int page_pass(Run& r) {
  pg_settings& pg = r.f->pa.pg;
  r.forcedpage = 0;
  r.heading_foot = false;
  // Header lines are read even into a full page, as they are not stored;
  // blank lines owed to a full page wait for the next, and so does all when
  // the store itself is full, since a head line may turn out to be text.
  while (!r.EndOfText && !r.forcedpage && !r.heading_foot &&
         (pg.storecount < r.pagelength ||
          ((r.modeflags & HD_BIT) && pg.blanklines == 0 && pg.storecount < QO_STORESIZE))) {
    if (line_pass(r) != 0) return 1;
  }
  if (r.EndOfText) pg.linecount = pg.storecount;
  r.svmode = r.modeflags;
  if (!r.forcedpage && !r.EndOfText) {
    const std::uint16_t full = pg.linecount;
    const modeword mode = r.modeflags;
    if (QO_confirmpage(r.f->pa.line, &r.modeflags, pg.storecount, &pg.linecount, pg.pagecount) == 0) {
      QO_warning(r.f->warnings, qor::Code::format_page_boundary, 0,
                 "page boundary cannot move over so many headings and footers, page %d ends where it is full",
                 pg.pagecount);
      pg.linecount = full;
      r.modeflags = mode;
    }
    // A block longer than a page: the page goes out full, the block divided.
    if (pg.linecount == 0) pg.linecount = pg.storecount;
    // Headings that fill the page stay: the page ends before the blank
    // lines, and the next begins with one.
    if (r.heading_foot && pg.linecount == full) {
      pg.blanklines = 1;
      r.forcedpage = 1;
    }
  }
  // Indicators that end the text stay: no text of theirs follows.
  if (!r.EndOfText && !line_builder_spent(*r.f, r.source)) carry_turns(r);
  char* header = header_choose(*r.f, pg, r.f->pa.line[0]);
  if (pg.linecount > 0 || (r.forcedpage && r.prevforcedpage)) {
    std::int16_t nobreaks = r.forcedpage ? 0 : pg.no_pg_breaks;
    const std::uint16_t stored = pg.storecount;
    if (r.counting) {
      // The print pages of the lines that go out: turns in the lines held
      // for the next page are not this page's.
      const char* last = pg.linecount > 0 && pg.storecount > pg.linecount ? r.f->pa.line_pp[pg.linecount - 1] : pg.pp;
      const char* first = "";
      for (std::uint16_t i = 0; i < pg.linecount && first[0] == '\0'; ++i)
        if (std::strcmp(r.f->pa.line_pp[i], r.top_pp) != 0) first = r.f->pa.line_pp[i];
      if (first[0] == '\0' && std::strcmp(last, r.top_pp) != 0) first = last;
      book_count_page(*r.f, r.f->pa.line, pg.linecount, first, last, top_turn(r, r.top_pp));
      copy_bounded(r.top_pp, last);
    }
    if (r.book) {
      if (book_before_page(*r.f, r.page_index, r.dest, r.f->pa.line, &pg.linecount, &pg.storecount, &pg.pagecount) != 0)
        return 1;
      header_hide_number(*r.f, !book_shows_number(*r.f));
    }
    const char* shown_pp = header_print_page(*r.f, pg);
    if (pg.ueb) shown_pp = QO_ueb_print_page(r.f->numbers, shown_pp);
    if (QO_mkpage(*r.f, r.f->pa.line, header, shown_pp, pg.paginat_ind, pg.header_ind, nobreaks, &pg.pagecount,
                  &pg.linecount, &pg.storecount, r.width, r.dest) != 0)
      return 1;
    // The held lines' print pages move down with them.
    move_line_pps(r, static_cast<std::uint16_t>(stored - pg.storecount), pg.storecount);
    if (r.book && book_after_page(*r.f, r.page_index, r.dest) != 0) return 1;
    ++r.page_index;
    if (!r.counting) qor::phase_page(r.f->hooks);
  }
  if (!r.counting) qor::phase_step(r.f->hooks, std::ftell(r.source), -1);
  r.modeflags = r.svmode;
  r.svmode = 0;
  r.prevforcedpage = r.forcedpage;
  header_page_done(*r.f);
  drop_top_turns(r);
  // Those of an open block wait for it to end.
  r.held = pg.storecount;
  while (r.held > 0 && (r.f->pa.line[r.held - 1].attribs & BLOCK_BIT)) --r.held;
  return 0;
}

// Nothing to format: no braille word, only blanks and format codes (words
// that begin with byte 1), as a document of codes alone translates.
bool source_is_empty(std::FILE* source) {
  const long at = std::ftell(source);
  bool word_start = true, in_code = false;
  int c;
  while ((c = std::getc(source)) != EOF) {
    const bool space = qor::is_space(static_cast<unsigned char>(c));
    if (word_start && !space) in_code = c == 1;
    if (!space && !in_code) break;
    word_start = space;
  }
  const bool empty = c == EOF && !std::ferror(source);
  std::fseek(source, at, SEEK_SET);
  return empty;
}

void set_up(Run& r, const FormatSettings& s) {
  const std::int16_t header_ind = s.header_ind;
  pg_settings& pg = r.f->pa.pg;
  pg = pg_settings{};
  pg.pagecount = r.startpage != 0 ? r.startpage : 1;
  pg.abslinelength = r.width;
  pg.header_ind = header_ind;
  pg.ppind = s.ppind;
  pg.grade = s.grade;
  pg.ueb = s.ueb;
  header_start(*r.f, r.width, s.header_ref, s.header_pp_top);
  book_model_start(*r.f, s);
  if (r.pagelength > 0 && header_ind == HDR_INPAGE) --r.pagelength;
  if (r.pagelength == 0) {
    pg.no_pg_breaks = 1;
    r.pagelength = QO_STORESIZE;
  }
  abrt = 0;
}

ssize_t discard(void*, const char*, std::size_t size) { return static_cast<ssize_t>(size); }

// The book's counting run: the whole document laid out into nothing, each
// page noted, then the plan; the formatter's state and the source as they
// were before it, for the writing run. Returns 1 when the run failed.
int count_book(Run& r, const FormatSettings& s) {
  const bool quiet = r.f->warnings.quiet;
  const long at = std::ftell(r.source);
  std::FILE* sink = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, discard, nullptr, nullptr});
  if (sink == nullptr) {
    QO_error(qor::Code::format_book, kModule, "Cannot lay the book out");
    return 1;
  }
  r.dest = sink;
  r.counting = true;
  book_start(*r.f, s, r.width, r.pagelength);
  r.f->warnings.quiet = true;
  r.f->out.counting = true;
  int failed = 0;
  while (!r.EndOfText && failed == 0) failed = page_pass(r);
  r.f->out.counting = false;
  r.f->warnings.quiet = quiet;
  reset_line_builder(r);
  std::fclose(sink);
  if (failed != 0) return 1;
  // The writing run starts where the counting run did (set_up gives it the
  // grade again).
  std::fseek(r.source, at, SEEK_SET);
  r.f->lb = LineBuilder{};
  r.f->reader = WordReader{};
  r.f->layout = Layout{};
  book_plan(*r.f);
  return 0;
}

}  // namespace

int QO_checkpagesize(std::uint16_t linelength, std::uint16_t pagelength, std::int16_t header_ind) {
  if (linelength < 1 || linelength > QO_MAXPAGEWIDTH) {
    QO_docerror(qor::Code::format_page_width, kModule, "Page width %d not supported: 1 to %d characters",
                linelength, QO_MAXPAGEWIDTH);
    return 0;
  }
  // Two text lines at least, so that the blank lines of SL always find a page.
  const int header_line = header_ind == HDR_INPAGE ? 1 : 0;
  const int least = 2 + header_line;
  const int most = static_cast<int>(QO_STORESIZE) + header_line;
  if (pagelength != 0 && (pagelength < least || pagelength > most)) {
    QO_docerror(qor::Code::format_page_length, kModule, "Page length %d not supported: 0 or %d to %d lines",
                pagelength, least, most);
    return 0;
  }
  return 1;
}

int QO_confirmpage(const txtline* line, modeword* attribs, std::uint16_t pagesize,
                   std::uint16_t* linecount, std::uint16_t /*pagecount*/) {
  const int S = pagesize;
  const int B = S - *linecount;
  int i = *linecount - 1;
  modeword M = *attribs;
  bool moved = false;
  while (i >= 0 && ((line[i].attribs & H_BIT) || ((line[i].attribs & BLOCK_BIT) && (M & BLOCK_BIT)) ||
                    (M & FT_BIT))) {
    if (B != 0 && !(M & BLOCK_BIT)) {
      i -= B;
      if (i < 0) break;
    } else if (B == S && (M & BLOCK_BIT)) {
      break;
    }
    M = line[i].attribs;
    --i;
    moved = true;
  }
  *attribs = M;
  // A page that holds one line and moves nothing is not a failure.
  if (i < 0 || (i == 0 && !moved)) return -1;
  *linecount = static_cast<std::uint16_t>(i + 1);
  return i;
}

int QO_formatexec(FormatRun& run, std::FILE* source, std::FILE* dest, const char* infl_name,
                  const char* outfl_name, const FormatSettings& s) {
  const std::uint16_t linelength = s.linelength;
  const std::uint16_t pagelength = s.pagelength;
  const std::int16_t header_ind = s.header_ind;
  const std::int16_t ScreenOn = s.ScreenOn;
  Run r{&run, source, dest, linelength, pagelength, s.startpage};
  if (ScreenOn && qor::phase_logs(run.hooks)) {
    std::printf("\n\nQOR Formatting Process   Version %s", QO_FORMAT_VERSION);
    std::printf("\nFormatting the following source file: %s", infl_name);
    std::printf("\nTo the following destination file: %s\n", outfl_name);
  }
  qor::phase_begin(run.hooks, "Formatting", infl_name, source, ScreenOn != 0);
  if (QO_checkpagesize(linelength, pagelength, header_ind) == 0) return 1;
  set_up(r, s);
  // The opening lines reach a log once the run is set up, so that a
  // control-C after them finds the run's own abort flag.
  std::fflush(stdout);
  if (source_is_empty(source)) {
    QO_docerror(qor::Code::format_empty, kModule, "Empty file .. Nothing to format!");
    return 0;
  }
  if (book_wanted(s)) {
    if (count_book(r, s) != 0) return 1;
    r = Run{&run, source, dest, linelength, pagelength, s.startpage};
    r.book = true;
    set_up(r, s);
  }
  while (!r.EndOfText) {
    if (page_pass(r) != 0) {
      reset_line_builder(r);
      return 1;
    }
  }
  reset_line_builder(r);
  book_model_end(run);
  return 0;
}
