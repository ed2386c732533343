// The word reader: buffers the translated braille file, splits it into
// words, expands format code words and hands out one item per call.
#include "word_reader.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "bounded.h"
#include "chars.h"
#include "console.h"
#include "word_reader_testing.h"

namespace {

constexpr char kEndOfFile = 26;
constexpr std::size_t kFCstoreSize = 64;
constexpr std::size_t kWstoreSize = 256;
constexpr std::size_t kTmpSize = 256;
// A refill is due when no more than this is left unread.
constexpr std::int16_t kRefillMark = 128;

struct WordReader {
  char* bufptr = nullptr;         // where the next word starts, or none
  std::int16_t bufleft = 0;       // characters of inbuffer not yet taken
  char FCstore[kFCstoreSize] = {};  // codes of the expansion not yet handed out
  bool FCp1 = false;              // FCstore holds pending codes
  char Wstore[kWstoreSize] = {};  // the word to hand out next
  bool noFCallowed = false;       // code recognition switched off
  std::string wstr;               // nxtword's result
  unsigned long words = 0;        // words taken from the file
  QO_CodeOrigin origin = {};      // of the code handed out last
};

WordReader g_reader;

bool word_end(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == kEndOfFile || c == '\0';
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
void take_stored(char* tmpstr) {
  char* store = g_reader.FCstore;
  char* next = store[0] != '\0' ? std::strchr(store + 1, QO_FCSTART) : nullptr;
  if (next == nullptr) {
    copy_bounded(tmpstr, kTmpSize, store);
    store[0] = '\0';
    g_reader.FCp1 = false;
  } else {
    copy_bounded(tmpstr, kTmpSize, std::string_view(store, static_cast<std::size_t>(next - store)));
    std::memmove(store, next, std::strlen(next) + 1);
  }
}

// The next word begins in the buffer but runs into its end while the file
// goes on: a refill moves it to the front, so that no word shorter than the
// buffer is cut in two.
bool word_meets_end() {
  const char* p = g_reader.bufptr;
  if (p == nullptr || g_reader.bufleft >= static_cast<std::int16_t>(QO_INBUFREAD)) return false;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  if (*p == '\0') return false;
  while (!word_end(*p)) ++p;
  return *p == '\0';
}

// Hands out word as the item; what does not fit into Wbuffer is kept as the
// next word, so a word is never lost.
void deliver_word(const char* word, char* Wbuffer, char* FCbuffer) {
  const std::size_t len = std::strlen(word);
  const std::size_t take = len < QO_WBUFSIZE - 1 ? len : QO_WBUFSIZE - 1;
  copy_bounded(Wbuffer, QO_WBUFSIZE, std::string_view(word, take));
  if (take < len) copy_bounded(g_reader.Wstore, word + take);
  FCbuffer[0] = '\0';
}

// A code without parameters: the part of tmpstr that equals the record's in
// is the core, text after it is the next word.
void deliver_plain_code(const char* tmpstr, const QO_FCode* rec, char* FCbuffer) {
  std::size_t k = 0;
  while (rec->in[k] != '\0' && tmpstr[k] == rec->in[k] && k < QO_FCCORESIZE - 1) ++k;
  copy_bounded(FCbuffer, QO_FCCORESIZE, std::string_view(tmpstr, k));
  if (tmpstr[k] != '\0') copy_bounded(g_reader.Wstore, tmpstr + k);
}

}  // namespace

void reset_word_reader() { g_reader = WordReader{}; }

const QO_CodeOrigin& QO_codeorigin() { return g_reader.origin; }

bool word_reader_spent(std::FILE* infile) {
  return g_reader.Wstore[0] == '\0' && !g_reader.FCp1 && g_reader.bufleft == 0 && at_end(infile);
}

char* nxtword(char** bufptr, std::int16_t* bufleft) {
  char* start = *bufptr;
  char* p = start;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  std::size_t L = 0;
  while (!word_end(p[L])) ++L;
  // A byte 1 inside a run starts a new word; in a code word "--" does.
  const char* cut = L > 1 ? static_cast<const char*>(std::memchr(p + 1, QO_FCSTART, L - 1)) : nullptr;
  if (cut != nullptr) {
    L = static_cast<std::size_t>(cut - p);
  } else if (p[0] == QO_FCSTART) {
    for (std::size_t k = 1; k + 1 < L; ++k)
      if (p[k] == '-' && p[k + 1] == '-') {
        L = k;
        break;
      }
  }
  try {
    g_reader.wstr.assign(p, L);
  } catch (const std::bad_alloc&) {
    QO_docerror("QO_getword.nxtword", "Word too large to fit into memory!: word length = %d",
             static_cast<int>(L));
    return nullptr;
  }
  p += L;
  while (*p != '\0' && (word_end(*p))) ++p;
  const long advanced = p - start;
  *bufptr = p;
  *bufleft = static_cast<std::int16_t>(*bufleft - advanced > 0 ? *bufleft - advanced : 0);
  return g_reader.wstr.data();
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
  for (std::size_t k = kept; k < kept + got; ++k)
    if (inbuffer[k] == '\0') inbuffer[k] = ' ';
  *bufleft = static_cast<std::int16_t>(kept + got);
  if (*bufleft == 0) {
    QO_error("QO_getword.QO_readin", "Cannot read translated file beyond position %ld",
             std::ftell(infile));
    return nullptr;
  }
  inbuffer[*bufleft] = '\0';
  return inbuffer;
}

char* QO_getword(std::FILE* infile, char* inbuffer, char* Wbuffer, char* FCbuffer,
                 FCparam* FCparbuffer, QO_FCode** FC, std::int16_t* EndOfText) {
  WordReader& r = g_reader;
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
      deliver_word(tmpstr, Wbuffer, FCbuffer);
      return Wbuffer;
    }

    bool taken = false;
    bool stored = false;
    if (r.FCp1) {
      take_stored(tmpstr);
      taken = stored = true;
    } else if ((r.bufleft <= kRefillMark || word_meets_end()) && !at_end(infile)) {
      r.bufptr = QO_readin(infile, inbuffer, r.bufptr, &r.bufleft);
      if (r.bufptr == nullptr) return nullptr;
    }
    if (!taken) {
      if (r.bufleft == 0) {
        *EndOfText = 1;
        r.bufptr = nullptr;
        inbuffer[0] = '\0';
        FCbuffer[0] = '\0';
        return nullptr;
      }
      char* word = nxtword(&r.bufptr, &r.bufleft);
      if (word == nullptr) return nullptr;
      copy_bounded(tmpstr, word);
      if (tmpstr[0] != '\0') ++r.words;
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
          QO_docerror("QO_getword", "Format code string too long:\n%s", r.FCstore);
          return nullptr;
        }
        r.FCp1 = r.FCstore[0] != '\0';
        take_stored(tmpstr);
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
        deliver_plain_code(tmpstr, rec, FCbuffer);
    } else {
      deliver_word(tmpstr, Wbuffer, FCbuffer);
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
