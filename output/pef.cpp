#include "pef.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "chars.h"
#include "unicode_braille.h"

namespace {

constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

void hash_byte(std::uint64_t& h, unsigned char c) {
  h ^= c;
  h *= kFnvPrime;
}

void hash_number(std::uint64_t& h, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) hash_byte(h, static_cast<unsigned char>(v >> (8 * i)));
}

// The identifier is a hash of what the body holds: each cell's dots (0-63),
// these marks for the ends of lines and pages, then the page size, the sides
// and where the volumes begin.
constexpr unsigned char kLineEnd = 0x40;
constexpr unsigned char kPageEnd = 0x41;

void set_err(std::string* err, std::string msg) {
  if (err != nullptr) *err = std::move(msg);
}

std::string where(std::size_t page, unsigned long line) {
  return "page " + std::to_string(page) + ", line " + std::to_string(line);
}

// The end-of-volume text is written as a centred rule of twelve dots-25
// cells over the centred words and the volume's number, and then a new page.
// Only these two last lines of a page are looked at, trimmed of blanks; a
// longer line can be neither.
constexpr std::size_t kKeptCells = 80;

struct LastLines {
  std::string prev, last;
};

bool is_volume_rule(const std::string& s) { return s == "333333333333"; }

// Ends in the number sign and at least one digit of the upper cells (A-J),
// after the words.
bool ends_in_number(const std::string& s) {
  std::size_t i = s.size();
  while (i > 0 && qor::to_upper(static_cast<unsigned char>(s[i - 1])) >= 'A' &&
         qor::to_upper(static_cast<unsigned char>(s[i - 1])) <= 'J')
    --i;
  return i < s.size() && i >= 2 && s[i - 1] == '#';
}

// One line being read: its cells, and its content without the blanks around
// it (up to kKeptCells, for the end-of-volume test).
struct LineState {
  unsigned long cells = 0;
  char kept[kKeptCells];  // the content from its first cell that is no blank
  std::size_t n = 0;
  bool too_long = false;
  bool open = false;  // a byte of the line has been read

  void add(unsigned char c) {
    open = true;
    ++cells;
    if (too_long || (c == ' ' && n == 0)) return;
    if (n == kKeptCells) {
      too_long = true;
      return;
    }
    kept[n++] = static_cast<char>(c);
  }
  void reset() {
    cells = 0;
    n = 0;
    too_long = false;
    open = false;
  }
  std::string content() const {
    if (too_long) return std::string(1, '\x01');  // matches nothing
    std::size_t end = n;
    while (end > 0 && kept[end - 1] == ' ') --end;
    return std::string(kept, end);
  }
};

struct PageState {
  pef_page page{};
  LastLines lines;
  bool open = false;  // a byte of the page has been read

  void start(long offset) {
    page = pef_page{offset, 0, 0, true, false};
    lines = LastLines{};
    open = false;
  }
  void end_line(LineState& line, std::uint64_t& h) {
    hash_byte(h, kLineEnd);
    ++page.rows;
    if (line.cells > page.longest) page.longest = line.cells;
    std::string c = line.content();
    if (!c.empty()) {
      page.blank = false;
      lines.prev = std::move(lines.last);
      lines.last = std::move(c);
    }
    line.reset();
  }
  void finish(std::vector<pef_page>& pages, std::uint64_t& h) {
    hash_byte(h, kPageEnd);
    page.ends_volume = is_volume_rule(lines.prev) && ends_in_number(lines.last);
    pages.push_back(page);
  }
};

// Today, or the day of SOURCE_DATE_EPOCH (in UTC) when it is set, so that
// a build can make the same file twice; empty for a day the calendar cannot
// give.
std::string today() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  char* end = nullptr;
  errno = 0;
  long long e = epoch != nullptr ? std::strtoll(epoch, &end, 10) : 0;
  bool ok;
  if (epoch != nullptr && end != epoch && *end == '\0' && e >= 0) {
    t = static_cast<std::time_t>(e);
    ok = errno == 0 && gmtime_r(&t, &tm) != nullptr;
  } else {
    ok = localtime_r(&t, &tm) != nullptr;
  }
  char buf[32];
  if (!ok || std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm) == 0) return "";
  return buf;
}

