// The book: volumes with title pages and end texts, the contents page and
// the interpoint sides, planned from the counting run's page records.
#include "book.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "bounded.h"
#include "report_format.h"
#include "format_run.h"
#include "page_header.h"
#include "page_numbers.h"
#include "page_output.h"

namespace {

constexpr const char* kRule = "333333333333";  // twelve dots-25 cells, as $ev and $eb draw it

using PageRec = BookPageRec;
using Heading = BookHeading;
using EndText = BookEndText;
using Volume = PlannedVolume;

bool has_header_line(std::int16_t header_ind) { return header_ind != HDR_NONE && header_ind != HDR_NUMLINE; }

// The rule of dots-25 cells that $ev and $eb draw (cut on a narrow page).
bool is_rule(const std::string& t) { return t.size() >= 6 && t.find_first_not_of('3') == std::string::npos; }

std::string trimmed(const char* s) {
  std::string t(s);
  std::size_t a = t.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  std::size_t b = t.find_last_not_of(' ');
  return t.substr(a, b - a + 1);
}

bool ends_in_number(const std::string& s) {
  std::size_t i = s.size();
  while (i > 0 && ((s[i - 1] >= 'A' && s[i - 1] <= 'J') || (s[i - 1] >= 'a' && s[i - 1] <= 'j'))) --i;
  return i < s.size() && i >= 1 && s[i - 1] == '#';
}

std::string number(FormatRun& run, int n) { return IToBrl(run.numbers, n); }

// A print page string as braille digits where it is a number: ";26" as "#BF".
std::string print_number(FormatRun& run, const std::string& pp) {
  std::string s = pp[0] == ';' ? pp.substr(1) : pp;
  std::size_t d = 0;
  while (d < s.size() && s[d] >= '0' && s[d] <= '9') ++d;
  if (d == 0 || d > 5) return pp;
  return IStrToBrl(run.numbers, s.substr(0, d).c_str()) + s.substr(d);
}

// The book's own words, as the table's code writes them.
std::string cap(FormatRun& run, const char* word) { return (run.plan.s.ueb ? std::string(",") : std::string()) + word; }

std::string centred(FormatRun& run, const std::string& s) {
  const std::size_t w = run.plan.width;
  if (s.size() >= w) return s.substr(0, w);
  return std::string((w - s.size() + 1) / 2, ' ') + s;
}

// Words wrapped to lines of at most width cells; nothing is left out.
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
  std::vector<std::string> out;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t sp = text.find(' ', at);
    if (sp == std::string::npos) sp = text.size();
    std::string word = text.substr(at, sp - at);
    at = sp + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out.push_back(line);
      line.clear();
    }
    // A word longer than the line goes on over the next lines, never cut.
    while (word.size() > width && width > 0) {
      if (!line.empty()) out.push_back(line);
      line.clear();
      out.push_back(word.substr(0, width));
      word.erase(0, width);
    }
    if (word.empty()) continue;
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) out.push_back(line);
  return out;
}

std::size_t volume_sides(const Volume& v) {
  return v.prelim + (v.last - v.first + 1) + (v.end_own_page ? 1 : 0);
}

// The braille number of text page j of volume v.
std::uint16_t text_number(const Volume& v, std::size_t j) {
  return static_cast<std::uint16_t>(v.first_number + v.prelim + (j - v.first));
}

// ---- planning ---------------------------------------------------------------

// Whether the first volume has a transcriber's notes page: a book with
// title pages whose run wrote notes, and the page's words known.
bool has_notes_page(const FormatRun& run) {
  return run.plan.s.volume_pages > 0 && run.info.notes > 0 && !run.info.notes_heading.empty();
}

std::size_t prelim_of(FormatRun& run, std::size_t v, std::size_t contents_pages, std::size_t* notes_at,
                      std::size_t* contents_at) {
  const bool title = run.plan.s.volume_pages > 0;
  std::size_t n = 0;
  if (title) n += run.plan.s.interpoint ? 2 : 1;  // the title page's back stays blank
  *notes_at = n;
  if (v == 0 && has_notes_page(run)) n += run.plan.s.interpoint ? 2 : 1;
  *contents_at = n;
  if (run.plan.s.contents && contents_pages > 0) {
    n += contents_pages;
    if (run.plan.s.interpoint && contents_pages % 2 == 1) ++n;
  }
  return n;
}

