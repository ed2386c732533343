// The line builder: places words and the blanks between them, executes the
// format codes met on the way, divides or cuts words at the line end.
#include "line_builder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "bounded.h"
#include "console.h"
#include "engine.h"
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
bool is(const char* name) { return code_waiting() && std::strcmp(core(), name) == 0; }
bool starts(char c) { return code_waiting() && core()[0] == c; }
int lptr(const Call& c) { return c.p->lptr; }
bool first_numbered_line(const Call& c) {
  return c.p->linecount == 0 && c.p->header_ind == HDR_NUMLINE;
}

// Every write into the line goes through these two; neither passes limit
// nor the line's buffer.
void put_blanks(Call& c, int n, int limit) {
  limit = std::min(limit, kMaxLine);
  char* text = g_lb.line.text;
  int at = c.p->lptr;
  while (n-- > 0 && at < limit) text[at++] = ' ';
  text[at] = '\0';
  c.p->lptr = static_cast<std::uint16_t>(at);
}

void put_text(Call& c, const char* s, std::size_t n, int limit) {
  limit = std::min(limit, kMaxLine);
  char* text = g_lb.line.text;
  int at = c.p->lptr;
  for (std::size_t i = 0; i < n && s[i] != '\0' && at < limit; ++i) text[at++] = s[i];
  text[at] = '\0';
  c.p->lptr = static_cast<std::uint16_t>(at);
}

