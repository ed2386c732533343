// brlproof: turns an embosser-formatted braille file into a Unicode braille
// text file, so that a sighted proofreader sees each page as it will be
// embossed.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "back_translation.h"
#include "binary_table.h"
#include "diagnostics.h"
#include "dollar_words.h"
#include "file_translation.h"
#include "files.h"
#include "paths.h"
#include "pef_input.h"
#include "print_copy.h"
#include "proof.h"
#include "standard_output.h"
#include "version.h"

namespace {

const char kUsage[] =
    "Usage: brlproof [--page-rule] INPUT [OUTPUT]\n"
    "       brlproof --print [-c ueb|seb] [-g 1|2] INPUT [OUTPUT]\n"
    "Writes the embosser-formatted braille file INPUT as Unicode braille to\n"
    "OUTPUT, or to standard output, with the same pages and lines. INPUT may\n"
    "also be a PEF book: its rows, a form feed after each page.\n"
    "  --page-rule  show each page break as a line of rules instead of a form feed\n"
    "  --print      write the braille back as print (UTF-8), page by page, each\n"
    "               page's numbers on a line of their own; an embosser file, a BRF\n"
    "               or a PEF book (each volume begun by a line of its own)\n"
    "  -c ueb|seb   with --print: the braille code (default seb, the British code\n"
    "               before UEB)\n"
    "  -g 1|2       with --print: the grade (default 2)\n"
    "  -h, --help   this text\n"
    "  --version    the version\n";

// The file of that name in the program's own directory.
std::string beside_program(const std::string& name) {
  std::string exe;
  if (!qor::program_path(exe)) return name;
  std::size_t slash = exe.rfind('/');
  return (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + name;
}

// A PEF book's pages as brlproof prints them (volumes numbered only when
// there are more than one).
std::vector<print_page_in> pef_print_pages(const pef_book& book) {
  std::vector<print_page_in> pages;
  for (const pef_page& p : book.pages) {
    print_page_in& in = pages.emplace_back();
    in.volume = book.volumes > 1 ? p.volume : 0;
    in.lines = p.rows;
  }
  return pages;
}

// The proof copy of a PEF book: its rows as they are, each page followed by
// a form feed (or the page rule). Returns 0, or 2 after a write error.
int pef_proof(const pef_book& book, std::FILE* out, bool page_rule, proof_stats& st) {
  st = proof_stats{};
  for (const pef_page& p : book.pages) {
    ++st.pages;
    for (const std::string& r : p.rows) {
      std::fputs(r.c_str(), out);
      std::fputc('\n', out);
    }
    if (page_rule) {
      std::fputs(proof_page_rule, out);
      std::fputc('\n', out);
    } else {
      std::fputc('\f', out);
    }
  }
  return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 2;
}

// Whether the open file is an XML document (a PEF book), read from its
// start; the file is left at its start.
bool starts_as_xml(std::FILE* in) {
  char head[512];
  const std::size_t n = std::fread(head, 1, sizeof head, in);
  std::rewind(in);
  return looks_like_xml(std::string_view(head, n));
}

bool same_file(const std::string& a, const char* b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

int main(int argc, char** argv) {
  // A parent that reads the warnings as records (the studio) names its descriptor.
  qor::open_diagnostics_channel(std::getenv("QOR_DIAGNOSTICS_FD"));
  bool page_rule = false;
  bool print = false;
  std::string code = "seb";
  int grade = 2;
  const char* input = nullptr;
  const char* output = nullptr;
  bool options = true;  // until --
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (!options) arg = "./";  // after --, a name: no test below takes it
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return qor::finish_standard_output("brlproof", 0, 1);
    }
    if (arg == "--version") {
      std::puts("brlproof (QORONDEL suite) " QOR_SUITE_VERSION);
      return qor::finish_standard_output("brlproof", 0, 1);
    }
    if (arg == "--") {
      options = false;
    } else if (arg == "--page-rule") {
      page_rule = true;
    } else if (arg == "--print") {
      print = true;
    } else if (arg == "-c" || arg == "-g") {
      if (i + 1 == argc) {
        std::fprintf(stderr, "brlproof: %s needs %s\n", arg.c_str(), arg == "-c" ? "ueb or seb" : "1 or 2");
        return 2;
      }
      std::string v = argv[++i];
      if (arg == "-c" && (v == "ueb" || v == "seb")) {
        code = v;
      } else if (arg == "-g" && (v == "1" || v == "2")) {
        grade = v[0] - '0';
      } else {
        std::fprintf(stderr, "brlproof: %s takes %s, not %s\n", arg.c_str(), arg == "-c" ? "ueb or seb" : "1 or 2",
                     v.c_str());
        return 2;
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "brlproof: unknown option %s\n%s", argv[i], kUsage);
      return 2;
    } else if (input == nullptr) {
      input = argv[i];
    } else if (output == nullptr) {
      output = argv[i];
    } else {
      std::fprintf(stderr, "brlproof: too many file names\n%s", kUsage);
      return 2;
    }
  }
  if (input == nullptr) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  FILE* in = qor::open_file(input, "rb");
  if (in == nullptr && errno == qor::kNotRegularFile) {
    std::fprintf(stderr, "brlproof: %s is not a regular file; not read\n", input);
    return 1;
  }
  if (in == nullptr) {
    std::fprintf(stderr, "brlproof: cannot open %s: %s\n", input, std::strerror(errno));
    return 1;
  }
  std::string in_path = qor::find_existing(input);
  FILE* out = stdout;
  if (output != nullptr) {
    if (same_file(in_path, output)) {
      std::fprintf(stderr, "brlproof: %s is the input file; name another output\n", output);
      std::fclose(in);
      return 1;
    }
    std::string err;
    out = qor::create_output(output, false, false, &err);
    if (out == nullptr) {
      if (err.empty()) err = std::string("cannot create ") + output + ": " + std::strerror(errno);
      std::fprintf(stderr, "brlproof: %s\n", err.c_str());
      std::fclose(in);
      return 1;
    }
  }

  // A PEF book is read whole (within its bound), and refused with its reason.
  pef_book book;
  const bool pef = starts_as_xml(in);
  if (pef) {
    std::string bytes, error;
    char buf[65536];
    std::size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, in)) > 0 && bytes.size() <= kMaxPefBytes) bytes.append(buf, got);
    if (std::ferror(in)) error = std::string("cannot be read: ") + std::strerror(errno);
    if (!error.empty() || !read_pef(bytes, book, error)) {
      std::fprintf(stderr, "brlproof: %s %s\n", input, error.c_str());
      std::fclose(in);
      if (output != nullptr) qor::discard_output(out);
      return 1;
    }
  }

  static proof_stats st;
  int r;
  if (print) {
    const std::string path = beside_program(code == "ueb" ? "QORUEB.TAB" : "QORBRL.TAB");
    Table table;
    if (readbin(table, path.c_str()) == 0) {
      std::fprintf(stderr, "brlproof: cannot load the translation table %s\n", path.c_str());
      std::fclose(in);
      if (output != nullptr) qor::discard_output(out);
      return 1;
    }
    BackTranslator bt{table};
    learn_format_codes(bt.forward, beside_program("QOBEMBFC.TAB").c_str());
    back_table_from_loaded(bt.table, bt.forward, grade);
    r = pef ? print_pages(bt, pef_print_pages(book), out, stderr, input) : make_print_copy(bt, in, out, stderr, input);
    qoclose(bt.forward);
  } else if (pef) {
    r = pef_proof(book, out, page_rule, st);
  } else {
    r = make_proof(in, out, page_rule, st);
  }
  int read_errno = errno;
  std::fclose(in);
  // The proof takes the place of an earlier one only when it is complete.
  std::string err;
  if (output != nullptr && r != 0) qor::discard_output(out);
  if (output != nullptr && r == 0 && !qor::commit_output(out, &err)) r = 2;
  report_bad_bytes(st, stderr);
  if (r == 1) std::fprintf(stderr, "brlproof: error reading %s: %s\n", input, std::strerror(read_errno));
  if (r == 2 && !err.empty()) std::fprintf(stderr, "brlproof: %s\n", err.c_str());
  if (r == 2 && err.empty())
    std::fprintf(stderr, "brlproof: error writing %s\n", output != nullptr ? output : "standard output");
  return r == 0 ? 0 : 1;
}
