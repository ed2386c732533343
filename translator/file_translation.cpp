#include "file_translation.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "acronyms.h"
#include "bounded.h"
#include "chars.h"
#include "report_format.h"
#include "diagnostics.h"
#include "dollar_words.h"
#include "engine.h"
#include "file_translation_testing.h"
#include "translator.h"
#include "files.h"
#include "shared.h"
#include "span_record.h"
#include "table_model.h"
#include "terminal.h"
#include "utf8_source.h"
#include "window.h"

const char acrotextfl_name[81] = "qoacrofl.tmp";

namespace {

constexpr const char* kVersion = "1.8";
constexpr int kEscape = 27;

// Words that braille may join to the word after them, and the dash.
constexpr const char* kJoining[] = {
    "the ", "of ",   "and ",  "for ",   "with ", "a ",      "in ",      "in--",
    "be ",  "be--",  "was ",  "was--",  "were ", "were--",  "his ",     "his--",
    "enough ", "enough--", "to ", "into ", "by ", "- ", "--"};

constexpr std::size_t kJoiningCount = sizeof kJoining / sizeof kJoining[0];
static_assert(kJoiningCount <= 32);

// For each first letter (in capitals), the joining words that start with
// it, as bits of their places in kJoining.
constexpr std::array<std::uint32_t, 256> kJoiningByFirst = [] {
  std::array<std::uint32_t, 256> t{};
  for (std::size_t i = 0; i < kJoiningCount; ++i)
    t[qor::to_upper(static_cast<unsigned char>(kJoining[i][0]))] |= 1u << i;
  return t;
}();

bool starts_nocase(const char* text, const char* prefix) {
  return qor::compare_nocase(text, prefix, std::strlen(prefix)) == 0;
}

// The words at a block's end are judged with every white space read as a
// blank; the block itself keeps its bytes, so no kept line end is lost.
// These read the block in place that way, without a copy of it, and never
// beyond its end.
unsigned char blank_read(char c) { return qor::is_space(c) ? ' ' : static_cast<unsigned char>(c); }

// starts_nocase on the block read with blanks.
bool starts_nocase_blank(std::string_view text, const char* prefix) {
  for (std::size_t i = 0; prefix[i] != '\0'; ++i)
    if (i >= text.size() ||
        qor::to_upper(blank_read(text[i])) != qor::to_upper(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// ismidsequence on the block read with blanks.
bool midsequence_blank(std::string_view word) {
  while (!word.empty() && word[0] != '-' && qor::is_punct(blank_read(word[0]))) word.remove_prefix(1);
  if (word.empty()) return false;
  // A hyphen is "- " or "--" or neither: runs of them are judged every two
  // bytes.
  if (word[0] == '-') return word.size() >= 2 && (word[1] == '-' || qor::is_space(word[1]));
  // Only the words with its first letter can be the word.
  for (std::uint32_t m = kJoiningByFirst[qor::to_upper(blank_read(word[0]))]; m != 0; m &= m - 1)
    if (starts_nocase_blank(word, kJoining[std::countr_zero(m)])) return true;
  return false;
}

// Start of the word that ends at i (white space before i skipped first). A
// pair of hyphens also ends the word: it then starts at the first of them.
std::size_t word_before(std::string_view s, std::size_t i) {
  while (i > 0 && qor::is_space(s[i - 1])) --i;
  while (i > 0 && !qor::is_space(s[i - 1])) {
    if (s[i - 1] == '-' && i >= 2 && s[i - 2] == '-') return i - 2;
    --i;
  }
  return i;
}

// True when the word at the start of s is a marker of the table's that is
// written against the word after it (an emphasis or a note opening): it
// belongs to that word's block.
bool opening_marker_blank(const Translator& tr, std::string_view s) {
  return s.size() > 1 && static_cast<unsigned char>(s[0]) == tr.table.format_start && dollar_word_opens_next(tr, s.substr(1));
}

bool moves_on_blank(const Translator& tr, std::string_view word) { return midsequence_blank(word) || opening_marker_blank(tr, word); }

// The length of a block cut after a blank once a trailing run of joining
// words and opening markers has moved to the next block; never its first
// word. A final "a" or
// "the" moves as well: the table joins them to a following "of", "and",
// "for" or "with" as it joins any two of those words.
std::size_t joining_cut_words(const Translator& tr, std::string_view buf) {
  std::size_t cut = word_before(buf, buf.size());
  if (cut == 0 || !moves_on_blank(tr, buf.substr(cut))) return buf.size();
  for (;;) {
    std::size_t w = word_before(buf, cut);
    if (w == 0 || !moves_on_blank(tr, buf.substr(w))) break;
    cut = w;
  }
  return cut;
}

// moves_on_blank, and where it is true whether that holds for every longer
// text. A joining word found stays found however the text goes on; a
// marker holds only when its dollar word ends before the end of word (a
// longer word may be another). A start that does not move on ends the
// walk, so its answer is never kept.
bool moves_on_settled(const Translator& tr, std::string_view word, bool& settled) {
  settled = true;
  if (midsequence_blank(word)) return true;
  if (!opening_marker_blank(tr, word)) return false;
  std::size_t j = 1;
  while (j < word.size() && !qor::is_space(word[j]) && word[j] != '\\') ++j;
  settled = j < word.size();
  return true;
}

// True when the word at the start of s has a letter and no small one (ASCII
// or Latin-1), as the window's capital passages count words.
bool capitals_word(std::string_view s) {
  bool letters = false;
  for (std::size_t i = 0; i < s.size() && !qor::is_space(s[i]); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (qor::is_lower(c) || (c >= 0xDF && c != 0xF7)) return false;
    if (qor::is_upper(c) || (c >= 0xC0 && c != 0xD7)) letters = true;
  }
  return letters;
}

// joining_cut_words on a block at offset base of a text cut in order, with
// the chain of word starts the last cut walked. A cut after a run of joining
// words or dashes leaves the rest of that run above the next block's start,
// and the next block's walk from its own end meets the same word starts:
// where it meets one, the rest of the walk is known (every start below it
// moves on, and the one just above the block's start is the cut), so each
// word start is judged once, not once per block (a run of hyphens is cut
// every two bytes). Only starts whose answer holds for every longer block
// are kept; a block ends no earlier than the one before it.
std::size_t joining_cut_words_chained(const Translator& tr, std::string_view buf, std::size_t base,
                                      CutChain& chain) {
  if (chain.start != base) {
    chain.at.clear();
    chain.head = 0;
  }
  chain.fresh.clear();
  std::size_t top = chain.at.size();
  bool met = false;
  for (std::size_t d = word_before(buf, buf.size()); d != 0; d = word_before(buf, d)) {
    while (top > chain.head && chain.at[top - 1] - base > d) --top;
    if (top > chain.head && chain.at[top - 1] - base == d) {
      met = true;
      break;
    }
    bool settled = false;
    if (!moves_on_settled(tr, buf.substr(d), settled)) break;
    chain.fresh.push_back({d, settled});
  }
  std::size_t cut;
  std::size_t fresh_kept = chain.fresh.size();  // fresh starts above the cut, from the first
  if (met) {
    cut = chain.at[chain.head] - base;
    chain.at.resize(top);
    ++chain.head;
  } else {
    chain.at.clear();
    chain.head = 0;
    if (chain.fresh.empty()) {
      chain.start = static_cast<std::size_t>(-1);
      return buf.size();
    }
    cut = chain.fresh.back().at;
    --fresh_kept;
  }
  // The starts above the cut, lowest first, while their answers are settled.
  for (std::size_t k = fresh_kept; k-- > 0;) {
    if (!chain.fresh[k].settled) break;
    chain.at.push_back(base + chain.fresh[k].at);
  }
  if (chain.head > 4096 && chain.head * 2 > chain.at.size()) {
    chain.at.erase(chain.at.begin(), chain.at.begin() + static_cast<std::ptrdiff_t>(chain.head));
    chain.head = 0;
  }
  chain.start = base + cut;
  return cut;
}

// With capital words and passages (CAPWORDS_FLAG) a trailing run of words in
// capitals goes to the next block as well, so that a passage is judged, and
// its terminator placed, in one block; a block of capitals alone is cut as
// it is. With a chain, the words' cut is the chained one.
std::size_t joining_cut(const Translator& tr, std::string_view buf, CutChain* chain = nullptr,
                        std::size_t base = 0) {
  const std::size_t cut =
      chain != nullptr ? joining_cut_words_chained(tr, buf, base, *chain) : joining_cut_words(tr, buf);
  if (!(tr.translat_flags & CAPWORDS_FLAG)) return cut;
  std::size_t run = cut;
  for (;;) {
    const std::size_t w = word_before(buf, run);
    // Before the cut, the block's first word leaves the cut as it is
    // whatever its letters (a run of hyphens, one line of it a word, is cut
    // there every two bytes).
    if (w == 0 && run == cut) return cut;
    if (w == run || !capitals_word(buf.substr(w))) break;
    if (w == 0) return cut;
    run = w;
  }
  return run;
}

// White space between recorded words: the system's, and the no-break
// space (byte 0xA0 of the table's set), which the braille writes as a blank.
bool word_space(char c) { return qor::is_space(c) || static_cast<unsigned char>(c) == 0xA0; }

// Where the words of s begin: at a byte that is no white space after one
// that is, or at s's start unless it goes on with a word (joined).
void word_starts(std::string_view s, bool joined, std::vector<std::size_t>& out) {
  out.clear();
  bool in_word = joined;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool space = word_space(s[i]);
    if (!space && !in_word) out.push_back(i);
    in_word = !space;
  }
}

// The word at the start of s without the punctuation before it, up to
// the white space after it.
std::string_view bare_word(std::string_view s) {
  while (!s.empty() && s[0] != '-' && qor::is_punct(static_cast<unsigned char>(s[0]))) s.remove_prefix(1);
  std::size_t e = 0;
  while (e < s.size() && !word_space(s[e])) ++e;
  return s.substr(0, e);
}

template <std::size_t N>
bool one_of(std::string_view w, const std::string_view (&words)[N]) {
  for (std::string_view x : words)
    if (w.size() == x.size() && qor::compare_nocase(w.data(), x.data(), x.size()) == 0) return true;
  return false;
}

bool is_dash(std::string_view w) { return w == "-" || w == "--"; }

// Whether the braille may write the print word at a and the one at b as one
// word: two of the small words that join one another ("and the", "of a"),
// "to", "into" and "by" before any word, or a spaced dash and a word beside
// it (the British code joins it to both, UEB to neither).
bool may_join(std::string_view a, std::string_view b) {
  const std::string_view x = bare_word(a), y = bare_word(b);
  if (x.empty() || y.empty()) return false;
  if (is_dash(x) || is_dash(y)) return true;
  static constexpr std::string_view kSmall[] = {"and", "for", "of", "the", "with", "a"};
  static constexpr std::string_view kBefore[] = {"to", "into", "by"};
  // A word with punctuation after it ("the,") is none of them.
  if (one_of(x, kBefore)) return true;
  return one_of(x, kSmall) && one_of(y, kSmall);
}

// The first letter or digit of a print word in capitals, a digit as the
// braille letter that writes it (1 A ... 0 J), the punctuation before it
// skipped; 0 for none.
unsigned char print_letter(std::string_view s) {
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (word_space(ch)) return 0;
    if (qor::is_digit(c)) return static_cast<unsigned char>(c == '0' ? 'J' : 'A' + (c - '1'));
    if (qor::is_letter(c)) return qor::to_upper(c);
  }
  return 0;
}

// The letter a braille word begins with, past the signs that stand before a
// letter (capital, emphasis, letter, number signs, an opening quote); 0
// when it begins with another sign (a contraction, punctuation).
unsigned char braille_letter(std::string_view s) {
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (qor::is_letter(c)) return qor::to_upper(c);
    if (c != ',' && c != '.' && c != '_' && c != ';' && c != '#' && c != '8' && c != '@' && c != '^') return 0;
  }
  return 0;
}

// Pairs a block's print words (their starts in text; code[i]: a format
// code) with its m braille words of text (their starts in braille), in
// order, at the least cost: a braille word is the braille of one print word,
// or of a run of them that may join; a code has no braille, or (a bullet)
// one word. A pairing costs nothing where the two begin with the same letter,
// more where either has none, most where their letters differ, and a code's
// braille word a little more than that: so the print and braille words fall
// together as their letters do. The print word each braille word is paired
// with into first; false when they cannot be paired at all.
bool pair_words(std::string_view text, const std::vector<std::size_t>& in, const std::vector<bool>& code,
                std::string_view braille, const std::vector<std::size_t>& out, std::vector<std::size_t>& first) {
  constexpr int kRun = 4;  // print words in one braille word, at most
  constexpr int kNone = 1 << 29;
  const std::size_t n = in.size(), m = out.size();
  first.clear();
  if (m == 0) return true;
  const std::size_t w = m + 1;
  std::vector<int> cost((n + 1) * w, kNone);
  std::vector<unsigned char> step((n + 1) * w, 0);  // how (i, j) was reached: run length, or code kinds
  cost[0] = 0;
  auto pair_cost = [&](std::size_t i, std::size_t j) {
    const unsigned char a = print_letter(text.substr(in[i])), b = braille_letter(braille.substr(out[j]));
    return a == 0 || b == 0 ? 2 : a == b ? 0 : 4;
  };
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j <= m; ++j) {
      const int c = cost[i * w + j];
      if (c >= kNone) continue;
      auto reach = [&](std::size_t i2, std::size_t j2, int add, unsigned char how) {
        if (c + add < cost[i2 * w + j2]) {
          cost[i2 * w + j2] = c + add;
          step[i2 * w + j2] = how;
        }
      };
      if (code[i]) {
        reach(i + 1, j, 0, 0x80);
        if (j < m) reach(i + 1, j + 1, 5, 0x81);
        continue;
      }
      if (j == m) continue;
      // A run that may join: "and the", "to be", a dash and its word.
      for (std::size_t g = 1; g <= kRun && i + g <= n; ++g) {
        if (g > 1 && (code[i + g - 1] || !may_join(text.substr(in[i + g - 2]), text.substr(in[i + g - 1]))))
          break;
        reach(i + g, j + 1, pair_cost(i, j), static_cast<unsigned char>(g));
      }
    }
  if (cost[n * w + m] >= kNone) return false;
  first.assign(m, 0);
  for (std::size_t i = n, j = m; i > 0;) {
    const unsigned char how = step[i * w + j];
    if (how == 0x80) {
      --i;
    } else if (how == 0x81) {
      first[--j] = --i;
    } else {
      i -= how;
      first[--j] = i;
    }
  }
  return true;
}

