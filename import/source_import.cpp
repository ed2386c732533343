#include "source_import.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bounded.h"
#include "files.h"
#include "importers.h"
#include "shared.h"

namespace {

// The coded text of this run alone: a file without a name in the current
// folder, read through /proc/self/fd, so that no name there is written, read
// or removed and parallel runs share nothing. Where /proc cannot reach it,
// a private file of this name instead.
constexpr char kImported[] = "qoimport.tmp";
int g_fd = -1;
bool g_named = false;

void report(const std::string& what) {
  QOR_Error(what.c_str(), "import_source", -1, -1);
  errno = 0;
}

bool write_all(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t w = ::write(fd, s.data() + done, s.size() - done);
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

}  // namespace

int import_source(char* source, std::size_t size, bool keep_line_ends) {
  using namespace qor::import;
  const Format f = format_by_name(source);
  if (f == Format::plain && !keep_line_ends) return 1;
  // An absent source is reported by the translate phase, as for any text.
  const std::string found = qor::find_existing(source);
  if (found.empty()) return 1;
  std::string coded, error;
  if (!import_file(found, f, coded, error)) {
    report(error);
    return 0;
  }
  const int fd = unnamed_file();
  if (fd >= 0) {
    char name[32];
    format_bounded(name, sizeof name, "/proc/self/fd/%d", fd);
    if (write_all(fd, coded) && ::access(name, R_OK) == 0 && copy_bounded(source, size, name)) {
      g_fd = fd;
      return f == Format::plain ? 1 : 2;
    }
    ::close(fd);
  }
  std::FILE* out = qor::create_private_file(kImported, false);
  if (out == nullptr) {
    report(std::string(kImported) + ": the imported text cannot be written");
    return 0;
  }
  g_named = true;
  const bool ok = std::fwrite(coded.data(), 1, coded.size(), out) == coded.size();
  if (std::fclose(out) != 0 || !ok) {
    remove_imported_source();
    report(std::string(kImported) + ": the imported text cannot be written");
    return 0;
  }
  copy_bounded(source, size, kImported);
  return f == Format::plain ? 1 : 2;
}

void remove_imported_source() {
  if (g_fd >= 0) ::close(g_fd);
  g_fd = -1;
  if (g_named) qor::remove_regular_file(kImported);
  g_named = false;
}