void set_end(FormatRun& run, Volume& vol, bool last_volume) {
  const PageRec& p = run.plan.pages[vol.last];
  vol.end = EndText::none;
  vol.end_own_page = false;
  if (run.plan.s.volume_pages == 0 || p.ends_volume || p.ends_book) return;
  vol.end = last_volume ? EndText::book : EndText::volume;
  vol.end_own_page = p.lines + 2 > run.plan.text_lines;
}

// The contents pages planned for volume v: as cpages has them, else one
// (the first volume's are there even without headings, as the book asks).
std::size_t planned_contents(const FormatRun& run, const std::vector<std::size_t>& cpages, std::size_t v) {
  if (!run.plan.s.contents || (v > 0 && run.plan.s.volume_pages == 0)) return 0;
  return v < cpages.size() ? cpages[v] : 1;
}

void split(FormatRun& run, const std::vector<std::size_t>& cpages) {
  const std::vector<PageRec>& pg = run.plan.pages;
  const std::size_t n = pg.size();
  const std::size_t limit = run.plan.s.volume_pages;
  run.plan.vols.clear();
  std::size_t i = 0;
  while (i < n) {
    Volume vol;
    vol.first = i;
    const std::size_t contents_pages = planned_contents(run, cpages, run.plan.vols.size());
    vol.prelim = prelim_of(run, run.plan.vols.size(), contents_pages, &vol.notes_at, &vol.contents_at);
    vol.notes_pages = run.plan.vols.empty() && has_notes_page(run) ? 1 : 0;
    vol.contents_pages = contents_pages;
    // The furthest page this volume can end on, its end text counted.
    std::size_t kmax = n - 1;
    if (limit > 0) {
      kmax = i;
      for (std::size_t k = i; k < n; ++k) {
        vol.last = k;
        set_end(run, vol, k + 1 == n);
        if (volume_sides(vol) > limit) break;
        kmax = k;
      }
    }
    std::size_t k = kmax;
    bool chosen = false;
    for (std::size_t j = i; j <= kmax; ++j)
      if (pg[j].ends_volume) {
        k = j;
        chosen = true;
        break;
      }
    if (!chosen && kmax + 1 < n && limit > 0) {
      // As near the limit as may be: the last heading, else paragraph, in
      // the volume's second half.
      const std::size_t low = i + (kmax - i) / 2;
      for (int want = 0; want < 2 && !chosen; ++want)
        for (std::size_t j = kmax; j >= low && j >= i; --j) {
          const PageRec& next = pg[j + 1];
          if (want == 0 ? next.heading_start : (next.para_start || next.heading_start)) {
            k = j;
            chosen = true;
            break;
          }
          if (j == 0) break;
        }
    }
    vol.last = k;
    set_end(run, vol, k + 1 == n);
    if (run.plan.vols.empty()) {
      vol.first_number = run.plan.s.startpage != 0 ? run.plan.s.startpage : 1;
    } else {
      const Volume& prev = run.plan.vols.back();
      vol.first_number = run.plan.s.running_numbers
                             ? static_cast<std::uint16_t>(prev.first_number + volume_sides(prev) +
                                                          (run.plan.s.interpoint && volume_sides(prev) % 2 ? 1 : 0))
                             : 1;
    }
    run.plan.vols.push_back(vol);
    i = k + 1;
  }
}

// The contents' lines: the title, then each heading whole (wrapped, its
// runovers two cells in) with guide dots, its print page (when the document
// has them) and its braille page at the right, under the number of its
// volume when there are several. As UK practice has it, the first volume
// lists the whole book, each later volume its own part (only: that
// volume's headings, under its number; nothing when it has none).
constexpr std::size_t kWholeBook = static_cast<std::size_t>(-1);