void place_word(Call& c) {
  put_blanks(c, c.spaces, c.ll);
  put_text(c, g_lb.Wbuffer, std::strlen(g_lb.Wbuffer), c.ll);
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

bool fetch(Call& c, char* fcbuf, FCparam* fcpar) {
  if (QO_getword(c.source, g_lb.inbuffer, g_lb.Wbuffer, fcbuf, fcpar, c.BFC, c.EndOfText) != nullptr)
    return true;
  if (!*c.EndOfText) {
    QO_docerror(kModule, "Error: cannot read any further in input file\nfile position = %ld", std::ftell(c.source));
    return false;
  }
  return true;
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
// written before it on both attempts.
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
    *c.modeflags &= ~TABPEND_BIT;
    QO_docerror(kModule, "Tab jump failure: %s%d %s", g_lb.FCbuffer, g_lb.FCpar.npar1, g_lb.Wbuffer);
    return Exec::fail;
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

// The codes that act before the next word: they read it ahead.
Exec look_ahead(Call& c) {
  const bool retry = (*c.modeflags & TABPEND_BIT) != 0;
  if (!(is("B") || is("#") || is("SP") || is("TAB") || retry)) return Exec::go_on;
  if (!retry) {
    g_lb.svFCpar = FCparam{};
    if (!fetch(c, g_lb.svFC, &g_lb.svFCpar)) return Exec::fail;
  }
  const int len = static_cast<int>(std::strlen(g_lb.Wbuffer));
  const int npar1 = g_lb.FCpar.npar1;
  if (retry || is("#")) return tab_jump(c);
  if (is("B")) {
    if (len + lptr(c) + npar1 <= c.ll) c.spaces = npar1;
  } else if (is("TAB")) {
    int d = npar1 - lptr(c) - 1;
    if (len > 0 && d > 0 && d + len <= c.ll) c.spaces = d;
  } else if (is("SP")) {
    g_lb.svspaces = 2;
    c.spaces = 3;
  }
  return Exec::go_on;
}

Exec execute(Call& c) {
  pg_settings& p = *c.p;
  modeword& mode = *c.modeflags;
  FCparam& par = g_lb.FCpar;
  if (is("FILL")) {
    if (QO_mkfiller(par.spar[0], static_cast<std::uint16_t>(par.npar1), g_lb.line.text, &p.lptr,
                    static_cast<std::uint16_t>(c.ll)) == nullptr) {
      QO_docerror(kModule, "Line overflow while executing %s format", g_lb.FCbuffer);
      return Exec::fail;
    }
  } else if (is("BLOCK")) {
    mode |= BLOCK_BIT;
    g_lb.blockflg = 1;
    return Exec::end_line;
  } else if (is("HDO")) {
    mode = HDO_BIT;
    g_lb.blockflg = 0;
    return Exec::end_line;
  } else if (is("HD")) {
    mode = HD_BIT;
    g_lb.blockflg = 0;
    return Exec::end_line;
  } else if (starts('H')) {
    mode = (mode | H_BIT) & ~FT_BIT;
    g_lb.blockflg = 0;
  } else if (is("FT")) {
    mode = (mode | FT_BIT) & ~H_BIT;
    g_lb.blockflg = 0;
  } else if (is("TT")) {
    mode |= TT_BIT;
  } else if (is("CS")) {
    mode = (mode | CS_BIT) & ~(RM_BIT | HD_BIT | HDO_BIT);
    return Exec::end_line;
  } else if (starts('\\')) {
    if (lptr(c) > 0 && (mode & kEndsOnBackslash) != 0) return Exec::end_line;
  } else if (is("RM")) {
    mode = (mode | RM_BIT) & ~(CS_BIT | HD_BIT | HDO_BIT);
    return Exec::end_line;
  } else if (is("99")) {
    return write_code_text(c, "99 99 99");
  } else if (is("SL")) {
    if (par.npar1 > 0) {
      p.blanklines = static_cast<std::uint16_t>(par.npar1);
      mode |= SL_BIT;
      return Exec::end_line;
    }
  } else if (is("NL")) {
    g_lb.line.attribs = mode;
    mode = 0;
    g_lb.blockflg = 0;
    return Exec::end_line;
  } else if (is("LN")) {
    int need = par.npar1 + p.linecount + (lptr(c) > 0 ? 1 : 0);
    if (need > c.pagelength) {
      mode = 0;
      *c.forcedpage = 1;
      g_lb.blockflg = 0;
      return Exec::end_line;
    }
  } else if (is("PG")) {
    *c.forcedpage = 1;
    g_lb.blockflg = 0;
    mode = 0;
    return Exec::end_line;
  } else if (is("BP")) {
    if (QO_setpageno(par.npar1, &p.pagecount, 0x7fff) == -1) {
      QO_docerror(kModule, "Error while executing $BP format");
      return Exec::fail;
    }
  } else if (is("PP")) {
    QO_set_ppstr(par.spar, p.pp, static_cast<std::int16_t>(QO_PPSIZE - 2));
  } else if (is("CPYPP")) {
    return write_code_text(c, p.pp);
  } else if (is("BPA")) {
    p.paginat_ind = 0;
  } else if (is("BPR")) {
    p.paginat_ind = 1;
  } else if (is("MR")) {
    if (QO_setmargin(par.npar1, &p.rmarg, static_cast<std::int16_t>(c.ll)) == -1) {
      QO_docerror(kModule, "Margin set error while executing %s format", g_lb.FCbuffer);
      return Exec::fail;
    }
  } else if (starts('M')) {
    if (QO_setmargin(par.npar1, &p.lmarg, static_cast<std::int16_t>(c.ll - 5)) == -1) {
      QO_docerror(kModule, "Margin set error while executing %s format: %d", g_lb.FCbuffer, par.npar1);
      return Exec::fail;
    }
  } else if (is("STB")) {
    if (QO_settab(static_cast<std::uint16_t>(par.npar1), par.spar[0], static_cast<std::uint16_t>(par.npar2),
                  g_lb.tabs, p.abslinelength) == -1)
      QO_docerror(kModule, "Tab set error");
  } else if (is("G")) {
    toggle_grade();
  }
  return Exec::go_on;
}

// The waiting word: placed, divided at a hyphen, cut, or left for the next
// line. Returns false when the line ends before it.
bool place(Call& c) {
  if (!word_waiting()) return true;
  const char* text = g_lb.line.text;
  const int len = static_cast<int>(std::strlen(g_lb.Wbuffer));
  if (lptr(c) > 0 && text[lptr(c) - 1] != ' ' && c.spaces == 0) c.spaces = 1;
  if (c.spaces + len + lptr(c) <= c.ll) {
    place_word(c);
    return true;
  }
  const int room = c.ll - (lptr(c) + c.spaces);
  if (room > 0) {
    char rest[QO_WBUFSIZE];
    if (QO_splitbrlword(g_lb.Wbuffer, rest, static_cast<unsigned short>(std::min(room, 0xffff))) != nullptr) {
      place_word(c);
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
    place_word(c);
  }
  return true;
}

void end_of_line(Call& c) {
  pg_settings& p = *c.p;
  if (g_lb.blockflg == 1) {
    ++p.blocksize;
    g_lb.line.attribs |= BLOCK_BIT;
  } else {
    p.blocksize = 0;
  }
  const bool waiting = word_waiting() || code_waiting() || g_lb.svFC[0] != '\0';
  if (*c.EndOfText && waiting) {
    *c.EndOfText = 0;
    g_lb.EndOfFile = 1;
  } else if (g_lb.EndOfFile && !waiting) {
    g_lb.EndOfFile = 0;
    *c.EndOfText = 1;
  }
}

void reset_reader() {
  QO_getword(nullptr, g_lb.inbuffer, g_lb.Wbuffer, g_lb.FCbuffer, &g_lb.FCpar, nullptr, nullptr);
  g_lb.Wbuffer[0] = '\0';
  g_lb.FCbuffer[0] = '\0';
  g_lb.FCpar = FCparam{};
  g_lb.svFC[0] = '\0';
  g_lb.svFCpar = FCparam{};
}

}  // namespace

void reset_line_builder() {
  g_lb = LineBuilder{};
  reset_word_reader();
}

txtline* QO_bembline(std::uint16_t linelength, std::uint16_t pagelength, pg_settings* p,
                     QO_FCode** BFC, std::FILE* source, modeword* modeflags,
                     std::int16_t* forcedpage, std::int16_t* EndOfText) {
  Call c{p, modeflags, forcedpage, EndOfText, source, BFC, pagelength, 0, 0, 0, false};
  p->lptr = 0;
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
  if (*modeflags & (CS_BIT | RM_BIT | HD_BIT)) {
    c.spaces = 0;
  } else {
    c.spaces = std::max(p->lmarg + g_lb.svspaces, 0);
    g_lb.svspaces = 0;
  }

  while (lptr(c) <= c.ll && !*EndOfText && !c.EndLine) {
    if (!word_waiting() && !code_waiting()) {
      if (!fetch(c, g_lb.FCbuffer, &g_lb.FCpar)) return nullptr;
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
        g_lb.svFC[0] = '\0';
      } else {
        g_lb.FCbuffer[0] = '\0';
      }
    }
    if (!place(c)) break;
  }
  end_of_line(c);
  return &g_lb.line;
}
