#include "print_copy.h"

#include <algorithm>
#include <vector>

#include "chars.h"

namespace {

bool braille_number(std::string_view w) {
  if (w.size() < 2 || w[0] != '#') return false;
  for (char c : w.substr(1))
    if (!((c >= 'A' && c <= 'J') || (c >= 'a' && c <= 'j'))) return false;
  return true;
}

// The page's lines, a divided word joined back to the line it began on.
std::vector<std::string> join_divided(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i];
    while (!line.empty() && line.back() == '-' && line.size() >= 2 && line[line.size() - 2] != ' ' &&
           line[line.size() - 2] != '-' && i + 1 < lines.size()) {
      const std::string& next = lines[i + 1];
      const std::size_t b = next.find_first_not_of(' ');
      if (b == std::string::npos) break;
      line += next.substr(b);
      ++i;
    }
    out.push_back(std::move(line));
  }
  return out;
}

// A print page as the British header writes it, dots 56 and the number in
// the lower cells (braille ASCII's digits): the digits; else its reading.
std::string print_page_number(BackTranslator& bt, const std::string& cells) {
  if (cells.size() >= 2 && cells[0] == ';' &&
      cells.find_first_not_of("0123456789", 1) == std::string::npos)
    return cells.substr(1);
  return back_translate_line(bt, cells);
}

}  // namespace

bool split_page_head(std::string_view line, print_page_head& head) {
  head = print_page_head{};
  const std::size_t end = line.find_last_not_of(' ');
  if (end == std::string_view::npos) return false;
  const std::size_t gap = line.find_last_of(' ', end);
  const std::string_view last = line.substr(gap == std::string_view::npos ? 0 : gap + 1, end + 1 - (gap == std::string_view::npos ? 0 : gap + 1));
  if (!braille_number(last)) return false;
  // A gap of two blanks before the number, or nothing but blanks.
  std::string_view rest = gap == std::string_view::npos ? std::string_view() : line.substr(0, gap + 1);
  const std::size_t rest_end = rest.find_last_not_of(' ');
  if (rest_end != std::string_view::npos && rest.size() - rest_end - 1 < 2) return false;
  head.braille_page = std::string(last);
  if (rest_end == std::string_view::npos) return true;
  rest = rest.substr(0, rest_end + 1);
  const std::size_t b = rest.find_first_not_of(' ');
  rest.remove_prefix(b);
  // A first word before a gap of two blanks is the print page.
  const std::size_t sp = rest.find(' ');
  if (b == 0 && sp != std::string_view::npos && rest.substr(sp, 2) == "  ") {
    head.print_page = std::string(rest.substr(0, sp));
    rest.remove_prefix(sp);
    rest.remove_prefix(rest.find_first_not_of(' '));
  } else if (b == 0 && sp == std::string_view::npos && braille_number(rest)) {
    head.print_page = std::string(rest);
    return true;
  }
  head.running_head = std::string(rest);
  return true;
}

int make_print_copy(BackTranslator& bt, std::FILE* in, std::FILE* out, std::FILE* warnings,
                    const std::string& source) {
  std::string all;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) all.append(buf, n);
  if (std::ferror(in)) return 1;
  // Pages at form feeds; the last one ends the file.
  std::vector<std::string> pages;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= all.size(); ++i) {
    if (i == all.size() || all[i] == '\f') {
      pages.push_back(all.substr(start, i - start));
      start = i + 1;
    }
  }
  while (!pages.empty() && pages.back().find_first_not_of("\r\n \x1A") == std::string::npos) pages.pop_back();
  std::vector<print_page_in> in_pages;
  for (const std::string& page : pages) {
    print_page_in& p = in_pages.emplace_back();
    std::size_t s = 0;
    for (std::size_t i = 0; i <= page.size(); ++i) {
      if (i == page.size() || page[i] == '\n') {
        std::string l = page.substr(s, i - s);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (i < page.size() || !l.empty()) p.lines.push_back(l);
        s = i + 1;
      }
    }
  }
  return print_pages(bt, in_pages, out, warnings, source);
}

int print_pages(BackTranslator& bt, const std::vector<print_page_in>& pages, std::FILE* out, std::FILE* warnings,
                const std::string& source) {
  unsigned long page_no = 0;
  std::size_t volume = 0;
  for (const print_page_in& page : pages) {
    ++page_no;
    if (page.volume != 0 && page.volume != volume) {
      volume = page.volume;
      std::fprintf(out, "--- volume %zu ---\n", volume);
    }
    std::vector<std::string> lines;
    for (const std::string& l : page.lines) lines.push_back(back_braille_ascii(l));
    print_page_head head;
    std::string title = "--- page ";
    // The numbers stand on the first line, or (as some embossers' files
    // have them) on the last line of the page.
    std::size_t last = lines.size();
    while (last > 0 && lines[last - 1].find_first_not_of(' ') == std::string::npos) --last;
    if ((lines.empty() || !split_page_head(lines[0], head)) && last > 1 &&
        split_page_head(lines[last - 1], head)) {
      std::rotate(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(last - 1),
                  lines.begin() + static_cast<std::ptrdiff_t>(last));
    }
    if (!lines.empty() && split_page_head(lines[0], head)) {
      title += back_translate_line(bt, head.braille_page);
      if (!head.print_page.empty()) title += ", print page " + print_page_number(bt, head.print_page);
      if (!head.running_head.empty()) title += ": " + back_translate_line(bt, head.running_head);
      lines.erase(lines.begin());
    } else {
      title += std::to_string(page_no);
    }
    title += " ---\n";
    std::fputs(title.c_str(), out);
    unsigned long line_no = 0;
    for (const std::string& l : join_divided(lines)) {
      ++line_no;
      const unsigned long before = bt.unread_cells;
      std::string print = back_translate_line(bt, l);
      // The place is the page's line, which no line of the file need be.
      if (bt.unread_cells != before)
        back_report_unread("page " + std::to_string(page_no) + ", line " + std::to_string(line_no),
                           bt.unread_cells - before, qor::Place{source, 0, 0}, warnings);
      print += '\n';
      std::fputs(print.c_str(), out);
    }
    if (std::ferror(out)) return 2;
  }
  return std::fflush(out) == 0 ? 0 : 2;
}
