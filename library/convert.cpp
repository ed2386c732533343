// qorondel::convert: QORONDEL's whole run, in-process, in a private folder.
// The run keeps its configuration and console state in the process (the
// settings records, the start-up folders, the run's file names), so a call
// holds the library's lock from the first setting to the last byte read
// back, and puts that state back to start-up before it lets go.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "auto_process.h"
#include "diagnostics.h"
#include "library_internal.h"
#include "qorondel/qorondel.h"
#include "reset_all.h"
#include "source_import.h"

namespace qorondel {

namespace {

// Every name of the run is composed in 81 bytes.
constexpr std::size_t kMaxRunName = 80;

void report(Diagnostics& diag, const char* code, std::string message, Place place = {}) {
  diag.report({Severity::error, code, std::move(message), "", std::move(place)});
}

bool read_file(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.clear();
  char buf[65536];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      errno = e;
      return false;
    }
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

bool write_file(const std::string& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  return ::close(fd) == 0;
}

// The run's private folder, removed with all it holds (the run writes no
// subfolders) however the call ends.
class PrivateFolder {
 public:
  PrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string base = tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string pattern = base + "/qorondel-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) != nullptr) path_ = buf.data();
  }
  ~PrivateFolder() {
    if (path_.empty()) return;
    if (DIR* d = ::opendir(path_.c_str())) {
      std::vector<std::string> names;
      while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
      ::closedir(d);
      for (const std::string& n : names) ::unlink((path_ + "/" + n).c_str());
    }
    ::rmdir(path_.c_str());
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The name the document goes by in the folder: its own stem and extension
// where they are plain letters, digits, '-' and '_' (the PEF book's title
// is the stem, as QORONDEL's is), else "document" and "txt".
std::string short_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
  std::string ext = dot == std::string::npos || dot == 0 ? "" : base.substr(dot + 1);
  auto plain = [](const std::string& s, std::size_t most) {
    if (s.empty() || s.size() > most) return false;
    for (char c : s)
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
        return false;
    return true;
  };
  if (!plain(stem, 24)) stem = "document";
  if (!plain(ext, 8)) ext = "txt";
  // Never the settings file's own name.
  if (stem == "QORSET") stem = "document";
  return stem + "." + ext;
}

// A key or value that would end its settings line, or begin another.
bool one_line(const std::string& s) { return s.find_first_of("\r\n", 0) == std::string::npos && s.find('\0') == std::string::npos; }

// The process's state that the run changes and start-up does not hold,
// taken and put back.
class RunScope {
 public:
  RunScope(qor::Diagnostics& sink, std::vector<Diagnostic>& boxes, const std::string& data)
      : sink_before_(qor::collect_diagnostics(&sink)),
        boxes_before_(collect_boxes(&boxes)),
        lines_before_(qor::console_warning_lines(false)) {
    sigaction(SIGINT, nullptr, &sigint_);
    set_importers_folder(data.c_str());
    qor_reset_all();
  }
  ~RunScope() {
    remove_imported_source();
    qor_reset_all();
    set_importers_folder("");
    sigaction(SIGINT, &sigint_, nullptr);
    qor::console_warning_lines(lines_before_);
    collect_boxes(boxes_before_);
    qor::collect_diagnostics(sink_before_);
  }
  RunScope(const RunScope&) = delete;
  RunScope& operator=(const RunScope&) = delete;