// The acronym pass's note of a block: in, the source's bytes; out, the
// acronym text written for them; each flag whether it goes on with a word
// of the block before.
void note_acronym_block(SpanRecord& r, std::string_view in, bool in_joined, std::string_view out,
                        bool out_joined, std::vector<std::size_t>& starts) {
  word_starts(in, in_joined, starts);
  const std::size_t n = starts.size();
  word_starts(out, out_joined, starts);
  const std::size_t m = starts.size();
  r.acronym.push_back({r.text_words, r.source_words, n == m});
  r.source_words += static_cast<std::int64_t>(n);
  r.text_words += static_cast<std::int64_t>(m);
}

// The room of the pairing, made once for a pass that records.
struct PairingRoom {
  std::vector<std::size_t> in, out, in_text, out_text, first;
  std::vector<bool> code;
};

// A format code of the print: '$' and a letter or '#'.
bool print_code(std::string_view w) {
  return w.size() > 1 && w[0] == '$' && (qor::is_letter(static_cast<unsigned char>(w[1])) || w[1] == '#');
}

// The translation pass's note of a block: text, its print (from the
// acronym text, white space at its ends stripped; in_joined: it goes on
// with the word before); braille, what was written for it, from offset in
// the file (out_joined: it goes on with the braille word before); *word,
// the acronym text's words counted so far, moved on past the block's. The
// braille's codes (the format code mark first: the print's, and the
// translator's own, as a paragraph for a blank line) are left out of the
// pairing, so that a code's braille is part of the braille word's before it;
// the print's codes are paired with no braille word or with one (a bullet).
void note_braille_block(SpanRecord& r, std::string_view text, bool in_joined, std::string_view braille,
                        bool out_joined, std::int64_t offset, std::int64_t* word, PairingRoom& room) {
  word_starts(text, in_joined, room.in);
  word_starts(braille, out_joined, room.out);
  room.in_text.clear();
  room.out_text.clear();
  room.code.clear();
  // The braille of the block's first word joined to the braille before
  // (a spaced dash): that word is the braille word's before it.
  const std::size_t skip = out_joined && !in_joined ? 1 : 0;
  for (std::size_t i = skip; i < room.in.size(); ++i) {
    room.in_text.push_back(room.in[i]);
    room.code.push_back(print_code(text.substr(room.in[i])));
  }
  for (std::size_t j = 0; j < room.out.size(); ++j)
    if (braille[room.out[j]] != '\x01') room.out_text.push_back(room.out[j]);
  // Offsets in the file, where every line end is written as CR LF.
  std::size_t at = 0;
  std::int64_t crs = 0;
  auto file_offset = [&](std::size_t k) {
    for (; at < k; ++at)
      if (braille[at] == '\n') ++crs;
    return offset + static_cast<std::int64_t>(k) + crs;
  };
  const bool paired = !(in_joined && !out_joined) &&
                      pair_words(text, room.in_text, room.code, braille, room.out_text, room.first);
  if (paired) {
    for (std::size_t j = 0; j < room.out_text.size(); ++j)
      r.braille.push_back({file_offset(room.out_text[j]), *word + static_cast<std::int64_t>(skip + room.first[j])});
  } else if (!room.out.empty() && !room.in.empty()) {
    r.braille.push_back({file_offset(room.out[0]), *word});
  }
  *word += static_cast<std::int64_t>(room.in.size());
}

