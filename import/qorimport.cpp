// qorimport DOCUMENT [OUTPUT]: a structured document as the coded text
// QORONDEL translates, for a transcriber to look at and adjust first.
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "files.h"
#include "importers.h"
#include "shared.h"
#include "standard_output.h"
#include "version.h"

// The platform's checked file calls report here; qorimport uses only the
// unchecked ones, which return their message.
void QOR_Error(const char* msg, const char* Module, short /*row*/, short /*col*/) {
  std::fprintf(stderr, "qorimport: %s (%s)\n", msg, Module);
}

namespace {

// The widest braille line QORONDEL lays out.
constexpr int kMostCells = 47;

// The usage, to standard output when asked for, else to the error output.
void usage(std::FILE* to) {
  std::fputs(
      "usage: qorimport [--notes paragraph|chapter|end] [--width CELLS] DOCUMENT [OUTPUT]\n"
      "Writes the document (.md .markdown .html .htm .xhtml .epub .xml DTBook .docx .odt) as\n"
      "coded text for QORONDEL: to OUTPUT, to standard output for '-', else to its name with\n"
      ".txt in the current folder.\n"
      "  --notes WHERE   notes after the paragraph that refers to them (paragraph, the\n"
      "                  default), at the end of each chapter, or at the end\n"
      "  --width CELLS   the braille line a table in columns must fit (default 40)\n"
      "  -h, --help      this text\n"
      "  --version       the version\n",
      to);
}

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// Writes text to name whole or not at all, as every output of the suite:
// under a new private name beside it, renamed over it once complete and
// synced. A name held by a link, a FIFO, a device or a folder is refused
// with its name, and nothing is written.
bool write_whole_file(const std::string& name, const std::string& text, std::string& error) {
  std::string refused;
  std::FILE* f = qor::create_output(name.c_str(), false, false, &refused);
  if (f == nullptr) {
    error = refused.empty() ? name + ": cannot be written (" + std::strerror(errno) + ")" : refused;
    return false;
  }
  if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) {
    const int e = errno;
    qor::discard_output(f);
    error = name + ": cannot be written (" + std::strerror(e) + ")";
    return false;
  }
  if (!qor::commit_output(f, &refused)) {
    error = name + ": cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

int run(int argc, char** argv) {
  // The options of the Unix form; "-" alone (standard output) and every
  // argument after -- are names.
  std::vector<std::string> names;
  bool options = true;
  qor::document::NotePlacement notes = qor::document::NotePlacement::paragraph;
  int width = 40;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // --notes and --width take their value as the next argument or after '='.
    std::string_view key(a), value;
    const bool valued = options && (key.rfind("--notes", 0) == 0 || key.rfind("--width", 0) == 0) &&
                        (key.size() == 7 || key[7] == '=');
    if (valued) {
      if (key.size() > 7) {
        value = key.substr(8);
      } else if (i + 1 < argc) {
        value = argv[++i];
      } else {
        std::fprintf(stderr, "qorimport: %s needs a value\n", a);
        usage(stderr);
        return 2;
      }
      key = key.substr(0, 7);
    }
    if (valued && key == "--notes") {
      if (value == "paragraph") notes = qor::document::NotePlacement::paragraph;
      else if (value == "chapter") notes = qor::document::NotePlacement::chapter;
      else if (value == "end") notes = qor::document::NotePlacement::end;
      else {
        std::fprintf(stderr, "qorimport: --notes takes paragraph, chapter or end, not %.*s\n",
                     static_cast<int>(value.size()), value.data());
        return 2;
      }
    } else if (valued) {
      int n = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (ec != std::errc() || end != value.data() + value.size() || n < 1 || n > kMostCells) {
        std::fprintf(stderr, "qorimport: --width takes a number of cells from 1 to %d, not %.*s\n", kMostCells,
                     static_cast<int>(value.size()), value.data());
        return 2;
      }
      width = n;
    } else if (!options || a[0] != '-' || a[1] == '\0') {
      names.push_back(a);
    } else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
      usage(stdout);
      return 0;
    } else if (std::strcmp(a, "--version") == 0) {
      std::puts("qorimport (QORONDEL suite) " QOR_SUITE_VERSION);
      return 0;
    } else if (std::strcmp(a, "--") == 0) {
      options = false;
    } else {
      std::fprintf(stderr, "qorimport: unknown option %s\n", a);
      usage(stderr);
      return 2;
    }
  }
  if (names.empty() || names.size() > 2) {
    usage(stderr);
    return 2;
  }
  using namespace qor::import;
  const std::string doc = names[0];
  const Format f = format_by_name(doc);
  // A ZIP container goes by its content whatever its name; the rest of a
  // name of no format is no document for qorimport.
  const Content c = recognise_file(doc);
  if (c.kind == Content::binary) {
    std::fprintf(stderr, "qorimport: %s: %s: not read\n", doc.c_str(), c.what);
    return 1;
  }
  if (f == Format::plain && c.kind != Content::zip) {
    std::fprintf(stderr, "qorimport: %s: not a document qorimport reads (by its extension)\n", doc.c_str());
    return 1;
  }
  std::string out;
  if (names.size() == 2) {
    out = names[1];
  } else {
    std::size_t slash = doc.find_last_of('/');
    std::string base = slash == std::string::npos ? doc : doc.substr(slash + 1);
    out = base.substr(0, base.find_last_of('.')) + ".txt";
  }
  if (out != "-" && same_file(doc, out)) {
    std::fprintf(stderr, "qorimport: %s: the output would replace the document\n", out.c_str());
    return 1;
  }
  std::string coded, error;
  if (!import_file(doc, f, coded, error, nullptr, false, notes, width)) {
    std::fprintf(stderr, "qorimport: %s\n", error.c_str());
    return 1;
  }
  if (out == "-") {
    if (std::fwrite(coded.data(), 1, coded.size(), stdout) != coded.size() || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "qorimport: standard output cannot be written\n");
      return 1;
    }
    return 0;
  }
  if (!write_whole_file(out, coded, error)) {
    std::fprintf(stderr, "qorimport: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return qor::finish_standard_output("qorimport", run(argc, argv), 1);
  } catch (const std::bad_alloc&) {
    // An output not yet committed goes when the program ends.
    std::fputs("qorimport: not enough memory: nothing written\n", stderr);
    return 255;
  }
}
