// libqorondel over the core's records: a Table holds the core's table
// (::Table), loaded once when it is opened and only read after; each
// translation makes a core translator (::Translator) of its own from it, so
// that every call starts from the table's first state, as a fresh qortrans.
// The error box of this library (QOR_Error below) turns the core's reports
// into records of the sink of the call under way on the same thread (the
// core's message buffer and sinks are each thread's own), so translations
// run side by side on any number of threads. Opening a table (the run's
// registry of files) and convert (the program's whole run) still hold one
// process-wide lock.
#include "qorondel/qorondel.h"

#include "library_internal.h"

#include <dlfcn.h>
#include <link.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "back_translation.h"
#include "binary_table.h"
#include "dollar_words.h"
#include "engine.h"
#include "files.h"
#include "paths.h"
#include "qortrans.h"
#include "shared.h"
#include "table_model.h"
#include "text_table.h"
#include "translator.h"
#include "unicode_braille.h"
#include "utf8_source.h"

namespace qorondel {

struct Table::Data {
  std::string source;        // the file it was read from
  std::string format_codes;  // the format code file's bytes; empty: none known
  ::Table core;              // the table, loaded; never changed after open
};

struct Translator::State {
  std::shared_ptr<const Table::Data> table;
};

namespace {

// A table file larger than this is no table (the largest has 4096 rules).
constexpr std::size_t kMaxTableBytes = 16u << 20;
constexpr char kBinaryHeader[] = "QOR Translation Tables";

std::mutex g_core;
thread_local std::vector<Diagnostic>* g_boxes = nullptr;

// Where the core's reports go during a call on this thread.
struct Reporting {
  Diagnostics* diag = nullptr;
  const char* code = "";
  Severity severity = Severity::error;
  Place place;
};
thread_local Reporting g_reporting;

class ReportTo {
 public:
  ReportTo(Diagnostics& d, const char* code, Severity s, Place p) : saved_(g_reporting) {
    g_reporting = {&d, code, s, std::move(p)};
  }
  ~ReportTo() { g_reporting = saved_; }
  ReportTo(const ReportTo&) = delete;
  ReportTo& operator=(const ReportTo&) = delete;

 private:
  Reporting saved_;
};

void report(Diagnostics& diag, Severity s, const char* code, std::string message, Place place = {}) {
  diag.report({s, code, std::move(message), "", std::move(place)});
}

// The problem of reading path whole into bytes, or "".
std::string read_whole(const std::string& path, std::string& bytes) {
  FILE* f = qor::open_regular_file(path.c_str());
  if (f == nullptr)
    return errno == qor::kNotRegularFile ? "not a regular file" : std::strerror(errno);
  bytes.clear();
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() <= kMaxTableBytes)
    bytes.append(buf, n);
  const int e = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (e != 0) return std::strerror(e);
  if (bytes.size() > kMaxTableBytes) return "larger than any table";
  return "";
}

// A stream reading bytes, which must outlive it; text mode when text.
FILE* memory_stream(const std::string& bytes, bool text) {
  // Opened for reading only: fmemopen never writes to the buffer.
  FILE* raw = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  if (raw == nullptr || !text) return raw;
  return qor::text_stream(raw, false);
}

// The text table's compiled form into binary. False after reporting.
bool compile_text(const std::string& text, std::string& binary) {
  ::Table parsed;
  if (text.empty() || readtext_string(parsed, text) != 1) return false;
  char* buf = nullptr;
  std::size_t size = 0;
  FILE* m = open_memstream(&buf, &size);
  const bool ok = m != nullptr && writetobin_stream(parsed, m) == 0;
  if (m != nullptr) std::fclose(m);
  if (ok) binary.assign(buf, size);
  std::free(buf);
  return ok;
}

// Loads the binary table into t, as QORONDEL loads its file. False after
// reporting.
bool load(::Table& t, const std::string& binary) {
  FILE* f = memory_stream(binary, false);
  const int ok = f != nullptr ? readbin_stream(t, f) : 0;
  if (f != nullptr) std::fclose(f);
  if (ok != 1) {
    clear_table(t);
    return false;
  }
  return true;
}

// The table of a shipped code, or null when name is none.
const char* shipped_table(std::string_view name) {
  auto is = [&](std::string_view code) {
    if (name.size() != code.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i)
      if ((name[i] | 0x20) != code[i]) return false;
    return true;
  };
  if (is("ueb")) return "QORUEB.TAB";
  if (is("british") || is("seb")) return "QORBRL.TAB";
  return nullptr;
}

// The real folder of the file that holds this code: the shared library, or
// the program it is linked into.
std::string own_folder() {
  Dl_info info;
  link_map* map = nullptr;
  std::string file;
  if (dladdr1(reinterpret_cast<void*>(&own_folder), &info, reinterpret_cast<void**>(&map),
              RTLD_DL_LINKMAP) != 0 &&
      map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0') {
    if (char* real = realpath(map->l_name, nullptr)) {
      file = real;
      std::free(real);
    }
  } else if (!qor::program_path(file)) {
    file.clear();
  }
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash == 0 ? 1 : slash);
}

