// qortrans: text in, braille out, one line for one line, through the same
// engine and binary table as QORONDEL's translate phase.
#include "qortrans.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "acronyms.h"
#include "binary_table.h"
#include "engine.h"
#include "file_translation.h"
#include "files.h"
#include "paths.h"
#include "table_model.h"
#include "unicode_braille.h"
#include "utf8_source.h"

namespace {

const char kHelp[] =
    "qortrans - translate text into braille, one line for one line\n"
    "\n"
    "usage: qortrans [-g 1|2] [-c ueb|seb | -t TABLE] [-a ACRONYMS] [-x] [-k] [-u] [FILE]\n"
    "\n"
    "Reads plain text (ASCII, Latin-1 or UTF-8) from FILE or standard input\n"
    "and writes six-dot braille ASCII to standard output.\n"
    "\n"
    "  -g 1|2       grade 1 (uncontracted) or 2 (contracted, the default)\n"
    "  -c ueb|seb   the braille code: Unified English Braille (QORUEB.TAB) or\n"
    "               the British code before it (QORBRL.TAB, the default)\n"
    "  -t TABLE     binary translation table (default QORBRL.TAB beside qortrans;\n"
    "               a bare name not in the current directory is taken from there)\n"
    "  -a ACRONYMS  apply this acronym table to the text first (none by default)\n"
    "  -x           trace: before each line's braille, one line per step with\n"
    "               the window, the rule or sign used, the output so far and\n"
    "               the state variables\n"
    "  -k           keep the format codes (byte 1 words) for the formatter\n"
    "  -u           write Unicode braille (U+2800..U+283F) instead of ASCII\n"
    "  -h           this text\n"
    "\n"
    "Exit status: 0 all lines translated, 1 some line failed (reported on\n"
    "standard error; the other lines are translated), 2 nothing translated.\n";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool in_alphabet(unsigned char c) { return value[c] != 0; }

// The file of that name in the program's own directory.
std::string beside_program(const std::string& name) {
  std::string exe;
  if (!qor::program_path(exe)) return name;
  std::size_t slash = exe.rfind('/');
  return (slash == std::string::npos ? std::string() : exe.substr(0, slash + 1)) + name;
}

// The table to load: a shipped code's beside the program; a bare name that
// the current directory lacks, beside the program too.
std::string table_path(const qortrans_options& o) {
  if (!o.code.empty()) return beside_program(o.code == "ueb" ? "QORUEB.TAB" : "QORBRL.TAB");
  if (o.table.empty()) return beside_program("QORBRL.TAB");
  if (o.table.find('/') != std::string::npos) return o.table;
  struct stat st;
  if (::stat(o.table.c_str(), &st) == 0) return o.table;
  return beside_program(o.table);
}

// Reads one line of any length without its line feed (and a CR before it).
// False at the end of the input.
bool read_line(FILE* f, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (!any) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace

int qortrans_args(int argc, char** argv, qortrans_options& o, FILE* out, FILE* err) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 < argc) return argv[++i];
      std::fprintf(err, "qortrans: %s needs %s\n", a.c_str(), what);
      return nullptr;
    };
    if (a == "-h" || a == "--help" || a == "-?") {
      std::fputs(kHelp, out);
      return 0;
    } else if (a == "-g") {
      const char* v = value("a grade (1 or 2)");
      if (v == nullptr) return -1;
      if (std::strcmp(v, "1") != 0 && std::strcmp(v, "2") != 0) {
        std::fprintf(err, "qortrans: grade must be 1 or 2, not %s\n", v);
        return -1;
      }
      o.grade = v[0] - '0';
    } else if (a == "-c") {
      const char* v = value("a braille code (ueb or seb)");
      if (v == nullptr) return -1;
      if (std::strcmp(v, "ueb") != 0 && std::strcmp(v, "seb") != 0) {
        std::fprintf(err, "qortrans: the code must be ueb or seb, not %s\n", v);
        return -1;
      }
      o.code = v;
      o.table.clear();
    } else if (a == "-t" || a == "-a") {
      const char* v = value("a file name");
      if (v == nullptr) return -1;
      (a == "-t" ? o.table : o.acronyms) = v;
      if (a == "-t") o.code.clear();
    } else if (a == "-x") {
      o.trace = true;
    } else if (a == "-k") {
      o.keep_codes = true;
    } else if (a == "-u") {
      o.unicode = true;
    } else if (a.size() > 1 && a[0] == '-') {
      std::fprintf(err, "qortrans: unknown option %s (qortrans -h for help)\n", a.c_str());
      return -1;
    } else if (!o.input.empty()) {
      std::fprintf(err, "qortrans: one input file only (%s and %s)\n", o.input.c_str(), a.c_str());
      return -1;
    } else {
      o.input = a;
    }
  }
  if (o.input == "-") o.input.clear();
  return 1;
}

