// The line builder: places words and the blanks between them, executes the
// format codes met on the way, divides or cuts words at the line end.
#include "line_builder.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bounded.h"
#include "report_format.h"
#include "engine.h"
#include "format_warning.h"
#include "layout.h"
#include "format_run.h"
#include "line_builder_testing.h"
#include "page_numbers.h"
#include "word_reader.h"
#include "word_split.h"

namespace {

constexpr const char* kModule = "QO_bembline";
constexpr int kMaxLine = static_cast<int>(QO_LINESIZE) - 1;
constexpr modeword kEndsOnBackslash = CS_BIT | RM_BIT | H_BIT | FT_BIT | BLOCK_BIT;

// One call's view of the run.
struct Call {
  FormatRun& run;
  LineBuilder& lb;
  pg_settings* p;
  modeword* modeflags;
  std::int16_t* forcedpage;
  std::int16_t* EndOfText;
  std::FILE* source;
  int pagelength;
  int width;  // the width passed in
  int ll;     // the usable width of this line
  int spaces;
  bool EndLine;
};

enum class Exec { go_on, end_line, fail, next_line };

const char* core(const Call& c) { return c.lb.FCbuffer + 1; }
bool code_waiting(const Call& c) { return c.lb.FCbuffer[0] != '\0'; }
bool word_waiting(const Call& c) { return c.lb.Wbuffer[0] != '\0'; }
int lptr(const Call& c) { return c.p->lptr; }
bool first_numbered_line(const Call& c) {
  return c.p->linecount == 0 && c.p->header_ind == HDR_NUMLINE;
}

// Every write into the line goes through these two; neither passes limit
// nor the line's buffer. s holds at least n characters.
void put_blanks(Call& c, int n, int limit) {
  limit = std::min(limit, kMaxLine);
  char* text = c.lb.line.text;
  int at = c.p->lptr;
  const int k = std::min(n, limit - at);
  if (k > 0) {
    std::memset(text + at, ' ', static_cast<std::size_t>(k));
    at += k;
  }
  text[at] = '\0';
  c.p->lptr = static_cast<std::uint16_t>(at);
}

void put_text(Call& c, const char* s, std::size_t n, int limit) {
  limit = std::min(limit, kMaxLine);
  char* text = c.lb.line.text;
  int at = c.p->lptr;
  if (at < limit) {
    const std::size_t k = std::min(n, static_cast<std::size_t>(limit - at));
    std::memcpy(text + at, s, k);
    at += static_cast<int>(k);
  }
  text[at] = '\0';
  c.p->lptr = static_cast<std::uint16_t>(at);
}

// The line's words reach to the word of span w.
void extend_source(Call& c, const SourceSpan& w) {
  SourceSpan& s = c.lb.line.source;
  if (w.empty()) return;
  if (s.empty()) {
    s = w;
    return;
  }
  s.begin = std::min(s.begin, w.begin);
  s.end = std::max(s.end, w.end);
}

// len is the length of the waiting word.
void place_word(Call& c, std::size_t len) {
  extend_source(c, c.lb.wspan);
  put_blanks(c, c.spaces, c.ll);
  put_text(c, c.lb.Wbuffer, len, c.ll);
  c.spaces = 0;
  c.lb.svspaces = 0;
  c.lb.Wbuffer[0] = '\0';
}

// Writes the word's characters until the line is full; the rest waits for
// the next line. At least one character goes, so a line always progresses.
void cut_word(Call& c) {
  extend_source(c, c.lb.wspan);
  int room = c.ll - lptr(c);
  int blanks = std::clamp(c.spaces, 0, std::max(room - 1, 0));
  put_blanks(c, blanks, c.ll);
  std::size_t n = static_cast<std::size_t>(std::max(c.ll - lptr(c), 0));
  std::size_t len = std::strlen(c.lb.Wbuffer);
  n = std::min(n, len);
  put_text(c, c.lb.Wbuffer, n, c.ll);
  std::memmove(c.lb.Wbuffer, c.lb.Wbuffer + n, len - n + 1);
  c.spaces = 0;
  c.lb.svspaces = 0;
  c.EndLine = true;
}

bool fetch(Call& c, char* fcbuf, FCparam* fcpar, QO_CodeOrigin* origin) {
  if (QO_getword(c.run.reader, c.source, c.lb.inbuffer, c.lb.Wbuffer, fcbuf, fcpar, c.run.codes, c.EndOfText) !=
      nullptr) {
    if (fcbuf[0] != '\0') *origin = QO_codeorigin(c.run.reader);
    if (c.lb.Wbuffer[0] != '\0') c.lb.wspan = c.run.reader.item;
    return true;
  }
  if (!*c.EndOfText) {
    QO_docerror(qor::Code::format_cannot_read, kModule,
                "Error: cannot read any further in input file\nfile position = %ld", std::ftell(c.source));
    return false;
  }
  return true;
}

// A code of the document that cannot be carried out where it stands is
// named with its place, and taken as a blank.
__attribute__((format(printf, 2, 3))) void cannot_carry_out(Call& c, const char* why, ...) {
  char text[160];
  std::va_list ap;
  va_start(ap, why);
  std::vsnprintf(text, sizeof text, why, ap);
  va_end(ap);
  char shown[sizeof c.lb.FCorigin.word];
  QO_warning(c.run.warnings, qor::Code::format_code_blank, c.lb.FCorigin.wordno, "%s at word %lu: %s; taken as a blank", QO_showcode(c.lb.FCorigin.word, shown, sizeof shown),
             c.lb.FCorigin.wordno, text);
}

void warn_head(Call& c, const char* what) {
  char shown[sizeof c.lb.head_origin.word];
  QO_warning(c.run.warnings, qor::Code::format_head_at_word, c.lb.head_origin.wordno, "%s at word %lu %s", QO_showcode(c.lb.head_origin.word, shown, sizeof shown),
             c.lb.head_origin.wordno, what);
}

// Text that CPYPP and 99 write: on the current line if it fits, else at the
// start of the next one; on an empty line it is cut to the line.
Exec write_code_text(Call& c, const char* s) {
  std::size_t n = std::strlen(s);
  if (lptr(c) + static_cast<int>(n) > c.ll && lptr(c) > 0) return Exec::next_line;
  put_text(c, s, n, c.ll);
  return Exec::go_on;
}

// The tab jump of "#", first from the code, then retried at the next line
// start. The word is to stand at the stop, so blanks owed at the jump are
// written before it on both attempts; after the second the code is a blank.
Exec tab_jump(Call& c) {
  pg_settings& p = *c.p;
  const bool retry = (*c.modeflags & TABPEND_BIT) != 0;
  const std::uint16_t before = p.lptr;
  put_blanks(c, c.spaces, c.ll);
  std::uint16_t jumplen = first_numbered_line(c) ? static_cast<std::uint16_t>(c.ll) : p.abslinelength;
  std::uint16_t npar1 = static_cast<std::uint16_t>(c.lb.FCpar.npar1);
  if (QO_tabjump(npar1, c.lb.tabs, c.lb.line.text, &p.lptr, jumplen, c.lb.Wbuffer) == nullptr) {
    if (!retry) {
      c.lb.line.text[before] = '\0';
      p.lptr = before;
      *c.modeflags |= TABPEND_BIT;
      return Exec::next_line;
    }
    c.lb.line.text[before] = '\0';
    p.lptr = before;
    *c.modeflags &= ~TABPEND_BIT;
    cannot_carry_out(c, "tab stop %d not set, or the word does not fit after it", c.lb.FCpar.npar1);
    return Exec::go_on;
  }
  *c.modeflags &= ~TABPEND_BIT;
  c.spaces = 0;
  if (!first_numbered_line(c)) {
    int end = std::min<int>(p.abslinelength, kMaxLine);
    if (p.lptr < end) std::memset(c.lb.line.text + p.lptr, 0, static_cast<std::size_t>(end - p.lptr));
    c.ll = c.width;
  }
  c.spaces += 1;
  return Exec::go_on;
}

// The actions of the codes. Each reads the code's parameters from lb.FCpar
// and says how the line goes on.

Exec space_before_word(Call& c) {  // B: n blanks, if the word still fits
  const int len = static_cast<int>(std::strlen(c.lb.Wbuffer));
  const int npar1 = c.lb.FCpar.npar1;
  if (len + lptr(c) + npar1 <= c.ll) c.spaces = npar1;
  return Exec::go_on;
}

Exec move_to_column(Call& c) {  // TAB: the word starts in column n, if it fits
  const int len = static_cast<int>(std::strlen(c.lb.Wbuffer));
  int d = c.lb.FCpar.npar1 - lptr(c) - 1;
  if (len > 0 && d > 0 && d + len <= c.ll) c.spaces = d;
  return Exec::go_on;
}

Exec sentence_space(Call& c) {  // SP: three blanks, two owed to the next line
  c.lb.svspaces = 2;
  c.spaces = 3;
  return Exec::go_on;
}

Exec fill(Call& c) {
  FCparam& par = c.lb.FCpar;
  if (QO_mkfiller(par.spar[0], static_cast<std::uint16_t>(par.npar1), c.lb.line.text, &c.p->lptr,
                  static_cast<std::uint16_t>(c.ll)) == nullptr)
    cannot_carry_out(c, "no room on the line for a fill of %d", par.npar1);
  return Exec::go_on;
}

Exec block(Call& c) {
  *c.modeflags |= BLOCK_BIT;
  c.lb.blockflg = 1;
  return Exec::end_line;
}

Exec header_only_here(Call& c) {
  c.lb.head_origin = c.lb.FCorigin;
  *c.modeflags = HDO_BIT;
  c.lb.blockflg = 0;
  return Exec::end_line;
}

Exec running_header(Call& c) {
  c.lb.head_origin = c.lb.FCorigin;
  *c.modeflags = HD_BIT;
  c.lb.blockflg = 0;
  return Exec::end_line;
}

Exec heading(Call& c) {
  *c.modeflags = (*c.modeflags | H_BIT) & ~FT_BIT;
  // $h2: the level the contents list gives the heading; $h gives none.
  const int level = c.lb.FCpar.npar1;
  if (level >= 1 && level <= 9)
    *c.modeflags = (*c.modeflags & ~HLEVEL_MASK) | (static_cast<modeword>(level) << HLEVEL_SHIFT);
  c.lb.blockflg = 0;
  return Exec::go_on;
}

Exec footer(Call& c) {
  *c.modeflags = (*c.modeflags | FT_BIT) & ~H_BIT;
  c.lb.blockflg = 0;
  return Exec::go_on;
}

Exec blank_header_line(Call& c) {
  *c.modeflags |= TT_BIT;
  return Exec::go_on;
}

Exec centre(Call& c) {
  *c.modeflags = (*c.modeflags | CS_BIT) & ~(RM_BIT | HD_BIT | HDO_BIT);
  return Exec::end_line;
}

Exec right_justify(Call& c) {
  *c.modeflags = (*c.modeflags | RM_BIT) & ~(CS_BIT | HD_BIT | HDO_BIT);
  return Exec::end_line;
}

Exec end_of_aligned_line(Call& c) {  // "\": ends a centred, justified or kept line
  if (lptr(c) > 0 && (*c.modeflags & kEndsOnBackslash) != 0) return Exec::end_line;
  return Exec::go_on;
}

Exec nines(Call& c) { return write_code_text(c, "99 99 99"); }

Exec skip_lines(Call& c) {
  if (c.lb.FCpar.npar1 > 0) {
    c.p->blanklines = static_cast<std::uint16_t>(c.lb.FCpar.npar1);
    *c.modeflags |= SL_BIT;
    return Exec::end_line;
  }
  return Exec::go_on;
}

// A head is closed by a code that is the new line alone: one that comes
// with more (the paragraph) ends the head unclosed.
bool closes_head(const Call& c) {
  const QO_FCode* rec = c.lb.FCorigin.rec;
  return rec == nullptr || std::strcmp(rec->out, c.lb.FCbuffer) == 0;
}

Exec new_line(Call& c) {
  if ((*c.modeflags & (HD_BIT | HDO_BIT)) && !closes_head(c))
    warn_head(c, "not closed by $nl before the end of its paragraph");
  c.lb.line.attribs = *c.modeflags;
  *c.modeflags = 0;
  c.lb.blockflg = 0;
  return Exec::end_line;
}

Exec lines_needed(Call& c) {
  int need = c.lb.FCpar.npar1 + c.p->linecount + (lptr(c) > 0 ? 1 : 0);
  if (need > c.pagelength) {
    *c.modeflags = 0;
    *c.forcedpage = 1;
    c.lb.blockflg = 0;
    return Exec::end_line;
  }
  return Exec::go_on;
}

Exec new_page(Call& c) {
  *c.forcedpage = 1;
  c.lb.blockflg = 0;
  *c.modeflags = 0;
  return Exec::end_line;
}

Exec braille_page(Call& c) {
  if (QO_setpageno(c.lb.FCpar.npar1, &c.p->pagecount, 0x7fff) == -1)
    cannot_carry_out(c, "page number %d out of range 0 to 32767", c.lb.FCpar.npar1);
  return Exec::go_on;
}

// The indicator line of the turn to ppstr, which then takes effect.
void put_pp_indicator(Call& c, const char* ppstr) {
  QO_set_ppstr(ppstr, c.p->pp, static_cast<std::int16_t>(QO_PPSIZE - 2));
  char ind[QO_LINESIZE];
  QO_ppindicator(c.run.numbers, ppstr, c.p->ppind, static_cast<std::uint16_t>(c.width), ind);
  std::memset(c.lb.line.text, 0, sizeof c.lb.line.text);
  c.p->lptr = 0;
  put_text(c, ind, std::strlen(ind), c.width);
  c.lb.line.attribs = PPIND_BIT | (c.p->ppind == PPIND_BRITISH || c.p->ppind == PPIND_UEB_UK ? CS_BIT : 0);
  c.lb.line.source = SourceSpan{};
}

Exec print_page(Call& c) {
  if (c.p->ppind == PPIND_NONE || c.lb.FCpar.spar[0] == '\0') {
    QO_set_ppstr(c.lb.FCpar.spar, c.p->pp, static_cast<std::int16_t>(QO_PPSIZE - 2));
    // Margin spaces are not text yet.
    if (c.lb.line.text[std::strspn(c.lb.line.text, " ")] == '\0') copy_bounded(c.lb.start_pp, c.p->pp);
    return Exec::go_on;
  }
  if (lptr(c) > 0) {
    copy_bounded(c.lb.pending_pp, c.lb.FCpar.spar);
    c.lb.pp_pending = true;
    return Exec::end_line;
  }
  put_pp_indicator(c, c.lb.FCpar.spar);
  return Exec::end_line;
}

Exec copy_print_page(Call& c) { return write_code_text(c, c.p->pp); }

Exec digit_page_numbers(Call& c) {
  c.p->paginat_ind = 0;
  return Exec::go_on;
}

Exec roman_page_numbers(Call& c) {
  c.p->paginat_ind = 1;
  return Exec::go_on;
}

Exec right_margin(Call& c) {
  if (QO_setmargin(c.lb.FCpar.npar1, &c.p->rmarg, static_cast<std::int16_t>(c.ll)) == -1)
    cannot_carry_out(c, "right margin %d past the line of %d", c.lb.FCpar.npar1, c.ll);
  return Exec::go_on;
}

Exec left_margin(Call& c) {
  if (QO_setmargin(c.lb.FCpar.npar1, &c.p->lmarg, static_cast<std::int16_t>(c.ll - 5)) == -1)
    cannot_carry_out(c, "left margin %d past the line of %d less 5", c.lb.FCpar.npar1, c.ll);
  return Exec::go_on;
}

Exec set_tab(Call& c) {
  FCparam& par = c.lb.FCpar;
  if (QO_settab(static_cast<std::uint16_t>(par.npar1), par.spar[0], static_cast<std::uint16_t>(par.npar2),
                c.lb.tabs, c.p->abslinelength) == -1)
    cannot_carry_out(c, "no tab stop %d of type %c at column %d: stops 1 to 9, types L, R, D, columns 1 to %d",
                     par.npar1, par.spar[0] != '\0' ? par.spar[0] : '?', par.npar2, c.p->abslinelength);
  return Exec::go_on;
}

Exec grade(Call& c) {
  c.p->grade = c.p->grade == 1 ? 2 : 1;
  return Exec::go_on;
}

// Codes carried out before the line builder sees them: the format code file
// expands P, the word reader switches on ASC, the translator takes EV and EB.
Exec carried_out_earlier(Call&) { return Exec::go_on; }

// One record per code that reaches the line builder, the core as the word
// reader hands it out. Adding a code: a record of the format code file, its
// name in the table generator's list, a record here and its action.
struct FormatAction {
  const char* code;
  Exec (*act)(Call&);
  bool reads_next;  // acts before the next word, which it reads ahead
  bool family;      // also acts for a code beginning with this letter that has no record
};

constexpr FormatAction kActions[] = {
    {"B", space_before_word, true, false},
    {"TAB", move_to_column, true, false},
    {"SP", sentence_space, true, false},
    {"#", tab_jump, true, false},
    {"FILL", fill, false, false},
    {"BLOCK", block, false, false},
    {"HDO", header_only_here, false, false},
    {"HD", running_header, false, false},
    {"H", heading, false, true},
    {"FT", footer, false, false},
    {"TT", blank_header_line, false, false},
    {"CS", centre, false, false},
    {"RM", right_justify, false, false},
    {"\\", end_of_aligned_line, false, true},
    {"99", nines, false, false},
    {"SL", skip_lines, false, false},
    {"NL", new_line, false, false},
    {"LN", lines_needed, false, false},
    {"PG", new_page, false, false},
    {"BP", braille_page, false, false},
    {"PP", print_page, false, false},
    {"CPYPP", copy_print_page, false, false},
    {"BPA", digit_page_numbers, false, false},
    {"BPR", roman_page_numbers, false, false},
    {"MR", right_margin, false, false},
    {"M", left_margin, false, true},
    {"STB", set_tab, false, false},
    {"G", grade, false, false},
    {"P", carried_out_earlier, false, false},
    {"ASC", carried_out_earlier, false, false},
    {"EV", carried_out_earlier, false, false},
    {"EB", carried_out_earlier, false, false},
};

const FormatAction* exact_action(const char* name) {
  for (const FormatAction& a : kActions)
    if (a.code[0] == name[0] && std::strcmp(a.code, name) == 0) return &a;
  return nullptr;
}

// The record of the waiting code: its own, or its letter's family; null for
// a code the line builder does nothing with.
const FormatAction* waiting_action(const Call& c) {
  if (!code_waiting(c)) return nullptr;
  if (const FormatAction* a = exact_action(core(c))) return a;
  for (const FormatAction& a : kActions)
    if (a.family && a.code[0] == core(c)[0]) return &a;
  return nullptr;
}

// A code that acts before the next word reads it ahead first; the retry of
// a failed tab jump finds that word read already.
Exec look_ahead(Call& c) {
  const bool retry = (*c.modeflags & TABPEND_BIT) != 0;
  if (retry) return tab_jump(c);
  const FormatAction* a = waiting_action(c);
  if (a == nullptr || !a->reads_next) return Exec::go_on;
  c.lb.svFCpar = FCparam{};
  if (!fetch(c, c.lb.svFC, &c.lb.svFCpar, &c.lb.svFCorigin)) return Exec::fail;
  return a->act(c);
}

Exec execute(Call& c) {
  const FormatAction* a = waiting_action(c);
  if (a == nullptr || a->reads_next) return Exec::go_on;
  return a->act(c);
}

// The waiting word: placed, divided at a hyphen, cut, or left for the next
// line. Returns false when the line ends before it.
bool place(Call& c) {
  if (!word_waiting(c)) return true;
  const char* text = c.lb.line.text;
  const int len = static_cast<int>(std::strlen(c.lb.Wbuffer));
  if (lptr(c) > 0 && text[lptr(c) - 1] != ' ' && c.spaces == 0) c.spaces = 1;
  if (c.spaces + len + lptr(c) <= c.ll) {
    place_word(c, static_cast<std::size_t>(len));
    return true;
  }
  const int room = c.ll - (lptr(c) + c.spaces);
  if (room > 0) {
    char rest[QO_WBUFSIZE];
    if (QO_splitbrlword(c.lb.Wbuffer, rest, static_cast<unsigned short>(std::min(room, 0xffff)), c.p->grade) != nullptr) {
      place_word(c, std::strlen(c.lb.Wbuffer));
      copy_bounded(c.lb.Wbuffer, rest);
      c.EndLine = true;
      return true;
    }
  }
  // A word that goes to the next line needs a line that holds something;
  // on an empty line it must go here, or nothing would ever move.
  if (!*c.EndOfText && lptr(c) > 0) {
    c.EndLine = true;
    return false;
  }
  const int lmarg = c.p->lmarg;
  if ((lptr(c) <= lmarg && len > c.ll - lmarg) || (lptr(c) == 0 && len > c.ll)) {
    cut_word(c);
    return true;
  }
  if (lptr(c) == 0) {
    // Fits an empty line but for the owed blanks: keep what of them fits.
    c.spaces = c.ll - len;
    place_word(c, static_cast<std::size_t>(len));
  }
  return true;
}

// Copies the n bytes of a word, most of them short, without a call.
void copy_short(char* dst, const char* src, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else if (n > 0 && n < 4) {
    dst[0] = src[0];
    dst[n / 2] = src[n / 2];
    dst[n - 1] = src[n - 1];
  } else {
    std::memcpy(dst, src, n);
  }
}

// Plain words that fit go from the reader's buffer straight into the line,
// each with the outcome that fetching and placing it would have. The first
// that does not fit waits in Wbuffer, as fetched; anything else is left to
// the reader. One of the engine's shortcuts: off, every word is fetched.
void place_plain_words(Call& c) {
  if (!engine_shortcuts() || (*c.modeflags & TABPEND_BIT) || c.spaces < 0) return;
  // Held in locals, as the line's bytes could otherwise be taken to change them.
  WordReader& reader = c.run.reader;
  const int ll = c.ll;
  char* const text = c.lb.line.text;
  int at = lptr(c);
  int spaces = c.spaces;
  if (at > 0 && text[at - 1] != ' ' && spaces == 0) spaces = 1;
  bool placed = false;
  // The words stay in the reader's buffer meanwhile: their span is taken at the end.
  std::string_view first, last;
  for (;;) {
    const std::string_view w = QO_takeplainword(reader);
    if (w.empty()) break;
    const int len = static_cast<int>(w.size());
    if (spaces + len + at > ll) {
      std::memcpy(c.lb.Wbuffer, w.data(), w.size());
      c.lb.Wbuffer[w.size()] = '\0';
      c.lb.wspan = QO_wordspan(reader, w);
      break;
    }
    if (!placed) first = w;
    last = w;
    char* out = text + at;
    if (spaces == 1) {
      *out++ = ' ';
    } else if (spaces > 0) {
      std::memset(out, ' ', static_cast<std::size_t>(spaces));
      out += spaces;
    }
    copy_short(out, w.data(), w.size());
    out[len] = '\0';
    at = static_cast<int>(out - text) + len;
    placed = true;
    // The next word follows a word's last character, never a blank.
    spaces = 1;
  }
  if (placed) {
    c.p->lptr = static_cast<std::uint16_t>(at);
    c.spaces = 0;
    c.lb.svspaces = 0;
    extend_source(c, {QO_wordspan(reader, first).begin, QO_wordspan(reader, last).end});
  }
}

void end_of_line(Call& c) {
  if (c.lb.blockflg == 1) c.lb.line.attribs |= BLOCK_BIT;
  const bool waiting = word_waiting(c) || code_waiting(c) || c.lb.svFC[0] != '\0';
  if (*c.EndOfText && waiting) {
    *c.EndOfText = 0;
    c.lb.EndOfFile = 1;
  } else if (c.lb.EndOfFile && !waiting) {
    c.lb.EndOfFile = 0;
    *c.EndOfText = 1;
  }
}

// The name of the first code in text (the letters after its byte 1); empty
// when none; found tells whether text holds one.
std::string first_code(std::string_view text, bool& found) {
  const std::size_t at = text.find(QO_FCSTART);
  found = at != std::string_view::npos;
  if (!found) return "";
  std::size_t end = at + 1;
  while (end < text.size() && text[end] >= 'A' && text[end] <= 'Z') ++end;
  return std::string(text.substr(at + 1, end - at - 1));
}

// Whether the head being read is closed by $nl before any other code: the
// code waiting, else the next one in what the reader holds or, past it, in
// the next 16 KB of the file (read and put back). A head that runs on into
// a paragraph, or to the end, is not.
bool head_closed_ahead(Call& c) {
  if (code_waiting(c)) return std::strcmp(c.lb.FCbuffer, "NL") == 0 && closes_head(c);
  bool found = false;
  const WordReader& r = c.run.reader;
  if (r.bufptr != nullptr && r.bufleft > 0) {
    const std::string name = first_code(std::string_view(r.bufptr, static_cast<std::size_t>(r.bufleft)), found);
    if (found) return name == "NL";
  }
  const long at = std::ftell(c.source);
  if (at < 0) return false;
  std::string ahead(16384, '\0');
  ahead.resize(std::fread(ahead.data(), 1, ahead.size(), c.source));
  std::clearerr(c.source);
  std::fseek(c.source, at, SEEK_SET);
  const std::string name = first_code(ahead, found);
  return found && name == "NL";
}

// A head line that ends without a code: at the end of the file the head is
// unclosed; before more of the document it is longer than its line. Closed
// by $nl, the lines after it up to there are the rest of the head (never
// stray text): the header shows the head as far as it fits, cut at a
// word, and the book's title page the whole of it. Not closed, the rest is
// text, as if $nl stood there, so that no word of the document is lost.
void end_of_head(Call& c) {
  if (!(*c.modeflags & (HD_BIT | HDO_BIT)) || (*c.modeflags & TABPEND_BIT)) return;
  if (*c.EndOfText) {
    warn_head(c, "not closed by $nl before the end of the file");
  } else if ((word_waiting(c) || code_waiting(c)) && !(*c.modeflags & HDMORE_BIT)) {
    if (head_closed_ahead(c)) {
      warn_head(c, "longer than the header line can show; cut at a word");
      *c.modeflags |= HDMORE_BIT;
    } else {
      warn_head(c, "longer than the header line can show; the rest is text");
      *c.modeflags = 0;
      c.lb.blockflg = 0;
    }
  }
}

void reset_reader(Call& c) {
  QO_getword(c.run.reader, nullptr, c.lb.inbuffer, c.lb.Wbuffer, c.lb.FCbuffer, &c.lb.FCpar, c.run.codes, nullptr);
  c.lb.Wbuffer[0] = '\0';
  c.lb.FCbuffer[0] = '\0';
  c.lb.FCpar = FCparam{};
  c.lb.svFC[0] = '\0';
  c.lb.svFCpar = FCparam{};
  c.lb.pp_pending = false;
}

}  // namespace