// Decodes one UTF-8 character at s[i], strictly (no overlong forms,
// surrogates or values above U+10FFFF). Returns its length, 0 when invalid.
std::size_t utf8_char(std::string_view s, std::size_t i, char32_t& cp) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c = b(0);
  std::size_t n;
  char32_t min;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    n = 2, cp = c & 0x1F, min = 0x80;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3, cp = c & 0x0F, min = 0x800;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4, cp = c & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool valid_utf8(std::string_view s) {
  char32_t cp;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = utf8_char(s, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}


// Output gathered in blocks, so that a large book is written in few calls.
struct Sink {
  std::FILE* out;
  std::string buf;
  bool failed = false;

  void put(std::string_view s) {
    buf += s;
    if (buf.size() >= 65536) flush();
  }
  void flush() {
    if (!failed && !buf.empty() && std::fwrite(buf.data(), 1, buf.size(), out) != buf.size()) failed = true;
    buf.clear();
  }
};

void write_head(Sink& s, const pef_book& book, const pef_options& opt) {
  s.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  s.put("<pef version=\"2008-1\" xmlns=\"http://www.daisy.org/ns/2008/pef\">\n");
  s.put("  <head>\n");
  s.put("    <meta xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n");
  s.put("      <dc:format>application/x-pef+xml</dc:format>\n");
  s.put("      <dc:identifier>" + book.identifier + "</dc:identifier>\n");
  s.put("      <dc:title>" + pef_xml_text(opt.title) + "</dc:title>\n");
  if (!opt.creator.empty()) s.put("      <dc:creator>" + pef_xml_text(opt.creator) + "</dc:creator>\n");
  if (!opt.publisher.empty()) s.put("      <dc:publisher>" + pef_xml_text(opt.publisher) + "</dc:publisher>\n");
  if (!opt.source.empty()) s.put("      <dc:source>" + pef_xml_text(opt.source) + "</dc:source>\n");
  s.put("      <dc:date>" + (opt.date.empty() ? today() : opt.date) + "</dc:date>\n");
  s.put("      <dc:language>" + opt.language + "</dc:language>\n");
  s.put("    </meta>\n");
  s.put("  </head>\n");
  s.put("  <body>\n");
}

void open_volume(Sink& s, const pef_book& book, const pef_options& opt) {
  s.put("    <volume cols=\"" + std::to_string(book.cols) + "\" rows=\"" + std::to_string(book.rows) +
        "\" rowgap=\"0\" duplex=\"" + (opt.duplex ? "true" : "false") + "\">\n");
  s.put("      <section>\n");
}

void close_volume(Sink& s) {
  s.put("      </section>\n");
  s.put("    </volume>\n");
}

void put_row(Sink& s, const std::string& row) {
  if (row.empty()) {
    s.put("          <row/>\n");
  } else {
    s.put("          <row>");
    s.put(row);
    s.put("</row>\n");
  }
}

// Reads one page of in (up to its form feed or the end of the file) into
// rows of Unicode braille. Returns the number of rows, or -1 on a byte that
// is no cell or a read error.
long write_page(std::FILE* in, Sink& s) {
  std::string row;
  long rows = 0;
  bool line_open = false;
  s.put("        <page>\n");
  auto end_row = [&]() {
    put_row(s, row);
    row.clear();
    line_open = false;
    ++rows;
  };
  int ch;
  while ((ch = std::getc(in)) != EOF) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\f') break;
    if (c == '\r') {
      if (std::getc(in) != '\n') return -1;
      c = '\n';
    }
    if (c == '\n') {
      end_row();
      continue;
    }
    if (braille_dots(c) < 0) return -1;
    row += ascii_to_unicode_braille(c);
    line_open = true;
  }
  if (std::ferror(in)) return -1;
  if (line_open) end_row();
  s.put("        </page>\n");
  return rows;
}

}  // namespace