std::vector<std::string> lay_out_contents(FormatRun& run, std::size_t only = kWholeBook) {
  std::vector<std::string> out;
  const std::size_t w = run.plan.width;
  out.push_back(centred(run, cap(run, "3T5TS")));
  out.push_back("");
  const bool volumes = run.plan.vols.size() > 1;
  std::size_t v = 0;
  std::size_t shown_volume = static_cast<std::size_t>(-1);
  bool any = false;
  for (const Heading& h : run.plan.headings) {
    while (v + 1 < run.plan.vols.size() && h.page > run.plan.vols[v].last) ++v;
    if (only != kWholeBook && v != only) continue;
    any = true;
    if (volumes && v != shown_volume) {
      out.push_back(centred(run, cap(run, "VOLUME") + " " + number(run, static_cast<int>(v + 1))));
      shown_volume = v;
    }
    // The print page and the braille page, as UK contents give them.
    const std::string num = (h.pp.empty() ? std::string() : print_number(run, h.pp) + " ") +
                            number(run, text_number(run.plan.vols[v], std::min(h.page, run.plan.vols[v].last)));
    const std::size_t indent = std::min<std::size_t>(2 * static_cast<std::size_t>(std::max(h.level - 1, 0)), 6);
    // Room for the text: a blank, two guide dots at least and a blank
    // before the number.
    const std::size_t room = w > indent + num.size() + 6 ? w - indent - num.size() - 4 : 1;
    std::vector<std::string> lines = wrapped(h.text, room);
    if (lines.empty()) lines.push_back("");
    for (std::size_t l = 0; l < lines.size(); ++l) {
      std::string line = std::string(indent + (l > 0 ? 2 : 0), ' ') + lines[l];
      if (l + 1 == lines.size()) {
        line += ' ';
        const std::size_t dots_end = w > num.size() + 1 ? w - num.size() - 1 : 0;
        if (line.size() < dots_end) line += std::string(dots_end - line.size(), '"');
        line += ' ' + num;
        if (line.size() > w) line = line.substr(0, w);
      }
      out.push_back(line);
    }
  }
  if (only != kWholeBook && !any) out.clear();
  return out;
}

// Each volume's contents: the whole book in the first, its own part in each
// later one (with a title page to open it).
void lay_out_all_contents(FormatRun& run) {
  run.plan.contents.assign(run.plan.vols.size(), {});
  for (std::size_t v = 0; v < run.plan.vols.size(); ++v)
    if (v == 0 || run.plan.s.volume_pages > 0) run.plan.contents[v] = lay_out_contents(run, v == 0 ? kWholeBook : v);
}

// ---- writing ----------------------------------------------------------------

int write_side(FormatRun& run, std::FILE* dest, const std::vector<std::string>& lines, std::uint16_t num, bool show) {
  std::vector<txtline> page(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    copy_bounded(page[i].text, lines[i]);
    page[i].attribs = 0;
  }
  char header[QO_HEADERSIZE];
  char* hdr = nullptr;
  if (!lines.empty() && has_header_line(run.plan.s.header_ind)) {
    const std::size_t n = std::min<std::size_t>(run.plan.width, QO_HEADERSIZE - 1);
    std::memset(header, ' ', n);
    header[n] = '\0';
    if (show) {
      mk_pagehdr(run.numbers, header, "", num, 0);
      run.out.page.number_shown = number(run, num);
    }
    hdr = header;
  } else if (!lines.empty() && show && run.plan.s.header_ind == HDR_NUMLINE) {
    const std::string shown = number(run, num);
    if (lines[0].size() + shown.size() + 2 <= run.plan.width) run.out.page.number_shown = shown;
    addnumtoline(run.numbers, page[0].text, run.plan.width, num, 0);
  }
  ++run.plan.written[run.plan.cur];
  return writepg(run, page.data(), hdr, static_cast<std::uint16_t>(page.size()), num, 0, dest);
}

bool right_hand(FormatRun& run, std::size_t side) { return !run.plan.s.interpoint || side % 2 == 0; }

std::string print_range(FormatRun& run, const Volume& v) {
  std::string first, last;
  for (std::size_t j = v.first; j <= v.last; ++j) {
    if (first.empty()) first = !run.plan.pages[j].first_pp.empty() ? run.plan.pages[j].first_pp : "";
    if (!run.plan.pages[j].last_pp.empty()) last = run.plan.pages[j].last_pp;
  }
  // A volume begins with the print page the last one ended in, unless its
  // first page begins at a turn.
  if (!run.plan.pages[v.first].top_pp.empty())
    first = run.plan.pages[v.first].top_pp;
  else if (v.first > 0 && !run.plan.pages[v.first - 1].last_pp.empty())
    first = run.plan.pages[v.first - 1].last_pp;
  if (first.empty() || last.empty()) return "";
  return cap(run, "PR9T") + " PAGES " + print_number(run, first) + (first == last ? "" : " TO " + print_number(run, last));
}

