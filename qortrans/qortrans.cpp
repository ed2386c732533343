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
#include "table_model.h"
#include "unicode_braille.h"
#include "utf8_source.h"

namespace {

const char kHelp[] =
    "qortrans - translate text into braille, one line for one line\n"
    "\n"
    "usage: qortrans [-g 1|2] [-c ueb|seb | -t TABLE] [-a ACRONYMS] [-x] [-k] [-u] [FILE]\n"
    "       qortrans -b [-g 1|2] [-c ueb|seb | -t TABLE] [FILE]\n"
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
    "  -h           this text\n"
    "\n"
    "Exit status: 0 all lines translated, 1 some line failed (reported on\n"
    "standard error; the other lines are translated), 2 nothing translated,\n"
    "3 the output could not be written.\n";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The terminating entry of the alphabet is no character.
bool in_alphabet(unsigned char c) { return value[c] != 0 && value[c] < nat; }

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
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next_value = [&](const char* what) -> const char* {
      if (i + 1 < argc) return argv[++i];
      std::fprintf(err, "qortrans: %s needs %s\n", a.c_str(), what);
      return nullptr;
    };
    if (a == "-h" || a == "--help" || a == "-?") {
      std::fputs(kHelp, out);
      return 0;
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
  if (o.back && (o.trace || o.keep_codes || o.unicode || !o.acronyms.empty())) {
    std::fprintf(err, "qortrans: -b reads braille and writes print; it takes -c, -g and -t only\n");
    return -1;
  }
  return 1;
}

std::size_t qortrans_cut(std::string_view text) {
  if (text.size() <= QORTRANS_BLOCK) return text.size();
  // Cut as the file translation cuts its blocks, less the blanks at the cut.
  std::size_t cut = block_cut(text.substr(0, QORTRANS_BLOCK));
  while (cut > 0 && is_blank(text[cut - 1])) --cut;
  return cut == 0 ? QORTRANS_BLOCK : cut;
}

void qortrans_filter_codes(std::string_view piece, qortrans_code_filter& f, std::string& out) {
  if (!f.in_code && std::memchr(piece.data(), '\x01', piece.size()) == nullptr) {
    // No code: the piece as it is, its trailing blanks held back.
    const std::size_t last = piece.find_last_not_of(' ');
    if (last == std::string_view::npos) {
      f.held_blanks += piece.size();
      return;
    }
    out.append(f.held_blanks, ' ');
    out.append(piece.data(), last + 1);
    f.held_blanks = piece.size() - last - 1;
    f.any_out = true;
    return;
  }
  const char* p = piece.data();
  const char* const end = p + piece.size();
  while (p < end) {
    if (f.in_code) {
      p = static_cast<const char*>(std::memchr(p, ' ', static_cast<std::size_t>(end - p)));
      if (p == nullptr) return;
      f.in_code = false;
      // The blank after the code goes unless the code stood between words.
      if (!f.any_out || f.held_blanks > 0) {
        ++p;
        continue;
      }
    } else if (*p == '\x01') {
      f.in_code = true;
      ++p;
      continue;
    }
    if (*p == ' ') {
      ++f.held_blanks;
      ++p;
      continue;
    }
    // A run of bytes that are neither blanks nor codes goes out whole.
    const char* q = p + 1;
    while (q < end && *q != ' ' && *q != '\x01') ++q;
    out.append(f.held_blanks, ' ');
    f.held_blanks = 0;
    out.append(p, static_cast<std::size_t>(q - p));
    f.any_out = true;
    p = q;
  }
}

std::string qortrans_strip_codes(std::string_view braille) {
  qortrans_code_filter f;
  std::string out;
  qortrans_filter_codes(braille, f, out);
  return out;
}

std::size_t qortrans_blocks(std::string_view text, bool line_end, const qortrans_options& o,
                            qortrans_line_state& st, std::string& braille, std::uint16_t& failed,
                            bool& stop) {
  static char outstr[QOTRANS_OUTSIZE];
  static std::string block;  // kept for its room
  const std::uint16_t mode = o.grade == 1 ? 3 : 0;
  std::size_t pos = 0;
  stop = false;
  while (pos < text.size()) {
    bool spaced = false;  // blanks part this block from the one before
    std::size_t p = pos;
    while (p < text.size() && is_blank(text[p]) && (p > 0 || st.started)) {
      ++p;
      spaced = true;
    }
    // The cut looks at one block and a byte beyond it: without them, wait.
    if (!line_end && text.size() - p <= QORTRANS_BLOCK) return pos;
    if (p >= text.size()) return text.size();
    std::size_t n = qortrans_cut(text.substr(p));
    block.assign(text.substr(p, n));
    pos = p + n;
    st.started = true;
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
      if (len != -1) {  // no table: nothing more can be done
        stop = true;
        return text.size();
      }
      restart_translator();  // else every later call would fail
    }
    // Between blocks one blank, as the file translation writes it; none in
    // a word too long for one block, which goes on in the next.
    if (spaced && st.any_braille && !piece.empty() && !joins_without_blank(block.c_str(), outstr))
      braille += ' ';
    braille += piece;
    st.any_braille = st.any_braille || !piece.empty();
  }
  return pos;
}

std::string qortrans_line(std::string_view line, const qortrans_options& o,
                          std::uint16_t& failed) {
  failed = 0;
  qortrans_line_state st;
  std::string braille;
  bool stop = false;
  qortrans_blocks(line, true, o, st, braille, failed, stop);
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
  // Braille written into the text being read would be read again, for ever.
  struct stat si, so;
  if (fstat(fileno(in), &si) == 0 && fstat(STDOUT_FILENO, &so) == 0 && S_ISREG(so.st_mode) &&
      si.st_dev == so.st_dev && si.st_ino == so.st_ino) {
    std::fprintf(stderr, "qortrans: the output is the input file; name another output\n");
    if (in != stdin) QOR_fclose(in);
    qoclose();
    if (!o.acronyms.empty()) close_acronym_table();
    return 2;
  }
  if (o.trace) qotrans_set_trace(stdout);
  // Which dollar words are format codes: those of the format code file
  // beside the program (none known without it: every one a code).
  learn_format_codes(beside_program("QOBEMBFC.TAB").c_str());
  if (o.back) {
    qotrans_set_trace(nullptr);
    static BackTranslator bt;
    back_table_from_loaded(bt.table, o.grade);
    int r = back_translate_stream(bt, in, stdout, stderr, "qortrans");
    if (r == 1) std::fprintf(stderr, "qortrans: error reading %s\n", o.input.empty() ? "standard input" : o.input.c_str());
    if (r == 3) std::fprintf(stderr, "qortrans: error writing standard output: %s\n", std::strerror(errno));
    if (in != stdin) QOR_fclose(in);
    qoclose();
    return r == 0 ? 0 : r == 1 ? 2 : 3;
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
      converted = utf8_convert(seg, in_alphabet, tally);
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
      std::size_t used = qortrans_blocks(text, line_end, o, st, braille, failed, stop);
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
  if (in != stdin) QOR_fclose(in);
  qoclose();
  if (!o.acronyms.empty()) close_acronym_table();
  return status;
}