std::size_t qortrans_cut(std::string_view text) {
  if (text.size() <= QORTRANS_BLOCK) return text.size();
  // Cut as the file translation cuts its blocks, less the blanks at the cut.
  std::size_t cut = block_cut(text.substr(0, QORTRANS_BLOCK));
  while (cut > 0 && is_blank(text[cut - 1])) --cut;
  return cut == 0 ? QORTRANS_BLOCK : cut;
}

std::string qortrans_strip_codes(std::string_view braille) {
  std::string out;
  std::size_t i = 0;
  while (i < braille.size()) {
    if (braille[i] != '\x01') {
      out += braille[i++];
      continue;
    }
    while (i < braille.size() && braille[i] != ' ') ++i;
    // The blank after the code goes unless the code stood between words.
    if (i < braille.size() && (out.empty() || out.back() == ' ')) ++i;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string qortrans_line(std::string_view line, const qortrans_options& o,
                          std::uint16_t& failed) {
  failed = 0;
  static char outstr[QOTRANS_OUTSIZE];
  const std::uint16_t mode = o.grade == 1 ? 3 : 0;
  std::string braille;
  std::string block;
  std::size_t pos = 0;
  while (pos < line.size()) {
    bool spaced = false;  // blanks part this block from the one before
    while (pos < line.size() && is_blank(line[pos]) && pos > 0) {
      ++pos;
      spaced = true;
    }
    if (pos >= line.size()) break;
    std::size_t n = qortrans_cut(line.substr(pos));
    block.assign(line.substr(pos, n));
    pos += n;
    if (!o.acronyms.empty()) {
      std::size_t cap = acronym_room(block.size());
      block.resize(cap > block.size() ? cap : block.size() + 1, '\0');
      process_acronyms(block.data(), block.size());
      block.resize(std::strlen(block.c_str()));
    }
    std::int16_t len = 0;
    const char* r = qotrans(block.c_str(), outstr, &len, mode);
    std::string_view piece = outstr;
    if (r == nullptr) {
      failed |= translat_err | (len == -1 ? 0 : QOTRANS_STOPPING);
      if (len != -1) return braille;  // no table: nothing more can be done
      restart_translator();  // else every later call would fail
    }
    // Between blocks one blank, as the file translation writes it; none in
    // a word too long for one block, which goes on in the next.
    if (spaced && !braille.empty() && !piece.empty() && !joins_without_blank(block.c_str(), outstr))
      braille += ' ';
    braille += piece;
  }
  return braille;
}

int qortrans_main(int argc, char** argv) {
  qortrans_options o;
  int a = qortrans_args(argc, argv, o, stdout, stderr);
  if (a <= 0) return a == 0 ? 0 : 2;
  o.table = table_path(o);

  if (!o.acronyms.empty() && read_acronym_table(o.acronyms.c_str()) == 0) {
    std::fprintf(stderr, "qortrans: cannot use the acronym table %s\n", o.acronyms.c_str());
    return 2;
  }
  if (readbin(o.table.c_str()) == 0) {
    std::fprintf(stderr, "qortrans: cannot load the translation table %s\n", o.table.c_str());
    if (!o.acronyms.empty()) close_acronym_table();
    return 2;
  }
  FILE* in = stdin;
  if (!o.input.empty()) {
    in = QOR_fopen(o.input.c_str(), "rb");
    if (in == nullptr) {
      qoclose();
      if (!o.acronyms.empty()) close_acronym_table();
      return 2;
    }
  }
  if (o.trace) qotrans_set_trace(stdout);

  utf8_tally tally{};
  std::string line;
  unsigned long lineno = 0;
  int status = 0;
  while (read_line(in, line)) {
    ++lineno;
    std::string text = utf8_convert(line, in_alphabet, tally);
    // A NUL byte is no text: as a blank it cannot cut the line short.
    std::replace(text.begin(), text.end(), '\0', ' ');
    std::uint16_t failed = 0;
    std::string braille = qortrans_line(text, o, failed);
    if (failed != 0) {
      status = 1;
      std::fprintf(stderr,
                   "qortrans: line %lu: translation stopped (error bits 0x%02X); "
                   "the braille of the line is incomplete\n",
                   lineno, static_cast<unsigned>(failed));
    }
    if (!o.keep_codes) braille = qortrans_strip_codes(braille);
    if (o.unicode) {
      std::string u;
      unicode_braille_line(braille, u);
      braille = u;
    }
    std::fwrite(braille.data(), 1, braille.size(), stdout);
    std::fputc('\n', stdout);
    if (o.trace) std::fflush(stdout);
  }
  utf8_report(tally);
  if (in != stdin) QOR_fclose(in);
  qoclose();
  if (!o.acronyms.empty()) close_acronym_table();
  return status;
}
