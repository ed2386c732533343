// The line builder: places words and the blanks between them, executes the
// format codes met on the way, divides or cuts words at the line end.
#include "line_builder.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bounded.h"
#include "console.h"
#include "engine.h"
#include "format_warning.h"
#include "layout.h"
#include "line_builder_testing.h"
#include "page_numbers.h"
#include "word_reader.h"
#include "word_reader_testing.h"
#include "word_split.h"

namespace {

constexpr const char* kModule = "QO_bembline";
constexpr int kMaxLine = static_cast<int>(QO_LINESIZE) - 1;
constexpr modeword kEndsOnBackslash = CS_BIT | RM_BIT | H_BIT | FT_BIT | BLOCK_BIT;

struct LineBuilder {
  txtline line;
  char Wbuffer[QO_WBUFSIZE];
  char FCbuffer[QO_FCCORESIZE];
  FCparam FCpar;
  char inbuffer[QO_INBUFSIZE];
  tab tabs[QO_TABCOUNT];
  std::uint16_t svspaces;
  std::int16_t blockflg;
  std::int16_t EndOfFile;
  // The code met while looking ahead for the word after a look-ahead code.
  // It survives the line end only when a first tab jump fails, so that the
  // retry on the next line does not lose it.
  char svFC[QO_FCCORESIZE];
  FCparam svFCpar;
  // Where the waiting code, the code read ahead and the running head's code
  // stood, for the warnings.
  QO_CodeOrigin FCorigin;
  QO_CodeOrigin svFCorigin;
  QO_CodeOrigin head_origin;
  // A print page turn met inside a line: the line ends there, and the next
  // line is the indicator, with the string taking effect only then.
  bool pp_pending;
  char start_pp[QO_PPSIZE];  // the print page in effect where the line's text begins
  char pending_pp[QO_SPARSIZE];
};

LineBuilder g_lb;

// One call's view of the run.
struct Call {
  pg_settings* p;
  modeword* modeflags;
  std::int16_t* forcedpage;
  std::int16_t* EndOfText;
  std::FILE* source;
  QO_FCode** BFC;
  int pagelength;
  int width;  // the width passed in
  int ll;     // the usable width of this line
  int spaces;
  bool EndLine;
};

enum class Exec { go_on, end_line, fail, next_line };

const char* core() { return g_lb.FCbuffer + 1; }
bool code_waiting() { return g_lb.FCbuffer[0] != '\0'; }
bool word_waiting() { return g_lb.Wbuffer[0] != '\0'; }
int lptr(const Call& c) { return c.p->lptr; }
bool first_numbered_line(const Call& c) {
  return c.p->linecount == 0 && c.p->header_ind == HDR_NUMLINE;
}

// Every write into the line goes through these two; neither passes limit
// nor the line's buffer. s holds at least n characters.
void put_blanks(Call& c, int n, int limit) {
  limit = std::min(limit, kMaxLine);
  char* text = g_lb.line.text;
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
  char* text = g_lb.line.text;
  int at = c.p->lptr;
  if (at < limit) {
    const std::size_t k = std::min(n, static_cast<std::size_t>(limit - at));
    std::memcpy(text + at, s, k);
    at += static_cast<int>(k);
  }
  text[at] = '\0';
  c.p->lptr = static_cast<std::uint16_t>(at);
}

// len is the length of the waiting word.
void place_word(Call& c, std::size_t len) {
  put_blanks(c, c.spaces, c.ll);
  put_text(c, g_lb.Wbuffer, len, c.ll);
  c.spaces = 0;
  g_lb.svspaces = 0;
  g_lb.Wbuffer[0] = '\0';
}

// Writes the word's characters until the line is full; the rest waits for
// the next line. At least one character goes, so a line always progresses.
void cut_word(Call& c) {
  int room = c.ll - lptr(c);
  int blanks = std::clamp(c.spaces, 0, std::max(room - 1, 0));
  put_blanks(c, blanks, c.ll);
  std::size_t n = static_cast<std::size_t>(std::max(c.ll - lptr(c), 0));
  std::size_t len = std::strlen(g_lb.Wbuffer);
  n = std::min(n, len);
  put_text(c, g_lb.Wbuffer, n, c.ll);
  std::memmove(g_lb.Wbuffer, g_lb.Wbuffer + n, len - n + 1);
  c.spaces = 0;
  g_lb.svspaces = 0;
  c.EndLine = true;
}

bool fetch(Call& c, char* fcbuf, FCparam* fcpar, QO_CodeOrigin* origin) {
  if (QO_getword(c.source, g_lb.inbuffer, g_lb.Wbuffer, fcbuf, fcpar, c.BFC, c.EndOfText) != nullptr) {
    if (fcbuf[0] != '\0') *origin = QO_codeorigin();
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
__attribute__((format(printf, 1, 2))) void cannot_carry_out(const char* why, ...) {
  char text[160];
  std::va_list ap;
  va_start(ap, why);
  std::vsnprintf(text, sizeof text, why, ap);
  va_end(ap);
  char shown[sizeof g_lb.FCorigin.word];
  QO_warning(qor::Code::format_code_blank, g_lb.FCorigin.wordno, "%s at word %lu: %s; taken as a blank",
             QO_showcode(g_lb.FCorigin.word, shown, sizeof shown), g_lb.FCorigin.wordno, text);
}

void warn_head(const char* what) {
  char shown[sizeof g_lb.head_origin.word];
  QO_warning(qor::Code::format_head_at_word, g_lb.head_origin.wordno, "%s at word %lu %s",
             QO_showcode(g_lb.head_origin.word, shown, sizeof shown), g_lb.head_origin.wordno, what);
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
  std::uint16_t npar1 = static_cast<std::uint16_t>(g_lb.FCpar.npar1);
  if (QO_tabjump(npar1, g_lb.tabs, g_lb.line.text, &p.lptr, jumplen, g_lb.Wbuffer) == nullptr) {
    if (!retry) {
      g_lb.line.text[before] = '\0';
      p.lptr = before;
      *c.modeflags |= TABPEND_BIT;
      return Exec::next_line;
    }
    g_lb.line.text[before] = '\0';
    p.lptr = before;
    *c.modeflags &= ~TABPEND_BIT;
    cannot_carry_out("tab stop %d not set, or the word does not fit after it", g_lb.FCpar.npar1);
    return Exec::go_on;
  }
  *c.modeflags &= ~TABPEND_BIT;
  c.spaces = 0;
  if (!first_numbered_line(c)) {
    int end = std::min<int>(p.abslinelength, kMaxLine);
    if (p.lptr < end) std::memset(g_lb.line.text + p.lptr, 0, static_cast<std::size_t>(end - p.lptr));
    c.ll = c.width;
  }
  c.spaces += 1;
  return Exec::go_on;
}

// The actions of the codes. Each reads the code's parameters from g_lb.FCpar
// and says how the line goes on.

Exec space_before_word(Call& c) {  // B: n blanks, if the word still fits
  const int len = static_cast<int>(std::strlen(g_lb.Wbuffer));
  const int npar1 = g_lb.FCpar.npar1;
  if (len + lptr(c) + npar1 <= c.ll) c.spaces = npar1;
  return Exec::go_on;
}

Exec move_to_column(Call& c) {  // TAB: the word starts in column n, if it fits
  const int len = static_cast<int>(std::strlen(g_lb.Wbuffer));
  int d = g_lb.FCpar.npar1 - lptr(c) - 1;
  if (len > 0 && d > 0 && d + len <= c.ll) c.spaces = d;
  return Exec::go_on;
}

Exec sentence_space(Call& c) {  // SP: three blanks, two owed to the next line
  g_lb.svspaces = 2;
  c.spaces = 3;
  return Exec::go_on;
}

Exec fill(Call& c) {
  FCparam& par = g_lb.FCpar;
  if (QO_mkfiller(par.spar[0], static_cast<std::uint16_t>(par.npar1), g_lb.line.text, &c.p->lptr,
                  static_cast<std::uint16_t>(c.ll)) == nullptr)
    cannot_carry_out("no room on the line for a fill of %d", par.npar1);
  return Exec::go_on;
}

Exec block(Call& c) {
  *c.modeflags |= BLOCK_BIT;
  g_lb.blockflg = 1;
  return Exec::end_line;
}

Exec header_only_here(Call& c) {
  g_lb.head_origin = g_lb.FCorigin;
  *c.modeflags = HDO_BIT;
  g_lb.blockflg = 0;
  return Exec::end_line;
}

Exec running_header(Call& c) {
  g_lb.head_origin = g_lb.FCorigin;
  *c.modeflags = HD_BIT;
  g_lb.blockflg = 0;
  return Exec::end_line;
}

Exec heading(Call& c) {
  *c.modeflags = (*c.modeflags | H_BIT) & ~FT_BIT;
  // $h2: the level the contents list gives the heading; $h gives none.
  const int level = g_lb.FCpar.npar1;
  if (level >= 1 && level <= 9)
    *c.modeflags = (*c.modeflags & ~HLEVEL_MASK) | (static_cast<modeword>(level) << HLEVEL_SHIFT);
  g_lb.blockflg = 0;
  return Exec::go_on;
}

Exec footer(Call& c) {
  *c.modeflags = (*c.modeflags | FT_BIT) & ~H_BIT;
  g_lb.blockflg = 0;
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
  if (g_lb.FCpar.npar1 > 0) {
    c.p->blanklines = static_cast<std::uint16_t>(g_lb.FCpar.npar1);
    *c.modeflags |= SL_BIT;
    return Exec::end_line;
  }
  return Exec::go_on;
}

// A head is closed by a code that is the new line alone: one that comes
// with more (the paragraph) ends the head unclosed.
bool closes_head() {
  const QO_FCode* rec = g_lb.FCorigin.rec;
  return rec == nullptr || std::strcmp(rec->out, g_lb.FCbuffer) == 0;
}

Exec new_line(Call& c) {
  if ((*c.modeflags & (HD_BIT | HDO_BIT)) && !closes_head())
    warn_head("not closed by $nl before the end of its paragraph");
  g_lb.line.attribs = *c.modeflags;
  *c.modeflags = 0;
  g_lb.blockflg = 0;
  return Exec::end_line;
}

Exec lines_needed(Call& c) {
  int need = g_lb.FCpar.npar1 + c.p->linecount + (lptr(c) > 0 ? 1 : 0);
  if (need > c.pagelength) {
    *c.modeflags = 0;
    *c.forcedpage = 1;
    g_lb.blockflg = 0;
    return Exec::end_line;
  }
  return Exec::go_on;
}

Exec new_page(Call& c) {
  *c.forcedpage = 1;
  g_lb.blockflg = 0;
  *c.modeflags = 0;
  return Exec::end_line;
}

Exec braille_page(Call& c) {
  if (QO_setpageno(g_lb.FCpar.npar1, &c.p->pagecount, 0x7fff) == -1)
    cannot_carry_out("page number %d out of range 0 to 32767", g_lb.FCpar.npar1);
  return Exec::go_on;
}

// The indicator line of the turn to ppstr, which then takes effect.
void put_pp_indicator(Call& c, const char* ppstr) {
  QO_set_ppstr(ppstr, c.p->pp, static_cast<std::int16_t>(QO_PPSIZE - 2));
  char ind[QO_LINESIZE];
  QO_ppindicator(ppstr, c.p->ppind, static_cast<std::uint16_t>(c.width), ind);
  std::memset(g_lb.line.text, 0, sizeof g_lb.line.text);
  c.p->lptr = 0;
  put_text(c, ind, std::strlen(ind), c.width);
  g_lb.line.attribs = PPIND_BIT | (c.p->ppind == PPIND_BRITISH ? CS_BIT : 0);
}

Exec print_page(Call& c) {
  if (c.p->ppind == PPIND_NONE || g_lb.FCpar.spar[0] == '\0') {
    QO_set_ppstr(g_lb.FCpar.spar, c.p->pp, static_cast<std::int16_t>(QO_PPSIZE - 2));
    // Margin spaces are not text yet.
    if (g_lb.line.text[std::strspn(g_lb.line.text, " ")] == '\0') copy_bounded(g_lb.start_pp, c.p->pp);
    return Exec::go_on;
  }
  if (lptr(c) > 0) {
    copy_bounded(g_lb.pending_pp, g_lb.FCpar.spar);
    g_lb.pp_pending = true;
    return Exec::end_line;
  }
  put_pp_indicator(c, g_lb.FCpar.spar);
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
  if (QO_setmargin(g_lb.FCpar.npar1, &c.p->rmarg, static_cast<std::int16_t>(c.ll)) == -1)
    cannot_carry_out("right margin %d past the line of %d", g_lb.FCpar.npar1, c.ll);
  return Exec::go_on;
}

Exec left_margin(Call& c) {
  if (QO_setmargin(g_lb.FCpar.npar1, &c.p->lmarg, static_cast<std::int16_t>(c.ll - 5)) == -1)
    cannot_carry_out("left margin %d past the line of %d less 5", g_lb.FCpar.npar1, c.ll);
  return Exec::go_on;
}

Exec set_tab(Call& c) {
  FCparam& par = g_lb.FCpar;
  if (QO_settab(static_cast<std::uint16_t>(par.npar1), par.spar[0], static_cast<std::uint16_t>(par.npar2),
                g_lb.tabs, c.p->abslinelength) == -1)
    cannot_carry_out("no tab stop %d of type %c at column %d: stops 1 to 9, types L, R, D, columns 1 to %d",
                     par.npar1, par.spar[0] != '\0' ? par.spar[0] : '?', par.npar2, c.p->abslinelength);
  return Exec::go_on;
}

Exec grade(Call&) {
  toggle_grade();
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
const FormatAction* waiting_action() {
  if (!code_waiting()) return nullptr;
  if (const FormatAction* a = exact_action(core())) return a;
  for (const FormatAction& a : kActions)
    if (a.family && a.code[0] == core()[0]) return &a;
  return nullptr;
}

// A code that acts before the next word reads it ahead first; the retry of
// a failed tab jump finds that word read already.
Exec look_ahead(Call& c) {
  const bool retry = (*c.modeflags & TABPEND_BIT) != 0;
  if (retry) return tab_jump(c);
  const FormatAction* a = waiting_action();
  if (a == nullptr || !a->reads_next) return Exec::go_on;
  g_lb.svFCpar = FCparam{};
  if (!fetch(c, g_lb.svFC, &g_lb.svFCpar, &g_lb.svFCorigin)) return Exec::fail;
  return a->act(c);
}

Exec execute(Call& c) {
  const FormatAction* a = waiting_action();
  if (a == nullptr || a->reads_next) return Exec::go_on;
  return a->act(c);
}

// The waiting word: placed, divided at a hyphen, cut, or left for the next
// line. Returns false when the line ends before it.
bool place(Call& c) {
  if (!word_waiting()) return true;
  const char* text = g_lb.line.text;
  const int len = static_cast<int>(std::strlen(g_lb.Wbuffer));
  if (lptr(c) > 0 && text[lptr(c) - 1] != ' ' && c.spaces == 0) c.spaces = 1;
  if (c.spaces + len + lptr(c) <= c.ll) {
    place_word(c, static_cast<std::size_t>(len));
    return true;
  }
  const int room = c.ll - (lptr(c) + c.spaces);
  if (room > 0) {
    char rest[QO_WBUFSIZE];
    if (QO_splitbrlword(g_lb.Wbuffer, rest, static_cast<unsigned short>(std::min(room, 0xffff))) != nullptr) {
      place_word(c, std::strlen(g_lb.Wbuffer));
      copy_bounded(g_lb.Wbuffer, rest);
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
  char* const text = g_lb.line.text;
  int at = lptr(c);
  int spaces = c.spaces;
  if (at > 0 && text[at - 1] != ' ' && spaces == 0) spaces = 1;
  bool placed = false;
  for (;;) {
    const std::string_view w = QO_takeplainword();
    if (w.empty()) break;
    const int len = static_cast<int>(w.size());
    if (spaces + len + at > c.ll) {
      std::memcpy(g_lb.Wbuffer, w.data(), w.size());
      g_lb.Wbuffer[w.size()] = '\0';
      break;
    }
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
    g_lb.svspaces = 0;
  }
}

void end_of_line(Call& c) {
  if (g_lb.blockflg == 1) g_lb.line.attribs |= BLOCK_BIT;
  const bool waiting = word_waiting() || code_waiting() || g_lb.svFC[0] != '\0';
  if (*c.EndOfText && waiting) {
    *c.EndOfText = 0;
    g_lb.EndOfFile = 1;
  } else if (g_lb.EndOfFile && !waiting) {
    g_lb.EndOfFile = 0;
    *c.EndOfText = 1;
  }
}

// A head line that ends without a code: at the end of the file the head is
// unclosed; before more of the document it is longer than its line, and
// the rest is text, as if $nl stood there.
void end_of_head(Call& c) {
  if (!(*c.modeflags & (HD_BIT | HDO_BIT)) || (*c.modeflags & TABPEND_BIT)) return;
  if (*c.EndOfText) {
    warn_head("not closed by $nl before the end of the file");
  } else if (word_waiting() || code_waiting()) {
    warn_head("longer than the header line can show; the rest is text");
    *c.modeflags = 0;
    g_lb.blockflg = 0;
  }
}

void reset_reader() {
  QO_getword(nullptr, g_lb.inbuffer, g_lb.Wbuffer, g_lb.FCbuffer, &g_lb.FCpar, nullptr, nullptr);
  g_lb.Wbuffer[0] = '\0';
  g_lb.FCbuffer[0] = '\0';
  g_lb.FCpar = FCparam{};
  g_lb.svFC[0] = '\0';
  g_lb.svFCpar = FCparam{};
  g_lb.pp_pending = false;
}

}  // namespace

bool line_builder_has_action(const char* code) {
  const FormatAction* a = exact_action(code);
  return a != nullptr && a->act != nullptr;
}

bool line_builder_spent(std::FILE* source) {
  return !word_waiting() && !code_waiting() && g_lb.svFC[0] == '\0' && !g_lb.pp_pending &&
         word_reader_spent(source);
}

const char* line_builder_start_pp() { return g_lb.start_pp; }

void reset_line_builder() {
  g_lb = LineBuilder{};
  reset_word_reader();
}

txtline* QO_bembline(std::uint16_t linelength, std::uint16_t pagelength, pg_settings* p,
                     QO_FCode** BFC, std::FILE* source, modeword* modeflags,
                     std::int16_t* forcedpage, std::int16_t* EndOfText) {
  Call c{p, modeflags, forcedpage, EndOfText, source, BFC, pagelength, 0, 0, 0, false};
  p->lptr = 0;
  copy_bounded(g_lb.start_pp, p->pp);
  if (!(*modeflags & TABPEND_BIT)) {
    g_lb.svFC[0] = '\0';
    g_lb.svFCpar = FCparam{};
  }
  // At least one cell, so that every line can take something.
  c.width = std::clamp<int>(linelength, 1, kMaxLine);
  c.ll = linelength;
  if (!(*modeflags & HD_BIT) && !first_numbered_line(c)) c.ll -= p->rmarg;
  c.ll = std::clamp(c.ll, 1, kMaxLine);
  std::memset(g_lb.line.text, 0, sizeof g_lb.line.text);
  g_lb.line.attribs = *modeflags;
  if (source == nullptr) {
    reset_reader();
    return nullptr;
  }
  if (g_lb.pp_pending) {
    g_lb.pp_pending = false;
    put_pp_indicator(c, g_lb.pending_pp);
    return &g_lb.line;
  }
  if (*modeflags & (CS_BIT | RM_BIT | HD_BIT)) {
    c.spaces = 0;
  } else {
    c.spaces = std::max(p->lmarg + g_lb.svspaces, 0);
    g_lb.svspaces = 0;
  }

  while (lptr(c) <= c.ll && !*EndOfText && !c.EndLine) {
    if (!word_waiting() && !code_waiting()) place_plain_words(c);
    if (!word_waiting() && !code_waiting()) {
      if (!fetch(c, g_lb.FCbuffer, &g_lb.FCpar, &g_lb.FCorigin)) return nullptr;
      if (!word_waiting() && !code_waiting() && *EndOfText) break;
    }
    Exec r = look_ahead(c);
    if (r == Exec::fail) return nullptr;
    if (r == Exec::next_line) break;
    if (code_waiting()) {
      if (lptr(c) == p->lmarg && (g_lb.line.attribs & HD_BIT)) g_lb.line.attribs &= ~HD_BIT;
      r = execute(c);
      if (r == Exec::fail) return nullptr;
      if (r == Exec::end_line) {
        g_lb.FCbuffer[0] = '\0';
        return &g_lb.line;
      }
      if (r == Exec::next_line) break;
      if (g_lb.svFC[0] != '\0') {
        copy_bounded(g_lb.FCbuffer, g_lb.svFC);
        g_lb.FCpar = g_lb.svFCpar;
        g_lb.FCorigin = g_lb.svFCorigin;
        g_lb.svFC[0] = '\0';
      } else {
        g_lb.FCbuffer[0] = '\0';
      }
    }
    if (!place(c)) break;
  }
  end_of_line(c);
  end_of_head(c);
  return &g_lb.line;
}