std::string in_folder(const std::string& folder, const char* name) {
  return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name;
}

// The table's characters; the terminating entry of the alphabet is none (as
// qortrans asks).
utf8_alphabet alphabet_of(const ::Table& t) {
  utf8_alphabet a;
  for (int c = 0; c < 256; ++c) a.has[c] = t.value[c] != 0 && t.value[c] < t.nat;
  return a;
}

// A byte-order mark of UTF-16 or UTF-32 (either order).
bool wide_text(std::string_view s) {
  return s.substr(0, 2) == "\xFF\xFE" || s.substr(0, 2) == "\xFE\xFF" ||
         s.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4);
}

// The dollar words' warning lines, caught in memory and turned into records.
class WarningLines {
 public:
  explicit WarningLines(::Translator& tr) : tr_(tr), f_(open_memstream(&buf_, &size_)) {
    dollar_word_warnings(tr_, f_);
  }
  ~WarningLines() {
    dollar_word_warnings(tr_, nullptr);
    if (f_ != nullptr) std::fclose(f_);
    std::free(buf_);
  }
  WarningLines(const WarningLines&) = delete;
  WarningLines& operator=(const WarningLines&) = delete;

  // The lines written since the last call, as records at place.
  void take(Diagnostics& diag, const Place& place) {
    if (f_ == nullptr || std::fflush(f_) != 0) return;
    std::string_view all(buf_, size_);
    while (taken_ < all.size()) {
      std::size_t end = all.find('\n', taken_);
      if (end == std::string_view::npos) end = all.size();
      std::string_view line = all.substr(taken_, end - taken_);
      taken_ = end + 1;
      if (line.substr(0, 9) == "Warning: ") line.remove_prefix(9);
      report(diag, Severity::warning, "text.not-a-format-code", std::string(line), place);
    }
  }

 private:
  ::Translator& tr_;
  char* buf_ = nullptr;
  std::size_t size_ = 0;
  std::size_t taken_ = 0;
  FILE* f_;
};

}  // namespace

std::mutex& core_lock() { return g_core; }

std::vector<Diagnostic>* collect_boxes(std::vector<Diagnostic>* boxes) {
  std::vector<Diagnostic>* before = g_boxes;
  g_boxes = boxes;
  return before;
}

const char* version() { return QORONDEL_VERSION; }

std::size_t Diagnostics::error_count() const {
  std::size_t n = 0;
  for (const Diagnostic& d : records_) n += d.severity == Severity::error ? 1 : 0;
  return n;
}

std::string data_folder() {
  const std::string own = own_folder();
  if (own.empty()) return "";
  for (std::string folder : {in_folder(own, "qorondel"), own})
    if (!qor::find_existing(in_folder(folder, "QORBRL.TAB")).empty()) return folder;
  return "";
}

const std::string& Table::source() const { return data_->source; }