bool line_builder_has_action(const char* code) {
  const FormatAction* a = exact_action(code);
  return a != nullptr && a->act != nullptr;
}

bool line_builder_spent(const FormatRun& run, std::FILE* source) {
  const LineBuilder& lb = run.lb;
  return lb.Wbuffer[0] == '\0' && lb.FCbuffer[0] == '\0' && lb.svFC[0] == '\0' && !lb.pp_pending &&
         word_reader_spent(run.reader, source);
}

const char* line_builder_start_pp(const FormatRun& run) { return run.lb.start_pp; }

txtline* QO_bembline(FormatRun& run, std::uint16_t linelength, std::uint16_t pagelength, pg_settings* p,
                     std::FILE* source, modeword* modeflags, std::int16_t* forcedpage,
                     std::int16_t* EndOfText) {
  Call c{run, run.lb, p, modeflags, forcedpage, EndOfText, source, pagelength, 0, 0, 0, false};
  p->lptr = 0;
  copy_bounded(c.lb.start_pp, p->pp);
  if (!(*modeflags & TABPEND_BIT)) {
    c.lb.svFC[0] = '\0';
    c.lb.svFCpar = FCparam{};
  }
  // At least one cell, so that every line can take something.
  c.width = std::clamp<int>(linelength, 1, kMaxLine);
  c.ll = linelength;
  if (!(*modeflags & HD_BIT) && !first_numbered_line(c)) c.ll -= p->rmarg;
  c.ll = std::clamp(c.ll, 1, kMaxLine);
  std::memset(c.lb.line.text, 0, sizeof c.lb.line.text);
  c.lb.line.attribs = *modeflags;
  c.lb.line.source = SourceSpan{};
  if (source == nullptr) {
    reset_reader(c);
    return nullptr;
  }
  if (c.lb.pp_pending) {
    c.lb.pp_pending = false;
    put_pp_indicator(c, c.lb.pending_pp);
    return &c.lb.line;
  }
  if (*modeflags & (CS_BIT | RM_BIT | HD_BIT)) {
    c.spaces = 0;
  } else {
    c.spaces = std::max(p->lmarg + c.lb.svspaces, 0);
    c.lb.svspaces = 0;
  }

  while (lptr(c) <= c.ll && !*EndOfText && !c.EndLine) {
    if (!word_waiting(c) && !code_waiting(c)) place_plain_words(c);
    if (!word_waiting(c) && !code_waiting(c)) {
      if (!fetch(c, c.lb.FCbuffer, &c.lb.FCpar, &c.lb.FCorigin)) return nullptr;
      if (!word_waiting(c) && !code_waiting(c) && *EndOfText) break;
    }
    Exec r = look_ahead(c);
    if (r == Exec::fail) return nullptr;
    if (r == Exec::next_line) break;
    if (code_waiting(c)) {
      if (lptr(c) == p->lmarg && (c.lb.line.attribs & HD_BIT)) c.lb.line.attribs &= ~HD_BIT;
      r = execute(c);
      if (r == Exec::fail) return nullptr;
      if (r == Exec::end_line) {
        c.lb.FCbuffer[0] = '\0';
        return &c.lb.line;
      }
      if (r == Exec::next_line) break;
      if (c.lb.svFC[0] != '\0') {
        copy_bounded(c.lb.FCbuffer, c.lb.svFC);
        c.lb.FCpar = c.lb.svFCpar;
        c.lb.FCorigin = c.lb.svFCorigin;
        c.lb.svFC[0] = '\0';
      } else {
        c.lb.FCbuffer[0] = '\0';
      }
    }
    if (!place(c)) break;
  }
  end_of_line(c);
  end_of_head(c);
  return &c.lb.line;
}
