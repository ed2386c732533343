#include "engine.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <new>
#include <type_traits>

#include "addresses.h"
#include "bounded.h"
#include "chars.h"
#include "diagnostics.h"
#include "dollar_words.h"
#include "engine_testing.h"
#include "output_area.h"
#include "sequences.h"
#include "shared.h"
#include "table_model.h"
#include "translator.h"
#include "unicode_names.h"
#include "utf8_source.h"
#include "window.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Search states.
constexpr std::int16_t TEST = 0;
constexpr std::int16_t FAILED = 1;
constexpr std::int16_t MATCHED = 2;
constexpr std::int16_t NORULE = 3;
constexpr std::int16_t ACCEPTED = 4;

// Zero-shift rules allowed in a row; the next one stops the translation.
constexpr std::int16_t MAXZEROSHIFT = 10;

// The decision and the transition of every input class as bit masks over
// the state variables (bit n - 1 for state variable n, set for 'Y'), made
// once per loaded table: the condition lines and transition rows never
// change while it is loaded.
struct sv_masks {
  std::uint32_t generation;  // table_generation they were made from
  bool made;
  bool open[MAXNIC];         // no decision: any state will do
  bool never[MAXNIC];        // a condition byte that neither 'Y' nor 'N' equals
  std::uint16_t care[MAXNIC];  // condition bytes other than '-'
  std::uint16_t want[MAXNIC];  // of those, the 'Y' ones
  std::uint16_t keep[MAXNIC];  // '-' (or no row): unchanged
  std::uint16_t set[MAXNIC];   // 'S'
  std::uint16_t toggle[MAXNIC];  // 'T'; every other byte resets
};

// Where skip_failing ends when it starts at a given entry and position, for
// every window character (case folded) at once. A row is made the first
// time the search tests its entry under a table, for up to HOPROWS entries;
// the entries and their links never change while the table is loaded.
// Behind the word memo few searches run the loop: 256 rows (128 KB) serve
// nearly as well as four times as many.
constexpr int HOPROWS = 256;

struct hop_rows {
  std::uint32_t generation;  // table_generation they were made from
  bool made;
  int used;
  std::int16_t row_of[MAXNCT_R + 1];     // by entry: 0 none, else row + 1
  unsigned char level_of[MAXNCT_R + 1];  // the nxtlev its row is for
  std::int16_t to[HOPROWS][256];
};

// The outcome of the rule search, by the part of the window it read. The
// search reads nothing but window characters and their alphabet indexes (the
// letter in front is bval[0]), the state variables (as svbits while packed)
// and the loaded table, which does not change under one table_generation;
// which position it reads next depends only on what it has read so far.
// So a search that read no further than position last ends the same way on
// every window that agrees with it on positions 0 to last, in the same
// state. A window whose every index is value[] of its character, as shift
// makes them, is known by its characters alone. A slot holds positions 0 to
// last of the characters (later ones zero), last, svbits, and what the
// search ended with: the entry accepted (0 when none) and the position after
// its string. Any slot that agrees with the window gives the search's own
// outcome, so the lengths may be tried in any order; reach[letter] has bit
// 0 set once a slot of length 0 was made for the letter, and
// reach2[letter][second] bit last once a slot of length last (1 or more)
// was made for a window of the letter and that second character, so only
// those are tried. Only a packed state is kept; the stamp makes every slot
// stale at once when the table or the engine is reset. Behind the word
// memo, which replays most steps, 16384 slots of 16 bytes (256 KB) hold
// nearly all the windows the steps it records search.
constexpr int SEARCHBITS = 14;
constexpr int SEARCHSLOTS = 1 << SEARCHBITS;

struct search_slot {
  std::uint64_t head;  // window characters 0 to 7
  std::uint16_t tail;  // characters 8 and 9
  std::uint16_t sv;
  std::int16_t index;
  std::uint8_t reach;  // pointr in the low four bits, last in the high four
  std::uint8_t stamp;
};
static_assert(sizeof(search_slot) == 16);
static_assert(MAXNCT_R <= INT16_MAX && MAXBUFSIZE <= 15);  // index, pointr and last fit

struct search_memo {
  std::uint32_t generation;
  bool made;           // false after a reset: the slots are not for this table
  std::uint8_t stamp;  // the slots' stamp now: a slot of another one is stale
  std::uint16_t reach[256];
  std::uint16_t reach2[256][256];
  search_slot slot[SEARCHSLOTS];
};

// The steps of a word, replayed. A run of steps from a window, while every
// step searches (its front has an alphabet index) or takes a kept line end,
// reads nothing but window characters and indexes, the state variables,
// zeroshftind and the table; shift feeds the window from its own state and
// the input alone, whatever the steps are. So a run whose reads, counted
// from the window's front at its start, all lay within that window
// (positions 0 to last, last below buf_size) ends the same on every window
// that agrees with it on positions 0 to last, in the same state: it writes
// the same bytes, leaves the same state variables and zeroshftind, and
// moves the window as often (at most last times, the next front being
// read), which shift then does for real. A run is kept only when its window
// is indexed (window_indexed) and the part it read holds no dollar sign,
// format start or end marker (a fraction or a format sequence reads
// further, an end marker can end the string within the moves), and when it
// ran without an error, outside a nested end text and without a trace. A
// run ends when a blank or a line end comes to the front, so runs are words
// with what follows them; a word longer than the window is cut into runs
// that fit. The slots are found in pairs by a hash of the whole key, and
// looks says which lengths to try. 16384 slots of 32 bytes (512 KB) hold
// the runs of a novel's common words in their states; half as many missed
// one run in six more.
constexpr int WORDBITS = 14;
constexpr int WORDSLOTS = 1 << WORDBITS;
constexpr int WORDOUT = 12;  // bytes a slot holds of the run's output
constexpr int WORDLOOKBITS = 13;
constexpr int WORDLOOKS = 1 << WORDLOOKBITS;

struct word_slot {
  std::uint64_t head;    // window characters 0 to 7, those after last zero
  std::uint16_t tail;    // characters 8 and 9
  std::uint16_t sv_end;  // svbits at the end
  std::uint32_t tag;     // word_tag: svbits, last and zeroshftind at the start, stamp
  std::uint8_t moves;    // moves in the low four bits, zeroshftind at the end in the high
  std::uint8_t nout;     // bytes written
  std::uint8_t letter;   // the last step's letter and class
  std::uint8_t tclass;
  char out[WORDOUT];
};
static_assert(sizeof(word_slot) == 32);

struct word_memo {
  std::uint32_t generation;
  bool made;
  bool lines;  // line ends kept (translat_flags 0x10), which a run may step over
  std::uint8_t stamp;
  // Bit last set once a slot of that length was made for a window whose
  // first characters hash to the entry (the first three for last 2 and
  // over, the first two below), so only those lengths are tried.
  std::uint16_t looks[WORDLOOKS];
  word_slot slot[WORDSLOTS];
};

// A run being recorded: the window and state at its start, and what its
// steps have done so far.
struct word_run {
  bool active;
  std::uint64_t head;
  std::uint16_t tail;
  std::uint16_t sv;
  std::uint8_t zero;
  std::uint16_t err;
  std::size_t out_from;
  std::uint32_t moved_from;
  int last;   // furthest position read, from the run's front
  int moves;  // moves made
  int steps;
};

struct qoengine {
  unsigned char letter;
  unsigned char tclass;
  std::int16_t matchind;
  std::int16_t zeroshftind;
  std::int16_t grade;
  outarea out;  // the output of the qotrans call running now
  FILE* trace;
  int depth;  // nesting of qotrans calls
  // While every state variable holds 'Y' or 'N' (all the engine writes),
  // svbits mirrors stvar and the masks decide and move the state; stvar
  // stays the state itself and is written wherever a bit changes.
  bool packed;
  std::uint16_t svbits;
  sv_masks masks;
  int last_read;  // furthest window position the last rule search read
};

// The shortcuts (the search memo, the hops, the packed state and the window's
// small-letter path) only make the plain search faster; with them off the
// plain search runs, so that a test can compare the two. QOR_PLAIN_ENGINE in
// the environment turns them off from the start, for a whole program.
const bool g_shortcuts_at_start = std::getenv("QOR_PLAIN_ENGINE") == nullptr;
bool g_shortcuts = g_shortcuts_at_start;

}  // namespace

// A translator's engine: its own state and, apart from it so that a restart,
// which only marks them unmade, does not write them all, what the search has
// learnt of the table (the hop rows and the memos).
// The characters translate_chr met without a rule or a sign since their
// last report: by byte, whose first is boxed as it comes and the rest only
// counted; and those written as transcriber's notes, by code point, in the
// order met (past kListedNotes only counted). Kept apart from the engine's
// state, which a restart clears.
constexpr int kListedNotes = 64;

