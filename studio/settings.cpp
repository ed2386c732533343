// The form's settings: each value from a fixed list or range, never used as
// a name or passed to a shell; the worker's settings file made from them.
#include <algorithm>
#include <charconv>
#include <string>

#include "studio.h"

namespace qorstudio {

namespace {

struct Range {
  const char* field;
  int Settings::*value;
  int low, high;
  bool zero_too;  // 0 allowed besides the range
};

// The ranges QORONDEL takes (no narrower page than 10 cells, where every
// head and centred line would be refused); the length's depends on the
// header type, below.
constexpr Range kRanges[] = {
    {"grade", &Settings::grade, 1, 2, false},
    {"width", &Settings::width, 10, 47, false},
    {"length", &Settings::length, 2, 33, true},
    {"header", &Settings::header, 1, 3, false},
};

bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool parse_settings(const std::map<std::string, std::string>& fields, Settings& s,
                    std::string& error) {
  if (auto it = fields.find("code"); it != fields.end() && !it->second.empty()) {
    if (it->second != "seb" && it->second != "ueb") {
      error = "code must be seb or ueb";
      return false;
    }
    s.code = it->second;
  }
  if (auto it = fields.find("coded"); it != fields.end() && !it->second.empty()) {
    if (it->second != "0" && it->second != "1") {
      error = "coded must be 0 or 1";
      return false;
    }
    s.coded = it->second == "1";
  }
  for (const Range& r : kRanges) {
    auto it = fields.find(r.field);
    if (it == fields.end() || it->second.empty()) continue;
    const std::string& v = it->second;
    int n = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    bool ok = ec == std::errc() && end == v.data() + v.size() &&
              ((n >= r.low && n <= r.high) || (r.zero_too && n == 0));
    if (!ok) {
      error = std::string(r.field) + " must be a whole number from " + std::to_string(r.low) +
              " to " + std::to_string(r.high) + (r.zero_too ? " (or 0)" : "");
      return false;
    }
    s.*r.value = n;
  }
  // The header line of type 3 is one of the page's lines; the other types
  // leave one line fewer for the page.
  const int low = s.header == 3 ? 3 : 2, high = s.header == 3 ? 33 : 32;
  if (s.length != 0 && (s.length < low || s.length > high)) {
    error = "length must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
            " (or 0) with header type " + std::to_string(s.header);
    return false;
  }
  return true;
}

std::string settings_file_text(std::string_view base, const Settings& s, bool pef) {
  const std::pair<const char*, std::string> mine[] = {
      {"Brl_Trans_Grade", std::to_string(s.grade)},
      {"Brl_Emb_Page_Width", std::to_string(s.width)},
      {"Brl_Emb_Page_Length", std::to_string(s.length)},
      {"Brl_Header_Type", std::to_string(s.header)},
      {"Brl_Pef_File", pef ? "Yes" : "No"},
  };
  std::string out;
  while (!base.empty()) {
    std::size_t nl = base.find('\n');
    std::string_view line = base.substr(0, nl);
    base.remove_prefix(nl == std::string_view::npos ? base.size() : nl + 1);
    std::string_view key = line.substr(0, line.find_first_of(" \t\r"));
    bool drop = equal_nocase(key, "Brl_Trans_Dir") || equal_nocase(key, "Brl_Emb_Form_Dir");
    for (const auto& [k, v] : mine) drop |= equal_nocase(key, k);
    if (!drop) out.append(line).append("\n");
  }
  for (const auto& [k, v] : mine) out.append(k).append(" ").append(v).append("\n");
  return out;
}

std::string coded_text_settings(std::string_view settings) {
  std::string out;
  while (!settings.empty()) {
    std::size_t nl = settings.find('\n');
    std::string_view line = settings.substr(0, nl);
    settings.remove_prefix(nl == std::string_view::npos ? settings.size() : nl + 1);
    const std::size_t end = line.find_first_of(" \t\r");
    std::string_view value = end == std::string_view::npos ? "" : line.substr(end);
    value.remove_prefix(std::min(value.size(), value.find_first_not_of(" \t")));
    if (equal_nocase(line.substr(0, end), "Brl_Print_Page_Indicators") &&
        equal_nocase(value.substr(0, 8), "Imported"))
      out.append("Brl_Print_Page_Indicators Yes\n");
    else
      out.append(line).append("\n");
  }
  return out;
}

std::string document_extension(std::string_view client_name) {
  std::size_t slash = client_name.find_last_of("/\\");
  if (slash != std::string_view::npos) client_name.remove_prefix(slash + 1);
  std::size_t dot = client_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return ".txt";
  std::string ext;
  for (char c : client_name.substr(dot)) ext += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  for (const char* known : {".txt", ".text", ".md", ".markdown", ".htm", ".html", ".xhtml", ".epub",
                            ".xml", ".docx", ".odt"})
    if (ext == known) return ext == ".text" ? ".txt" : ext;
  return "";
}

}  // namespace qorstudio
