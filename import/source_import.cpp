#include "source_import.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "bounded.h"
#include "diagnostics.h"
#include "files.h"
#include "import_module.h"
#include "importers.h"
#include "paths.h"
#include "shared.h"

namespace {

// The coded text of this run alone: a file without a name in the current
// folder, read through /proc/self/fd, so that no name there is written, read
// or removed and parallel runs share nothing. Where /proc cannot reach it,
// a private file of this name instead.
constexpr char kImported[] = "qoimport.tmp";
int g_fd = -1;
bool g_named = false;

void report(qor::Code code, const std::string& what) {
  qor::report(code, what, "import_source");
  errno = 0;
}

bool write_all(int fd, const char* text, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    ssize_t w = ::write(fd, text + done, length - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

int unnamed_file() {
  int fd = ::open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  char name[] = "qoimportXXXXXX";
  fd = mkostemp(name, O_CLOEXEC);
  if (fd >= 0) ::unlink(name);
  return fd;
}

// Puts the coded text into the run's own file and its name into source.
int write_imported(char* source, std::size_t size, const char* text, std::size_t length) {
  const int fd = unnamed_file();
  if (fd >= 0) {
    char name[32];
    format_bounded(name, sizeof name, "/proc/self/fd/%d", fd);
    if (write_all(fd, text, length) && ::access(name, R_OK) == 0 && copy_bounded(source, size, name)) {
      g_fd = fd;
      return 1;
    }
    ::close(fd);
  }
  std::FILE* out = qor::create_private_file(kImported, false);
  if (out == nullptr) {
    report(qor::Code::import_cannot_write, std::string(kImported) + ": the imported text cannot be written");
    return 0;
  }
  g_named = true;
  const bool ok = std::fwrite(text, 1, length, out) == length;
  if (std::fclose(out) != 0 || !ok) {
    remove_imported_source();
    report(qor::Code::import_cannot_write, std::string(kImported) + ": the imported text cannot be written");
    return 0;
  }
  copy_bounded(source, size, kImported);
  return 1;
}

// The importers' entry, from the module in the program's own folder, by its
// absolute path: never a search of PATH, LD_LIBRARY_PATH or the current
// folder, which a document's sender might choose. Loaded on the first
// document that needs it, bound lazily as the program's own libraries are,
// and kept until the program ends (the libraries under it are not all made
// to be unloaded); null after reporting why not.
std::string g_importers_folder;

decltype(&qor_import_document) importers() {
  std::string program;
  if (!g_importers_folder.empty()) {
    program = g_importers_folder + "/";
  } else if (!qor::program_path(program)) {
    report(qor::Code::import_no_program_folder,
           "the program's folder cannot be found, so no importers can be loaded");
    return nullptr;
  }
  const std::string module = program.substr(0, program.find_last_of('/') + 1) + QOR_IMPORT_MODULE;
  void* handle = ::dlopen(module.c_str(), RTLD_LAZY | RTLD_LOCAL);
  void* entry = handle != nullptr ? ::dlsym(handle, "qor_import_document") : nullptr;
  if (entry == nullptr) {
    // The loader's reason names the module.
    const char* why = ::dlerror();
    report(qor::Code::import_cannot_load,
           std::string("the importers cannot be loaded: ") + (why != nullptr ? why : module.c_str()));
    return nullptr;
  }
  return reinterpret_cast<decltype(&qor_import_document)>(entry);
}

// The coded text goes from the module's memory straight to the file.
struct Imported {
  char* source;
  std::size_t size;
  std::vector<std::pair<std::string, std::string>>* meta = nullptr;
  int result = 0;
  bool no_memory = false;
};

void keep_meta(void* context, const char* name, const char* value) {
  Imported& to = *static_cast<Imported*>(context);
  if (to.meta != nullptr) to.meta->emplace_back(name, value);
}

void keep_imported(void* context, int ok, const char* text, std::size_t size) {
  Imported& to = *static_cast<Imported*>(context);
  if (ok < 0)
    to.no_memory = true;
  else if (ok == 0)
    report(qor::Code::import_refused, text);
  else
    to.result = write_imported(to.source, to.size, text, size);
}

}  // namespace

int import_source(char* source, std::size_t size, bool keep_line_ends,
                  std::vector<std::pair<std::string, std::string>>* meta, bool leave_out_contents, int notes,
                  int line_width) {
  using namespace qor::import;
  const Format f = format_by_name(source);
  // An absent source is reported by the translate phase, as for any text.
  const std::string found = qor::find_existing(source);
  if (found.empty()) return 1;
  // What it holds before what it is called: a document of no format the
  // suite reads is refused before anything is written.
  const Content c = recognise_file(found);
  if (c.kind == Content::binary) {
    report(qor::Code::import_not_read, found + ": " + c.what + ": not read");
    return 0;
  }
  const bool structured = f != Format::plain || c.kind == Content::zip;
  if (!structured && !keep_line_ends) return 1;
  const auto import_document = importers();
  if (import_document == nullptr) return 0;
  Imported to{source, size, meta};
  import_document(found.c_str(), static_cast<int>(f), leave_out_contents ? QOR_IMPORT_NO_PRINTED_CONTENTS : 0,
                  notes, line_width, keep_imported, keep_meta, &to);
  if (to.no_memory) throw std::bad_alloc();
  // 2: a structured document, whose page turns are the print's own.
  return to.result == 1 && structured ? 2 : to.result;
}

void remove_imported_source() {
  if (g_fd >= 0) ::close(g_fd);
  g_fd = -1;
  if (g_named) qor::remove_regular_file(kImported);
  g_named = false;
}

void set_importers_folder(const char* folder) { g_importers_folder = folder != nullptr ? folder : ""; }