struct unidentified_tally {
  unsigned long count[256];
  struct noted {
    char32_t code;
    unsigned long count;
  };
  noted notes[kListedNotes];
  int nnotes;
  unsigned long other_notes;  // notes of characters past the listed ones
  unsigned long all_notes;
  char32_t code;  // of the note being read (UTF8_NOTE and its digits)
  int digits;     // digits of it still to come
};

struct EngineState {
  qoengine g;
  hop_rows hops;
  search_memo memo;
  word_memo words;
  word_run run;
  unidentified_tally unidentified;
};

// All zero is the start-up state of every part: memos unmade, slots of no
// stamp. calloc gives a block this large as fresh zero pages, touched only
// where the memos come to be used, as static storage was.
static_assert(std::is_trivially_default_constructible_v<EngineState> &&
              std::is_trivially_destructible_v<EngineState>);

void EngineStateDelete::operator()(EngineState* e) const noexcept { std::free(e); }

std::unique_ptr<EngineState, EngineStateDelete> new_engine_state() {
  void* p = std::calloc(1, sizeof(EngineState));
  if (p == nullptr) throw std::bad_alloc();
  return std::unique_ptr<EngineState, EngineStateDelete>(new (p) EngineState);
}

namespace {

qowindow& win(Translator& tr) { return tr.win; }

bool stopping(const Translator& tr) { return (tr.translat_err & QOTRANS_STOPPING) != 0; }

// State variable n (1-based) holds 'Y'; within a translation, where the
// translator's copy is the table's already.
bool sv_is_yes(const Translator& tr, int n) { return n <= tr.table.nsv && tr.stvar[n - 1] == 'Y'; }

const cont& entry(const Translator& tr, int index) { return tr.table.contraction[index - 1]; }

// ---- trace ----

void trace_bytes(FILE* f, const char* s, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (qor::is_print(c) && c != '"' && c != '\\')
      std::fputc(c, f);
    else
      std::fprintf(f, "\\x%02X", c);
  }
}

// The window and the output length before a step, for its trace line.
struct trace_snap {
  unsigned char window[MAXBUFSIZE + 1];
  std::size_t from;
};

void trace_begin(Translator& tr, const qoengine& g, trace_snap& t) {
  if (g.trace == nullptr) return;
  std::memcpy(t.window, win(tr).buffer, sizeof t.window);
  t.from = g.out.len;
}

void write_trace(Translator& tr, const trace_snap& t, const char* kind, int index);

// Inline, so that a step without a trace costs one test.
inline void trace_end(Translator& tr, const qoengine& g, const trace_snap& t, const char* kind, int index) {
  if (g.trace != nullptr) write_trace(tr, t, kind, index);
}

void write_trace(Translator& tr, const trace_snap& t, const char* kind, int index) {
  qoengine& g = tr.engine->g;
  FILE* f = g.trace;
  std::fprintf(f, "%*s%-6s[", 2 * (g.depth - 1), "", kind);
  for (int i = 0; i < tr.table.buf_size; ++i) {
    const char c = t.window[i] == 0 ? ' ' : static_cast<char>(t.window[i]);
    trace_bytes(f, &c, 1);
  }
  std::fputs("] ", f);
  if (index > 0) {
    const char head = static_cast<char>(tr.table.alphabet[g.letter - 1].symbol);
    const char* rest = entry(tr, index).ctable;
    std::fprintf(f, "#%d \"", index);
    trace_bytes(f, &head, 1);
    trace_bytes(f, rest, std::strlen(rest));
    std::fputs("\" ", f);
  }
  std::fputs("-> \"", f);
  const std::size_t from = t.from < g.out.len ? t.from : g.out.len;
  trace_bytes(f, g.out.s + from, g.out.len - from);
  std::fputs("\" out \"", f);
  trace_bytes(f, g.out.s, g.out.len);
  std::fprintf(f, "\" sv %s\n", tr.stvar);
}

// ---- state machine ----

void make_masks(Translator& tr, sv_masks& m) {
  m = sv_masks{};
  m.generation = tr.table.table_generation;
  m.made = true;
  for (int c = 0; c < MAXNIC; ++c) {
    const char* line = tr.table.decis[c];
    m.open[c] = line == nullptr;
    for (int n = 0; line != nullptr && n < tr.table.nsv; ++n) {
      const std::uint16_t bit = static_cast<std::uint16_t>(1u << n);
      if (line[n] == 'Y') {
        m.care[c] |= bit;
        m.want[c] |= bit;
      } else if (line[n] == 'N') {
        m.care[c] |= bit;
      } else if (line[n] != '-') {
        m.never[c] = true;
      }
    }
    for (int n = 0; c < tr.table.nic && n < tr.table.nsv; ++n) {
      const std::uint16_t bit = static_cast<std::uint16_t>(1u << n);
      const char op = tr.table.trans[n] == nullptr ? '-' : tr.table.trans[n][c];
      if (op == '-') m.keep[c] |= bit;
      else if (op == 'S') m.set[c] |= bit;
      else if (op == 'T') m.toggle[c] |= bit;
    }
  }
}

// Takes the state variables into svbits when they all hold 'Y' or 'N'.
void pack_state(Translator& tr) {
  qoengine& g = tr.engine->g;
  g.packed = false;
  if (!g_shortcuts || tr.table.nsv > 16) return;
  if (!g.masks.made || g.masks.generation != tr.table.table_generation) make_masks(tr, g.masks);
  std::uint16_t bits = 0;
#if defined(__SSE2__)
  // Twice for every string, however short: the sixteen bytes at once.
  static_assert(sizeof tr.stvar >= 16);
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tr.stvar));
  const auto yes = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('Y'))));
  const auto no = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('N'))));
  const unsigned used = (1u << tr.table.nsv) - 1;
  if (((yes | no) & used) != used) return;
  bits = static_cast<std::uint16_t>(yes & used);
#else
  for (int n = 0; n < tr.table.nsv; ++n) {
    if (tr.stvar[n] == 'Y')
      bits = static_cast<std::uint16_t>(bits | (1u << n));
    else if (tr.stvar[n] != 'N')
      return;
  }
#endif
  g.svbits = bits;
  g.packed = true;
}

void adjust_SV_packed(Translator& tr, qoengine& g, int column) {
  const sv_masks& m = g.masks;
  const unsigned old = g.svbits;
  const unsigned all = (1u << tr.table.nsv) - 1;
  const unsigned now = ((old & m.keep[column]) | m.set[column] | (~old & m.toggle[column])) & all;
  for (unsigned diff = old ^ now; diff != 0; diff &= diff - 1) {
    const int n = __builtin_ctz(diff);
    tr.stvar[n] = (now >> n) & 1u ? 'Y' : 'N';
  }
  g.svbits = static_cast<std::uint16_t>(now);
}

inline void adjust_SV(Translator& tr, qoengine& g) {
  const int column = g.tclass - 1;
  if (column < 0 || column >= tr.table.nic) return;
  if (g.packed && column < MAXNIC) {
    adjust_SV_packed(tr, g, column);
    return;
  }
  // Held in locals: a store into a state variable could otherwise alias
  // the counts and make every turn of the loop read them again.
  char* const sv_row = tr.stvar;
  const int n_sv = tr.table.nsv;
  for (int n = 0; n < n_sv; ++n) {
    const char* row = tr.table.trans[n];
    if (row == nullptr) continue;
    char& sv = sv_row[n];
    switch (row[column]) {
      case '-':
        break;
      case 'S':
        sv = 'Y';
        break;
      case 'T':
        sv = sv == 'N' ? 'Y' : 'N';
        break;
      default:
        sv = 'N';
        break;
    }
  }
}

// Inline: the search asks it for nearly every entry whose string matched.
// The search's steps are handed the engine's parts by the loop: the class
// they write is a byte, which might alias the translator's pointer to the
// engine, so reaching them through it would load it again at every turn.
inline void check_IC(Translator& tr, qoengine& g, int index) {
  g.tclass = entry(tr, index).iclass;
  if (g.packed) {
    const int c = g.tclass - 1;
    const sv_masks& m = g.masks;
    if (c < 0 || c >= MAXNIC || m.open[c])
      g.matchind = ACCEPTED;
    else
      g.matchind = m.never[c] || ((g.svbits ^ m.want[c]) & m.care[c]) != 0 ? FAILED : ACCEPTED;
    return;
  }
  const char* line = g.tclass >= 1 && g.tclass <= MAXNIC ? tr.table.decis[g.tclass - 1] : nullptr;
  if (line == nullptr) {
    g.matchind = ACCEPTED;
    return;
  }
  const char* const sv = tr.stvar;
  const int n_sv = tr.table.nsv;
  for (int n = 0; n < n_sv; ++n) {
    if (line[n] != '-' && line[n] != sv[n]) {
      g.matchind = FAILED;
      return;
    }
  }
  g.matchind = ACCEPTED;
}

