// The print side of the page (the text cut into units, shown without its
// codes) and the braille side (the embosser file's pages in Unicode braille).
#include <algorithm>
#include <cstdio>
#include <string>

#include "studio.h"
#include "unicode_braille.h"

namespace qorstudio {

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The code word at s (a '$', a letter, then letters, digits and '/'), or "".
std::string_view code_at(std::string_view s) {
  if (s.size() < 2 || s[0] != '$' || !is_letter(s[1])) return {};
  std::size_t n = 2;
  while (n < s.size() && (is_letter(s[n]) || is_digit(s[n]) || s[n] == '/')) ++n;
  return s.substr(0, n);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The codes at the start of a line, until the first word of text.
std::vector<std::string> leading_codes(std::string_view line) {
  std::vector<std::string> codes;
  for (;;) {
    while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    std::string_view c = code_at(line);
    if (c.empty()) return codes;
    codes.push_back(lower(c));
    line.remove_prefix(c.size());
  }
}

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

std::string latin1_to_utf8(std::string_view s) {
  std::string out;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace

std::vector<Unit> split_units(std::string_view text, std::size_t max_units) {
  std::vector<Unit> units;
  bool after_blank = true;
  std::string pp;        // the print page current at this point
  bool heading = false;  // the last unit ends in a heading: it stays with the next
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl == std::string_view::npos ? text.size() : nl + 1);
    text.remove_prefix(line.size());
    bool blank = line.find_first_not_of(" \t\r\n") == std::string_view::npos;
    bool starts = after_blank && !blank;
    for (const std::string& c : leading_codes(line))
      starts |= c == "$p" || starts_with(c, "$pp") || starts_with(c, "$sl");
    if (units.empty() || (starts && !units.back().text.empty() && !heading)) {
      units.push_back({});
      heading = false;
      bool turns = false;  // the unit opens with a page turn: the page before is not on it
      for (const std::string& c : leading_codes(line)) turns |= starts_with(c, "$pp");
      if (!pp.empty() && !turns) units.back().print.push_back(pp);
    } else if (starts) {
      heading = false;  // this paragraph goes with the heading before it
    }
    Unit& u = units.back();
    u.source.append(line);
    if (!blank) heading = false;
    if (!blank && u.text.empty()) u.text.push_back(1);  // holds text; display_text fills it later
    for (std::size_t at = 0; (at = line.find('$', at)) != std::string_view::npos; ++at) {
      std::string_view c = code_at(line.substr(at));
      std::string lc = lower(c);
      heading |= lc == "$h";
      if (starts_with(lc, "$pp") && lc.size() > 3) {
        pp = std::string(c.substr(3));
        if (std::find(u.print.begin(), u.print.end(), pp) == u.print.end()) u.print.push_back(pp);
      }
    }
    after_blank = blank;
  }
  // Too many: neighbours merged, the same number of paragraphs in each.
  if (max_units > 0 && units.size() > max_units) {
    std::vector<Unit> merged;
    std::size_t per = (units.size() + max_units - 1) / max_units;
    for (std::size_t i = 0; i < units.size(); ++i) {
      if (i % per == 0) merged.push_back({});
      Unit& m = merged.back();
      m.source += units[i].source;
      for (const std::string& p : units[i].print)
        if (std::find(m.print.begin(), m.print.end(), p) == m.print.end()) m.print.push_back(p);
    }
    units.swap(merged);
  }
  for (Unit& u : units) u.text = display_text(u.source);
  return units;
}

std::string display_text(std::string_view source) {
  std::string utf8 = valid_utf8(source) ? std::string(source) : latin1_to_utf8(source);
  if (starts_with(utf8, "\xEF\xBB\xBF")) utf8.erase(0, 3);
  std::string out;
  auto line_end = [&out] {
    while (!out.empty() && out.back() == ' ') out.pop_back();
    if (!out.empty() && out.back() != '\n') out += '\n';
  };
  std::string_view s = utf8;
  for (std::size_t i = 0; i < s.size();) {
    std::string_view c = code_at(s.substr(i));
    if (!c.empty()) {
      std::string lc = lower(c);
      i += c.size();
      if (lc == "$p" || lc == "$nl" || starts_with(lc, "$sl")) {
        line_end();
      } else if (lc == "$hd" || lc == "$hdo") {
        line_end();
        out += "Running head: ";
      } else if (starts_with(lc, "$pp") && lc.size() > 3) {
        // A turn within the text is marked where it falls; at the start the
        // page shows it above the text.
        if (!out.empty()) {
          if (out.back() != ' ' && out.back() != '\n') out += ' ';
          out += "[print page " + std::string(c.substr(3)) + "] ";
        }
      } else if (lc == "$li") {
        out += "\xE2\x80\xA2";  // the bullet
      } else if (lc.size() > 2 && lc[1] == 'f' && is_digit(lc[2]) && lc.find('/') != std::string::npos &&
                 is_digit(lc.back())) {
        out += std::string(c.substr(2));  // a fraction shows as typed
      } else if (lc.size() > 2 && lc[1] == 'f' && is_digit(lc[2])) {
        out += std::string(c);  // no fraction without its stroke and denominator: text
      } else if (lc == "$tn") {
        out += "[";
      } else if (lc == "$te") {
        out += "]";
      }
      continue;
    }
    if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '#') {  // a jump to a tab stop
      i += 2;
      while (i < s.size() && is_digit(s[i])) ++i;
      out += ' ';
      continue;
    }
    if (starts_with(s.substr(i), "\xC2\xAD")) {  // the soft hyphen that keeps a dollar sign
      i += 2;
      continue;
    }
    char ch = s[i++];
    if (ch == '\r' || ch == '\t' || ch == '\n') ch = ' ';
    if (ch == ' ' && (out.empty() || out.back() == ' ' || out.back() == '\n')) continue;
    out += ch;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
  return out;
}

std::vector<std::vector<std::string>> braille_pages(std::string_view emb) {
  std::vector<std::vector<std::string>> pages;
  while (!emb.empty()) {
    std::size_t ff = emb.find('\f');
    std::string_view page = emb.substr(0, ff);
    emb.remove_prefix(ff == std::string_view::npos ? emb.size() : ff + 1);
    std::vector<std::string> lines;
    while (!page.empty()) {
      std::size_t nl = page.find('\n');
      std::string_view line = page.substr(0, nl);
      page.remove_prefix(nl == std::string_view::npos ? page.size() : nl + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      std::string u;
      unicode_braille_line(line, u);
      lines.push_back(std::move(u));
    }
    pages.push_back(std::move(lines));
  }
  return pages;
}

std::string json_string(std::string_view s) {
  std::string out = "\"";
  std::string_view text = s;
  std::string fixed;
  if (!valid_utf8(text)) {
    fixed = latin1_to_utf8(text);
    text = fixed;
  }
  for (char ch : text) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (ch == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

}  // namespace qorstudio
