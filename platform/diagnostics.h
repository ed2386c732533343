// Diagnostics as records: what every part of the suite reports, the one
// table of their kinds (diagnostic_kinds.h), the sink that collects them,
// and the line each record makes on the diagnostics descriptor.
//
// A report goes to the process's reporting: to the sink a caller installed
// (collect_diagnostics), to the descriptor a parent named in
// QOR_DIAGNOSTICS_FD (open_diagnostics_channel), and to the console, whose
// error box (the program's own QOR_Error, chosen at link time) and
// "Warning: " lines are one rendering of the records.
#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

enum class Severity : unsigned char {
  warning = 1,  // the run went on; its result is whole
  error = 2,    // something could not be done
};

// How the console shows a kind: the error box, or a "Warning: " line.
enum class Form : unsigned char { box, line };

// Where in the source a diagnostic arose, as far as the reporter knows it:
// the file (empty when unknown), its line and the word in the text, 1-based
// (0 when unknown).
struct Place {
  std::string source;
  unsigned long line = 0;
  unsigned long word = 0;
};

// One diagnostic: the same shape as libqorondel's records. message is the
// text exactly as the console shows it; function the routine the error box
// names (empty for a warning line).
struct Diagnostic {
  Severity severity = Severity::error;
  std::string code;
  std::string message;
  std::string function;
  Place place;
};

enum class Code : unsigned short {
#define QOR_DIAGNOSTIC(name, code, severity, form, pattern) name,
#include "diagnostic_kinds.h"
#undef QOR_DIAGNOSTIC
};

// One row of the table of kinds.
struct DiagnosticKind {
  Code id;
  std::string_view code;
  Severity severity;
  Form form;
  std::string_view pattern;
};

// The table, in the order of Code.
std::span<const DiagnosticKind> diagnostic_kinds();
const DiagnosticKind& diagnostic_kind(Code id);
// The kind of a stable code; null for a code the table does not hold.
const DiagnosticKind* find_diagnostic_kind(std::string_view code);

// Whether message is one the pattern makes: its fixed text exactly, each
// conversion standing for a value (%d, %ld, %lu, %zu a number, %X and %04lX
// hex digits, %c one byte, or the message's end where that byte was NUL,
// %s and %p any text, %% a percent sign).
bool message_fits(std::string_view pattern, std::string_view message);

// A sink that collects records, as a test or a caller reads them.
class Diagnostics {
 public:
  void report(Diagnostic d);
  const std::vector<Diagnostic>& records() const { return records_; }
  std::size_t errors() const;
  std::size_t warnings() const;
  void clear() { records_.clear(); }

 private:
  std::vector<Diagnostic> records_;
};

// Makes the record of a kind and hands it on: to the collecting sink when
// one is installed, to the descriptor when one is open, and to the
// console: a box through QOR_Error, a line as "Warning: MESSAGE" on lines
// (none when lines is null).
void report(Code id, std::string_view message, std::string_view function, Place place = {},
            std::FILE* lines = stderr);

// Whether the warning lines go to the console (on at start-up); returns
// the setting before. The error box is the program's own to silence.
bool console_warning_lines(bool on);

// Installs sink (null: none) as the one that collects the records reported
// on this thread; returns the one before it. Each thread has its own.
Diagnostics* collect_diagnostics(Diagnostics* sink);
Diagnostics* collecting_diagnostics();

// The machine-readable channel. fd_text is the value of QOR_DIAGNOSTICS_FD:
// a descriptor number of 3 or more, open for writing, which the caller
// (the parent) reads. Anything else (unset, not a number, not open, open
// only for reading, 0 to 2, which are the console's) leaves the channel
// closed and the run as it would be. The descriptor is kept from the
// program's own children. Writes that fail (the reader gone) close the
// channel; the program must ignore SIGPIPE, as QORONDEL does. Returns
// whether the channel is open.
bool open_diagnostics_channel(const char* fd_text);
void close_diagnostics_channel();

// One record as its line on the descriptor, without the line feed:
//   SEVERITY TAB CODE TAB FUNCTION TAB SOURCE TAB LINE TAB WORD TAB MESSAGE
// SEVERITY is "error" or "warning"; LINE and WORD decimal, 0 when unknown.
// In the text fields a backslash is written "\\", a tab "\t", a line feed
// "\n", a carriage return "\r", and any other byte below 0x20 and 0x7F as
// "\xHH"; other bytes as they are.
std::string diagnostic_line(const Diagnostic& d);
// Reads such a line back (no line feed). False for a line of another shape.
bool parse_diagnostic_line(std::string_view line, Diagnostic& d);

}  // namespace qor
