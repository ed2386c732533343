// The word reader: buffers the translated braille file, splits it into
// words, expands format code words and hands out one item per call.
#include "word_reader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "bounded.h"
#include "chars.h"
#include "report_format.h"

namespace {

constexpr char kEndOfFile = 26;
constexpr std::size_t kFCstoreSize = QO_FCSTORESIZE;
constexpr std::size_t kTmpSize = 256;
// A refill is due when no more than this is left unread.
constexpr std::int16_t kRefillMark = 128;

// The bytes the word scan stops at: those that end a word (the buffer's
// NUL among them) and byte 1, which starts a new word inside a run.
enum : unsigned char { kText = 0, kWordEnd = 1, kCodeStart = 2 };
constexpr std::array<unsigned char, 256> kByteClass = [] {
  std::array<unsigned char, 256> t{};
  for (char c : {' ', '\t', '\r', '\n', kEndOfFile, '\0'}) t[static_cast<unsigned char>(c)] = kWordEnd;
  t[static_cast<unsigned char>(QO_FCSTART)] = kCodeStart;
  return t;
}();

// The run of characters at the start of the unread text: where it starts
// (past white space), where it ends (at a word end or the buffer's end),
// and the first byte 1 inside it, if any.
struct Run {
  char* start;
  char* end;
  char* code;
};

Run scan_run(char* p) {
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  Run run{p, p, nullptr};
  char* q = p;
  for (;;) {
    const unsigned char k = kByteClass[static_cast<unsigned char>(*q)];
    if (k == kText) {
      ++q;
    } else if (k == kWordEnd) {
      break;
    } else {
      if (q != p && run.code == nullptr) run.code = q;
      ++q;
    }
  }
  run.end = q;
  return run;
}

// The word the run gives: a byte 1 inside it starts a new word; in a code
// word "--" does.
std::size_t word_length(const Run& run) {
  if (run.code != nullptr) return static_cast<std::size_t>(run.code - run.start);
  const std::size_t L = static_cast<std::size_t>(run.end - run.start);
  if (run.start[0] == QO_FCSTART)
    for (std::size_t k = 1; k + 1 < L; ++k)
      if (run.start[k] == '-' && run.start[k + 1] == '-') return k;
  return L;
}

// Takes the word of run, advancing *bufptr and *bufleft past it and the
// word ends behind it. The word stays in the buffer until the next refill.
std::string_view take_word(const Run& run, char** bufptr, std::int16_t* bufleft) {
  const std::size_t L = word_length(run);
  char* p = run.start + L;
  while (kByteClass[static_cast<unsigned char>(*p)] == kWordEnd && *p != '\0') ++p;
  const long advanced = p - *bufptr;
  *bufptr = p;
  *bufleft = static_cast<std::int16_t>(*bufleft - advanced > 0 ? *bufleft - advanced : 0);
  return {run.start, L};
}

// Byte 1 followed by "asc" in any case: the switch of code recognition.
bool is_asc(const char* s) {
  return s[0] == QO_FCSTART && qor::to_lower(s[1]) == 'a' && qor::to_lower(s[2]) == 's' &&
         qor::to_lower(s[3]) == 'c' && s[4] == '\0';
}

// The file has no byte left to read. Looks ahead, since the end flag of the
// stream is only set by a read that met it.
bool at_end(std::FILE* fp) {
  if (std::feof(fp)) return true;
  int c = std::fgetc(fp);
  if (c == EOF) return true;
  std::ungetc(c, fp);
  return false;
}

// Takes the first code of FCstore into tmpstr: everything up to the next
// byte 1 after its first character.
void take_stored(WordReader& r, char* tmpstr) {
  char* store = r.FCstore;
  char* next = store[0] != '\0' ? std::strchr(store + 1, QO_FCSTART) : nullptr;
  if (next == nullptr) {
    copy_bounded(tmpstr, kTmpSize, store);
    store[0] = '\0';
    r.FCp1 = false;
  } else {
    copy_bounded(tmpstr, kTmpSize, std::string_view(store, static_cast<std::size_t>(next - store)));
    std::memmove(store, next, std::strlen(next) + 1);
  }
}

// Hands out word as the item; what does not fit into Wbuffer is kept as the
// next word, so a word is never lost.
void deliver_word(WordReader& r, std::string_view word, char* Wbuffer, char* FCbuffer) {
  const std::size_t take = std::min(word.size(), QO_WBUFSIZE - 1);
  std::memcpy(Wbuffer, word.data(), take);
  Wbuffer[take] = '\0';
  if (take < word.size()) {
    copy_bounded(r.Wstore, word.substr(take));
    r.wstore_span = r.item;
  }
  FCbuffer[0] = '\0';
}

// A code without parameters: the part of tmpstr that equals the record's in
// is the core, text after it is the next word.
void deliver_plain_code(WordReader& r, const char* tmpstr, const QO_FCode* rec, char* FCbuffer) {
  std::size_t k = 0;
  while (rec->in[k] != '\0' && tmpstr[k] == rec->in[k] && k < QO_FCCORESIZE - 1) ++k;
  copy_bounded(FCbuffer, QO_FCCORESIZE, std::string_view(tmpstr, k));
  if (tmpstr[k] != '\0') {
    copy_bounded(r.Wstore, tmpstr + k);
    r.wstore_span = r.item;
  }
}

// The span of the n bytes at p of the reader's buffer.
SourceSpan span_at(const WordReader& r, const char* p, std::size_t n) {
  const std::int64_t at = r.base + (p - r.buffer);
  return {at, at + static_cast<std::int64_t>(n)};
}

}  // namespace