// Moves fp back by l bytes. Returns false when the file cannot be moved.
bool step_back(FILE* fp, std::size_t l) { return std::fseek(fp, -static_cast<long>(l), SEEK_CUR) == 0; }

// A file for this run alone in the current folder, read and written in
// binary: unnamed where the file system allows (O_TMPFILE), else made
// under a new random name that is removed at once. Returns -1 on failure.
int private_temporary() {
  int fd = open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  char name[] = "qoacrofl.XXXXXX";
  fd = mkostemp(name, O_CLOEXEC);
  if (fd < 0) return -1;
  unlink(name);
  return fd;
}

void close_acronym_text(FileTranslationState& ft) {
  if (ft.acronym_text != nullptr) std::fclose(ft.acronym_text);
  ft.acronym_text = nullptr;
}

// Makes the acronym pass's output, written in text mode as the file named
// name was; the module keeps the file open for the translation pass.
// Nothing else can reach it, so no other run, and no link planted under its
// name, can read, write or remove it. Returns its descriptor, or -1 after
// reporting the failure.
int open_temporary(Translator& tr, const char* name) {
  close_acronym_text(tr.ft);
  const int fd = private_temporary();
  FILE* keep = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
  if (keep != nullptr) {
    tr.ft.acronym_text = keep;
    return fd;
  }
  if (fd >= 0) close(fd);
  format_bounded(errmsg, sizeof errmsg, "Error while opening file: %s", name);
  qor::report(qor::Code::file_cannot_open, errmsg, "QOR_fopen");
  errno = 0;
  return -1;
}