// ---- rule search ----

// True when ct holds fewer than nxtlev - 1 characters, i.e. when
// strnlen(ct, MAXBUFSIZE) + 1 < nxtlev; it reads no further than the first
// NUL and stops at the first nxtlev - 1 characters, which are few.
bool shorter_than_level(const char* ct, int nxtlev) {
  if (nxtlev > MAXBUFSIZE + 1) return true;
  for (int i = 0; i < nxtlev - 1; ++i)
    if (ct[i] == '\0') return true;
  return false;
}

void test_match(Translator& tr, qoengine& g, int index, int nxtlev, int& pointr) {
  const char* ct = entry(tr, index).ctable;
  // Positions before nxtlev were compared for an earlier entry; a string
  // shorter than them cannot be this one.
  if (shorter_than_level(ct, nxtlev)) {
    pointr = nxtlev;
    g.matchind = FAILED;
    return;
  }
  const unsigned char* const window_chars = win(tr).buffer;
  const int size = tr.table.buf_size;
  for (pointr = nxtlev; pointr < size; ++pointr) {
    const unsigned char t = qor::to_upper(static_cast<unsigned char>(ct[pointr - 1]));
    const unsigned char c = qor::to_upper(window_chars[pointr]);
    if (t == 0) {
      g.matchind = MATCHED;
      return;
    }
    if (c != t) {
      g.matchind = FAILED;
      return;
    }
  }
  g.matchind = MATCHED;
}

void match(Translator& tr, qoengine& g, int index, int pointr) {
  const unsigned char r = entry(tr, index).rcc;
  if (r == ' ') {
    check_IC(tr, g, index);
    return;
  }
  g.matchind = FAILED;
  // A string that fills the window has nothing after it; a dollar sign of
  // text is no code and, as no class is kept for it, no right context.
  if (pointr >= tr.table.buf_size || ((static_cast<unsigned>(win(tr).textbits) >> pointr) & 1u) != 0) return;
  const unsigned char n = win(tr).bval[pointr];
  if (n == 0 || n > tr.table.nat) return;
  int cls = 0;
  for (int i = 1; i <= tr.table.nnt && i <= MAXRCC; ++i) {
    if (tr.table.nonter[i - 1] == r) {
      cls = i;
      break;
    }
  }
  if (cls == 0) return;
  const unsigned char cc = tr.table.alphabet[n - 1].cclass;
  for (int k = 0; k < RCCLASSES; ++k) {
    const unsigned char b = tr.table.rcclas[cls - 1][k];
    if (b == ENDCLASS) return;
    if (b == cc) {
      check_IC(tr, g, index);
      return;
    }
  }
}

// Moves the search on after entry index failed. A link that does not lead
// forward (only a damaged table has one) ends the search.
void mismatch(Translator& tr, qoengine& g, int& index, int pointr, int& nxtlev) {
  int b = entry(tr, index).branch;
  if (b > 0) {
    if (pointr == nxtlev) {
      if (b <= index) {
        g.matchind = NORULE;
        return;
      }
      index = b;
    } else {
      if (b != index + 1) ++nxtlev;
      ++index;
    }
    g.matchind = TEST;
    return;
  }
  if (pointr == nxtlev) {
    while (-b >= nxtlev) {
      ++index;
      while (index <= tr.table.nct && entry(tr, index).branch > 0) {
        if (entry(tr, index).branch <= index) {
          g.matchind = NORULE;
          return;
        }
        index = entry(tr, index).branch;
      }
      if (index > tr.table.nct) {
        g.matchind = NORULE;
        return;
      }
      b = entry(tr, index).branch;
    }
  }
  nxtlev = -b;
  if (nxtlev == 0) {
    g.matchind = NORULE;
    return;
  }
  ++index;
  g.matchind = TEST;
}

void no_cont(Translator& tr, const char* instr) {
  qoengine& g = tr.engine->g;
  const alph& a = tr.table.alphabet[g.letter - 1];
  const unsigned char sign = sv_is_yes(tr, 10)  ? a.altsg
                             : sv_is_yes(tr, 5) ? a.ascsg
                                                        : a.singsg;
  move_on(tr, 1, instr);
  g.zeroshftind = 0;
  g.tclass = a.cclass;
  if (sign != 0) put(tr, g.out, sign, "no_cont");
}

bool fraction_ahead(Translator& tr) {
  const unsigned char* b = win(tr).buffer;
  // A dollar sign of text ("$f3" without its stroke) starts no fraction.
  if ((win(tr).textbits & 1u) != 0) return false;
  return b[0] == '$' && qor::to_upper(b[1]) == 'F' && qor::is_digit(b[2]);
}

void accept(Translator& tr, const char* instr, int index, int pointr) {
  qoengine& g = tr.engine->g;
  const cont& e = entry(tr, index);
  const bool fraction = fraction_ahead(tr);
  const int s = e.shifno;
  move_on(tr, s, instr);
  if (e.tsign[0] != 0) append(tr, g.out, e.tsign, "accept");
  if (fraction) {
    char fractstr[FRACTSTR_SIZE] = {};
    dlr_F(tr, instr, fractstr);
    if (stopping(tr)) return;
    append(tr, g.out, fractstr, "accept");
  }
  if (s == 0) ++g.zeroshftind;
  if (s == 0 && tr.table.format_start != 0 && win(tr).buffer[0] == tr.table.format_start) {
    char frmtstr[FRMTSTR_SIZE] = {};
    read_format(tr, win(tr).buffer, pointr, instr, frmtstr);
    g.zeroshftind = 0;
    if (e.tsign[0] != 0) append(tr, g.out, frmtstr, "accept");
    return;
  }
  if (s == 0 && g.zeroshftind > MAXZEROSHIFT) {
    format_bounded(errmsg, sizeof errmsg, "Shift count of 0 in translation table: entry %d. %c%s",
                   index, tr.table.alphabet[g.letter - 1].symbol, e.ctable);
    qor::report(qor::Code::translate_zero_shift, errmsg, "accept");
    tr.translat_err |= QOTRANS_ZEROSHIFT;
    return;
  }
  if (s != 0) g.zeroshftind = 0;
}

// An entry that fails at the first position it compares, and whose branch
// leads forward, only hands the search on: test_match would fail it with
// pointr = nxtlev and mismatch would go to its branch, nothing else. Hops
// along such entries and returns the first one that does anything else,
// which the search then tests as before.
int skip_failing(Translator& tr, int index, int nxtlev) {
  if (nxtlev < 1 || nxtlev >= tr.table.buf_size) return index;
  const unsigned char c = qor::to_upper(win(tr).buffer[nxtlev]);
  while (index >= 1 && index <= tr.table.nct) {
    const cont& e = entry(tr, index);
    if (!shorter_than_level(e.ctable, nxtlev)) {
      const unsigned char t = qor::to_upper(static_cast<unsigned char>(e.ctable[nxtlev - 1]));
      if (t == 0 || t == c) break;
    }
    if (e.branch <= index) break;
    index = e.branch;
  }
  return index;
}

// The row of skip_failing(head, level) for every character: the chain of
// links from head is walked once, as skip_failing walks it; a character
// goes to the first entry of the chain that stops it (its own character at
// level), every other one to where the chain stops for all characters.
// Returns false, making nothing, when an entry of the chain has no string.
bool make_hop_row(Translator& tr, std::int16_t (&to)[256], int head, int level) {
  std::int16_t chain[MAXNCT_R];
  unsigned char key[MAXNCT_R];
  int m = 0;
  int i = head;
  while (i >= 1 && i <= tr.table.nct) {
    const cont& e = entry(tr, i);
    if (e.ctable == nullptr) return false;
    if (!shorter_than_level(e.ctable, level)) {
      const unsigned char t = qor::to_upper(static_cast<unsigned char>(e.ctable[level - 1]));
      if (t == 0) break;
      if (m < MAXNCT_R) {
        chain[m] = static_cast<std::int16_t>(i);
        key[m] = t;
        ++m;
      }
    }
    if (e.branch <= i) break;
    i = e.branch;
  }
  for (auto& hop : to) hop = static_cast<std::int16_t>(i);
  for (int j = m - 1; j >= 0; --j) to[key[j]] = chain[j];
  return true;
}