const QO_CodeOrigin& QO_codeorigin(const WordReader& r) { return r.origin; }

SourceSpan QO_wordspan(const WordReader& r, std::string_view word) { return span_at(r, word.data(), word.size()); }

bool word_reader_spent(const WordReader& r, std::FILE* infile) {
  return r.Wstore[0] == '\0' && !r.FCp1 && r.bufleft == 0 && at_end(infile);
}

char* nxtword(WordReader& r, char** bufptr, std::int16_t* bufleft) {
  const std::string_view word = take_word(scan_run(*bufptr), bufptr, bufleft);
  try {
    r.wstr.assign(word);
  } catch (const std::bad_alloc&) {
    QO_docerror(qor::Code::format_word_too_large, "QO_getword.nxtword",
                "Word too large to fit into memory!: word length = %d", static_cast<int>(word.size()));
    return nullptr;
  }
  return r.wstr.data();
}

char* QO_readin(std::FILE* infile, char* inbuffer, char* bufptr, std::int16_t* bufleft) {
  std::size_t kept = 0;
  if (bufptr != nullptr && *bufleft != 0) {
    kept = strnlen(bufptr, QO_INBUFREAD);
    std::memmove(inbuffer, bufptr, kept);
  }
  errno = 0;
  const std::size_t got = std::fread(inbuffer + kept, 1, QO_INBUFREAD - kept, infile);
  // A byte 0 would end the buffered text early; it separates words instead.
  char* const end = inbuffer + kept + got;
  for (char* z = inbuffer + kept; z < end; ++z) {
    z = static_cast<char*>(std::memchr(z, '\0', static_cast<std::size_t>(end - z)));
    if (z == nullptr) break;
    *z = ' ';
  }
  *bufleft = static_cast<std::int16_t>(kept + got);
  if (*bufleft == 0) {
    QO_error(qor::Code::format_read_translated, "QO_getword.QO_readin",
             "Cannot read translated file beyond position %ld", std::ftell(infile));
    return nullptr;
  }
  inbuffer[*bufleft] = '\0';
  return inbuffer;
}

std::string_view QO_takeplainword(WordReader& r) {
  if (r.Wstore[0] != '\0' || r.FCp1 || r.bufleft <= kRefillMark) return {};
  char* start = r.bufptr;
  while (*start == ' ' || *start == '\t' || *start == '\r' || *start == '\n') ++start;
  if (*start == QO_FCSTART) return {};
  // Every byte the scan stops at is below 0x21.
  char* end = start;
  while (static_cast<unsigned char>(*end) > 0x20 || kByteClass[static_cast<unsigned char>(*end)] == kText) ++end;
  // A word that runs into the buffer's end, or into a byte 1 (whose run
  // may), is the reader's to take.
  const std::size_t L = static_cast<std::size_t>(end - start);
  if (L == 0 || L > QO_WBUFSIZE - 1 || *end == '\0' || *end == QO_FCSTART) return {};
  char* next = end;
  while (kByteClass[static_cast<unsigned char>(*next)] == kWordEnd && *next != '\0') ++next;
  const long left = r.bufleft - (next - r.bufptr);
  if (left <= 0) return {};
  r.bufptr = next;
  r.bufleft = static_cast<std::int16_t>(left);
  ++r.words;
  return {start, L};
}

