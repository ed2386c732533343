#include "page_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "report_format.h"
#include "emb_writer.h"
#include "format_run.h"
#include "shared.h"
#include "terminal.h"

txtline* QO_storeline(txtline* line, const txtline* linep, std::uint16_t* linecount,
                      std::uint16_t* storecount) {
  if (*storecount >= QO_STORESIZE) {
    QO_docerror(qor::Code::format_line_store, "QO_storeline", "Line store overflow .. Page too big");
    return nullptr;
  }
  line[*storecount] = *linep;
  ++*storecount;
  // The lines of an open block stay held back until the block ends.
  if (!(linep->attribs & BLOCK_BIT)) *linecount = *storecount;
  return &line[*storecount];
}

namespace {

// The last two lines of a page that hold cells, as the volume's end is told
// by them: without the blanks around them; a line of more than 80 cells
// after its leading blanks is none of the end's.
constexpr std::size_t kKeptCells = 80;

// The content of a line that holds cells, into out; false for a blank one.
bool line_content(std::string_view text, std::string& out) {
  const std::size_t a = text.find_first_not_of(' ');
  if (a == std::string_view::npos) return false;
  if (text.size() - a > kKeptCells)
    out.assign(1, '\x01');
  else
    out.assign(text.substr(a, text.find_last_not_of(' ') - a + 1));
  return true;
}

// The embosser file's page goes on with page: its last two lines that hold
// cells are found from the page's end.
template <class LineAt>
void note_file_lines(PageWriter& w, const char* header, std::size_t n, LineAt line) {
  if (header != nullptr || n > 0) w.file_page_open = true;
  std::size_t found = 0;
  std::string content;
  auto take = [&](std::string_view text) {
    if (!line_content(text, content)) return;
    w.file_page_blank = false;
    // The first found is the page's last; the buffers change places, so
    // that no line allocates.
    if (found++ == 0) {
      std::swap(w.prev, w.last);
      std::swap(w.last, content);
    } else {
      std::swap(w.prev, content);
    }
  };
  for (std::size_t i = n; i > 0 && found < 2; --i) take(line(i - 1));
  if (found < 2 && header != nullptr) take(header);
}

void note_file_lines(PageWriter& w, const BookPage& page) {
  note_file_lines(w, page.has_header ? page.header.c_str() : nullptr, page.lines.size(),
                  [&page](std::size_t i) { return std::string_view(page.lines[i].text); });
}

bool is_volume_rule(const std::string& s) { return s == "333333333333"; }

// Ends in the number sign and at least one digit (A-J in either case),
// after the words.
bool ends_in_volume_number(const std::string& s) {
  std::size_t i = s.size();
  while (i > 0 && ((s[i - 1] >= 'A' && s[i - 1] <= 'J') || (s[i - 1] >= 'a' && s[i - 1] <= 'j'))) --i;
  return i < s.size() && i >= 2 && s[i - 1] == '#';
}

BookVolume& volume(BrailleBook& b, std::size_t v) {
  while (b.volumes.size() <= v) b.volumes.emplace_back();
  return b.volumes[v];
}

// An embosser file's page is complete: it joins its volume, with the
// pages of the model it was written as when the book keeps them.
void file_page_done(FormatRun& run) {
  PageWriter& w = run.out;
  BrailleBook& b = run.book;
  const bool ends = is_volume_rule(w.prev) && ends_in_volume_number(w.last);
  const bool blank = w.file_page_blank;
  w.file_page_open = false;
  w.file_page_blank = true;
  w.prev.clear();
  w.last.clear();
  std::size_t v = b.volumes.empty() ? 0 : b.volumes.size() - 1;
  if (!run.plan.vols.empty()) {
    v = run.plan.cur;  // a book: its volumes are the plan's
  } else if (w.due == PageWriter::Due::back && blank) {
    w.due = PageWriter::Due::volume;
  } else {
    if (w.due != PageWriter::Due::none) {
      ++v;
      w.in_volume = 0;
      w.due = PageWriter::Due::none;
    }
    ++w.in_volume;
    if (ends) w.due = b.duplex && w.in_volume % 2 == 1 ? PageWriter::Due::back : PageWriter::Due::volume;
  }
  BookVolume& vol = volume(b, v);
  ++vol.page_count;
  for (BookPage& p : w.held) vol.pages.push_back(std::move(p));
  w.held.clear();
}

// The model's part of one written page: the embosser file's page it belongs
// to, and the page itself when the book keeps them.
void book_model_add(FormatRun& run, const BookPage& page) {
  PageWriter& w = run.out;
  note_file_lines(w, page);
  if (run.book.keep_pages) w.held.push_back(page);
  if (page.form_feed) {
    w.file_page_open = true;
    file_page_done(run);
  }
}

// book_model_add for a page the book does not keep, from the lines as the
// formatter holds them.
void book_model_count(FormatRun& run, const char* header, const std::string_view* lines, std::size_t n,
                      bool form_feed) {
  PageWriter& w = run.out;
  note_file_lines(w, header, n, [lines](std::size_t i) { return lines[i]; });
  if (form_feed) {
    w.file_page_open = true;
    file_page_done(run);
  }
}

}  // namespace

