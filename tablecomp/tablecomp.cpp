// tablecomp: compiles a text translation table into the binary table that
// QORONDEL loads.
//
//   tablecomp text-table-name binary-table-name
//
// Exit codes: 0 written; 1 usage, text table not found, same name twice or
// overwrite declined; 2 own location or binary path unknown; 255 text table
// rejected or binary table not written.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "binary_table.h"
#include "bounded.h"
#include "chars.h"
#include "diagnostics.h"
#include "files.h"
#include "paths.h"
#include "shared.h"
#include "standard_output.h"
#include "terminal.h"
#include "text_table.h"
#include "version.h"

namespace {

// Names and paths are held in buffers of the system's path size rather than
// DOS's 56 characters; a longer one is refused, never cut.
constexpr std::size_t kNameCap = 4096;

// What LocateFile records once per run.
struct LocateState {
  bool prog_known = false;
  std::string progdir;  // with its trailing separator
  bool start_known = false;
  std::string startdir;  // without a trailing separator; empty if unknown
};
LocateState g_locate;

bool has_drive_or_dir(const char* name) {
  if (qor::is_letter(name[0]) && name[1] == ':') return true;
  for (const char* p = name; *p; ++p)
    if (qor::is_separator(*p)) return true;
  return false;
}

void not_found(const char* name) {
  format_bounded(errmsg, sizeof errmsg, " Cannot find file %s", name);
  errno = ENOENT;
  qor::report(qor::Code::file_not_found, errmsg, "LocateFile");
}

// The first call records the program's location from its path; later calls
// find a file: a name with a drive or directory as given, a bare name in the
// start-up directory and then in the program's. Returns 1 (Name rewritten to
// the name found, within cap bytes), or 0 after reporting.
int LocateFile(char* Name, std::size_t cap) {
  if (!g_locate.prog_known) {
    // Linux programs carry no .exe or .com: a directory and a name suffice.
    const char* slash = std::strrchr(Name, '/');
    if (slash == nullptr || slash[1] == '\0') {
      qor::report(qor::Code::file_program_unknown, "Location of this program not known", "LocateFile");
      return 0;
    }
    g_locate.progdir.assign(Name, static_cast<std::size_t>(slash - Name + 1));
    g_locate.prog_known = true;
    return 1;
  }
  if (!g_locate.start_known) {
    if (!qor::current_directory(g_locate.startdir)) g_locate.startdir.clear();
    g_locate.start_known = true;
  }
  if (has_drive_or_dir(Name)) {
    if (!qor::find_existing(Name).empty()) return 1;
    not_found(Name);
    return 0;
  }
  std::string candidates[2];
  if (!g_locate.startdir.empty())
    candidates[0] = g_locate.startdir + (g_locate.startdir == "/" ? "" : "/") + Name;
  candidates[1] = g_locate.progdir + Name;
  for (const std::string& c : candidates) {
    if (c.empty()) continue;
    std::string found = qor::find_existing(c);
    if (!found.empty() && found.size() < cap) {
      copy_bounded(Name, cap, found);
      return 1;
    }
  }
  not_found(Name);
  return 0;
}

// Asks question with " (y\n) ? " until the key is Y or N; end of input
// answers no. Returns true for yes.
bool ask_yes_no(const char* question) {
  std::printf("%s (y\\n) ? ", question);
  for (;;) {
    int key = qor::read_key(true);
    if (key < 0) return false;
    unsigned char c = qor::to_upper(static_cast<unsigned char>(key));
    if (c == 'Y') return true;
    if (c == 'N') return false;
    std::printf(" (y\\n) ? ");
  }
}

// The binary table name as a full path against the current directory.
bool make_full_path(const char* name, char* out, std::size_t cap) {
  std::string native = qor::native_path(name);
  std::string full;
  if (!native.empty() && native[0] == '/') {
    full = native;
  } else {
    std::string cwd;
    if (!qor::current_directory(cwd)) return false;
    full = cwd + (cwd == "/" ? "" : "/") + native;
  }
  return copy_bounded(out, cap, full);
}

bool exists_exactly(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

// The two names lead to one file (device and inode, after links).
bool same_file(const char* a, const char* b) {
  struct stat sa, sb;
  return stat(qor::native_path(a).c_str(), &sa) == 0 && stat(qor::native_path(b).c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A name that exists as something other than a regular file: a link, a
// FIFO, a device, a folder. No table is written there.
bool exists_not_regular(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0 && !S_ISREG(st.st_mode);
}

// The usage line, which a short command line gets on standard output.
const char kSyntax[] = "Syntax: <text-table-name> <binary-table-name>";

const char kHelp[] =
    "Syntax: <text-table-name> <binary-table-name>\n"
    "\n"
    "Compiles a text translation table into the binary table QORONDEL loads.\n"
    "A bare text table name is looked for in the current directory, then\n"
    "beside tablecomp; an existing binary table is replaced only when the\n"
    "question \"File already exists.  Overwrite\" is answered y.\n"
    "\n"
    "  -h, --help   this text\n"
    "  --version    the version\n"
    "\n"
    "Exit status: 0 written; 1 too few names, text table not found, the same\n"
    "file named twice, or overwrite declined; 2 a path problem or an unknown\n"
    "option; 3 standard output could not be written; 255 text table rejected or\n"
    "binary table not written.\n";

int tablecomp_main(int argc, char** argv) {
  // The options of the Unix form go before the names or among them; the
  // first two other arguments are the names, later ones are ignored.
  std::vector<const char*> names;
  bool options = true;  // until --
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!options || a[0] != '-' || a[1] == '\0') {
      names.push_back(a);
    } else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
      std::fputs(kHelp, stdout);
      return 0;
    } else if (std::strcmp(a, "--version") == 0) {
      std::puts("tablecomp (QORONDEL suite) " QOR_SUITE_VERSION);
      return 0;
    } else if (std::strcmp(a, "--") == 0) {
      options = false;
    } else {
      std::fprintf(stderr, "tablecomp: unknown option %s\n%s\n", a, kSyntax);
      return 2;
    }
  }
  if (names.size() < 2) {
    std::printf("%s\n", kSyntax);
    std::printf("\n");
    return 1;
  }
  const char* const textarg = names[0];
  const char* const binarg = names[1];
  static char progname[kNameCap];
  std::string self;
  if (!qor::program_path(self)) self = argv[0];
  if (!copy_bounded(progname, self) || !LocateFile(progname, sizeof progname)) return 2;

  static char textname[kNameCap];
  if (!copy_bounded(textname, textarg)) {
    not_found(textarg);
    return 1;
  }
  if (!LocateFile(textname, sizeof textname)) return 1;

  static char binname[kNameCap];
  if (!make_full_path(binarg, binname, sizeof binname)) {
    std::printf("\nError making path: %s", binarg);
    return 2;
  }
  if (qor::equal_nocase(textarg, binarg) || same_file(textname, binname)) {
    std::printf("\n\aBinary table must not overwrite the text table!\n");
    return 1;
  }
  if (exists_not_regular(binname)) {
    std::printf("\n\aNot a regular file, not written: %s\n", binname);
    return 2;
  }
  if (exists_exactly(binname)) {
    if (!ask_yes_no("File already exists.  Overwrite")) {
      std::printf("\nok!\n");
      return 1;
    }
    std::printf("\n\n");
  }
  std::printf("Initialsing text table (%s)\n", textname);
  Table table;
  if (!readtext(table, textname)) return 255;
  std::printf("Writing binary table (%s)\n", binname);
  if (writetobin(table, binname) != 0) return 255;
  std::printf("\n");
  return 0;
}

}  // namespace

// Its messages and questions are all on standard output: one not written
// fails the run (3), as it would leave its user none the wiser.
int main(int argc, char** argv) { return qor::finish_standard_output("tablecomp", tablecomp_main(argc, argv), 3); }
