// libqorondel: the QORONDEL braille translator as a library.
//
//   qorondel::Diagnostics diag;
//   std::optional<qorondel::Table> ueb = qorondel::Table::open("ueb", diag);
//   qorondel::Translator t(*ueb);
//   std::string braille;
//   t.translate("The cat sat on the mat.", {}, braille, diag);   // ",! CAT SAT ON ! MAT4"
//
// Nothing in the library writes to the console or ends the process: what
// would have been an error box or a warning line is a record in the
// caller's Diagnostics. A Table is shared and never changes once open;
// separate Translators may be used from separate threads at once, each by
// one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#if defined(__GNUC__)
#define QORONDEL_EXPORT __attribute__((visibility("default")))
#else
#define QORONDEL_EXPORT
#endif

namespace qorondel {

// The library's version, "MAJOR.MINOR.PATCH".
QORONDEL_EXPORT const char* version();

// --- Diagnostics -------------------------------------------------------------

enum class Severity {
  warning = 1,  // the work went on; the result is whole
  error = 2,    // something could not be done: no table, or braille incomplete
};

// Where a diagnostic arose: the file (a table's path, or empty for the text
// given to translate) and its line, 1-based (0 when no line applies).
struct Place {
  std::string source;
  unsigned long line = 0;
  unsigned long column = 0;  // 1-based, 0 when unknown
};

// One diagnostic. code is stable and meant for programs to test:
//   table.not-found             no table of that name or shipped code
//   table.unreadable            the table file could not be read
//   table.invalid               the table was refused by its loader or parser
//   translate.stopped           a line's translation stopped; its braille is cut short
//   translate.engine            the engine's own report of why it stopped
//   text.wide                   UTF-16 or UTF-32 text (byte-order mark); give UTF-8
//   text.unidentified-character a character with no braille was dropped (warning)
//   text.not-a-format-code      a $ word that is no format code was kept as text (warning)
//   back.unread-cells           back_translate: cells with no reading kept as braille (warning)
//   argument.invalid            a grade other than 1 or 2, or an empty handle
//   document.unreadable         convert: the document could not be read
//   run.failed                  convert: the run stopped with no record of its own
//   run.error                   convert: an error box of the run that has no code
// convert also passes on the run's own codes (file.*, settings.*, import.*,
// format.*, pef.* and others: the codes that QORONDEL's records carry).
// message is the system's own text, as the error box shows it; function
// is the routine that reported it, as the box names it (may be empty).
struct Diagnostic {
  Severity severity = Severity::error;
  std::string code;
  std::string message;
  std::string function;
  Place place;
};

// A sink the caller owns and reads: every call appends to it, none clears it.
class QORONDEL_EXPORT Diagnostics {
 public:
  void report(Diagnostic d) { records_.push_back(std::move(d)); }
  const std::vector<Diagnostic>& records() const { return records_; }
  std::size_t error_count() const;
  void clear() { records_.clear(); }

 private:
  std::vector<Diagnostic> records_;
};

// --- Tables ------------------------------------------------------------------

// The folder of the shipped data (the compiled tables QORBRL.TAB and
// QORUEB.TAB, the format codes QOBEMBFC.TAB): the folder "qorondel" beside
// the library's own real file (lib/qorondel/ of an install), else the folder
// of that file itself (the build's bin/, or a program linked with the static
// library and placed beside the data, as the programs are). Empty when
// neither holds QORBRL.TAB.
QORONDEL_EXPORT std::string data_folder();

// A translation table, read and checked once. Copies share it.
class QORONDEL_EXPORT Table {
 public:
  // Opens name: a shipped code ("ueb", "british" or its other name "seb",
  // letters in either case), or a path to a compiled table (.TAB, as
  // tablecomp writes it) or to a text table (compiled here; the same
  // braille as once compiled). A code's table comes from data_dir, or from
  // data_folder() when data_dir is empty; the format codes (which $ words
  // are codes) from the same folder. Returns nothing after reporting to diag.
  static std::optional<Table> open(std::string_view name, Diagnostics& diag,
                                   std::string_view data_dir = {});