// A title page as UK practice lays it out: the whole title (wrapped, never
// cut), the author; the volume's place in the book and its pages; the
// publisher, edition and year and ISBN where the document names them; the
// code and grade and the producer; each part centred, a blank line between
// parts. The page begins a quarter down as far as the page leaves room;
// where it is too full the blank lines go first, then the parts from the
// last, the title's lines last of all.
int write_title_page(FormatRun& run, std::FILE* dest, const Volume& v) {
  const BookInfo& info = run.info;
  const std::size_t w = run.plan.width;
  std::vector<std::vector<std::string>> parts;
  auto part = [&](std::initializer_list<std::string> texts) {
    std::vector<std::string> lines;
    for (const std::string& t : texts)
      for (const std::string& l : wrapped(t, w)) lines.push_back(centred(run, l));
    parts.push_back(std::move(lines));  // empty when nothing is known: its place is kept
  };
  enum { kTitle, kAuthor, kVolume, kPrint, kMade };
  part({!info.title.empty() ? info.title : run.plan.title});
  part({info.author});
  const int volumes = static_cast<int>(run.plan.vols.size());
  const int volume = static_cast<int>(run.plan.cur + 1);
  const std::string in = run.plan.s.ueb ? ",9 " : "9 ";
  const std::string brl = cap(run, "BRL") + " PAGES " + number(run, v.first_number) + " TO " +
                          number(run, static_cast<int>(v.first_number + volume_sides(v) - 1));
  if (volumes > 1)
    part({in + number(run, volumes) + " VOLUMES", cap(run, "VOLUME") + " " + number(run, volume), brl,
          print_range(run, v)});
  else
    part({in + number(run, 1) + " VOLUME", brl, print_range(run, v)});
  part({info.publisher, info.edition, info.isbn});
  part({info.code, info.producer});
  auto count = [&](bool blanks) {
    std::size_t n = 0, shown = 0;
    for (const auto& p : parts) n += p.size(), shown += p.empty() ? 0u : 1u;
    return n + (blanks && shown > 0 ? shown - 1 : 0);
  };
  // Too full: the blank lines go first, then the producer and code, the
  // publisher's part and the author; then the volume in short ("VOLUME #B
  // ( #C"); the title is never given up.
  const std::size_t room = run.plan.text_lines;
  for (std::size_t drop : {std::size_t{kMade}, std::size_t{kPrint}, std::size_t{kAuthor}})
    if (count(false) > room && drop < parts.size()) parts[drop].clear();
  if (count(false) > room) {
    std::vector<std::string>& vol = parts[kVolume];
    vol.clear();
    for (const std::string& t : {cap(run, "VOLUME") + " " + number(run, volume) + " ( " + number(run, volumes), brl,
                                 print_range(run, v)})
      for (const std::string& l : wrapped(t, w)) vol.push_back(centred(run, l));
  }
  const bool blanks = count(true) <= room;
  std::vector<std::string> lines;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!lines.empty() && blanks) lines.push_back("");
    lines.insert(lines.end(), p.begin(), p.end());
  }
  if (lines.size() > room) lines.resize(room);
  const std::size_t top = std::min<std::size_t>(room / 4, room - lines.size());
  lines.insert(lines.begin(), top, std::string());
  return write_side(run, dest, lines, v.first_number, false);
}

int write_blank_side(FormatRun& run, std::FILE* dest) {
  ++run.plan.written[run.plan.cur];
  return writepg(run, nullptr, nullptr, 0, 0, 0, dest);
}

// The transcriber's notes page: its heading centred, then what the notes
// are, as a paragraph.
int write_notes_page(FormatRun& run, std::FILE* dest, const Volume& v, std::size_t side) {
  std::vector<std::string> lines{centred(run, run.info.notes_heading), ""};
  const std::size_t w = run.plan.width;
  // A paragraph: its first line two cells in (a mark in the indent's place
  // while it is wrapped).
  std::vector<std::string> text = wrapped("\x01 " + run.info.notes_text, w);
  if (!text.empty() && text[0][0] == '\x01') text[0][0] = ' ';
  for (const std::string& l : text) lines.push_back(l);
  if (lines.size() > run.plan.text_lines) lines.resize(run.plan.text_lines);
  return write_side(run, dest, lines, static_cast<std::uint16_t>(v.first_number + side), right_hand(run, side));
}

