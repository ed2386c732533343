#include "cdfromfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "chars.h"
#include "standard_output.h"
#include "version.h"

namespace {

constexpr int kCtrlZ = 0x1A;
// DOS held 79 characters; a Linux path may be as long as PATH_MAX. A longer
// line is never cut into another directory's name: it changes nothing.
constexpr std::size_t kMaxLine = PATH_MAX - 1;

// The name the file system is asked for: backslashes are separators and a
// drive prefix has no meaning on one tree without drives.
std::string native(const std::string& name) {
  std::string s = name;
  if (s.size() >= 2 && qor::is_letter(s[0]) && s[1] == ':') s.erase(0, 2);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

// Only a regular file is read: a directory opens for reading on Linux but is
// no file, and a FIFO or a device would hang the shell or never end. The
// open does not block, so a FIFO without a writer is refused too.
FILE* open_file(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  FILE* f = fdopen(fd, "rb");
  if (f == nullptr) close(fd);
  return f;
}

// Opens an existing file for reading; a name absent in its exact case is
// taken in the case in which it exists, as DOS names were case-blind.
FILE* open_existing(const std::string& name) {
  std::string path = native(name);
  if (path.empty()) return nullptr;
  if (FILE* f = open_file(path)) return f;
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return nullptr;
  std::string best;
  while (dirent* e = readdir(d)) {
    const char* a = e->d_name;
    const char* b = base.c_str();
    while (*a && qor::to_upper(*a) == qor::to_upper(*b)) ++a, ++b;
    if (*a == '\0' && *b == '\0' && (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0))
      best = e->d_name;
  }
  closedir(d);
  if (best.empty()) return nullptr;
  return open_file(slash == std::string::npos ? best : dir + best);
}

// Reads the first line as text mode does (a CR before the LF dropped, Ctrl-Z
// ends the text). False when there is no line or it is too long to use.
bool first_line(FILE* f, std::string& line) {
  line.clear();
  int c = std::getc(f);
  if (c == EOF || c == kCtrlZ) return false;
  while (c != EOF && c != kCtrlZ && c != '\n') {
    if (line.size() == kMaxLine) return false;
    line += static_cast<char>(c);
    c = std::getc(f);
  }
  if (c == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

const char kHelpOptions[] =
    "\n"
    "  -h, --help   this text\n"
    "  --version    the version\n"
    "\n"
    "Exit status: 0 the file was read, 1 not one FILE or a file that cannot be\n"
    "opened, 2 an unknown option.\n";
const char kHelpChange[] =
    "Makes the directory on the first line of FILE current (a DOS drive such\n"
    "as C: is ignored; \\ works as a separator). A program cannot change its\n"
    "parent shell's directory: from a shell use cdfromfile-dir.\n";
const char kHelpDir[] =
    "Reads the directory on the first line of FILE as cdfromfile does and\n"
    "prints the directory reached, for a shell function:\n"
    "  cdff() { d=$(cdfromfile-dir \"$1\") && [ -n \"$d\" ] && cd \"$d\"; }\n";

int cdfromfile_run(int argc, char** argv, FILE* out, bool report_dir) {
  const char* const program = report_dir ? "cdfromfile-dir" : "cdfromfile";
  // The options of the Unix form; every other argument counts as a name.
  std::vector<const char*> names;
  bool options = true;  // until --
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!options || a[0] != '-' || a[1] == '\0') {
      names.push_back(a);
    } else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
      std::printf("usage: %s FILE\n\n", program);
      std::fputs(report_dir ? kHelpDir : kHelpChange, stdout);
      std::fputs(kHelpOptions, stdout);
      return 0;
    } else if (std::strcmp(a, "--version") == 0) {
      std::printf("%s (QORONDEL suite) %s\n", program, QOR_SUITE_VERSION);
      return 0;
    } else if (std::strcmp(a, "--") == 0) {
      options = false;
    } else {
      std::fprintf(stderr, "%s: unknown option %s\nusage: %s FILE\n", program, a, program);
      return 2;
    }
  }
  if (names.size() != 1) {
    std::fputc('\a', out);
    std::fputs("Please supply (only) 1 parameter -\nthe name of a file containing the path to change to.\n",
               out);
    return 1;
  }
  std::string name = names[0];
  FILE* f = open_existing(name);
  if (f == nullptr) {
    std::fputc('\a', out);
    std::fprintf(out, "Error trying to open file '%s'.\n", name.c_str());
    return 1;
  }
  std::string line;
  // An empty file has no line to use: nothing changes.
  if (first_line(f, line)) {
    std::string dir = native(line);
    // The drive is selected and the directory changed without a report of
    // failure; on Linux only the directory remains.
    if (!dir.empty() && chdir(dir.c_str()) == 0 && report_dir) {
      char cwd[PATH_MAX];
      if (getcwd(cwd, sizeof cwd) != nullptr) std::printf("%s\n", cwd);
    }
  }
  std::fclose(f);
  return 0;
}

}  // namespace

int cdfromfile(int argc, char** argv, FILE* out, bool report_dir) {
  // The directory reached is the companion's answer to a shell, and the
  // messages the user's: a write of them that failed fails the run.
  return qor::finish_standard_output(report_dir ? "cdfromfile-dir" : "cdfromfile",
                                     cdfromfile_run(argc, argv, out, report_dir), 1);
}