bool pef_scan(std::FILE* in, pef_book& book, std::string* err) {
  book = pef_book{};
  std::uint64_t h = kFnvOffset;
  PageState page;
  LineState line;
  long offset = 0;
  page.start(0);
  int ch;
  while ((ch = std::getc(in)) != EOF) {
    auto c = static_cast<unsigned char>(ch);
    ++offset;
    page.open = true;
    if (c == '\r') {
      int next = std::getc(in);
      if (next != '\n') {
        set_err(err, "a carriage return without its line feed on " + where(book.pages.size() + 1, page.page.rows + 1));
        return false;
      }
      ++offset;
      c = '\n';
    }
    if (c == '\n') {
      page.end_line(line, h);
    } else if (c == '\f') {
      if (line.open) page.end_line(line, h);
      page.finish(book.pages, h);
      page.start(offset);
    } else if (braille_dots(c) >= 0) {
      hash_byte(h, static_cast<unsigned char>(braille_dots(c)));
      line.add(c);
    } else {
      char msg[80];
      std::snprintf(msg, sizeof msg, "byte 0x%02X on ", static_cast<unsigned>(c));
      set_err(err, msg + where(book.pages.size() + 1, page.page.rows + 1) + " is no braille cell");
      return false;
    }
  }
  if (std::ferror(in)) {
    set_err(err, std::string("read error: ") + std::strerror(errno));
    return false;
  }
  // A last page without its form feed (a file laid out without page breaks).
  if (page.open) {
    if (line.open) page.end_line(line, h);
    page.finish(book.pages, h);
  }
  book.hash = h;
  return true;
}

bool pef_plan(pef_book& book, const pef_options& opt, std::string* err) {
  unsigned long longest = 0, fullest = 0;
  std::size_t longest_at = 0, fullest_at = 0;
  for (std::size_t i = 0; i < book.pages.size(); ++i) {
    if (book.pages[i].longest > longest) longest = book.pages[i].longest, longest_at = i + 1;
    if (book.pages[i].rows > fullest) fullest = book.pages[i].rows, fullest_at = i + 1;
  }
  if (opt.cols != 0 && longest > opt.cols) {
    set_err(err, "page " + std::to_string(longest_at) + " has a line of " + std::to_string(longest) +
                     " cells, more than the " + std::to_string(opt.cols) + " of the page");
    return false;
  }
  if (opt.rows != 0 && fullest > opt.rows) {
    set_err(err, "page " + std::to_string(fullest_at) + " has " + std::to_string(fullest) +
                     " lines, more than the " + std::to_string(opt.rows) + " of the page");
    return false;
  }
  book.cols = opt.cols != 0 ? opt.cols : std::max(longest, pef_default_cols);
  book.rows = opt.rows != 0 ? opt.rows : std::max(fullest, pef_default_rows);

  book.volume_starts.assign(1, 0);
  const std::size_t n = book.pages.size();
  std::size_t given = 0;
  for (std::size_t v : opt.volumes) given += v;
  const bool planned = !opt.volumes.empty() && given == n;
  if (planned)
    for (std::size_t v = 0, at = 0; v + 1 < opt.volumes.size(); ++v) {
      at += opt.volumes[v];
      if (opt.volumes[v] > 0) book.volume_starts.push_back(at);
    }
  std::size_t in_volume = 0;
  for (std::size_t i = planned ? n : 0; i < n; ++i) {
    ++in_volume;
    bool ends = book.pages[i].ends_volume || (opt.volume_pages != 0 && in_volume >= opt.volume_pages);
    if (!ends || i + 1 == n) continue;
    if (opt.duplex && in_volume % 2 == 1 && book.pages[i + 1].blank) {
      ++i;
      if (i + 1 == n) break;
    }
    book.volume_starts.push_back(i + 1);
    in_volume = 0;
  }

  std::uint64_t h = book.hash;
  hash_number(h, book.cols);
  hash_number(h, book.rows);
  hash_number(h, opt.duplex ? 1 : 0);
  for (std::size_t v : book.volume_starts) hash_number(h, v);
  char id[40];
  std::snprintf(id, sizeof id, "qorondel-%016llx", static_cast<unsigned long long>(h));
  book.identifier = id;
  return true;
}