char* QO_getword(WordReader& r, std::FILE* infile, char* inbuffer, char* Wbuffer, char* FCbuffer,
                 FCparam* FCparbuffer, const FormatCodeTable& FC, std::int16_t* EndOfText) {
  if (infile == nullptr) {
    if (FCparbuffer != nullptr) {
      FCparbuffer->npar1 = 0;
      FCparbuffer->npar2 = 0;
      FCparbuffer->spar[0] = '\0';
    }
    if (Wbuffer != nullptr) Wbuffer[0] = '\0';
    if (inbuffer != nullptr) inbuffer[0] = '\0';
    r.FCstore[0] = '\0';
    r.Wstore[0] = '\0';
    r.FCp1 = false;
    r.bufptr = nullptr;
    r.bufleft = 0;
    r.noFCallowed = false;
    r.words = 0;
    r.origin = QO_CodeOrigin{};
    r.buffer = nullptr;
    r.base = 0;
    r.filepos = -1;
    r.word_span = r.wstore_span = r.item = SourceSpan{};
    return nullptr;
  }

  char tmpstr[kTmpSize];
  char scratch[QO_FCOUTSIZE];
  // A code without a record is dropped and the next item taken instead.
  for (;;) {
    Wbuffer[0] = '\0';
    if (r.Wstore[0] != '\0') {
      copy_bounded(tmpstr, r.Wstore);
      r.Wstore[0] = '\0';
      r.item = r.wstore_span;
      deliver_word(r, tmpstr, Wbuffer, FCbuffer);
      return Wbuffer;
    }

    bool stored = false;
    if (r.FCp1) {
      take_stored(r, tmpstr);
      r.item = r.word_span;
      stored = true;
    } else {
      // A refill is due when little is left, or when the next word runs
      // into the buffer's end while the file goes on: it is moved to the
      // front, so that no word shorter than the buffer is cut in two.
      Run run{};
      bool scanned = false;
      if (r.bufleft > kRefillMark) {
        run = scan_run(r.bufptr);
        scanned = true;
      }
      const bool due = !scanned || (run.end != run.start && *run.end == '\0' &&
                                    r.bufleft < static_cast<std::int16_t>(QO_INBUFREAD));
      if (due && !at_end(infile)) {
        const std::size_t kept = r.bufptr != nullptr && r.bufleft != 0 ? strnlen(r.bufptr, QO_INBUFREAD) : 0;
        if (r.filepos < 0) r.filepos = std::ftell(infile);
        r.bufptr = QO_readin(infile, inbuffer, r.bufptr, &r.bufleft);
        if (r.bufptr == nullptr) return nullptr;
        r.buffer = inbuffer;
        r.base = r.filepos - static_cast<std::int64_t>(kept);
        r.filepos = r.base + r.bufleft;
        scanned = false;
      }
      if (r.bufleft == 0) {
        *EndOfText = 1;
        r.bufptr = nullptr;
        inbuffer[0] = '\0';
        FCbuffer[0] = '\0';
        return nullptr;
      }
      if (!scanned) run = scan_run(r.bufptr);
      const std::string_view word = take_word(run, &r.bufptr, &r.bufleft);
      if (!word.empty()) {
        ++r.words;
        r.word_span = span_at(r, word.data(), word.size());
      }
      r.item = r.word_span;
      // A plain word goes from the buffer straight to the caller.
      if (word.empty() || word[0] != QO_FCSTART) {
        const bool last = r.bufleft == 0 && at_end(infile);
        deliver_word(r, word, Wbuffer, FCbuffer);
        if (last && r.Wstore[0] == '\0') {
          *EndOfText = 1;
          r.bufptr = nullptr;
          inbuffer[0] = '\0';
        }
        return Wbuffer;
      }
      copy_bounded(tmpstr, word);
    }

    const QO_FCode* rec = nullptr;
    // Recognition governs the file's words; the codes of an expansion are
    // the table's own and always looked up.
    if (stored || (tmpstr[0] == QO_FCSTART && (!r.noFCallowed || is_asc(tmpstr)))) {
      rec = isFC(tmpstr, stored ? scratch : r.FCstore, FC);
      if (rec == nullptr) continue;
      if (!stored) {
        copy_bounded(r.origin.word, tmpstr);
        r.origin.rec = rec;
        r.origin.wordno = r.words;
        if (QO_FChasparams(rec)) {
          for (char* c = tmpstr; *c != '\0'; ++c) *c = qor::to_upper(*c);
          QO_getFCparams(tmpstr, FCparbuffer, FCbuffer, rec);
        }
        if (std::strlen(r.FCstore) > kFCstoreSize - 1) {
          QO_docerror(qor::Code::format_code_too_long, "QO_getword", "Format code string too long:\n%s",
                      r.FCstore);
          return nullptr;
        }
        r.FCp1 = r.FCstore[0] != '\0';
        take_stored(r, tmpstr);
        stored = true;
      }
      rec = isFC(tmpstr, scratch, FC);
      // An expansion code without a record is skipped, the first included.
      if (rec == nullptr) continue;
    }

    const bool last = r.bufleft == 0 && !stored && at_end(infile);

    if (is_asc(tmpstr)) {
      r.noFCallowed = !r.noFCallowed;
      FCbuffer[0] = '\0';
      return Wbuffer;
    }

    if (rec != nullptr) {
      if (QO_FChasparams(rec))
        QO_getFCparams(tmpstr, FCparbuffer, FCbuffer, rec);
      else
        deliver_plain_code(r, tmpstr, rec, FCbuffer);
    } else {
      deliver_word(r, tmpstr, Wbuffer, FCbuffer);
    }
    // The last word comes with the end of the text, unless part of it is
    // still kept for the next call.
    if (last && r.Wstore[0] == '\0') {
      *EndOfText = 1;
      r.bufptr = nullptr;
      inbuffer[0] = '\0';
    }
    return Wbuffer;
  }
}