void book_model_start(FormatRun& run, const FormatSettings& s) {
  const bool keep = run.book.keep_pages;
  run.book = BrailleBook{};
  run.book.keep_pages = keep;
  run.book.width = s.linelength;
  run.book.length = s.pagelength;
  run.book.duplex = s.interpoint != 0;
  run.out = PageWriter{};
}

void book_model_end(FormatRun& run) {
  if (run.out.file_page_open) file_page_done(run);
  // A book has the volumes of its plan, one the writing run left empty too.
  if (!run.plan.vols.empty()) volume(run.book, run.plan.vols.size() - 1);
}

namespace {

int write_page(FormatRun& run, BookPage& page, const txtline* line, const char* header, std::uint16_t linecount,
               std::uint16_t pagecount, std::int16_t no_pg_breaks, std::FILE* dest) {
  // The book's counting run writes into nothing and keeps no page.
  if (run.out.counting) return 0;
  if (!run.book.keep_pages && linecount <= QO_STORESIZE) {
    // A page that is not kept needs no copy of its lines: they go out, and
    // into the embosser file's page, from the formatter's own.
    std::string_view lines[QO_STORESIZE];
    for (std::uint16_t i = 0; i < linecount; ++i) lines[i] = std::string_view(line[i].text, strnlen(line[i].text, QO_LINESIZE));
    page.braille_number = pagecount;
    page.form_feed = no_pg_breaks == 0;
    if (emb_write_lines(dest, header, lines, linecount, page.form_feed, pagecount) != 0) return 1;
    book_model_count(run, header, lines, linecount, page.form_feed);
    return 0;
  }
  page.has_header = header != nullptr;
  page.header.assign(header != nullptr ? header : "");
  page.lines.resize(linecount);
  for (std::uint16_t i = 0; i < linecount; ++i) {
    page.lines[i].text.assign(line[i].text, strnlen(line[i].text, QO_LINESIZE));
    page.lines[i].source = line[i].source;
  }
  page.braille_number = pagecount;
  page.form_feed = no_pg_breaks == 0;
  if (emb_write_page(dest, page) != 0) return 1;
  book_model_add(run, page);
  return 0;
}

}  // namespace

int writepg(FormatRun& run, const txtline* line, const char* header, std::uint16_t linecount,
            std::uint16_t pagecount, std::int16_t no_pg_breaks, std::FILE* dest) {
  BookPage& page = run.out.page;
  const int r = write_page(run, page, line, header, linecount, pagecount, no_pg_breaks, dest);
  // The next page's numbers and head are its own.
  page.number_shown.clear();
  page.print_page.clear();
  page.running_head.clear();
  return r;
}

int QO_mkpage(FormatRun& run, txtline* line, char* header, const char* printpagestr, std::int16_t paginat_ind,
              std::int16_t header_ind, std::int16_t no_pg_breaks, std::uint16_t* pagecount,
              std::uint16_t* linecount, std::uint16_t* storecount, std::uint16_t linelength,
              std::FILE* dest) {
  BookPage& page = run.out.page;
  page.print_page = printpagestr != nullptr ? printpagestr : "";
  page.running_head = header != nullptr ? header_head(header) : "";
  header_put_numbers(run, line, header, printpagestr, paginat_ind, header_ind, no_pg_breaks, *pagecount, *linecount,
                     linelength);
  if (writepg(run, line, header, *linecount, *pagecount, no_pg_breaks, dest) != 0) return 1;

  const std::uint16_t held = static_cast<std::uint16_t>(*storecount - *linecount);
  std::memmove(line, line + *linecount, held * sizeof(txtline));
  *storecount = held;
  *linecount = 0;
  if (no_pg_breaks == 0) ++*pagecount;

  qor::poll_escape_key();
  if (abrt == 1 && qor::phase_confirm(run.hooks, "Abort Formatting !") == 1) {
    abrt = 0;
    return 1;
  }
  abrt = 0;
  return 0;
}
