// qorbatch: many documents through QORONDEL at once, one worker process each.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "diagnostics.h"

namespace qorbatch {

// Exit statuses.
constexpr int kAllConverted = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsageError = 2;
constexpr int kInterrupted = 130;

struct Options {
  int jobs = 0;                // workers; 0: one per core
  std::string out_dir = ".";   // where each document's outputs go
  std::string sys_settings;    // /CS name as given, empty for QORONDEL's default
  std::string brl_settings;    // /CB name as given
  std::vector<std::string> inputs;
  bool help = false;
  bool version = false;
};

// Reads the arguments after the program name. False with error set on a
// usage error.
bool parse_command_line(const std::vector<std::string>& args, Options& opt, std::string& error);

const char* usage_text();

// The extensions (lower case, without the dot) that make a file in a named
// folder a document: plain text and the formats QORONDEL imports.
extern const char* const kDocumentExtensions[];

// Whether a file of this name in a named folder is taken as a document.
bool is_document_name(std::string_view name);

struct Document {
  std::string path;     // as named, or the folder as named, '/' and the file name
  std::string stem;     // the name without its last extension: the outputs' name
  std::string ext;      // the last extension with its dot, or empty
  std::string problem;  // why it cannot be run at all; empty when it can
  off_t bytes = 0;
  dev_t dev = 0;
  ino_t ino = 0;
};

// The documents named: a folder stands for its documents (regular files of
// a document extension, not hidden, sorted by name); a file named directly
// is taken whatever its extension. A file reached twice is taken once.
// Folders holding no document are added to empty_folders.
std::vector<Document> expand_inputs(const std::vector<std::string>& inputs,
                                    std::vector<std::string>& empty_folders);

// One line per pair of documents whose outputs would have the same name in
// the output folder (compared case-blind, as a FAT stick compares them);
// empty when there are none.
std::string name_clashes(const std::vector<Document>& docs);

// The values of a settings file that could be file names (one word, no
// directory part): QORONDEL looks such names up in its current folder.
std::vector<std::string> settings_file_names(const std::string& settings_path);

// Pages of embosser-formatted bytes, the one rule of qorbatch and the
// studio: each form feed ends a page, and what follows the last form feed
// is a page too when it holds anything but line ends.
class PageCounter {
 public:
  void feed(std::string_view bytes);
  long pages() const { return pages_ + (tail_ ? 1 : 0); }

 private:
  long pages_ = 0;
  bool tail_ = false;  // something after the last form feed
};
long count_pages_in(std::string_view emb);
// The same for a file, read a piece at a time (a link is not followed);
// -1 when unreadable.
long count_pages(const std::string& path);

// What a worker reported: its errors and its warnings, from QORONDEL's
// records on its diagnostics descriptor (record_line). A warning is kept as
// the console shows it: a box's message, or "Warning: " and the message.
class WorkerReport {
 public:
  void record(const qor::Diagnostic& d);
  // One line of the descriptor (without its line feed); a line of another
  // shape is passed over.
  void record_line(std::string_view text);
  int warnings() const { return warnings_; }
  int errors() const { return errors_; }
  const std::string& first_error() const { return first_error_; }
  // The first few warnings' texts, for the notes after the summary.
  const std::vector<std::string>& first_warnings() const { return first_warnings_; }
  static constexpr std::size_t kWarningsKept = 3;

 private:
  int warnings_ = 0;
  int errors_ = 0;
  std::string first_error_;
  std::vector<std::string> first_warnings_;
  void warning(std::string_view text);
};

// One row of the summary.
struct Result {
  std::string document;
  long pages = -1;  // -1: no embosser file
  int warnings = 0;
  std::string status;
  std::vector<std::string> first_warnings;
};

// The summary table, with a closing line of totals, then the first warnings
// of each document that had any.
std::string summary_table(const std::vector<Result>& rows, double seconds);

// The progress line for a terminal of the given width (no line end).
std::string progress_line(std::size_t done, std::size_t total, long pages, int failed,
                          double seconds_left, int width);

// The program: reads the command line, runs the workers, prints the
// summary; returns the exit status.
int qorbatch_main(int argc, char** argv);

}  // namespace qorbatch
