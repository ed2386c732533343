#include "diagnostics.h"

#include <charconv>

namespace qor {

namespace {

constexpr DiagnosticKind kKinds[] = {
#define QOR_DIAGNOSTIC(name, code, severity, form, pattern) \
  {Code::name, code, Severity::severity, Form::form, pattern},
#include "diagnostic_kinds.h"
#undef QOR_DIAGNOSTIC
};

// The sink a caller installed: none at start.
thread_local Diagnostics* g_collecting = nullptr;  // each thread its own sink

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Matches from pattern p and message m on; conversions that stand for any
// text try every length, shortest first.
bool fits(std::string_view p, std::string_view m) {
  while (!p.empty()) {
    if (p[0] != '%' || p.size() < 2) {
      if (m.empty() || m[0] != p[0]) return false;
      p.remove_prefix(1);
      m.remove_prefix(1);
      continue;
    }
    std::size_t n = 1;
    while (n < p.size() && std::string_view("0123456789.lz").find(p[n]) != std::string_view::npos) ++n;
    if (n == p.size()) return false;
    const char conv = p[n];
    p.remove_prefix(n + 1);
    switch (conv) {
      case '%':
        if (m.empty() || m[0] != '%') return false;
        m.remove_prefix(1);
        break;
      case 'c':
        // A NUL byte put in ends the message there.
        if (m.empty()) return true;
        m.remove_prefix(1);
        break;
      case 'd':
      case 'i':
      case 'u':
      case 'X':
      case 'x': {
        const bool hex = conv == 'X' || conv == 'x';
        std::size_t k = !m.empty() && m[0] == '-' && !hex ? 1 : 0;
        const std::size_t first = k;
        while (k < m.size() && (hex ? is_hex(m[k]) : is_digit(m[k]))) ++k;
        if (k == first) return false;
        // A number may be followed by more digits of the fixed text: try each cut.
        for (std::size_t cut = k; cut > first; --cut)
          if (fits(p, m.substr(cut))) return true;
        return false;
      }
      default:  // s, p: any text
        for (std::size_t k = 0; k <= m.size(); ++k)
          if (fits(p, m.substr(k))) return true;
        return false;
    }
  }
  return m.empty();
}

void escape_into(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
}

int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool unescape(std::string_view s, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out += s[i];
      continue;
    }
    if (++i == s.size()) return false;
    switch (s[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 'x': {
        const int hi = i + 1 < s.size() ? hex_value(s[i + 1]) : -1;
        const int lo = i + 2 < s.size() ? hex_value(s[i + 2]) : -1;
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

bool number(std::string_view s, unsigned long& v) {
  if (s.empty()) return false;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

std::span<const DiagnosticKind> diagnostic_kinds() { return kKinds; }

const DiagnosticKind& diagnostic_kind(Code id) { return kKinds[static_cast<std::size_t>(id)]; }

const DiagnosticKind* find_diagnostic_kind(std::string_view code) {
  for (const DiagnosticKind& k : kKinds)
    if (k.code == code) return &k;
  return nullptr;
}

bool message_fits(std::string_view pattern, std::string_view message) { return fits(pattern, message); }

void Diagnostics::report(Diagnostic d) { records_.push_back(std::move(d)); }

std::size_t Diagnostics::errors() const {
  std::size_t n = 0;
  for (const Diagnostic& d : records_) n += d.severity == Severity::error ? 1 : 0;
  return n;
}

std::size_t Diagnostics::warnings() const { return records_.size() - errors(); }

Diagnostics* collect_diagnostics(Diagnostics* sink) {
  Diagnostics* before = g_collecting;
  g_collecting = sink;
  return before;
}

Diagnostics* collecting_diagnostics() { return g_collecting; }

std::string diagnostic_line(const Diagnostic& d) {
  std::string out = d.severity == Severity::warning ? "warning" : "error";
  for (std::string_view field :
       {std::string_view(d.code), std::string_view(d.function), std::string_view(d.place.source)}) {
    out += '\t';
    escape_into(out, field);
  }
  out += '\t';
  out += std::to_string(d.place.line);
  out += '\t';
  out += std::to_string(d.place.word);
  out += '\t';
  escape_into(out, d.message);
  return out;
}

bool parse_diagnostic_line(std::string_view line, Diagnostic& d) {
  std::string_view f[7];
  for (int i = 0; i < 7; ++i) {
    const std::size_t tab = line.find('\t');
    if ((tab == std::string_view::npos) != (i == 6)) return false;
    f[i] = line.substr(0, tab);
    line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
  }
  Diagnostic r;
  if (f[0] == "error")
    r.severity = Severity::error;
  else if (f[0] == "warning")
    r.severity = Severity::warning;
  else
    return false;
  if (!unescape(f[1], r.code) || !unescape(f[2], r.function) || !unescape(f[3], r.place.source) ||
      !number(f[4], r.place.line) || !number(f[5], r.place.word) || !unescape(f[6], r.message))
    return false;
  d = std::move(r);
  return true;
}

}  // namespace qor