  // The file the table was read from.
  const std::string& source() const;

  struct Data;

 private:
  explicit Table(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
  std::shared_ptr<const Data> data_;
  friend class Translator;
};

// --- Translation -------------------------------------------------------------

enum class Braille {
  ascii,    // six-dot braille ASCII, as the embosser file holds it
  unicode,  // Unicode braille U+2800..U+283F, in UTF-8
};

struct TranslateOptions {
  int grade = 2;  // 1 (uncontracted) or 2 (contracted)
  Braille form = Braille::ascii;
};

// Translates text with one table, as qortrans does line by line.
class QORONDEL_EXPORT Translator {
 public:
  explicit Translator(const Table& table);
  ~Translator();
  Translator(Translator&&) noexcept;
  Translator& operator=(Translator&&) noexcept;
  Translator(const Translator&) = delete;
  Translator& operator=(const Translator&) = delete;

  // What a call to translate came to.
  enum class Outcome {
    translated,  // every line
    incomplete,  // a line stopped (reported): its braille is cut short, the others whole
    refused,     // nothing translated (reported): UTF-16 text, a bad grade
  };

  // Translates text (UTF-8, Latin-1 or ASCII) and sets braille to it: each
  // line (up to a line feed; a CR before it dropped) gives one line of
  // braille, the same as qortrans gives, with the line feeds kept. Every
  // call starts from the table's first state.
  Outcome translate(std::string_view text, const TranslateOptions& options, std::string& braille,
                    Diagnostics& diag);

  // Translates braille back into print with grade 1 or 2 and sets print to
  // it (UTF-8), as qortrans -b does: braille ASCII (either case) or Unicode
  // braille in, each line one line of print, the line feeds kept (a CR
  // before one dropped). Cells with no reading are kept as Unicode braille
  // between U+27E6 and U+27E7, and each line that has them gets a warning
  // (back.unread-cells); the outcome is then incomplete. Every call starts
  // afresh (no capitals passage carried in).
  Outcome back_translate(std::string_view braille, int grade, std::string& print, Diagnostics& diag);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

// --- Whole documents ---------------------------------------------------------

// What convert is to do: the code whose settings are the base, then the
// caller's settings over them (the keys of QORONDEL's braille settings
// file, e.g. {"Brl_Trans_Grade", "1"}, {"Brl_Emb_Page_Length", "25"}), in
// order, the last of a key winning; pef asks for the PEF book as well (as
// {"Brl_Pef_File", "Yes"} does).
struct ConvertOptions {
  std::string code = "british";  // "ueb", or "british" (its other name "seb")
  std::vector<std::pair<std::string, std::string>> settings;
  bool pef = false;
};

// A converted document: the embosser file's bytes, the PEF book's bytes
// (when asked), and the embosser file's pages (split at its form feeds,
// each without its form feed; braille ASCII with CR LF line ends).
struct Book {
  std::string embosser;
  std::optional<std::string> pef;
  std::vector<std::string> pages;
};

// Translates and formats the document at path (plain or coded text,
// Markdown, HTML, a .docx or .odt document), giving the bytes QORONDEL
// writes for it with the same settings. Returns nothing after reporting
// (a document that cannot be read, a bad setting, any error of the run).
//
// For now this runs QORONDEL's whole run in-process, one call at a time
// under the library's process-wide lock, in a private temporary folder of
// its own (made under TMPDIR, mode 0700, removed afterwards whatever
// happens) that holds a copy of the document, the settings file and the
// outputs; the run's state is put back to start-up after each call, so
// that every call gives the bytes of a fresh run. It is a step on the way to
// reading the document and page models in-process. The run prints
// nothing: its error boxes and warnings are records of diag. The shipped
// data (settings, tables, the importers' module) come from data_dir, or
// from data_folder() when it is empty.
QORONDEL_EXPORT std::optional<Book> convert(const std::string& path, const ConvertOptions& options,
                                            Diagnostics& diag, std::string_view data_dir = {});

}  // namespace qorondel
