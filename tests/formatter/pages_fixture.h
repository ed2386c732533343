// Shared pieces of the line builder, page and format phase tests: a small
// format code table and in-memory translated braille.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include "format_codes.h"

namespace pagestest {

// Test texts write the code-start byte 1 as '~'.
inline std::string codes(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '~') c = QO_FCSTART;
  return out;
}

// One record per internal code, written under its own core; a parameter
// code hands its parameters on with l. Records whose core is a prefix of
// another's come after it.
inline const char* kTableText =
    "Test format codes\n"
    "\n"
    "~BLOCK ~BLOCK\n"
    "~BPA ~BPA\n"
    "~BPR ~BPR\n"
    "~BPn ~BPl -10\n"
    "~Bn ~Bl\n"
    "~CPYPP ~CPYPP\n"
    "~CS ~CS\n"
    "~FILLcn ~FILLl\n"
    "~HDO ~HDO\n"
    "~HD ~HD\n"
    "~Hn ~Hl\n"
    "~FT ~FT\n"
    "~TT ~TT\n"
    "~RM ~RM\n"
    "~99 ~99\n"
    "~SLn ~SLl\n"
    "~STBncn ~STBl\n"
    "~SP ~SP\n"
    "~NL ~NL\n"
    "~LNn ~LNl\n"
    "~PG ~PG\n"
    "~PPs ~PPl\n"
    "~P ~NL~B2\n"
    "~MRn ~MRl -10\n"
    "~Mn ~Ml\n"
    "~TABn ~TABl\n"
    "~#n ~#l\n"
    "~G ~G\n"
    "~\\ ~\\\n"
    "~ASC ~asc\n";

// The table, loaded from memory into t.
inline bool load_table(FormatCodeTable& t, std::uint16_t width = 40, std::uint16_t length = 25) {
  std::string text = codes(kTableText);
  std::FILE* f = fmemopen(text.data(), text.size(), "r");
  const bool ok = QO_ReadBFormatCodes(f, "test table", width, length, t);
  std::fclose(f);
  return ok;
}

// Translated braille read from memory, as the binary input file.
class Source {
 public:
  explicit Source(std::string_view text) : text_(codes(text)) {
    f_ = fmemopen(text_.data(), text_.size(), "rb");
  }
  ~Source() {
    if (f_ != nullptr) std::fclose(f_);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  std::FILE* get() const { return f_; }

 private:
  std::string text_;
  std::FILE* f_;
};

// The error box as QORONDEL prints it.
inline std::string error_box(std::string_view module, std::string_view msg) {
  return "\n **** QOR Error Message ****\n in function " + std::string(module) + "\n error : " +
         std::string(msg) + "\n";
}

// Runs fn and returns what it wrote on standard error: the warnings.
template <class Fn>
std::string capture_stderr(Fn&& fn) {
  std::fflush(stderr);
  testing::internal::CaptureStderr();
  fn();
  std::fflush(stderr);
  return testing::internal::GetCapturedStderr();
}

// A captured console with its warning lines taken out into warnings; the
// rest (the banner and the error boxes, which share standard error with the
// warnings) is returned.
inline std::string take_warnings(const std::string& console, std::string* warnings) {
  std::string rest;
  warnings->clear();
  std::size_t at = 0;
  while (at < console.size()) {
    std::size_t end = console.find('\n', at);
    end = end == std::string::npos ? console.size() : end + 1;
    const bool line_start = at == 0 || console[at - 1] == '\n';
    (line_start && console.compare(at, 9, "Warning: ") == 0 ? *warnings : rest) +=
        console.substr(at, end - at);
    at = end;
  }
  return rest;
}

// The words of input (codes left out) that out does not hold as often.
inline std::string words_missing(std::string_view input, std::string_view out) {
  std::string missing;
  std::istringstream words{std::string(input)};
  std::string text(out);
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\f') c = ' ';
  text = " " + text + " ";
  for (std::string w; words >> w;) {
    if (w[0] == '~') continue;
    std::size_t at = text.find(" " + w + " ");
    if (at == std::string::npos) {
      missing += " " + w;
    } else {
      text.replace(at + 1, w.size(), std::string(w.size(), ' '));
    }
  }
  return missing;
}

}  // namespace pagestest
