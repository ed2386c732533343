// qortrans: text in, braille out, one line for one line, through the same
// engine and binary table as QORONDEL's translate phase.
#include "qortrans.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "acronyms.h"
#include "back_translation.h"
#include "binary_table.h"
#include "dollar_words.h"
#include "engine.h"
#include "file_translation.h"
#include "files.h"
#include "paths.h"
#include "standard_output.h"
#include "table_model.h"
#include "unicode_braille.h"
#include "utf8_source.h"
#include "version.h"

namespace {

#define QORTRANS_USAGE \
  "usage: qortrans [-g 1|2] [-c ueb|seb | -t TABLE] [-a ACRONYMS] [-x] [-k] [-u] [FILE]\n" \
  "       qortrans -b [-g 1|2] [-c ueb|seb | -t TABLE] [FILE]\n"
const char kUsage[] = QORTRANS_USAGE;
const char kHelp[] =
    "qortrans - translate text into braille, one line for one line\n"
    "\n"
    QORTRANS_USAGE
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
    "  -b           back-translate: braille (braille ASCII or Unicode braille) in,\n"
    "               print (UTF-8) out; cells with no reading stay braille\n"
    "  -h, --help   this text\n"
    "  --version    the version\n"
    "\n"
    "Exit status: 0 all lines translated, 1 some line failed (reported on\n"
    "standard error; the other lines are translated), 2 nothing translated,\n"
    "3 the output could not be written.\n";


// The table's characters; the terminating entry of the alphabet is none.
utf8_alphabet alphabet_of(const Table& t) {
  utf8_alphabet a;
  for (int c = 0; c < 256; ++c) a.has[c] = t.value[c] != 0 && t.value[c] < t.nat;
  return a;
}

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

// The input read a piece of a line at a time, in reads of up to 64 KB
// straight from its descriptor: a line comes out as a view of the buffer.
class SegmentReader {
 public:
  explicit SegmentReader(int fd) : fd_(fd), buf_(new char[kCap]) {}

  // Reads the next piece of a line: up to its line feed (dropped, with a CR
  // before it), or QORTRANS_SEGMENT bytes and the rest of a UTF-8 character
  // begun there. line_end says whether the line ends with it. False at the
  // end of the input. The piece lasts until the next call.
  bool next(std::string_view& seg, bool& line_end) {
    std::size_t searched = 0;  // bytes after beg_ known to hold no line feed
    const char* lf = nullptr;
    for (;;) {
      const std::size_t limit = std::min(end_ - beg_, QORTRANS_SEGMENT);
      lf = static_cast<const char*>(std::memchr(buf_.get() + beg_ + searched, '\n', limit - searched));
      searched = limit;
      if (lf != nullptr || limit == QORTRANS_SEGMENT || !fill()) break;
    }
    std::size_t n;
    const char* start;
    if (lf != nullptr) {
      start = buf_.get() + beg_;
      n = static_cast<std::size_t>(lf - start);
      beg_ += n + 1;
      line_end = true;
    } else if (end_ - beg_ >= QORTRANS_SEGMENT) {
      // Cut: the line goes on, after the rest of a character begun here.
      n = QORTRANS_SEGMENT;
      while (n < QORTRANS_SEGMENT + 3 && available(n + 1) &&
             (static_cast<unsigned char>(buf_[beg_ + n]) & 0xC0) == 0x80)
        ++n;
      line_end = false;
      // A CR at the cut may stand before the line feed.
      bool lf_taken = false;
      if (buf_[beg_ + n - 1] == '\r') {
        if (!available(n + 1)) {
          line_end = true;
        } else if (buf_[beg_ + n] == '\n') {
          line_end = true;
          lf_taken = true;
        }
      }
      start = buf_.get() + beg_;  // after the reads, which may move the bytes
      beg_ += n + (lf_taken ? 1 : 0);
    } else {
      start = buf_.get() + beg_;
      n = end_ - beg_;
      beg_ = end_;
      if (n == 0 && !mid_line_) return false;
      line_end = true;
    }
    if (line_end && n > 0 && start[n - 1] == '\r') --n;
    seg = std::string_view(start, n);
    mid_line_ = !line_end;
    return true;
  }

 private:
  static constexpr std::size_t kRead = 65536;
  static constexpr std::size_t kCap = QORTRANS_SEGMENT + 4 + kRead;

  // At least n bytes after beg_ in the buffer, reading for them if need be.
  bool available(std::size_t n) {
    while (end_ - beg_ < n)
      if (!fill()) return false;
    return true;
  }

  // One more read; false at the end of the input (or on an error, which
  // ends it too), after which nothing more is read.
  bool fill() {
    if (at_end_) return false;
    if (kCap - end_ < kRead) {
      std::memmove(buf_.get(), buf_.get() + beg_, end_ - beg_);
      end_ -= beg_;
      beg_ = 0;
    }
    ssize_t got;
    do got = ::read(fd_, buf_.get() + end_, kCap - end_);
    while (got < 0 && errno == EINTR);
    if (got <= 0) {
      at_end_ = true;
      return false;
    }
    end_ += static_cast<std::size_t>(got);
    return true;
  }