// The acronym pass's text, from its start, for the translation pass, or
// null after reporting it missing as an open of its name would.
FILE* open_acronym_text(Translator& tr, const char* name) {
  if (tr.ft.acronym_text != nullptr && std::fseek(tr.ft.acronym_text, 0, SEEK_SET) == 0) {
    std::clearerr(tr.ft.acronym_text);
    return tr.ft.acronym_text;
  }
  format_bounded(errmsg, sizeof errmsg, "Error while opening file: %s", name);
  qor::report(qor::Code::file_cannot_open, errmsg, "QOR_fopen");
  errno = 0;
  return nullptr;
}

// The pass's input in large reads, handed out in blocks of at most INBLOCK
// bytes: what a cut leaves is read on from the cut, with no seek back. A
// NUL byte is no text: read as a blank it cannot end a block early and
// silently lose what follows it.
struct BlockReader {
  static constexpr std::size_t kChunk = 64 * 1024;
  FILE* f = nullptr;
  std::unique_ptr<char[]> buf;  // kChunk bytes and a terminator's place
  std::size_t pos = 0;          // the next block starts here
  std::size_t end = 0;          // bytes read into buf
  std::size_t base = 0;         // offset in f of buf's first byte
  bool at_end = false;          // f is read to its end, or failed

  // The next block's length: INBLOCK, or less at the end of the file (a
  // short read, as stdio's, ends it); 0 once all is taken.
  std::size_t next() {
    if (end - pos < INBLOCK && !at_end) {
      std::memmove(buf.get(), buf.get() + pos, end - pos);
      base += pos;
      end -= pos;
      pos = 0;
      const std::size_t got = std::fread(buf.get() + end, 1, kChunk - end, f);
      if (got < kChunk - end) at_end = true;
      char* fresh = buf.get() + end;
      if (std::memchr(fresh, '\0', got) != nullptr) std::replace(fresh, fresh + got, '\0', ' ');
      end += got;
    }
    return std::min(INBLOCK, end - pos);
  }
};