// Empties the rows when the table is not the one they were made for. Rows
// are kept only for a table that fits them.
void prepare_hops(Translator& tr) {
  hop_rows& h = tr.engine->hops;
  if (h.made && h.generation == tr.table.table_generation) return;
  std::memset(h.row_of, 0, sizeof h.row_of);
  h.used = 0;
  h.made = tr.table.nct <= MAXNCT_R;
  h.generation = tr.table.table_generation;
}

// skip_failing through the rows where there is one.
int hop(Translator& tr, hop_rows& h, int index, int nxtlev) {
  if (index < 1 || index > tr.table.nct || nxtlev < 1 || nxtlev >= tr.table.buf_size || !h.made)
    return skip_failing(tr, index, nxtlev);
  int r = h.row_of[index];
  if (r != 0 && h.level_of[index] != nxtlev) return skip_failing(tr, index, nxtlev);
  if (r == 0) {
    if (h.used >= HOPROWS || !make_hop_row(tr, h.to[h.used], index, nxtlev))
      return skip_failing(tr, index, nxtlev);
    r = ++h.used;
    h.row_of[index] = static_cast<std::int16_t>(r);
    h.level_of[index] = static_cast<unsigned char>(nxtlev);
  }
  return h.to[r - 1][qor::to_upper(win(tr).buffer[nxtlev])];
}

// Makes the memo's slots stale when the table is not the one they were
// made for.
void prepare_memo(Translator& tr) {
  search_memo& m = tr.engine->memo;
  if (m.made && m.generation == tr.table.table_generation) return;
  // A new stamp for every new table or reset, never one the slots of an
  // earlier table may carry.
  m.made = true;
  m.generation = tr.table.table_generation;
  std::memset(m.reach, 0, sizeof m.reach);
  std::memset(m.reach2, 0, sizeof m.reach2);
  if (++m.stamp == 0) {
    std::memset(m.slot, 0, sizeof m.slot);
    m.stamp = 1;
  }
}

// True when every index of the window is value[] of its character, or 0 for
// an end marker (no bit of oddbits set): then the characters alone say what
// the search reads. A '|' of the source that the table knows is told from
// an end marker only by its index, so such a window is searched without the
// memo.
inline bool window_indexed(Translator& tr) {
  const qowindow& w = win(tr);
  // A dollar sign of text reads as no code: the characters do not show it.
  return (w.textbits | w.oddbits) == 0;
}

// Positions 0 to last of the window, as a slot holds them.
struct window_prefix {
  std::uint64_t head;
  std::uint16_t tail;
};

// The bytes of positions 0 to last kept, by last.
constexpr std::uint64_t kHeadMask[16] = {
    0xFFull, 0xFFFFull, 0xFFFFFFull, 0xFFFFFFFFull, 0xFFFFFFFFFFull, 0xFFFFFFFFFFFFull,
    0xFFFFFFFFFFFFFFull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull};
constexpr std::uint16_t kTailMask[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFFFF,
                                         0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};

inline window_prefix prefix_of(std::uint64_t head, std::uint16_t tail, int last) {
  static_assert(MAXBUFSIZE == 10);
  return {head & kHeadMask[last & 15], static_cast<std::uint16_t>(tail & kTailMask[last & 15])};
}