  int fd_;
  std::unique_ptr<char[]> buf_;
  std::size_t beg_ = 0, end_ = 0;  // the bytes read but not yet taken
  bool at_end_ = false;
  bool mid_line_ = false;  // the last piece did not end its line
};

// A byte-order mark of UTF-16 or UTF-32 (either order) at the start of the
// input: such text is not read line by line as bytes.
bool wide_text(std::string_view start) {
  return start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF" ||
         start.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4);
}

}  // namespace

int qortrans_args(int argc, char** argv, qortrans_options& o, FILE* out, FILE* err) {
  bool options = true;  // until --
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (!options || a.size() < 2 || a[0] != '-') {
      if (!o.input.empty()) {
        std::fprintf(err, "qortrans: one input file only (%s and %s)\n", o.input.c_str(), a.c_str());
        return -1;
      }
      o.input = a;
      continue;
    }
    auto next_value = [&](const char* what) -> const char* {
      if (i + 1 < argc) return argv[++i];
      std::fprintf(err, "qortrans: %s needs %s\n", a.c_str(), what);
      return nullptr;
    };
    if (a == "-h" || a == "--help" || a == "-?") {
      std::fputs(kHelp, out);
      return 0;
    } else if (a == "--version") {
      std::fputs("qortrans (QORONDEL suite) " QOR_SUITE_VERSION "\n", out);
      return 0;
    } else if (a == "--") {
      options = false;
    } else if (a == "-g") {
      const char* v = next_value("a grade (1 or 2)");
      if (v == nullptr) return -1;
      if (std::strcmp(v, "1") != 0 && std::strcmp(v, "2") != 0) {
        std::fprintf(err, "qortrans: grade must be 1 or 2, not %s\n", v);
        return -1;
      }
      o.grade = v[0] - '0';
    } else if (a == "-c") {
      const char* v = next_value("a braille code (ueb or seb)");
      if (v == nullptr) return -1;
      if (std::strcmp(v, "ueb") != 0 && std::strcmp(v, "seb") != 0) {
        std::fprintf(err, "qortrans: the code must be ueb or seb, not %s\n", v);
        return -1;
      }
      o.code = v;
      o.table.clear();
    } else if (a == "-t" || a == "-a") {
      const char* v = next_value("a file name");
      if (v == nullptr) return -1;
      (a == "-t" ? o.table : o.acronyms) = v;
      if (a == "-t") o.code.clear();
    } else if (a == "-x") {
      o.trace = true;
    } else if (a == "-k") {
      o.keep_codes = true;
    } else if (a == "-u") {
      o.unicode = true;
    } else if (a == "-b") {
      o.back = true;
    } else {
      std::fprintf(err, "qortrans: unknown option %s (qortrans -h for help)\n%s", a.c_str(),
                   kUsage);
      return -1;
    }
  }
  if (o.input == "-" && options) o.input.clear();
  if (o.back && (o.trace || o.keep_codes || o.unicode || !o.acronyms.empty())) {
    std::fprintf(err, "qortrans: -b reads braille and writes print; it takes -c, -g and -t only\n");
    return -1;
  }
  return 1;
}

std::size_t qortrans_cut(Translator& tr, std::string_view text) { return line_block_cut(tr, text); }

std::string qortrans_strip_codes(std::string_view braille) {
  qortrans_code_filter f;
  std::string out;
  qortrans_filter_codes(braille, f, out);
  return out;
}

std::size_t qortrans_blocks(Translator& tr, std::string_view text, bool line_end,
                            const qortrans_options& o, qortrans_line_state& st, std::string& braille,
                            std::uint16_t& failed, bool& stop) {
  return translate_line_blocks(tr, text, line_end, o.grade, !o.acronyms.empty(), st, braille, failed,
                               stop);
}

std::string qortrans_line(Translator& tr, std::string_view line, const qortrans_options& o,
                          std::uint16_t& failed) {
  failed = 0;
  qortrans_line_state st;
  std::string braille;
  bool stop = false;
  qortrans_blocks(tr, line, true, o, st, braille, failed, stop);
  return braille;
}