std::optional<Table> Table::open(std::string_view name, Diagnostics& diag, std::string_view data_dir) {
  const Place asked{std::string(name), 0, 0};
  const std::string folder = data_dir.empty() ? data_folder() : qor::native_path(data_dir);
  std::string path;
  if (const char* shipped = shipped_table(name)) {
    if (folder.empty()) {
      report(diag, Severity::error, "table.not-found",
             "No folder of shipped tables beside the library; name the data folder", asked);
      return std::nullopt;
    }
    path = qor::find_existing(in_folder(folder, shipped));
    if (path.empty()) {
      report(diag, Severity::error, "table.not-found", "Cannot find file " + in_folder(folder, shipped),
             asked);
      return std::nullopt;
    }
  } else {
    path = name.empty() ? "" : qor::find_existing(qor::native_path(name));
    if (path.empty()) {
      report(diag, Severity::error, "table.not-found",
             "Cannot find the translation table " + std::string(name), asked);
      return std::nullopt;
    }
  }
  std::string bytes;
  if (std::string problem = read_whole(path, bytes); !problem.empty()) {
    report(diag, Severity::error, "table.unreadable",
           "Cannot read the translation table " + path + ": " + problem, {path, 0, 0});
    return std::nullopt;
  }
  auto data = std::make_shared<Table::Data>();
  data->source = path;
  // Which $ words are codes: the format codes of the same folder, found
  // silently as qortrans finds them (without them every $ word is one).
  if (!folder.empty()) {
    const std::string fc = qor::find_existing(in_folder(folder, "QOBEMBFC.TAB"));
    if (!fc.empty() && !read_whole(fc, data->format_codes).empty()) data->format_codes.clear();
  }

  std::lock_guard<std::mutex> lock(g_core);
  const std::size_t before = diag.records().size();
  ReportTo to(diag, "table.invalid", Severity::error, {path, 0, 0});
  bool ok;
  if (bytes.compare(0, sizeof kBinaryHeader - 1, kBinaryHeader) == 0) {
    ok = load(data->core, bytes);
  } else {
    std::string binary;
    ok = compile_text(bytes, binary) && load(data->core, binary);
    if (!ok) clear_table(data->core);
  }
  if (!ok) {
    if (diag.records().size() == before)
      report(diag, Severity::error, "table.invalid", "Not a translation table: " + path, {path, 0, 0});
    return std::nullopt;
  }
  return Table(std::move(data));
}

Translator::Translator(const Table& table) : state_(std::make_unique<State>()) {
  state_->table = table.data_;
}
Translator::~Translator() = default;
Translator::Translator(Translator&&) noexcept = default;
Translator& Translator::operator=(Translator&&) noexcept = default;

Translator::Outcome Translator::translate(std::string_view text, const TranslateOptions& options,
                                          std::string& braille, Diagnostics& diag) {
  braille.clear();
  if (!state_ || !state_->table) {
    report(diag, Severity::error, "argument.invalid", "No translator");
    return Outcome::refused;
  }
  if (options.grade != 1 && options.grade != 2) {
    report(diag, Severity::error, "argument.invalid",
           "Grade must be 1 or 2, not " + std::to_string(options.grade));
    return Outcome::refused;
  }
  if (options.form != Braille::ascii && options.form != Braille::unicode) {
    report(diag, Severity::error, "argument.invalid", "Braille must be ASCII or Unicode");
    return Outcome::refused;
  }
  if (wide_text(text)) {
    report(diag, Severity::error, "text.wide",
           "The text is UTF-16 or UTF-32 (it begins with a byte-order mark); give it as UTF-8");
    return Outcome::refused;
  }
  const Table::Data& t = *state_->table;

  // Every call starts from the table's first state, as a fresh qortrans.
  ::Translator core(t.core);
  if (!t.format_codes.empty()) {
    if (FILE* f = memory_stream(t.format_codes, true)) {
      learn_format_codes_stream(core, f);
      std::fclose(f);
    }
  }
  const utf8_alphabet alphabet = alphabet_of(t.core);
  WarningLines warnings(core);
  qortrans_options qo;
  qo.grade = options.grade;
  utf8_tally tally{};
  std::string converted, line_braille, shown;
  bool whole = true;
  unsigned long lineno = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t lf = text.find('\n', pos);
    const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    const Place place{"", ++lineno, 0};
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!utf8_plain(line)) {
      converted = utf8_convert(line, &alphabet, tally);
      // A NUL byte is no text: as a blank it cannot cut the line short.
      for (char& c : converted)
        if (c == '\0') c = ' ';
      line = converted;
    }
    std::uint16_t failed = 0;
    {
      ReportTo to(diag, "translate.engine", Severity::error, place);
      line_braille = qortrans_line(core, line, qo, failed);
    }
    warnings.take(diag, place);
    if (failed != 0) {
      whole = false;
      char msg[96];
      std::snprintf(msg, sizeof msg,
                    "translation stopped (error bits 0x%02X); the braille of the line is incomplete",
                    static_cast<unsigned>(failed));
      report(diag, Severity::error, "translate.stopped", msg, place);
    }
    shown = qortrans_strip_codes(line_braille);
    if (options.form == Braille::unicode)
      unicode_braille_line(shown, braille);
    else
      braille += shown;
    if (lf != std::string_view::npos) braille += '\n';
  }
  ReportTo to(diag, "text.unidentified-character", Severity::warning, {});
  utf8_report(tally);
  report_unidentified(core);
  return whole ? Outcome::translated : Outcome::incomplete;
}