void discard_waiting_keys() {
  while (qor::key_waiting())
    if (qor::read_key(false) < 0) break;
}

// Reads a waiting key; an Escape raises the interrupt, as control-C does.
void poll_keyboard() {
  if (!qor::key_waiting()) return;
  if (qor::read_key(false) == kEscape) {
    discard_waiting_keys();
    std::raise(SIGINT);
  }
}

// The pass's two files, closed on every way out; the way that succeeds
// takes them to check their closing itself. The acronym text, as input or
// output, is the module's and stays open.
struct Files {
  explicit Files(FILE* kept) : acronym_text(kept) {}
  FILE* const acronym_text;  // the translator's, which stays open
  FILE* in = nullptr;
  FILE* out = nullptr;  // the translated file
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;
  ~Files() {
    if (in != nullptr && in != acronym_text) QOR_fclose(in);
    if (out != nullptr) QOR_fclose(out);
  }
};

}  // namespace

char* strip_lead_trail(char* string) {
  std::size_t n = std::strlen(string);
  while (n > 0 && qor::is_space(string[n - 1])) string[--n] = '\0';
  while (qor::is_space(*string)) ++string;
  return string;
}

void findrchr(char* buf, char chr, FILE* fp, char* endbufp) {
  char* found = nullptr;
  for (char* p = endbufp; p > buf; --p)
    if (p[-1] == chr) {
      found = p - 1;
      break;
    }
  if (found == nullptr) return;
  std::size_t l = std::strlen(found + 1);
  if (l == 0) return;
  if (!step_back(fp, l)) {
    qor::report(qor::Code::translate_seek, "File pointer manipulation error!", "findrchr");
    return;
  }
  found[1] = '\0';
}