int qortrans_main(int argc, char** argv) {
  qortrans_options o;
  int a = qortrans_args(argc, argv, o, stdout, stderr);
  if (a <= 0) return a == 0 ? qor::finish_standard_output("qortrans", 0, 3) : 2;
  o.table = table_path(o);

  Table table;
  Translator tr{table};
  if (!o.acronyms.empty() && read_acronym_table(tr, o.acronyms.c_str()) == 0) {
    std::fprintf(stderr, "qortrans: cannot use the acronym table %s\n", o.acronyms.c_str());
    return 2;
  }
  if (readbin(table, o.table.c_str()) == 0) {
    std::fprintf(stderr, "qortrans: cannot load the translation table %s\n", o.table.c_str());
    if (!o.acronyms.empty()) close_acronym_table(tr);
    return 2;
  }
  const utf8_alphabet in_alphabet = alphabet_of(table);
  FILE* in = stdin;
  if (!o.input.empty()) {
    in = QOR_fopen(o.input.c_str(), "rb");
    if (in == nullptr) {
      qoclose(tr);
      if (!o.acronyms.empty()) close_acronym_table(tr);
      return 2;
    }
  }
  // Braille written into the text being read would be read again, for ever.
  struct stat si, so;
  if (fstat(fileno(in), &si) == 0 && fstat(STDOUT_FILENO, &so) == 0 && S_ISREG(so.st_mode) &&
      si.st_dev == so.st_dev && si.st_ino == so.st_ino) {
    std::fprintf(stderr, "qortrans: the output is the input file; name another output\n");
    if (in != stdin) QOR_fclose(in);
    qoclose(tr);
    if (!o.acronyms.empty()) close_acronym_table(tr);
    return 2;
  }
  if (o.trace) qotrans_set_trace(tr, stdout);
  // Which dollar words are format codes: those of the format code file
  // beside the program (none known without it: every one a code).
  learn_format_codes(tr, beside_program("QOBEMBFC.TAB").c_str());
  if (o.back) {
    // The run's table, and a translator of the back-translator's own for
    // its checks, knowing the same format codes.
    BackTranslator bt{table};
    learn_format_codes(bt.forward, beside_program("QOBEMBFC.TAB").c_str());
    back_table_from_loaded(bt.table, bt.forward, o.grade);
    const int r = back_translate_stream(bt, in, stdout, stderr, o.input);
    if (r == 1) std::fprintf(stderr, "qortrans: error reading %s\n", o.input.empty() ? "standard input" : o.input.c_str());
    if (in != stdin) QOR_fclose(in);
    qoclose(bt.forward);
    qoclose(tr);
    return r == 1 ? 2 : qor::finish_standard_output("qortrans", 0, 3);
  }

  utf8_tally tally{};
  SegmentReader reader(fileno(in));
  std::string_view seg;
  std::string converted, pending, braille, shown, wide;
  bool line_end = true;
  unsigned long lineno = 0;
  int status = 0;
  qortrans_line_state st;
  qortrans_code_filter filter;
  std::uint16_t failed = 0;
  bool stopped = false;
  bool write_failed = false;
  bool first = true;
  while (!write_failed && reader.next(seg, line_end)) {
    if (first && wide_text(seg)) {
      std::fprintf(stderr,
                   "qortrans: %s is UTF-16 or UTF-32 text (it begins with a byte-order mark); "
                   "give it as UTF-8\n",
                   o.input.empty() ? "standard input" : o.input.c_str());
      status = 2;
      break;
    }
    first = false;
    // Printable ASCII is its own conversion.
    std::string_view text = seg;
    if (!utf8_plain(seg)) {
      converted = utf8_convert(seg, &in_alphabet, tally);
      // A NUL byte is no text: as a blank it cannot cut the line short.
      std::replace(converted.begin(), converted.end(), '\0', ' ');
      text = converted;
    }
    braille.clear();
    if (!stopped) {
      // What an earlier piece of the line left goes first.
      if (!pending.empty()) {
        pending += text;
        text = pending;
      }
      bool stop = false;
      std::size_t used = qortrans_blocks(tr, text, line_end, o, st, braille, failed, stop);
      if (text.data() == pending.data())
        pending.erase(0, used);
      else
        pending.assign(text.substr(used));
      stopped = stop;
    }
    if (line_end) {
      ++lineno;
      if (failed != 0) {
        status = 1;
        std::fprintf(stderr,
                     "qortrans: line %lu: translation stopped (error bits 0x%02X); "
                     "the braille of the line is incomplete\n",
                     lineno, static_cast<unsigned>(failed));
      }
    }
    std::string_view outgoing = braille;
    if (!o.keep_codes) {
      shown.clear();
      qortrans_filter_codes(braille, filter, shown);
      outgoing = shown;
    }
    if (o.unicode) {
      wide.clear();
      unicode_braille_line(outgoing, wide);
      outgoing = wide;
    }
    std::fwrite(outgoing.data(), 1, outgoing.size(), stdout);
    if (line_end) {
      std::fputc('\n', stdout);
      st = qortrans_line_state{};
      filter = qortrans_code_filter{};
      pending.clear();
      failed = 0;
      stopped = false;
      if (o.trace) std::fflush(stdout);
    }
    write_failed = std::ferror(stdout) != 0;
  }
  int write_errno = errno;
  if (!write_failed && std::fflush(stdout) != 0) {
    write_failed = true;
    write_errno = errno;
  }
  if (write_failed) {
    std::fprintf(stderr, "qortrans: error writing standard output: %s\n", std::strerror(write_errno));
    status = 3;
  }
  utf8_report(tally);
  if (const unsigned long notes = report_unidentified(tr))
    std::fprintf(stderr, "qortrans: %lu character%s with no sign written as transcriber's notes\n", notes,
                 notes == 1 ? "" : "s");
  if (in != stdin) QOR_fclose(in);
  qoclose(tr);
  if (!o.acronyms.empty()) close_acronym_table(tr);
  return status;
}