int open_volume(FormatRun& run, std::FILE* dest, const Volume& v) {
  std::size_t side = 0;
  if (run.plan.s.volume_pages > 0) {
    if (write_title_page(run, dest, v) != 0) return 1;
    ++side;
  }
  if (v.notes_pages > 0) {
    while (side < v.notes_at)
      if (write_blank_side(run, dest) != 0) return 1;
      else ++side;
    if (write_notes_page(run, dest, v, side) != 0) return 1;
    ++side;
  }
  while (side < v.contents_at)
    if (write_blank_side(run, dest) != 0) return 1;
    else ++side;
  for (std::size_t p = 0; p < v.contents_pages; ++p, ++side) {
    const std::size_t from = p * run.plan.text_lines;
    const std::vector<std::string>& contents = run.plan.contents[run.plan.cur];
    const std::size_t to = std::min(from + run.plan.text_lines, contents.size());
    std::vector<std::string> lines(contents.begin() + static_cast<long>(std::min(from, to)),
                                   contents.begin() + static_cast<long>(to));
    if (write_side(run, dest, lines, static_cast<std::uint16_t>(v.first_number + side), right_hand(run, side)) != 0)
      return 1;
  }
  while (side < v.prelim)
    if (write_blank_side(run, dest) != 0) return 1;
    else ++side;
  return 0;
}

std::vector<std::string> end_lines(FormatRun& run, EndText e) {
  std::string words = e == EndText::book ? (run.plan.s.ueb ? ",,! ,,5D" : "! 5D")
                                         : cap(run, "5D") + " ( " + cap(run, "VOLUME") + " " +
                                               number(run, static_cast<int>(run.plan.cur + 1));
  return {centred(run, kRule), centred(run, words)};
}

}  // namespace

bool book_wanted(const FormatSettings& s) {
  return s.pagelength != 0 && (s.volume_pages > 0 || s.contents || s.interpoint);
}

void book_start(FormatRun& run, const FormatSettings& s, std::uint16_t width, std::uint16_t text_lines) {
  run.plan = BookPlan{};
  run.plan.s = s;
  run.plan.width = width;
  run.plan.text_lines = std::max<std::uint16_t>(text_lines, 1);
}

void book_count_page(FormatRun& run, const txtline* line, std::uint16_t linecount, const char* first_pp, const char* pp,
                     const char* top) {
  PageRec rec;
  rec.lines = linecount;
  rec.first_pp = first_pp;
  rec.last_pp = pp;
  rec.top_pp = top;
  if (run.plan.title.empty()) run.plan.title = header_whole_head(run);
  std::vector<std::string> texts;
  bool first = true;
  for (std::uint16_t i = 0; i < linecount; ++i) {
    const std::string t = trimmed(line[i].text);
    if (t.empty()) continue;
    texts.push_back(t);
    if (first) {
      first = false;
      rec.heading_start = (line[i].attribs & H_BIT) && !is_rule(t);
      const char* s = line[i].text;
      rec.para_start = s[0] == ' ' && s[1] == ' ' && s[2] != ' ' && s[2] != '\0';
    }
  }
  if (texts.size() >= 2 && is_rule(texts[texts.size() - 2])) {
    if (ends_in_number(texts.back()))
      rec.ends_volume = true;
    else
      rec.ends_book = true;
  }
  // The headings: each run of heading lines, less the end texts' lines.
  const std::size_t page = run.plan.pages.size();
  for (std::uint16_t i = 0; i < linecount; ++i) {
    const txtline& ln = line[i];
    if (is_rule(trimmed(ln.text))) {
      ++i;
      continue;
    }
    if (!(ln.attribs & H_BIT) || (ln.attribs & PPIND_BIT) || trimmed(ln.text).empty()) continue;
    Heading h{page, 0, trimmed(ln.text), run.pa.line_pp[i]};
    const modeword lv = (ln.attribs & HLEVEL_MASK) >> HLEVEL_SHIFT;
    h.level = lv != 0 ? static_cast<int>(lv) : (ln.attribs & CS_BIT) ? 1 : 2;
    while (i + 1 < linecount && (line[i + 1].attribs & H_BIT) && !(line[i + 1].attribs & PPIND_BIT) &&
           !trimmed(line[i + 1].text).empty() && !is_rule(trimmed(line[i + 1].text)))
      h.text += " " + trimmed(line[++i].text);
    run.plan.headings.push_back(std::move(h));
  }
  run.plan.pages.push_back(std::move(rec));
}