bool joins_without_blank(const char* text, const char* braille) {
  const unsigned char c = static_cast<unsigned char>(text[0]);
  // A spaced hyphen or dash that the table writes as a joined dash ("--");
  // a table that writes a spaced dash or a spaced hyphen (UEB: ",- ", "- ")
  // keeps the blank.
  const bool spaced_dash = (c == '-' || c == 0x96 || c == 0x97) && qor::is_space(text[1]) &&
                           braille[0] == '-' && !qor::is_space(braille[1]);
  return qor::is_space(braille[0]) || spaced_dash;
}

int ismidsequence(const char* word) {
  while (*word != '-' && qor::is_punct(*word)) ++word;
  for (const char* j : kJoining)
    if (starts_nocase(word, j)) return 1;
  return 0;
}

void check_last_word(Translator& tr, char* buf, FILE* fp) {
  const std::size_t size = std::strlen(buf);
  const std::size_t cut = joining_cut(tr, std::string_view(buf, size));
  std::size_t l = size - cut;
  if (l == 0) return;
  if (!step_back(fp, l)) {
    qor::report(qor::Code::translate_input_position, "QOR translator - input file-pointer error",
                "check_last_word");
    return;
  }
  buf[cut] = '\0';
}

std::size_t block_cut(Translator& tr, std::string_view block) {
  table_sync(tr);
  // As findrchr cuts after the last blank, then check_last_word.
  const std::size_t blank = block.rfind(' ');
  return joining_cut(tr, block.substr(0, blank == std::string_view::npos ? block.size() : blank + 1));
}

std::size_t block_cut(Translator& tr, std::string_view block, std::size_t at, CutChain& chain) {
  table_sync(tr);
  // The last blank, searched only where no earlier block looked: blocks
  // start and end no earlier than the one before.
  const std::size_t end = at + block.size();
  std::size_t from = at;
  if (chain.scanned_to >= at && chain.scanned_to <= end) {
    from = chain.scanned_to;
    if (chain.blank != static_cast<std::size_t>(-1) && chain.blank < at) chain.blank = static_cast<std::size_t>(-1);
  } else {
    chain.blank = static_cast<std::size_t>(-1);
  }
  const std::size_t found = block.substr(from - at).rfind(' ');
  if (found != std::string_view::npos) chain.blank = from + found;
  chain.scanned_to = end;
  const std::size_t kept = chain.blank == static_cast<std::size_t>(-1) ? block.size() : chain.blank - at + 1;
  return joining_cut(tr, block.substr(0, kept), &chain, at);
}

void set_source_alphabet(Translator& tr, const utf8_alphabet* alphabet) {
  tr.ft.has_source_alphabet = alphabet != nullptr;
  if (alphabet != nullptr) tr.ft.source_alphabet = *alphabet;
}