 private:
  qor::Diagnostics* sink_before_;
  std::vector<Diagnostic>* boxes_before_;
  bool lines_before_;
  struct sigaction sigint_{};
};

// The run's records into diag, in order; an error box that came through
// no record of its own (a loader's direct box) after them.
void pass_on(const qor::Diagnostics& sink, std::vector<Diagnostic>& boxes, Diagnostics& diag) {
  for (const qor::Diagnostic& r : sink.records()) {
    diag.report({r.severity == qor::Severity::warning ? Severity::warning : Severity::error, r.code, r.message,
                 r.function, {r.place.source, r.place.line, 0}});
    for (auto b = boxes.begin(); b != boxes.end(); ++b) {
      if (b->message == r.message && b->function == r.function) {
        boxes.erase(b);
        break;
      }
    }
  }
  for (Diagnostic& b : boxes) diag.report(std::move(b));
}

}  // namespace

std::optional<Book> convert(const std::string& path, const ConvertOptions& options, Diagnostics& diag,
                            std::string_view data_dir) {
  const char* base_settings = nullptr;
  {
    std::string code;
    for (char c : options.code) code += static_cast<char>(c >= 'A' && c <= 'Z' ? c | 0x20 : c);
    if (code == "ueb") base_settings = "QORUEB.LST";
    if (code == "british" || code == "seb") base_settings = "QORBRL.LST";
  }
  if (base_settings == nullptr) {
    report(diag, "argument.invalid", "The code must be \"ueb\" or \"british\", not \"" + options.code + "\"");
    return std::nullopt;
  }
  for (const auto& [key, value] : options.settings) {
    if (key.empty() || key.find_first_of(" \t") != std::string::npos || !one_line(key) || !one_line(value)) {
      report(diag, "argument.invalid", "Not a setting: \"" + key + "\" (a key is one word, a value one line)");
      return std::nullopt;
    }
  }
  std::string data = data_dir.empty() ? data_folder() : std::string(data_dir);
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  if (data.empty()) {
    report(diag, "table.not-found", "No folder of shipped data beside the library; name the data folder");
    return std::nullopt;
  }
  if (data.size() + 1 + std::strlen("QORONDEL") > kMaxRunName) {
    report(diag, "argument.invalid", "The data folder's name is longer than the run's names can be: " + data);
    return std::nullopt;
  }
  std::string settings;
  if (!read_file(data + "/" + base_settings, settings)) {
    report(diag, "file.not-found", "Cannot read the settings file " + data + "/" + base_settings + ": " +
                                       std::strerror(errno));
    return std::nullopt;
  }
  if (!settings.empty() && settings.back() != '\n') settings += '\n';
  for (const auto& [key, value] : options.settings) settings += key + " " + value + "\n";
  if (options.pef) settings += "Brl_Pef_File Yes\n";

  std::string document;
  {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !read_file(path, document)) {
      const char* why = errno != 0 ? std::strerror(errno) : "not a regular file";
      if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) why = "not a regular file";
      report(diag, "document.unreadable", "Cannot read the document " + path + ": " + why, {path, 0, 0});
      return std::nullopt;
    }
  }

  PrivateFolder folder;
  if (folder.path().empty()) {
    report(diag, "run.failed", std::string("Cannot make a private folder for the run: ") + std::strerror(errno));
    return std::nullopt;
  }
  const std::string name = short_name(path);
  const std::string docpath = folder.path() + "/" + name;
  if (docpath.size() + 4 > kMaxRunName) {
    report(diag, "run.failed", "The temporary folder's name is too long for the run (set TMPDIR): " + folder.path());
    return std::nullopt;
  }
  if (!write_file(docpath, document) || !write_file(folder.path() + "/QORSET.LST", settings)) {
    report(diag, "run.failed", "Cannot write into the run's folder " + folder.path() + ": " + std::strerror(errno));
    return std::nullopt;
  }
  document.clear();

  std::lock_guard<std::mutex> lock(core_lock());
  qor::Diagnostics sink;
  std::vector<Diagnostic> boxes;
  int status;
  std::string emb_name;
  {
    RunScope scope(sink, boxes, data);
    std::vector<std::string> args = {"QORONDEL", docpath, "/CBQORSET.LST", "/Q"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    try {
      status = QorondelRunIn(folder.path().c_str(), data.c_str(), static_cast<int>(args.size()), argv.data());
    } catch (const std::bad_alloc&) {
      status = kExitMemory;
      qor::report(qor::Code::run_out_of_memory, "Not enough memory to go on: the run stopped", "main");
    }
    emb_name = EmbossableFilename;
  }
  const std::size_t before = diag.records().size();
  pass_on(sink, boxes, diag);
  bool failed = status != kExitDone;
  for (std::size_t i = before; i < diag.records().size(); ++i)
    failed = failed || diag.records()[i].severity == Severity::error;
  if (failed) {
    if (diag.error_count() == 0 || diag.records().size() == before)
      report(diag, "run.failed", "The run stopped (status " + std::to_string(status) + ")");
    return std::nullopt;
  }

  Book book;
  if (emb_name.empty() || !read_file(emb_name, book.embosser)) {
    report(diag, "run.failed", "The run wrote no embosser file");
    return std::nullopt;
  }
  const std::size_t dot = emb_name.rfind('.');
  const std::string pef_name = (dot != std::string::npos && dot > emb_name.rfind('/') ? emb_name.substr(0, dot) : emb_name) + ".pef";
  std::string pef;
  if (read_file(pef_name, pef)) book.pef = std::move(pef);
  std::size_t start = 0;
  while (start < book.embosser.size()) {
    const std::size_t ff = book.embosser.find('\f', start);
    if (ff == std::string::npos) {
      book.pages.push_back(book.embosser.substr(start));
      break;
    }
    book.pages.push_back(book.embosser.substr(start, ff - start));
    start = ff + 1;
  }
  return book;
}

}  // namespace qorondel