namespace {

// The body: the volumes and their pages, page i written by write_page(i, s),
// which returns its rows, or -1 with the reason in why.
template <class PageWriterFn>
bool write_document(const pef_book& book, const pef_options& opt, std::FILE* out, std::string* err,
                    PageWriterFn write_page) {
  Sink s{out, {}};
  write_head(s, book, opt);
  std::size_t next_volume = 0;
  if (book.pages.empty()) {
    open_volume(s, book, opt);
    s.put("        <page/>\n");
    close_volume(s);
  }
  for (std::size_t i = 0; i < book.pages.size(); ++i) {
    if (next_volume < book.volume_starts.size() && book.volume_starts[next_volume] == i) {
      if (next_volume > 0) close_volume(s);
      open_volume(s, book, opt);
      ++next_volume;
    }
    std::string why;
    long rows = write_page(i, s, why);
    if (rows < 0 || static_cast<unsigned long>(rows) != book.pages[i].rows) {
      set_err(err, !why.empty() ? why : "the file changed while it was read (page " + std::to_string(i + 1) + ")");
      return false;
    }
  }
  if (!book.pages.empty()) close_volume(s);
  s.put("  </body>\n");
  s.put("</pef>\n");
  s.flush();
  if (s.failed || std::fflush(out) != 0 || std::ferror(out)) {
    set_err(err, std::string("write error: ") + std::strerror(errno));
    return false;
  }
  return true;
}


// The pages of a model as the embosser file written from it divides them:
// a page without a form feed runs on into the next.
std::vector<std::vector<const BookPage*>> file_pages_of(const BrailleBook& model) {
  std::vector<std::vector<const BookPage*>> pages;
  bool open = false;
  for (const BookVolume& v : model.volumes)
    for (const BookPage& p : v.pages) {
      if (!p.has_header && p.lines.empty() && !p.form_feed) continue;  // not a byte of the file
      if (!open) pages.emplace_back();
      pages.back().push_back(&p);
      open = !p.form_feed;
    }
  return pages;
}

}  // namespace

bool pef_write(std::FILE* in, const pef_book& book, const pef_options& opt, std::FILE* out, std::string* err) {
  if (std::fseek(in, 0, SEEK_SET) != 0) {
    set_err(err, std::string("cannot read the file again: ") + std::strerror(errno));
    return false;
  }
  return write_document(book, opt, out, err, [&](std::size_t, Sink& s, std::string& why) {
    long rows = write_page(in, s);
    if (std::ferror(in)) why = std::string("read error: ") + std::strerror(errno);
    return rows;
  });
}