std::size_t book_plan(FormatRun& run) {
  if (run.plan.pages.empty()) return 0;
  // The contents' pages of each volume and the volumes depend on each
  // other: planned again until they agree (or eight rounds, then as the
  // last round planned them).
  std::vector<std::size_t> cpages;
  auto need = [&run]() {
    std::vector<std::size_t> n;
    for (const auto& c : run.plan.contents) n.push_back((c.size() + run.plan.text_lines - 1) / run.plan.text_lines);
    return n;
  };
  for (int round = 0; round < 8; ++round) {
    split(run, cpages);
    if (!run.plan.s.contents) break;
    lay_out_all_contents(run);
    const std::vector<std::size_t> n = need();
    if (n == cpages) break;
    cpages = n;
  }
  if (run.plan.s.contents) {
    split(run, cpages);
    lay_out_all_contents(run);
    for (std::size_t v = 0; v < run.plan.vols.size(); ++v)
      run.plan.contents[v].resize(std::min(run.plan.contents[v].size(), run.plan.vols[v].contents_pages * run.plan.text_lines));
  }
  run.plan.cur = 0;
  run.plan.opened = false;
  run.plan.written.assign(run.plan.vols.size(), 0);
  return run.plan.vols.size();
}

int book_before_page(FormatRun& run, std::size_t index, std::FILE* dest, txtline* line, std::uint16_t* linecount,
                     std::uint16_t* storecount, std::uint16_t* pagecount) {
  if (run.plan.vols.empty()) return 0;
  // A writing run that makes more pages than the count: they join the last volume.
  while (run.plan.cur + 1 < run.plan.vols.size() && index > run.plan.vols[run.plan.cur].last) {
    ++run.plan.cur;
    run.plan.opened = false;
  }
  const Volume& v = run.plan.vols[run.plan.cur];
  if (!run.plan.opened) {
    run.plan.opened = true;
    if (open_volume(run, dest, v) != 0) return 1;
  }
  const std::size_t j = std::max(index, v.first);
  *pagecount = text_number(v, j);
  run.plan.show_number = right_hand(run, v.prelim + (j - v.first));
  ++run.plan.written[run.plan.cur];
  if (index == v.last && v.end != EndText::none && !v.end_own_page && *storecount + 2u <= QO_STORESIZE) {
    const std::vector<std::string> e = end_lines(run, v.end);
    std::memmove(line + *linecount + 2, line + *linecount, (*storecount - *linecount) * sizeof(txtline));
    for (std::size_t k = 0; k < 2; ++k) {
      copy_bounded(line[*linecount + k].text, e[k]);
      line[*linecount + k].attribs = 0;
      line[*linecount + k].source = SourceSpan{};
    }
    *linecount = static_cast<std::uint16_t>(*linecount + 2);
    *storecount = static_cast<std::uint16_t>(*storecount + 2);
  }
  return 0;
}

int book_after_page(FormatRun& run, std::size_t index, std::FILE* dest) {
  if (run.plan.vols.empty()) return 0;
  const Volume& v = run.plan.vols[run.plan.cur];
  if (index != v.last) return 0;
  if (v.end != EndText::none && v.end_own_page) {
    const std::size_t side = v.prelim + (v.last - v.first + 1);
    if (write_side(run, dest, end_lines(run, v.end), static_cast<std::uint16_t>(v.first_number + side), right_hand(run, side)) != 0)
      return 1;
  }
  // The next volume begins on a sheet of its own.
  if (run.plan.s.interpoint && run.plan.cur + 1 < run.plan.vols.size() && run.plan.written[run.plan.cur] % 2 == 1)
    return write_blank_side(run, dest);
  return 0;
}

bool book_shows_number(const FormatRun& run) { return run.plan.show_number; }