void qoclose(Translator& tr) {
  tr.ft.has_source_alphabet = false;
  close_acronym_text(tr.ft);
}

FileTranslationState::~FileTranslationState() { close_acronym_text(*this); }

int translatefile(Translator& tr, const char* infl_name, const char* outfl_name, int mode, int ScreenOn) {
  const bool acronym_pass = outfl_name == nullptr;
  const char* out_name = acronym_pass ? acrotextfl_name : outfl_name;
  tr.nwords = 0;
  abrt = 0;
  discard_waiting_keys();
  // Keys wait only on a terminal; where there is none, no block asks.
  const bool keyboard = isatty(STDIN_FILENO) != 0;

  table_sync(tr);
  Files files(tr.ft.acronym_text);
  const bool from_acronym_text = !acronym_pass && std::strcmp(infl_name, acrotextfl_name) == 0;
  files.in = from_acronym_text ? open_acronym_text(tr, infl_name)
             : acronym_pass && tr.ft.has_source_alphabet
                 ? utf8_open_source(infl_name, &tr.ft.source_alphabet, tr.ft.utf8_replay)
                 : QOR_fopen(infl_name, "rb");
  if (files.in == nullptr) return 0;
  // The translated file is this run's alone: a file of its name that the
  // run did not make is never overwritten. The acronym text is written
  // straight into its descriptor.
  std::unique_ptr<qor::TextWriter> acronym_out;
  if (acronym_pass) {
    const int fd = open_temporary(tr, out_name);
    if (fd < 0) return 0;
    acronym_out = std::make_unique<qor::TextWriter>(fd);
  } else {
    files.out = QOR_fcreate(out_name, "wx");
    if (files.out == nullptr) return 0;
  }

  // One byte in front for the blank between blocks; room behind for the
  // braille of a whole block or for its longest acronym replacements.
  const std::size_t room = std::max(QOTRANS_OUTSIZE, acronym_room(tr, INBLOCK));
  std::unique_ptr<char[]> outstring(new (std::nothrow) char[room + 1]);
  BlockReader reader;
  CutChain chain;
  reader.f = files.in;
  reader.buf.reset(new (std::nothrow) char[BlockReader::kChunk + 1]);
  if (outstring == nullptr || reader.buf == nullptr) {
    qor::report(qor::Code::translate_memory, "Output string allocation error", "translatefile");
    return 0;
  }
  char* const output = outstring.get() + 1;

  if (ScreenOn && qor::phase_logs(tr.hooks)) {
    std::printf("\n\nQOR Translate Process   Version %s", kVersion);
    std::printf("\nTranslating the following source file: %s", infl_name);
    std::printf("\nTo the following destination file: %s\n", out_name);
    std::fflush(stdout);
  }
  long done = 0;  // bytes of the input taken
  qor::phase_begin(tr.hooks, acronym_pass ? "Acronyms" : "Translating", infl_name, files.in, ScreenOn != 0);

  bool written_before = false;  // a non-empty block has been written
  bool write_failed = false;
  bool at_boundary = false;     // the text read so far ends between words
  // Recording where the words go, when asked: the pass's input and output
  // each end in a word so far, the bytes of the braille file written, the
  // acronym text's words read.
  SpanRecord* const spans = tr.ft.spans;
  std::unique_ptr<PairingRoom> pairing;
  if (spans != nullptr) {
    pairing = std::make_unique<PairingRoom>();
    if (acronym_pass) *spans = SpanRecord{};
  }
  bool in_word = false, out_word = false;
  std::int64_t file_bytes = 0, text_word = 0;
  // The braille goes to stdio a few KB at a time, not a call per block (a
  // run of hyphens is cut every two bytes); whatever way the pass ends, what
  // it translated is handed on.
  constexpr std::size_t kPending = 8192;
  std::string pending;
  if (!acronym_pass) pending.reserve(kPending + QOTRANS_OUTSIZE + 2);
  const auto flush_pending = [&] {
    const std::size_t size = pending.size();
    const bool ok = size == 0 || (std::fwrite(pending.data(), 1, size, files.out) == size && !std::ferror(files.out));
    pending.clear();
    return ok;
  };
  const auto put_braille = [&](const char* p, std::size_t k) {
    pending.append(p, k);
    return pending.size() < kPending || flush_pending();
  };
  for (std::size_t n; (n = reader.next()) > 0;) {
    if (keyboard) poll_keyboard();
    if (abrt == 1 && qor::phase_confirm(tr.hooks, "Abort Translation !")) {
      if (!acronym_pass) flush_pending();
      return 0;
    }
    abrt = 0;
    char* const block = reader.buf.get() + reader.pos;
    // A block cut short by the end of the file is the last one, taken whole.
    // The shortcuts' chained cut; the plain engine walks every block whole.
    const std::string_view whole(block, n);
    const std::size_t blen = n < INBLOCK            ? n
                             : engine_shortcuts() ? block_cut(tr, whole, reader.base + reader.pos, chain)
                                                  : block_cut(tr, whole);
    reader.pos += blen;
    const bool ends_between_words = qor::is_space(block[blen - 1]);

    // The text of the block: all of it for the acronym pass, without the
    // white space at its ends for the translation pass, which reads it in
    // place, ended for the moment by a NUL.
    std::size_t first = 0, last = blen;
    if (!acronym_pass) {
      while (last > 0 && qor::is_space(block[last - 1])) --last;
      while (first < last && qor::is_space(block[first])) ++first;
    }
    if (first < last) {
      const char* const text = block + first;
      const char kept = block[last];
      block[last] = '\0';
      if (acronym_pass) {
        std::memcpy(output, text, last - first + 1);
        process_acronyms(tr, output, room);
      } else {
        std::int16_t len = 0;
        char* r = qotrans(tr, text, output, &len, mode == 1 ? 3 : 0);
        if (r == nullptr || len == -1) {
          flush_pending();
          qor::report(qor::Code::translate_failed, "Translation error!", "translatefile");
          return 0;
        }
      }
      // The acronym pass keeps the source's own white space between blocks;
      // the translation pass puts back a blank for the white space stripped
      // at a cut, but none inside a word that runs across two blocks.
      char* start = output;
      const bool between_words = at_boundary || qor::is_space(block[0]);
      if (!acronym_pass && written_before && between_words && !joins_without_blank(text, output)) {
        *--start = ' ';
      }
      block[last] = kept;
      written_before = true;
      const std::size_t k = std::strlen(start);
      if (spans != nullptr) {
        const std::string_view braille(start, k);
        const bool out_joined = out_word && k > 0 && !word_space(start[0]);
        if (acronym_pass) {
          note_acronym_block(*spans, std::string_view(block, blen), in_word, braille, out_joined, pairing->in);
        } else {
          note_braille_block(*spans, std::string_view(text, last - first), in_word && first == 0, braille, out_joined,
                             file_bytes, &text_word, *pairing);
          file_bytes += static_cast<std::int64_t>(k + static_cast<std::size_t>(std::count(start, start + k, '\n')));
        }
        if (k > 0) out_word = !word_space(start[k - 1]);
      }
      if (acronym_pass ? !acronym_out->put(start, k)
                       : k > 0 && !put_braille(start, k)) {
        write_failed = true;
        break;
      }
    }
    done += static_cast<long>(blen);
    qor::phase_step(tr.hooks, done, static_cast<long>(tr.nwords));
    at_boundary = ends_between_words;
    in_word = !word_space(block[blen - 1]);
  }
  outstring.reset();
  if (acronym_pass && !write_failed && !acronym_out->flush()) write_failed = true;
  if (!acronym_pass && !write_failed && !flush_pending()) write_failed = true;

  if (std::ferror(files.in)) {
    qor::report(qor::Code::translate_read, "Error while reading input file!", "translatefile");
    return 0;
  }
  if (write_failed || (files.out != nullptr && std::ferror(files.out))) {
    qor::report(qor::Code::translate_write, "Error while writing to output file!", "translatefile");
    return 0;
  }
  FILE* in = files.in;
  FILE* out = files.out;
  files.in = files.out = nullptr;
  if (in != tr.ft.acronym_text && QOR_fclose(in) != 0) {
    if (out != nullptr) QOR_fclose(out);
    return 0;
  }
  if (out != nullptr && QOR_fcommit(out) != 0) return 0;
  tr.ft.has_source_alphabet = false;
  // Read once: the acronym text goes with the translation pass that read it.
  if (from_acronym_text) close_acronym_text(tr.ft);
  return 1;
}

FILE* acronym_text_file(const Translator& tr) { return tr.ft.acronym_text; }