bool pef_write_book(const BrailleBook& model, pef_options opt, std::FILE* out, std::string* err) {
  const std::vector<std::vector<const BookPage*>> pages = file_pages_of(model);
  pef_book book;
  std::uint64_t h = kFnvOffset;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    pef_page page{0, 0, 0, true, false};
    auto line = [&](const std::string& text) {
      unsigned long cells = 0;
      for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const int dots = braille_dots(c);
        if (dots < 0) {
          char msg[80];
          std::snprintf(msg, sizeof msg, "byte 0x%02X on ", static_cast<unsigned>(c));
          set_err(err, msg + where(i + 1, page.rows + 1) + " is no braille cell");
          return false;
        }
        hash_byte(h, static_cast<unsigned char>(dots));
        ++cells;
        if (c != ' ') page.blank = false;
      }
      hash_byte(h, kLineEnd);
      ++page.rows;
      page.longest = std::max(page.longest, cells);
      return true;
    };
    for (const BookPage* p : pages[i]) {
      if (p->has_header && !line(p->header)) return false;
      for (const BookLine& l : p->lines)
        if (!line(l.text)) return false;
    }
    hash_byte(h, kPageEnd);
    book.pages.push_back(page);
  }
  book.hash = h;
  opt.duplex = model.duplex;
  opt.volumes.clear();
  for (const BookVolume& v : model.volumes) opt.volumes.push_back(v.page_count);
  if (!pef_plan(book, opt, err)) return false;
  return write_document(book, opt, out, err, [&](std::size_t i, Sink& s, std::string&) {
    s.put("        <page>\n");
    long rows = 0;
    std::string row;
    auto put_line = [&](const std::string& text) {
      row.clear();
      for (char c : text) row += ascii_to_unicode_braille(static_cast<unsigned char>(c));
      put_row(s, row);
      ++rows;
    };
    for (const BookPage* p : pages[i]) {
      if (p->has_header) put_line(p->header);
      for (const BookLine& l : p->lines) put_line(l.text);
    }
    s.put("        </page>\n");
    return rows;
  });
}

bool pef_check_language(std::string_view lang, std::string* err) {
  // An XML language tag: letters, then parts of letters and digits after
  // hyphens, each of one to eight.
  std::size_t part = 0, parts = 0;
  bool ok = !lang.empty();
  for (std::size_t i = 0; ok && i <= lang.size(); ++i) {
    if (i == lang.size() || lang[i] == '-') {
      ok = part >= 1 && part <= 8;
      part = 0;
      ++parts;
    } else {
      ok = parts == 0 ? qor::is_letter(lang[i]) : qor::is_alnum(lang[i]);
      ++part;
    }
  }
  if (!ok) set_err(err, "language \"" + std::string(lang) + "\" is no language tag such as en-GB");
  return ok;
}

bool pef_book_date(const pef_options& opt, std::string* date, std::string* err) {
  if (!opt.date.empty()) {
    *date = opt.date;
    return true;
  }
  *date = today();
  if (pef_check_date(*date, nullptr)) return true;
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  set_err(err, (epoch != nullptr ? "SOURCE_DATE_EPOCH " + std::string(epoch).substr(0, 20) : std::string("today")) +
                   " is past 9999-12-31, the last date a PEF file holds");
  return false;
}

bool pef_check_date(std::string_view d, std::string* err) {
  bool ok = d.size() == 10 && d[4] == '-' && d[7] == '-';
  for (std::size_t i = 0; ok && i < d.size(); ++i) ok = i == 4 || i == 7 || qor::is_digit(d[i]);
  if (ok) {
    int month = (d[5] - '0') * 10 + (d[6] - '0');
    int day = (d[8] - '0') * 10 + (d[9] - '0');
    ok = month >= 1 && month <= 12 && day >= 1 && day <= 31;
  }
  if (!ok) set_err(err, "date \"" + std::string(d) + "\" is not of the form YYYY-MM-DD");
  return ok;
}

std::string pef_xml_text(std::string_view s) {
  const bool utf8 = valid_utf8(s);
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    if (utf8) {
      i += utf8_char(s, i, cp);
    } else {
      cp = static_cast<unsigned char>(s[i++]);
    }
    switch (cp) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default:
        if ((cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') || cp == 0xFFFE || cp == 0xFFFF)
          out += ' ';
        else
          append_utf8(out, cp);
    }
  }
  return out;
}

std::string pef_name_beside(std::string_view name) {
  std::size_t slash = name.find_last_of("/\\");
  std::size_t dot = name.rfind('.');
  std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  // A dot that begins the name is no extension (".emb" is a hidden file).
  if (dot == std::string_view::npos || dot <= base) return std::string(name) + ".pef";
  return std::string(name.substr(0, dot)) + ".pef";
}