Translator::Outcome Translator::back_translate(std::string_view braille, int grade, std::string& print,
                                               Diagnostics& diag) {
  print.clear();
  if (!state_ || !state_->table) {
    report(diag, Severity::error, "argument.invalid", "No translator");
    return Outcome::refused;
  }
  if (grade != 1 && grade != 2) {
    report(diag, Severity::error, "argument.invalid", "Grade must be 1 or 2, not " + std::to_string(grade));
    return Outcome::refused;
  }
  const Table::Data& t = *state_->table;

  ReportTo to(diag, "translate.engine", Severity::error, {});
  // The run's own translator for its checks, knowing the format codes, as
  // qortrans -b makes it.
  BackTranslator bt{t.core};
  if (!t.format_codes.empty()) {
    if (FILE* f = memory_stream(t.format_codes, true)) {
      learn_format_codes_stream(bt.forward, f);
      std::fclose(f);
    }
  }
  if (!back_table_from_loaded(bt.table, bt.forward, grade)) {
    report(diag, Severity::error, "table.invalid", "The table cannot be read backwards", {t.source, 0, 0});
    return Outcome::refused;
  }
  bool whole = true;
  unsigned long lineno = 0;
  std::size_t pos = 0;
  while (pos < braille.size()) {
    const std::size_t lf = braille.find('\n', pos);
    const std::size_t end = lf == std::string_view::npos ? braille.size() : lf;
    std::string_view line = braille.substr(pos, end - pos);
    pos = end + 1;
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const unsigned long before = bt.unread_cells;
    print += back_translate_line(bt, line);
    if (const unsigned long cells = bt.unread_cells - before; cells != 0) {
      whole = false;
      report(diag, Severity::warning, "back.unread-cells",
             std::to_string(cells) + (cells == 1 ? " cell" : " cells") + " with no reading, kept as braille",
             {"", lineno, 0});
    }
    if (lf != std::string_view::npos) print += '\n';
  }
  return whole ? Outcome::translated : Outcome::incomplete;
}

}  // namespace qorondel

// The library's error box: the report becomes a record of the sink that the
// call under way reports to. Only calls that hold the lock reach the core.
void QOR_Error(const char* msg, const char* Module, short /*row*/, short /*col*/) {
  using qorondel::g_reporting;
  std::string m = msg != nullptr ? msg : "";
  while (!m.empty() && m.back() == '\n') m.pop_back();
  if (g_reporting.diag == nullptr) {
    if (qorondel::g_boxes != nullptr)
      qorondel::g_boxes->push_back(
          {qorondel::Severity::error, "run.error", std::move(m), Module != nullptr ? Module : "", {}});
    return;
  }
  g_reporting.diag->report(
      {g_reporting.severity, g_reporting.code, std::move(m), Module != nullptr ? Module : "", g_reporting.place});
}
