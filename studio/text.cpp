// The braille side of the page (the embosser file's pages in Unicode
// braille) and the JSON strings of the answer.
#include <algorithm>
#include <cstdio>
#include <string>

#include "studio.h"
#include "unicode_braille.h"

namespace qorstudio {

namespace {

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