inline search_slot& slot_of(search_memo& m, const window_prefix& p, int last, std::uint16_t sv) {
  const std::uint64_t rest = p.tail | (std::uint64_t{sv} << 16) | (std::uint64_t(last) << 32);
  const std::uint64_t h = (p.head ^ (rest * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
  return m.slot[h >> (64 - SEARCHBITS)];
}

// The search loop: the entry it accepted with the position after its
// string, or 0 when no rule fits. *last gets the furthest window position
// read, or a later one.
int search_rules(Translator& tr, int& pointr, int* last) {
  EngineState& e = *tr.engine;
  qoengine& g = e.g;
  hop_rows& h = e.hops;
  int index = tr.table.alphabet[g.letter - 1].extent;
  int nxtlev = 1;
  int reach = 0;
  pointr = 0;
  g.matchind = index == 0 ? NORULE : TEST;
  while (g.matchind != NORULE && g.matchind != ACCEPTED) {
    if (g.matchind == TEST) {
      if (nxtlev > reach) reach = nxtlev;
      if (g_shortcuts) index = hop(tr, h, index, nxtlev);
    }
    if (index < 1 || index > tr.table.nct) {
      g.matchind = NORULE;
      break;
    }
    if (g.matchind == TEST) {
      test_match(tr, g, index, nxtlev, pointr);
      if (pointr > reach) reach = pointr;
    }
    if (g.matchind == MATCHED) match(tr, g, index, pointr);
    if (g.matchind == FAILED) mismatch(tr, g, index, pointr, nxtlev);
  }
  *last = reach;
  if (g.matchind == NORULE || index < 1 || index > tr.table.nct) return 0;
  return index;
}

// The search's outcome for the window as it stands: the entry accepted
// with the position after its string in pointr, or 0 when no rule fits.
int find_rule(Translator& tr, int& pointr) {
  qoengine& g = tr.engine->g;
  int last = 0;
  if (!g_shortcuts || !g.packed || !tr.engine->memo.made || !window_indexed(tr)) {
    const int index = search_rules(tr, pointr, &last);
    g.last_read = last < tr.table.buf_size - 1 ? last : tr.table.buf_size - 1;
    return index;
  }
  search_memo& m = tr.engine->memo;
  const qowindow& w = win(tr);
  std::uint64_t head;
  std::uint16_t tail;
  std::memcpy(&head, w.buffer, 8);
  std::memcpy(&tail, w.buffer + 8, 2);
  const std::uint16_t sv = g.svbits;
  const unsigned lengths0 = (m.reach[g.letter] & 1u) | m.reach2[g.letter][w.buffer[1]];
  for (unsigned lengths = lengths0; lengths != 0; lengths &= lengths - 1) {
    const int l = __builtin_ctz(lengths);
    const window_prefix p = prefix_of(head, tail, l);
    const search_slot& s = slot_of(m, p, l, sv);
    if (s.stamp == m.stamp && s.head == p.head && s.tail == p.tail && s.sv == sv &&
        (s.reach >> 4) == l) {
      pointr = s.reach & 0x0F;
      g.last_read = l;
      // What the loop leaves behind: the accepted entry's class, read by
      // adjust_SV, and the final search state.
      if (s.index > 0) {
        g.tclass = entry(tr, s.index).iclass;
        g.matchind = ACCEPTED;
      } else {
        g.matchind = NORULE;
      }
      return s.index;
    }
  }
  const int index = search_rules(tr, pointr, &last);
  if (last > tr.table.buf_size - 1) last = tr.table.buf_size - 1;
  g.last_read = last;
  const window_prefix p = prefix_of(head, tail, last);
  slot_of(m, p, last, sv) = search_slot{p.head, p.tail, sv, static_cast<std::int16_t>(index),
                                     static_cast<std::uint8_t>((last << 4) | pointr), m.stamp};
  if (last == 0)
    m.reach[g.letter] = static_cast<std::uint16_t>(m.reach[g.letter] | 1u);
  else
    m.reach2[g.letter][w.buffer[1]] =
        static_cast<std::uint16_t>(m.reach2[g.letter][w.buffer[1]] | (1u << last));
  return index;
}

// find_rule for a dollar sign that begins no format code: the table's rules
// are searched as for the sign with nothing after it, so only the dollar
// sign's own rule can fit, never a code's.
int find_dollar_sign_rule(Translator& tr, int& pointr) {
  qowindow& w = win(tr);
  const std::size_t rest = static_cast<std::size_t>(tr.table.buf_size - 1);
  unsigned char buffer[MAXBUFSIZE];
  unsigned char bval[MAXBUFSIZE];
  std::memcpy(buffer, w.buffer + 1, rest);
  std::memcpy(bval, w.bval + 1, rest);
  const std::uint16_t odd = w.oddbits;
  std::memset(w.buffer + 1, ENDMARK, rest);
  std::memset(w.bval + 1, 0, rest);
  w.oddbits = static_cast<std::uint16_t>(odd & 1u);
  const int index = find_rule(tr, pointr);
  std::memcpy(w.buffer + 1, buffer, rest);
  std::memcpy(w.bval + 1, bval, rest);
  w.oddbits = odd;
  tr.engine->g.last_read = tr.table.buf_size - 1;
  return index;
}

// Returns the entry accepted, or 0 when the character was written alone.
int search(Translator& tr, const char* instr) {
  const qowindow& w = win(tr);
  int pointr = 0;
  const bool dollar_sign = (w.textbits & 1u) != 0 && w.buffer[0] == tr.table.format_start;
  const int index = dollar_sign ? find_dollar_sign_rule(tr, pointr) : find_rule(tr, pointr);
  if (index == 0) {
    no_cont(tr, instr);
    return 0;
  }
  accept(tr, instr, index, pointr);
  return index;
}

void accept_newline(Translator& tr, const char* instr) {
  qoengine& g = tr.engine->g;
  move_on(tr, 1, instr);
  const unsigned char sp = tr.table.value[static_cast<unsigned char>(' ')];
  if (sp != 0 && sp <= tr.table.nat) g.tclass = tr.table.alphabet[sp - 1].cclass;
  put(tr, g.out, '\n', "accept_newline");
}

// Removes the output of the spaces the window adds around every string.
void trim_output(Translator& tr, const char* instr) {
  outarea& o = tr.engine->g.out;
  const std::size_t n = std::strlen(instr);
  if (o.len > 0 && !qor::is_space(instr[0]) && qor::is_space(o.s[0])) {
    std::memmove(o.s, o.s + 1, o.len);
    --o.len;
  }
  if (o.len > 0 && (n == 0 || !qor::is_space(instr[n - 1])) && qor::is_space(o.s[o.len - 1]))
    o.s[--o.len] = '\0';
}

// A byte of the table's 8-bit set (ISO-8859-1) that is a visible
// character, not a control.
constexpr bool notable(unsigned char c) { return (c > 0x20 && c < 0x7F) || c >= 0xA0; }

void count_note(unidentified_tally& u, char32_t cp) {
  ++u.all_notes;
  for (int i = 0; i < u.nnotes; ++i) {
    if (u.notes[i].code == cp) {
      ++u.notes[i].count;
      return;
    }
  }
  if (u.nnotes < kListedNotes) {
    u.notes[u.nnotes++] = {cp, 1};
    return;
  }
  ++u.other_notes;
}

// The braille of the transcriber's note indicators and the first
// transcriber-defined print symbol (The Rules of Unified English Braille,
// 2013, 3.27 and 3.26); the British code's tables write the same.
constexpr char kNoteOpen[] = "@.<";
constexpr char kNoteClose[] = "@.>";
constexpr char kDefinedSign[] = "@#";

// Writes the character cp, which the table has no sign for, as a
// transcriber's note: the transcriber-defined sign and the character's
// Unicode name (in lower case, translated as the text around it is) inside
// the note indicators. Where the output area has not room for the name as
// well as for the rest of the string, the note holds the sign alone; the
// run's report names the character either way.
void write_note(Translator& tr, char32_t cp) {
  qoengine& g = tr.engine->g;
  count_note(tr.engine->unidentified, cp);
  char name[100];
  if (!unicode_name(cp, name, sizeof name))
    format_bounded(name, sizeof name, "u+%04lx", static_cast<unsigned long>(cp));
  for (char* p = name; *p != '\0'; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
  const char* rest = win(tr).inptr;
  const std::size_t later = (rest != nullptr ? std::strlen(rest) : 0) + static_cast<std::size_t>(tr.table.buf_size);
  const std::size_t room = g.out.cap > g.out.len ? g.out.cap - g.out.len : 0;
  const std::size_t fixed = sizeof kNoteOpen + sizeof kDefinedSign + sizeof kNoteClose;
  char brl[512];  // the braille of a name of at most 99 characters
  brl[0] = '\0';
  std::int16_t len = 0;
  if (room > fixed + 2 * later + 2 * std::strlen(name) + 2) {
    // The nested translation leaves the window as it was; what it moves of
    // the state is put back, so that the text after the note reads as if
    // the note were not there.
    // The name reads as plain lower-case text, whatever capitals passage
    // the text around it is in.
    const qowindow window = tr.win;
    tr.win.capmode = 0;
    char stvar[sizeof tr.stvar];
    std::memcpy(stvar, tr.stvar, sizeof stvar);
    const std::uint16_t err = tr.translat_err, flags = tr.translat_flags;
    const std::int16_t grade = g.grade;
    const unsigned char tclass = g.tclass;
    // The packed form of the state goes back with it: the shortcuts read
    // the bits, not stvar.
    const std::uint16_t svbits = g.svbits;
    const bool packed = g.packed;
    if (qotrans_bounded(tr, name, brl, sizeof brl, &len, grade_mode(grade)) == nullptr || len < 0) brl[0] = '\0';
    std::memcpy(tr.stvar, stvar, sizeof stvar);
    g.svbits = svbits;
    g.packed = packed;
    tr.translat_err = err;
    tr.translat_flags = flags;
    g.grade = grade;
    g.tclass = tclass;
    tr.win = window;
  }
  append(tr, g.out, kNoteOpen, "translate_chr");
  append(tr, g.out, kDefinedSign, "translate_chr");
  if (brl[0] != '\0') {
    put(tr, g.out, ' ', "translate_chr");
    append(tr, g.out, brl, "translate_chr");
  }
  append(tr, g.out, kNoteClose, "translate_chr");
}

// ---- word dictionary (feature W) ----

// True when a rule of input class cls may fire in the state as it stands.
inline bool class_may_fire(Translator& tr, const qoengine& g, int cls) {
  if (cls < 1 || cls > MAXNIC) return false;
  if (g.packed) {
    const sv_masks& m = g.masks;
    const int c = cls - 1;
    return m.open[c] || (!m.never[c] && ((g.svbits ^ m.want[c]) & m.care[c]) == 0);
  }
  const char* line = tr.table.decis[cls - 1];
  for (int n = 0; line != nullptr && n < tr.table.nsv; ++n)
    if (line[n] != '-' && line[n] != tr.stvar[n]) return false;
  return true;
}

unsigned filter_code(unsigned char c) { return qor::is_upper(c) ? static_cast<unsigned>(c - 'A' + 1) : 0; }

// A character that goes on a word without being one of its plain letters:
// a letter of the table's letters' class beyond A to Z (an accented letter,
// the symbol escape), an inserted capital sign or terminator, a hand-made
// capital or letter sign, the soft hyphen. A word with one is not looked up.
bool breaks_word(const Translator& tr, unsigned char c) {
  if (c == tr.table.capsign || c == CAPSTERM || c == '^' || c == '`' || c == 0xAD) return true;
  if (c < 0x80) return false;
  const unsigned char v = tr.table.value[c];
  const unsigned char a = tr.table.value[static_cast<unsigned char>('A')];
  return v != 0 && a != 0 && v <= tr.table.nat && tr.table.alphabet[v - 1].cclass == tr.table.alphabet[a - 1].cclass;
}

// The dictionary entry for the word that begins at the front, or null. The
// word is the run of letters A to Z from the window's front, on through the
// input beyond the window while its letters enter the window as they stand
// (the case that needs no capital sign). *read gets the furthest window
// position the look-up read, buf_size when it read beyond the window.
const dict_entry* find_dictionary_word(Translator& tr, int* read);

// The filter inline, as it turns nearly every look-up away: no entry begins
// with the first three characters.
inline const dict_entry* find_dictionary_entry(Translator& tr, int* read) {
  const Table& t = tr.table;
  const qowindow& w = win(tr);
  unsigned key = 27 * 27 * filter_code(w.buffer[0]);
  *read = 1;
  const unsigned b = filter_code(w.buffer[1]);
  key += 27 * b;
  if (b != 0) {
    *read = 2;
    key += filter_code(w.buffer[2]);
  }
  if ((t.dict_filter[key / 64] >> (key % 64) & 1u) == 0) return nullptr;
  return find_dictionary_word(tr, read);
}

// The rest of the look-up, for a word the filter lets through.
[[gnu::noinline]] const dict_entry* find_dictionary_word(Translator& tr, int* read) {
  const Table& t = tr.table;
  const qowindow& w = win(tr);
  const int size = t.buf_size;
  auto listed = [&t](int kind, std::uint32_t hash) {
    const std::uint32_t bit = dict_hash_bit(hash);
    return (t.dict_words[kind][bit / 64] >> (bit % 64) & 1u) != 0;
  };
  // The word, letter by letter, only while its letters so far begin an
  // entry's (their hash's bit), so that what is read stays short. hashes[k]
  // is the hash of the first k letters.
  char word[DICT_WORD_MAX + 1];
  std::uint32_t hashes[DICT_WORD_MAX + 1];
  std::uint32_t h = DICT_HASH_START;
  std::size_t n = 0;
  bool ended = false;  // the word ends after its n letters (else it goes on)
  auto take = [&](unsigned char c) {
    h = dict_hash_step(h, c);
    word[n++] = static_cast<char>(c);
    hashes[n] = h;
    return listed(2, h) && n < DICT_WORD_MAX;
  };
  int i = 0;
  bool more = true;
  for (; i < size && more; ++i) {
    const unsigned char c = w.buffer[i];
    if (!qor::is_upper(c) || ((w.endbits | w.textbits) >> i & 1u) != 0) {
      if (breaks_word(tr, c)) {
        *read = i;
        return nullptr;
      }
      ended = true;
      break;
    }
    more = take(c);
  }
  // The character that ended the word, or the last letter taken.
  *read = ended ? i : i - 1;
  if (more && !ended) {
    // Beyond the window: the input as the window would take it in. Only
    // the plain case goes on: where a letter would take a capital sign or
    // the terminator the word is not one the dictionary knows.
    *read = size;
    if (w.inptr == nullptr || w.eosind != 0 || w.capsigns != 0) return nullptr;
    const bool caps_word = (tr.translat_flags & CAPWORDS_FLAG) != 0 && w.capmode != 0;
    const bool no_signs = (tr.translat_flags & (0x01 | CAPWORDS_FLAG)) == 0;
    for (const unsigned char* q = reinterpret_cast<const unsigned char*>(w.inptr); more; ++q) {
      const unsigned char c = *q;
      if (!qor::is_letter(c)) {
        if (breaks_word(tr, c)) return nullptr;
        ended = true;
        break;
      }
      if (!no_signs && qor::is_upper(c) != caps_word) return nullptr;
      more = take(qor::to_upper(c));
    }
  }
  const auto& dict = t.dictionary;
  auto find = [&dict](const char* s, std::size_t len, char kind) -> const dict_entry* {
    const std::string_view key_word(s, len);
    std::size_t lo = 0, hi = dict.size();
    while (lo < hi) {
      const std::size_t mid = (lo + hi) / 2;
      const dict_entry& e = dict[mid];
      const int c = std::string_view(e.word).compare(key_word);
      if (c < 0 || (c == 0 && e.kind < kind))
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo < dict.size() && dict[lo].word == key_word && dict[lo].kind == kind ? &dict[lo] : nullptr;
  };
  // The n letters read end the word; or the last of them begins no entry's
  // letters, and the word goes on: then no whole word, and a beginning of
  // fewer letters.
  if (ended && listed(0, hashes[n]))
    if (const dict_entry* e = find(word, n, 'W'); e != nullptr && class_may_fire(tr, tr.engine->g, e->iclass)) return e;
  for (std::size_t len = n - 1; len >= 1; --len)
    if (listed(1, hashes[len]))
      if (const dict_entry* e = find(word, len, 'B'); e != nullptr && class_may_fire(tr, tr.engine->g, e->iclass)) return e;
  return nullptr;
}

// Looks the word in front up before the rule search: an entry writes its
// output and moves on as a rule would. Returns false, having written
// nothing, when there is none; g.last_read then says what the look-up read.
inline bool dictionary_step(Translator& tr, qoengine& g, const char* instr, int* read) {
  // Only for a letter A to Z and where an entry's class may fire, so that a
  // letter inside a word reads nothing more.
  if (!qor::is_upper(win(tr).buffer[0])) return false;
  bool may = false;
  for (std::uint64_t c = tr.table.dict_classes; c != 0 && !may; c &= c - 1)
    may = class_may_fire(tr, g, __builtin_ctzll(c));
  if (!may) return false;
  const dict_entry* e = find_dictionary_entry(tr, read);
  if (e == nullptr) return false;
  move_on(tr, e->shift, instr);
  if (!e->out.empty()) append(tr, g.out, e->out.c_str(), "dictionary");
  g.tclass = e->iclass;
  g.zeroshftind = 0;
  g.last_read = *read < tr.table.buf_size ? *read : tr.table.buf_size;
  return true;
}

void translate_chr(Translator& tr, const char* instr) {
  qoengine& g = tr.engine->g;
  qowindow& w = win(tr);
  for (;;) {
    g.letter = w.bval[0];
    // The terminating alphabet entry is no character: its symbol (its value
    // is nat) has no group of its own to search and no signs.
    if (g.letter >= tr.table.nat) g.letter = 0;
    trace_snap t;
    trace_begin(tr, g, t);
    if (g.letter != 0) {
      int read = 0;
      if (tr.table.dict_classes != 0 && dictionary_step(tr, g, instr, &read)) {
        if (w.buffer[0] != 0) adjust_SV(tr, g);
        trace_end(tr, g, t, "word", 0);
        return;
      }
      const int index = search(tr, instr);
      if (read > g.last_read) g.last_read = read < tr.table.buf_size ? read : tr.table.buf_size;
      if (w.buffer[0] != 0) adjust_SV(tr, g);
      trace_end(tr, g, t, index > 0 ? "rule" : "sign", index);
      return;
    }
    if (w.buffer[0] == 0) {
      trim_output(tr, instr);
      return;
    }
    if (w.buffer[0] == '\n' && (tr.translat_flags & 0x10)) {
      accept_newline(tr, instr);
      adjust_SV(tr, g);
      trace_end(tr, g, t, "line", 0);
    } else {
      const unsigned char c = w.buffer[0];
      unidentified_tally& u = tr.engine->unidentified;
      if (c == UTF8_NOTE) {
        // A character the reader had no 8-bit form for: its code follows.
        u.code = 0;
        u.digits = UTF8_NOTE_LEN - 1;
      } else if (u.digits > 0 && c >= UTF8_NOTE_DIGIT && c < UTF8_NOTE_DIGIT + 16) {
        u.code = u.code << 4 | (c - UTF8_NOTE_DIGIT);
        if (--u.digits == 0) write_note(tr, u.code);
      } else {
        // The box for the first of each character; the rest are counted
        // and reported once, at the end of the run (report_unidentified).
        u.digits = 0;
        if (u.count[c]++ == 0) {
          format_bounded(errmsg, sizeof errmsg,
                         "Unidentified Character in file:\nCharacter     = %c\nDecimal value = "
                         "%d\nHex value     = %X\n",
                         c, c, c);
          qor::report(qor::Code::translate_unidentified, errmsg, "translate_chr");
        }
        // A visible character is never lost: a note stands for it, but in
        // the translator's own texts (a note's name, an end text).
        if (notable(c) && g.depth == 1) write_note(tr, c);
      }
      move_on(tr, 1, instr);
    }
    if (stopping(tr)) return;
  }
}

// ---- word memo ----

void prepare_words(Translator& tr) {
  word_memo& m = tr.engine->words;
  const bool lines = (tr.translat_flags & 0x10) != 0;
  if (m.made && m.generation == tr.table.table_generation && m.lines == lines) return;
  m.made = true;
  m.generation = tr.table.table_generation;
  m.lines = lines;
  std::memset(m.looks, 0, sizeof m.looks);
  if (++m.stamp == 0) {
    std::memset(m.slot, 0, sizeof m.slot);
    m.stamp = 1;
  }
}

// The memo serves the outer string of a packed engine without a trace.
inline bool words_usable(Translator& tr) {
  const qoengine& g = tr.engine->g;
  return g_shortcuts && g.packed && g.trace == nullptr && g.depth == 1 && tr.engine->words.made &&
         tr.engine->memo.made;
}

// The entry of looks for a slot of length last: by the first four
// characters for last 3 and over, three for 2, two below.
inline unsigned looks_index(const unsigned char* b, int last) {
  std::uint32_t first;
  std::memcpy(&first, b, 4);
  // The first characters of a little-endian word; elsewhere the masks keep
  // others, which costs hits, never a wrong slot (the slot compares all).
  const std::uint32_t kept = last >= 3 ? first : last >= 2 ? first & 0x00FFFFFFu : first & 0xFFFFu;
  const std::uint32_t h = (kept + static_cast<std::uint32_t>(last >= 3 ? 2 : last >= 2 ? 1 : 0)) *
                          0x9E3779B1u;
  return h >> (32 - WORDLOOKBITS);
}

// The memo is passed, not reached through the translator: a byte written
// to the output or a state variable may alias the translator's members, so
// every step would load the engine's pointer again.
inline std::uint32_t word_tag(const word_memo& m, std::uint16_t sv, int last, unsigned zero) {
  return sv | static_cast<std::uint32_t>(last) << 16 | zero << 20 | std::uint32_t{m.stamp} << 24;
}

inline word_slot& word_slot_of(word_memo& m, const window_prefix& p, std::uint32_t tag) {
  const std::uint64_t h =
      (p.head ^ ((p.tail | std::uint64_t{tag} << 16) * 0x9E3779B97F4A7C15ull)) *
      0xC2B2AE3D27D4EB4Full;
  return m.slot[(h >> (64 - WORDBITS)) & ~std::uint64_t{1}];
}

inline bool word_slot_fits(const word_slot& s, const window_prefix& p, std::uint32_t tag) {
  return s.head == p.head && s.tail == p.tail && s.tag == tag;
}

// Appends the n bytes of a slot (n at most WORDOUT) in copies of fixed
// size that write those bytes alone; the caller has checked the room.
inline void put_slot_bytes(outarea& o, const char* src, unsigned n) {
  static_assert(WORDOUT <= 16);
  char* d = o.s + o.len;
  if (n >= 8) {
    std::memcpy(d, src, 8);
    std::memcpy(d + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(d, src, 4);
    std::memcpy(d + n - 4, src + n - 4, 4);
  } else {
    for (unsigned i = 0; i < n; ++i) d[i] = src[i];
  }
  o.len += n;
  o.s[o.len] = '\0';
}

// The slot kept for the window whose characters stand at b (b[0] to
// b[known - 1] being the window's, the rest of the 16 bytes zero), or null.
inline const word_slot* find_word(word_memo& m, const unsigned char* b, int known, std::uint16_t sv,
                                  unsigned zero) {
  std::uint64_t head;
  std::uint16_t tail;
  std::memcpy(&head, b, 8);
  std::memcpy(&tail, b + 8, 2);
  unsigned lengths = (m.looks[looks_index(b, 3)] & ~7u) | (m.looks[looks_index(b, 2)] & 4u) |
                     (m.looks[looks_index(b, 0)] & 3u);
  lengths &= (1u << known) - 1;
  for (; lengths != 0; lengths &= lengths - 1) {
    const int l = __builtin_ctz(lengths);
    const window_prefix p = prefix_of(head, tail, l);
    const std::uint32_t tag = word_tag(m, sv, l, zero);
    const word_slot* pair = &word_slot_of(m, p, tag);
    if (word_slot_fits(pair[0], p, tag)) return &pair[0];
    if (word_slot_fits(pair[1], p, tag)) return &pair[1];
  }
  return nullptr;
}

// Replays the runs kept for the window as it stands: the first, and after
// it those that read only what the window already shows, whose moves are
// then made at once. Returns false, having done nothing, when none is kept
// for the window.
bool replay_word(Translator& tr, const char* instr) {
  EngineState& e = *tr.engine;
  qoengine& g = e.g;
  qowindow& w = win(tr);
  const Table& t = tr.table;
  const int size = t.buf_size;
  const int nat = t.nat;
  const bool lines = (tr.translat_flags & 0x10) != 0;
  char* const stvar = tr.stvar;
  unsigned char b[MAXBUFSIZE + 16] = {};
  std::memcpy(b, w.buffer, MAXBUFSIZE);
  int moved = 0;
  for (;;) {
    const int known = size - moved;
    if (moved > 0) {
      // The front must be one a run can start from, as in word_unit.
      const unsigned char front = w.bval[moved];
      const bool searches = front != 0 && front < nat;
      const bool line = !searches && b[moved] == '\n' && lines;
      if (known < 3 || (!searches && !line)) break;
    }
    const word_slot* s =
        find_word(e.words, b + moved, known, g.svbits, static_cast<unsigned>(g.zeroshftind));
    if (s == nullptr || g.out.len + s->nout + 1 > g.out.cap) break;
    put_slot_bytes(g.out, s->out, s->nout);
    for (unsigned diff = static_cast<unsigned>(g.svbits ^ s->sv_end); diff != 0; diff &= diff - 1) {
      const int n = __builtin_ctz(diff);
      stvar[n] = (s->sv_end >> n) & 1u ? 'Y' : 'N';
    }
    g.svbits = s->sv_end;
    g.zeroshftind = static_cast<std::int16_t>(s->moves >> 4);
    g.letter = s->letter;
    g.tclass = s->tclass;
    moved += s->moves & 0x0F;
  }
  // No end marker stands within the moves (no slot read one, and together
  // they read every position up to the last front), so the string cannot
  // end in them.
  if (moved > 0) shift(tr, static_cast<std::int16_t>(moved), instr);
  return moved > 0;
}

// The state of a run or of a step at its start.
void run_begin(Translator& tr, const qoengine& g, word_run& r) {
  const qowindow& w = win(tr);
  r.active = true;
  std::memcpy(&r.head, w.buffer, 8);
  std::memcpy(&r.tail, w.buffer + 8, 2);
  r.sv = g.svbits;
  r.zero = static_cast<std::uint8_t>(g.zeroshftind);
  r.err = tr.translat_err;
  r.out_from = g.out.len;
  r.moved_from = w.moved;
  r.last = 0;
  r.moves = 0;
  r.steps = 0;
}

// Adds the step just done, which started at front (counted from the run's
// start), to the run. Returns false when the run cannot hold it.
bool run_add(Translator& tr, const qoengine& g, word_run& r, int front) {
  const qowindow& w = win(tr);
  const int moves = static_cast<int>(w.moved - r.moved_from);
  int last = front + g.last_read;
  if (last < r.last) last = r.last;
  // The next front is read too (translate_chr looks at it).
  if (moves > last) last = moves;
  if (last >= tr.table.buf_size || w.buffer[0] == 0 || tr.translat_err != r.err ||
      g.out.len - r.out_from > static_cast<std::size_t>(WORDOUT))
    return false;
  r.last = last;
  r.moves = moves;
  ++r.steps;
  return true;
}

// Keeps the run as it stood after its last step added.
void run_keep(Translator& tr, const word_run& r, std::size_t out_end, std::uint16_t sv_end, unsigned zero_end,
              unsigned char letter, unsigned char tclass) {
  word_memo& m = tr.engine->words;
  const Table& t = tr.table;
  const int l = r.last;
  unsigned char chars[16];
  std::memcpy(chars, &r.head, 8);
  std::memcpy(chars + 8, &r.tail, 2);
  for (int i = 0; i <= l; ++i)
    if (chars[i] == '$' || chars[i] == ENDMARK || (t.format_start != 0 && chars[i] == t.format_start))
      return;
  if (zero_end > 15 || r.zero > 15) return;
  const window_prefix p = prefix_of(r.head, r.tail, l);
  // The newer of a pair goes first; the older one stays as the second.
  const std::uint32_t tag = word_tag(m, r.sv, l, r.zero);
  word_slot* pair = &word_slot_of(m, p, tag);
  if (!word_slot_fits(pair[0], p, tag)) pair[1] = pair[0];
  word_slot& s = pair[0];
  s.head = p.head;
  s.tail = p.tail;
  s.tag = tag;
  s.sv_end = sv_end;
  s.moves = static_cast<std::uint8_t>(static_cast<unsigned>(r.moves) | (zero_end << 4));
  s.nout = static_cast<std::uint8_t>(out_end - r.out_from);
  std::memcpy(s.out, tr.engine->g.out.s + r.out_from, s.nout);
  s.letter = letter;
  s.tclass = tclass;
  const unsigned at = looks_index(chars, l);
  m.looks[at] = static_cast<std::uint16_t>(m.looks[at] | (1u << l));
}

// A kept line end at the front, as translate_chr takes it.
void line_step(Translator& tr, const char* instr) {
  qoengine& g = tr.engine->g;
  g.letter = 0;
  g.last_read = 0;
  accept_newline(tr, instr);
  adjust_SV(tr, g);
}

// One step under the word memo: a replay where a run is kept, else the
// step itself, recorded into the run. Returns true when it ended on a kept
// line end, after which translate_chr would go on with the next character,
// as the caller's loop then does.
bool word_unit(Translator& tr, const char* instr) {
  qoengine& g = tr.engine->g;
  word_run& r = tr.engine->run;
  const qowindow& w = win(tr);
  const bool searches = w.bval[0] != 0 && w.bval[0] < tr.table.nat;
  const bool line = !searches && w.buffer[0] == '\n' && (tr.translat_flags & 0x10) != 0;
  const bool startable = (searches || line) && window_indexed(tr) && g.zeroshftind <= 15;
  if (r.active && !searches && !line) {
    if (r.steps > 0 && r.moves > 0)
      run_keep(tr, r, g.out.len, g.svbits, static_cast<unsigned>(g.zeroshftind), g.letter, g.tclass);
    r.active = false;
  }
  if (!r.active) {
    if (startable && replay_word(tr, instr)) return g.letter == 0;
    if (startable) run_begin(tr, g, r);
  }
  if (!r.active) {
    translate_chr(tr, instr);
    return false;
  }
  // The step's own start, where a run begins again when this run cannot
  // take the step; and what the run stood at before it.
  word_run step;
  run_begin(tr, g, step);
  const int front = static_cast<int>(w.moved - r.moved_from);
  const std::uint16_t sv_before = g.svbits;
  const unsigned zero_before = static_cast<unsigned>(g.zeroshftind);
  const unsigned char letter_before = g.letter;
  const unsigned char tclass_before = g.tclass;
  if (line)
    line_step(tr, instr);
  else
    translate_chr(tr, instr);
  if (!run_add(tr, g, r, front)) {
    if (r.steps > 0 && r.moves > 0)
      run_keep(tr, r, step.out_from, sv_before, zero_before, letter_before, tclass_before);
    r = step;
    if (!startable || !run_add(tr, g, r, 0)) {
      r.active = false;
      return line;
    }
  }
  if (w.buffer[0] == ' ' || w.buffer[0] == '\n') {
    if (r.moves > 0)
      run_keep(tr, r, g.out.len, g.svbits, static_cast<unsigned>(g.zeroshftind), g.letter, g.tclass);
    r.active = false;
  }
  return line;
}

// translate_chr under the word memo.
void word_step(Translator& tr, const char* instr) {
  while (word_unit(tr, instr) && !stopping(tr)) {
  }
}

}  // namespace

bool translation_stopped(const Translator& tr) { return stopping(tr); }

char state_variable(Translator& tr, int n) {
  table_sync(tr);
  return n >= 1 && n <= tr.table.nsv ? tr.stvar[n - 1] : 'N';
}

// The string with its computer text marked for a table that writes it
// (variables 5, in computer text, and 3, grade 1, as for "$asc" and
// grade 1), else the string itself.
const char* mark_computer_text(Translator& tr, const char* instr) {
  if (tr.marks < 0 || tr.marks_for != tr.table.table_generation) {
    tr.marks = table_marks_computer_text(tr.table) ? 1 : 0;
    tr.marks_for = tr.table.table_generation;
  }
  if (tr.marks == 0 || instr == nullptr) return instr;
  // Most strings hold none of what every address, path and span has: a
  // byte of "@/\\$", or a point between a letter or digit and a letter.
  if (!tr.asc_pending && !sv_is_yes(tr, 5)) {
    bool maybe = false;
    for (const char* p = std::strpbrk(instr, "@/\\$."); p != nullptr && !maybe; p = std::strpbrk(p + 1, "@/\\$.")) {
      const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
      maybe = *p != '.' || (p > instr && (letter(p[-1]) || (p[-1] >= '0' && p[-1] <= '9')) && letter(p[1]));
    }
    if (!maybe) return instr;
  }
  AscState asc{sv_is_yes(tr, 5), tr.asc_pending};
  const bool marked = mark_computer_text(instr, asc, sv_is_yes(tr, 3), tr.marked_text);
  tr.asc_pending = asc.pending;
  return marked ? tr.marked_text.c_str() : instr;
}

char* qotrans_bounded(Translator& tr, const char* instr, char* outstr, std::size_t cap, std::int16_t* len,
                      std::uint16_t mode) {
  table_sync(tr);
  qoengine& g = tr.engine->g;
  // A usable window has room for a character and the one after it.
  if (!table_loaded(tr.table) || tr.table.buf_size < 2 || tr.table.buf_size > MAXBUFSIZE) {
    qor::report(qor::Code::translate_not_initialised, "Translator not initialised", "qotrans");
    return nullptr;
  }
  // A nested call (an end text) reads a string of its own and hands the
  // outer one back as it found it.
  const bool nested = g.depth > 0;
  window_save outer_window;
  if (nested) {
    save_window(tr, outer_window);
    win(tr).all_codes = true;  // the end texts are the translator's own
  }
  const unsigned char outer_letter = g.letter;
  const outarea outer = g.out;
  g.out = outarea{outstr, cap, 0};
  ++g.depth;
  if (cap > 0) outstr[0] = '\0';
  if (cap > QOTRANS_OUTSIZE) g.out.cap = QOTRANS_OUTSIZE;

  const unsigned k = mode & 0xFFu;
  if (k >= tr.table.nsv)
    tr.stvar[(k - 1) % tr.table.nsv] = 'N';
  else if (k >= 1)
    tr.stvar[k - 1] = 'Y';
  g.grade = (k & 3u) != 0 ? 1 : 2;
  if ((mode >> 8) != 0) tr.translat_flags |= static_cast<std::uint16_t>(mode >> 8);

  if (cap == 0) tr.translat_err |= QOTRANS_OVERFLOW;
  pack_state(tr);
  prepare_hops(tr);
  prepare_memo(tr);
  if (g_shortcuts) prepare_words(tr);
  // The window may stand from before a new table or an outside write.
  recount_oddbits(tr);
  qowindow& w = win(tr);
  if (!stopping(tr) && w.buffer[0] == 0) {
    // An empty window reads a new string, never the rest of an old one.
    if (!nested) instr = mark_computer_text(tr, instr);
    w.inptr = nullptr;
    shift(tr, static_cast<std::int16_t>(tr.table.buf_size - 1), instr);
  }
  const bool words = words_usable(tr);
  if (words) tr.engine->run.active = false;
  while (!stopping(tr)) {
    if (words)
      word_step(tr, instr);
    else
      translate_chr(tr, instr);
    if (g.letter == 0) break;
  }
  if (words) tr.engine->run.active = false;

  const std::size_t produced = g.out.len;
  g.out = outer;
  --g.depth;
  if (nested) {
    restore_window(tr, outer_window);
    win(tr).all_codes = false;
    g.letter = outer_letter;
  }
  // A nested end text has moved the state on; the outer string goes on
  // from stvar as it is now.
  pack_state(tr);
  if (stopping(tr)) {
    *len = -1;
    return nullptr;
  }
  *len = static_cast<std::int16_t>(produced);
  return outstr;
}

char* qotrans(Translator& tr, const char* instr, char* outstr, std::int16_t* len, std::uint16_t mode) {
  return qotrans_bounded(tr, instr, outstr, QOTRANS_OUTSIZE, len, mode);
}

std::int16_t getgrade(const Translator& tr) { return tr.engine->g.grade; }

void qotrans_set_trace(Translator& tr, FILE* f) { tr.engine->g.trace = f; }

bool engine_shortcuts() { return g_shortcuts; }

void set_engine_shortcuts(bool on) { g_shortcuts = on; }

unsigned long report_unidentified(Translator& tr) {
  unidentified_tally& u = tr.engine->unidentified;
  for (int c = 0; c < 256; ++c) {
    if (u.count[c] > 1 && !notable(static_cast<unsigned char>(c))) {
      format_bounded(errmsg, sizeof errmsg, "Unidentified character U+%04X (%lu times) dropped", c, u.count[c]);
      qor::report(qor::Code::text_unidentified, errmsg, "translate_chr");
    }
    u.count[c] = 0;
  }
  for (int i = 0; i < u.nnotes; ++i) {
    char name[100];
    if (!unicode_name(u.notes[i].code, name, sizeof name)) name[0] = '\0';
    format_bounded(errmsg, sizeof errmsg, "No sign for U+%04lX%s%s (%lu time%s): a transcriber's note",
                   static_cast<unsigned long>(u.notes[i].code), name[0] != '\0' ? " " : "", name, u.notes[i].count,
                   u.notes[i].count == 1 ? "" : "s");
    qor::report(qor::Code::text_no_sign, errmsg, "translate_chr");
  }
  if (u.other_notes > 0) {
    format_bounded(errmsg, sizeof errmsg, "No sign for other characters (%lu time%s): transcriber's notes",
                   u.other_notes, u.other_notes == 1 ? "" : "s");
    qor::report(qor::Code::text_other_no_sign, errmsg, "translate_chr");
  }
  const unsigned long notes = u.all_notes;
  u.nnotes = 0;
  u.other_notes = 0;
  u.all_notes = 0;
  u.digits = 0;
  return notes;
}

void restart_translator(Translator& tr) {
  EngineState& e = *tr.engine;
  FILE* const trace = e.g.trace;
  e.g = qoengine{};
  e.g.trace = trace;
  e.hops.made = false;
  e.memo.made = false;
  e.words.made = false;
  e.run.active = false;
  tr.translat_err = 0;
  tr.nwords = 0;
  tr.win = qowindow{};
  tr.seq = qosequences{};
  tr.asc_pending = false;
}
