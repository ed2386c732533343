// Back-translation: the forward rules read backwards, the table's state
// machine carried along each reading, and the forward engine as the judge
// of which reading the rules would have written.
#include "back_translation.h"

#include <algorithm>
#include <memory>
#include <cstring>
#include <cstdlib>
#include <queue>
#include <tuple>
#include <unordered_set>

#include "chars.h"
#include "diagnostics.h"
#include "dollar_words.h"
#include "engine.h"
#include "table_model.h"
#include "unicode_braille.h"
#include "unicode_names.h"

// ---- the adapter: the only code that reads the table model ----

namespace {

// The state variables the forward translation of a word starts from (those
// a line leaves, as between the blocks of qortrans), and those after the
// blank the engine puts before it: where the word's first sign is read. The
// second is read from the engine's own trace of its first step.
void primed_state(Translator& tr, int grade, std::string& forward_state, std::string& word_state) {
  table_sync(tr);
  const std::size_t nsv = tr.table.nsv;
  const std::string initial(tr.stvar, nsv);
  const std::unique_ptr<char[]> out(new char[QOTRANS_OUTSIZE]);
  std::int16_t len = 0;
  const std::uint16_t mode = grade_mode(grade);
  if (qotrans(tr, "a", out.get(), &len, mode) == nullptr) restart_translator(tr);
  forward_state.assign(tr.stvar, nsv);
  word_state = forward_state;
  char* trace = nullptr;
  std::size_t trace_size = 0;
  if (FILE* f = open_memstream(&trace, &trace_size)) {
    qotrans_set_trace(tr, f);
    if (qotrans(tr, "a", out.get(), &len, mode) == nullptr) restart_translator(tr);
    qotrans_set_trace(tr, nullptr);
    std::fclose(f);
    const std::string_view first(trace, trace_size);
    const std::size_t at = first.find(" sv ");
    if (at != std::string_view::npos && at + 4 + nsv <= first.size())
      word_state.assign(first.substr(at + 4, nsv));
    std::free(trace);
  }
  std::memcpy(tr.stvar, initial.data(), nsv);
}

// True when a blocking rule of class by sets a state variable that a rule of
// class of needs unset: the rule cannot fire where the block did.
bool blocks(const BackTable& t, std::size_t by, std::size_t of) {
  const std::string& need = t.decis[of - 1];
  for (std::size_t n = 0; n < t.nsv && n < need.size(); ++n)
    if (t.trans[n][by - 1] == 'S' && need[n] == 'N') return true;
  return false;
}

// True when a rule of class c fires only where a word begins: it needs
// unset a state variable that a letter sets.
bool word_start_only(const BackTable& t, std::size_t c) {
  const std::size_t letter = t.cclass['A'];
  if (letter == 0) return false;
  const std::string& need = t.decis[c - 1];
  for (std::size_t n = 0; n < t.nsv && n < need.size(); ++n)
    if (need[n] == 'N' && t.trans[n][letter - 1] == 'S') return true;
  return false;
}

// A short form: a sign of two or more letters, all of them letters of the
// longer word, in order, or a sign of two cells or more for a much longer
// word.
bool shortform(const BackRule& r) {
  if (r.sign.size() >= 2 && r.match.size() >= r.sign.size() + 4) return true;  // children: *N
  if (r.sign.size() < 2 || r.match.size() <= r.sign.size() + 1) return false;
  std::size_t k = 0;
  for (char c : r.sign) {
    if (!qor::is_upper(c)) return false;
    k = r.match.find(c, k);
    if (k == std::string::npos) return false;
    ++k;
  }
  return true;
}

}  // namespace

bool back_table_from_loaded(BackTable& t, Translator& tr, int grade) {
  const Table& tb = tr.table;
  if (!table_loaded(tb)) return false;
  const std::size_t nsv = tb.nsv, nic = tb.nic;
  const int nat = tb.nat, nct = tb.nct;
  const alph* const alphabet = tb.alphabet;
  t = BackTable{};
  t.grade = grade;
  t.nsv = nsv;
  t.nic = nic;
  t.decis.assign(nic, std::string());
  for (std::size_t c = 0; c < t.nic && c < MAXNIC; ++c)
    if (tb.decis[c] != nullptr) t.decis[c].assign(tb.decis[c], strnlen(tb.decis[c], nsv));
  t.trans.assign(nsv, std::string(nic, '-'));
  for (std::size_t n = 0; n < t.nsv && n < MAXNSV; ++n)
    if (tb.trans[n] != nullptr) {
      t.trans[n].assign(tb.trans[n], strnlen(tb.trans[n], nic));
      t.trans[n].resize(t.nic, '-');  // a short row changes nothing further
    }
  for (int i = 0; i < tb.nnt && i < MAXRCC; ++i) {
    std::string members;
    for (int k = 0; k < RCCLASSES && tb.rcclas[i][k] != ENDCLASS; ++k)
      members += static_cast<char>(tb.rcclas[i][k]);
    t.rcc.emplace_back(tb.nonter[i], members);
  }
  for (std::size_t c = 0; c < 256; ++c)
    if (tb.value[c] != 0 && tb.value[c] < nat) t.cclass[c] = alphabet[tb.value[c] - 1].cclass;
  t.capsign = tb.capsign;
  t.alphanumsign = tb.alphanumsign;
  t.format_start = tb.format_start;
  t.caps_words = (tb.translat_flags & FEATURE_FLAGS_C) != 0;
  primed_state(tr, grade, t.forward_state, t.word_state);
  {
    // A letter standing alone after a hyphen ("-l"): the hyphen's sign, then
    // the sign that marks a letter as one.
    const std::string alone = back_forward(tr, t, "-l");
    if (alone.size() == 3 && alone[2] == 'L' && alone[1] != 'L') t.option_start = alone.substr(0, 2);
  }

  // A rule's group is the alphabet entry whose entries begin at or before it.
  std::vector<std::pair<int, unsigned char>> starts;  // first entry, group character
  for (int a = 0; a + 1 < nat; ++a)
    if (alphabet[a].extent != 0) starts.emplace_back(alphabet[a].extent, alphabet[a].symbol);
  std::sort(starts.begin(), starts.end());
  std::vector<BackRule> group;  // the rules of the group being read, blocking ones too
  auto is_cell = [](unsigned char c) { return c != ' ' && braille_dots(c) >= 0; };
  for (std::size_t s = 0; s < starts.size(); ++s) {
    const int first = starts[s].first;
    const int last = s + 1 < starts.size() ? starts[s + 1].first - 1 : nct;
    group.clear();
    for (int e = first; e <= last && e <= nct; ++e) {
      const cont& c = tb.contraction[e - 1];
      if (c.iclass == 0 || c.iclass > nic) continue;
      BackRule r;
      r.match = std::string(1, static_cast<char>(starts[s].second)) + c.ctable;
      r.sign = c.tsign;
      r.shift = c.shifno;
      r.iclass = c.iclass;
      r.rcc = c.rcc;
      if (r.sign.empty()) {
        // A blocking rule: the whole-word sign after it never stands where it fires.
        if (r.shift == 0 && r.rcc != ' ') group.push_back(r);
        continue;
      }
      if (r.shift > r.match.size()) continue;
      if (!std::all_of(r.sign.begin(), r.sign.end(), [&](char b) { return is_cell(static_cast<unsigned char>(b)); }))
        continue;  // format codes, line ends, blanks: no reading of a word
      for (const BackRule& b : group)
        if (b.match == r.match && blocks(t, b.iclass, r.iclass) &&
            r.not_before.find(static_cast<char>(b.rcc)) == std::string::npos)
          r.not_before += static_cast<char>(b.rcc);
      // Where signs are alike, the reading in plain ASCII and without
      // markers is the likelier print.
      if (std::any_of(r.match.begin(), r.match.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0x80; }))
        r.cost += 3;
      if (t.format_start != 0 && r.match[0] == static_cast<char>(t.format_start)) r.cost += r.match.size() > 1 ? 2 : 3;
      // A short form inside a longer word ("about" in "availaboutle", "friend"
      // in "friendont") only where its letters do not read; one that only a
      // word's start takes (quickly) reads as the short form.
      if (r.not_before.empty() && shortform(r) && !word_start_only(t, r.iclass)) r.cost += 3;
      r.short_form = shortform(r);
      // A rule that begins with a blank (a spaced dash) reads where a word
      // begins only when the plain signs do not.
      if (r.match[0] == ' ') r.cost += 2;
      t.rules.push_back(std::move(r));
    }
  }
  // A rule's spaced form (". . ." beside "...", the same sign) reads only
  // where the unspaced one does not: the braille word holds no blank. A
  // blank at a rule's end is the word's end, which braille may join on.
  for (BackRule& r : t.rules) {
    if (r.match.find(' ', 1) == std::string::npos || r.match.back() == ' ') continue;
    std::string unspaced = r.match.substr(0, 1);
    for (std::size_t k = 1; k < r.match.size(); ++k)
      if (r.match[k] != ' ') unspaced += r.match[k];
    for (const BackRule& o : t.rules)
      if (o.sign == r.sign && o.match == unspaced) {
        r.cost += 1;
        break;
      }
  }
  // Each character's sign alone, which the engine writes when no rule fires:
  // never, in text, for a character with a rule for itself alone.
  const std::size_t ruled = t.rules.size();
  for (int a = 0; a + 1 < nat; ++a) {
    const alph& al = alphabet[a];
    if (al.singsg == 0 || !is_cell(al.singsg) || al.symbol == ' ') continue;
    if (al.cclass == 0 || al.cclass > nic) continue;
    BackRule r;
    r.match = std::string(1, static_cast<char>(al.symbol));
    r.sign = std::string(1, static_cast<char>(al.singsg));
    r.shift = 1;
    r.iclass = al.cclass;
    r.cost = 2;
    for (std::size_t k = 0; k < ruled; ++k) {
      const BackRule& own = t.rules[k];
      if (own.match == r.match && own.rcc == ' ' && own.shift == 1) r.unless += static_cast<char>(own.iclass);
    }
    t.rules.push_back(std::move(r));
  }
  for (std::size_t r = 0; r < t.rules.size(); ++r)
    t.by_first_cell[static_cast<unsigned char>(t.rules[r].sign[0])].push_back(r);
  return true;
}

std::string back_forward(Translator& tr, const BackTable& t, std::string_view print) {
  const std::unique_ptr<char[]> out(new char[QOTRANS_OUTSIZE]);
  // A reading tried is no text of the reader's: its dollar signs are not
  // to be reported as words kept as text.
  dollar_word_warnings(tr, nullptr);
  table_sync(tr);
  if (t.forward_state.size() == tr.table.nsv) std::memcpy(tr.stvar, t.forward_state.data(), tr.table.nsv);
  std::string in(print);
  std::int16_t len = 0;
  std::string braille;
  if (qotrans(tr, in.c_str(), out.get(), &len, grade_mode(t.grade)) != nullptr) {
    braille = out.get();
  } else {
    restart_translator(tr);
  }
  // Format-code words (byte 1 up to a blank) are the formatter's.
  std::string shown;
  for (std::size_t i = 0; i < braille.size(); ++i) {
    if (braille[i] == '\x01') {
      while (i < braille.size() && braille[i] != ' ') ++i;
      continue;
    }
    shown += braille[i];
  }
  const std::size_t b = shown.find_first_not_of(' ');
  if (b == std::string::npos) return std::string();
  return shown.substr(b, shown.find_last_not_of(' ') - b + 1);
}

// ---- the readings of one braille word ----

namespace {

constexpr unsigned char kUnread = 0x01;  // in a reading: the next byte is a cell with none
constexpr int kUnreadCost = 100;
constexpr int kCarryCaps = 1;      // a capitals passage goes on
constexpr int kCarryEmphasis = 2;  // an emphasised passage goes on
constexpr std::size_t kMaxSteps = 40000;
constexpr int kMaxChecks = 200;
constexpr std::size_t kLongWord = 40;  // cells of a word read whole
constexpr int kVisitsPerState = 8;
constexpr int kCostWindow = 4;  // how much dearer than the first good reading a better one may be

// What a rule still asks of the print after it: these characters, then
// (rcc) a character of that right-context class, or (negative) not of it.
struct Need {
  std::string str;
  unsigned char rcc = 0;
  bool negative = false;
};

struct Node {
  int cost = 0;
  std::size_t pos = 0;   // cells read
  std::string sv;        // state variables
  std::string text;      // the window's characters so far
  std::vector<Need> needs;  // each from the end of text
  bool zero = false;     // the last rule consumed nothing
  unsigned long seq = 0;
};

struct Later {
  bool operator()(const Node& a, const Node& b) const {
    if (a.cost != b.cost) return a.cost > b.cost;
    if (a.pos != b.pos) return a.pos < b.pos;
    return a.seq > b.seq;
  }
};

bool in_rcc(const BackTable& t, unsigned char name, unsigned char ch) {
  for (const auto& [n, members] : t.rcc)
    if (n == name) return t.cclass[ch] != 0 && members.find(static_cast<char>(t.cclass[ch])) != std::string::npos;
  return false;
}

bool may_fire(const BackTable& t, std::size_t iclass, const std::string& sv) {
  const std::string& line = t.decis[iclass - 1];
  for (std::size_t n = 0; n < line.size() && n < sv.size(); ++n)
    if (line[n] != '-' && line[n] != sv[n]) return false;
  return true;
}

void adjust(const BackTable& t, std::size_t iclass, std::string& sv) {
  for (std::size_t n = 0; n < t.nsv; ++n) {
    const char op = t.trans[n][iclass - 1];
    if (op == 'S') sv[n] = 'Y';
    else if (op == 'R') sv[n] = 'N';
    else if (op == 'T') sv[n] = sv[n] == 'Y' ? 'N' : 'Y';
  }
}

// Checks the needs against the characters just added (added, at the end of
// text); keeps those that reach beyond them. False when one fails.
bool meet_needs(const BackTable& t, std::vector<Need>& needs, std::string_view added) {
  std::vector<Need> kept;
  for (Need& n : needs) {
    std::size_t k = 0;
    while (k < added.size() && k < n.str.size()) {
      if (qor::to_upper(static_cast<unsigned char>(added[k])) != qor::to_upper(static_cast<unsigned char>(n.str[k])))
        return false;
      ++k;
    }
    if (k < n.str.size()) {
      n.str.erase(0, k);
      kept.push_back(std::move(n));
      continue;
    }
    if (n.rcc == 0) continue;
    if (k < added.size()) {
      if (in_rcc(t, n.rcc, static_cast<unsigned char>(added[k])) == n.negative) return false;
      continue;
    }
    n.str.clear();
    kept.push_back(std::move(n));
  }
  needs = std::move(kept);
  return true;
}

// At the end of the word a blank follows: it fulfils no right context, and
// only a rule that reads on into the next word may still want characters.
bool needs_end_well(const std::vector<Need>& needs) {
  for (const Need& n : needs) {
    if (!n.str.empty()) {
      if (n.str[0] != ' ') return false;
    } else if (n.rcc != 0 && !n.negative) {
      return false;
    }
  }
  return true;
}

std::string state_key(const Node& n) {
  std::string k = std::to_string(n.pos) + '|' + n.sv + (n.zero ? "z" : "");
  for (const Need& d : n.needs) k += '|' + d.str + static_cast<char>(d.rcc) + (d.negative ? '!' : '+');
  return k;
}

// The UTF-8 of one character of the table's 8-bit set (Latin-1, with the
// quotes, dashes, bullet and ellipsis of Windows text).
void append_print(unsigned char c, std::string& out) {
  static const struct { unsigned char b; const char* u; } kWindows[] = {
      {0x80, "\u20AC"}, {0x85, "\u2026"}, {0x91, "\u2018"}, {0x92, "\u2019"}, {0x93, "\u201C"},
      {0x94, "\u201D"}, {0x95, "\u2022"}, {0x96, "\u2013"}, {0x97, "\u2014"}, {0x99, "\u2122"}};
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  if (c < 0xA0) {
    for (const auto& w : kWindows)
      if (w.b == c) {
        out += w.u;
        return;
      }
    out += '?';
    return;
  }
  out += static_cast<char>(0xC0 | (c >> 6));
  out += static_cast<char>(0x80 | (c & 0x3F));
}

bool print_letter(unsigned char c) {
  return qor::is_letter(c) || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}
unsigned char lower(unsigned char c) {
  if (qor::is_upper(c)) return static_cast<unsigned char>(c + 0x20);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 0x20);
  return c;
}
unsigned char upper(unsigned char c) {
  if (qor::is_lower(c)) return static_cast<unsigned char>(c - 0x20);
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
  return c;
}

// A reading made print: check is what the forward translation reads to
// give the braille back, shown what a reader sees.
struct Print {
  std::string check;  // the table's 8-bit set
  std::string shown;  // UTF-8
  std::size_t unread = 0;
};

// The importers' markers a reading may hold, and how print shows them.
struct Marker {
  const char* code;  // after the format start; '?' any typeform letter
  const char* open;
};
const Marker kMarkers[] = {{"EW?", ""}, {"EP?", ""}, {"EL?", ""}, {"EE?", ""},
                           {"TN", "[TN: "}, {"TE", "]"}, {"LI", "\u2022"}};

const char* typeform_mark(char t) { return t == 'B' ? "**" : t == 'U' ? "_" : "*"; }

// The marker of text at i (after its format start), or null.
const Marker* marker_at(std::string_view text, std::size_t i) {
  for (const Marker& m : kMarkers) {
    std::size_t n = std::strlen(m.code);
    if (i + 1 + n > text.size()) continue;
    bool ok = true;
    for (std::size_t k = 0; k < n && ok; ++k) {
      const char want = m.code[k];
      const char got = static_cast<char>(qor::to_upper(static_cast<unsigned char>(text[i + 1 + k])));
      ok = want == '?' ? (got == 'I' || got == 'B' || got == 'U') : got == want;
    }
    if (ok) return &m;
  }
  return nullptr;
}

// carry: what goes on from the words before (kCarryCaps, kCarryEmphasis);
// carry_left: what goes on after this one.
Print make_print(const BackTable& t, std::string_view text, int carry, int& carry_left) {
  const bool caps_all = (carry & kCarryCaps) != 0;
  bool emphasis_open = (carry & kCarryEmphasis) != 0;
  Print p;
  enum { NONE, LETTER, WORD, PASSAGE } caps = caps_all ? PASSAGE : NONE;
  std::string word_close;  // the mark that ends an emphasised word
  bool word_letters = false;  // the emphasised word has begun
  std::string unread;      // a run of cells with no reading
  bool letter_sign_caps = false;  // capitals begun by the letter sign, where the code has no capital signs
  auto flush_unread = [&] {
    if (unread.empty()) return;
    p.shown += BACK_UNREAD_OPEN;
    for (char c : unread) p.shown += ascii_to_unicode_braille(static_cast<unsigned char>(c));
    p.shown += BACK_UNREAD_CLOSE;
    p.check += unread;  // never checks: such a reading is not compared
    p.unread += unread.size();
    unread.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == kUnread && i + 1 < text.size()) {
      unread += text[++i];
      continue;
    }
    flush_unread();
    if (t.capsign != 0 && c == t.capsign) {
      std::size_t k = 1;
      while (i + k < text.size() && static_cast<unsigned char>(text[i + k]) == t.capsign) ++k;
      if (!t.caps_words) p.check.append(k, static_cast<char>(c));  // a capital sign by hand
      i += k - 1;
      if (caps != PASSAGE) caps = k == 1 ? LETTER : k == 2 || !t.caps_words ? WORD : PASSAGE;
      continue;
    }
    if (c == 0x1E) {  // the capitals' terminator
      caps = NONE;
      continue;
    }
    if (t.alphanumsign != 0 && c == t.alphanumsign) {  // before capitals and digits
      caps = WORD;
      letter_sign_caps = true;
      continue;
    }
    if (t.format_start != 0 && c == t.format_start) {
      if (const Marker* m = marker_at(text, i)) {
        std::size_t n = 1 + std::strlen(m->code);
        const char tf = static_cast<char>(qor::to_upper(static_cast<unsigned char>(text[i + n - 1])));
        if (i + n < text.size() && text[i + n] == ' ' && (m->code[1] == 'W' || m->code[1] == 'P' ||
                                                          m->code[1] == 'L' || m->code[0] == 'T'))
          ++n;  // the blank it takes
        p.check.append(text.substr(i, n));
        if (m->code[1] == 'L' || (m->code[1] == 'W' && emphasis_open)) {
          // The last word of a passage that no terminator ends (a code whose
          // word and last-word signs are one): the passage ends with it.
          word_close = typeform_mark(tf);
          word_letters = false;
          emphasis_open = false;
        } else if (m->code[1] == 'W') {
          p.shown += typeform_mark(tf);
          word_close = typeform_mark(tf);
          word_letters = false;
        } else if (m->code[1] == 'P') {
          p.shown += typeform_mark(tf);
          emphasis_open = true;
        } else if (m->code[1] == 'E' && m->code[0] == 'E') {
          p.shown += typeform_mark(tf);
          emphasis_open = false;
        } else {
          p.shown += m->open;
        }
        i += n - 1;
        continue;
      }
    }
    // An emphasised word ends where its letters and digits do ("*best*.").
    if (!word_close.empty() && word_letters && !print_letter(c) && !qor::is_digit(c) && c != '\'' &&
        c != '-') {
      p.shown += word_close;
      word_close.clear();
    }
    if (!word_close.empty() && (print_letter(c) || qor::is_digit(c))) word_letters = true;
    if (print_letter(c)) {
      const bool big = caps != NONE;
      if (caps == LETTER) caps = NONE;
      const unsigned char shown = big ? upper(c) : lower(c);
      // A code without capital signs writes its letter sign before a word
      // in capitals where a number follows ("SORT(1)"): the capitals are
      // what the forward translation reads.
      p.check += static_cast<char>((t.caps_words && !caps_all) || letter_sign_caps ? shown : lower(c));
      append_print(shown, p.shown);
      continue;
    }
    if (caps == WORD || caps == LETTER) caps = NONE;
    if (caps == NONE) letter_sign_caps = false;
    p.check += static_cast<char>(c);
    append_print(c, p.shown);
  }
  flush_unread();
  p.shown += word_close;
  carry_left = (caps == PASSAGE ? kCarryCaps : 0) | (emphasis_open ? kCarryEmphasis : 0);
  return p;
}

// How unlikely a word's print is where signs read two ways: punctuation
// rather than letters (";" for "be", "h,d" for "head"), a closing bracket
// that nothing opened, an opening one that nothing follows ("(c(" for
// "(c)", where both brackets are one sign), a digit right after a letter
// ("were1)" for "(1)"), a letter after a number's comma ("1,jjj").
int unlikely_print(std::string_view w) {
  int score = 0;
  int open = 0;
  auto alnum = [](char c) { return print_letter(static_cast<unsigned char>(c)) || qor::is_digit(c); };
  for (std::size_t i = 0; i < w.size(); ++i) {
    const char c = w[i];
    if (qor::is_digit(c) && i > 0 && print_letter(static_cast<unsigned char>(w[i - 1]))) score += 1;
    // Letters a to j after a number's comma or point are its digits ("1,000").
    if (print_letter(static_cast<unsigned char>(c)) && i >= 2 && (w[i - 1] == ',' || w[i - 1] == '.') &&
        qor::is_digit(w[i - 2]))
      score += 4;
    if (alnum(c) || c == ' ') continue;
    score += 1;
    const bool before = i > 0 && alnum(w[i - 1]);
    const bool after = i + 1 < w.size() && alnum(w[i + 1]);
    if (std::strchr("([{", c) != nullptr) {
      ++open;
      if (w.find_first_of(")]}", i) == std::string_view::npos &&
          std::none_of(w.begin() + static_cast<std::ptrdiff_t>(i), w.end(), alnum))
        score += 4;
    }
    if (std::strchr(")]}", c) != nullptr) {
      if (open == 0) score += 2;
      else --open;
    }
    if (std::strchr(",;:!?\"", c) != nullptr && before && after) score += 2;
    // Initials: a word sign read before a point and a letter standing alone
    // ("every.g." for "e.g.", "People.M." for "P.M.").
    if (c == '.' && i >= 2 && print_letter(static_cast<unsigned char>(w[i - 1])) &&
        print_letter(static_cast<unsigned char>(w[i - 2])) && i + 2 < w.size() &&
        print_letter(static_cast<unsigned char>(w[i + 1])) && w[i + 2] == '.')
      score += 2;
  }
  // A doubled letter read where the full stop or a bracket shares its sign
  // ("fsfddorg" for "fsf.org", "authorggness)" for "author(s)"): English
  // doubles d and g after a vowel, and before a vowel, l, r, s, y or the
  // word's end.
  auto vowel = [](char c) { return std::strchr("aeiouyAEIOUY", c) != nullptr; };
  for (std::size_t i = 1; i + 1 < w.size(); ++i) {
    const char c = w[i];
    if ((c != 'd' && c != 'g') || w[i + 1] != c) continue;
    const char before = w[i - 1];
    const char after = i + 2 < w.size() ? w[i + 2] : ' ';
    if ((print_letter(static_cast<unsigned char>(before)) && !vowel(before)) ||
        (print_letter(static_cast<unsigned char>(after)) && !vowel(after) && std::strchr("lrsyhLRSYH", after) == nullptr))
      score += 4;
  }
  // The British number sign inside a word is also "ble": a run of two or
  // more of the letters a to j after it to the word's end is the number
  // ("cpbleajdg" for "cp1047"), where one is a word's ending ("troubled").
  for (std::size_t i = w.find("ble"); i != std::string_view::npos; i = w.find("ble", i + 1)) {
    if (i == 0 || !print_letter(static_cast<unsigned char>(w[i - 1]))) continue;
    std::size_t k = i + 3;
    while (k < w.size() && w[k] >= 'a' && w[k] <= 'j') ++k;
    if (k - (i + 3) >= 2 && (k == w.size() || !print_letter(static_cast<unsigned char>(w[k])))) score += 4;
  }
  // A dash read with the blank after it ("-- sort=word") before a
  // command's long option ("--sort=word", "--no-group").
  if (w.substr(0, 3) == "-- " && w.find_first_of("=[-", 3) != std::string_view::npos) score += 2;
  // A quotation mark standing alone, where a word reads (",8": "His").
  if (w.size() == 1 && std::strchr("'\"\x91\x92\x93\x94", w[0]) != nullptr) score += 2;
  return score;
}

// The best reading of one braille word (no blanks): the reading with the
// fewest signs whose forward braille is the word; else the reading with the
// fewest signs; cells no reading covers kept as braille.
std::string read_word(BackTranslator& bt, const BackTable& t, std::string_view cells, int carry,
                      int& carry_left, std::size_t& unread) {
  std::priority_queue<Node, std::vector<Node>, Later> open;
  std::unordered_map<std::string, int> visits;
  std::unordered_set<std::string> seen;
  unsigned long seq = 0;
  Node start;
  start.sv = t.word_state;
  open.push(start);
  std::string first_shown;
  bool have_first = false;
  int first_carry = 0;
  // The readings that translate back the same, best kept: the fewest
  // characters outside ASCII, then the fewest signs and likeliest print, then the most words ("of the", not "ofthe"),
  // then the first found.
  bool have_best = false;
  std::tuple<std::size_t, int, std::size_t> best_key;
  std::string best_shown;
  int best_carry = 0;
  int best_cost = 0;
  int checks = 0;
  std::size_t steps = 0;
  const std::string target(cells);
  while (!open.empty() && steps < kMaxSteps) {
    Node n = open.top();
    open.pop();
    ++steps;
    if (have_best && n.cost > best_cost + kCostWindow) break;
    if (n.pos == cells.size()) {
      if (!needs_end_well(n.needs)) continue;
      int left = 0;
      Print p = make_print(t, n.text, carry, left);
      if (p.unread > 0) {
        if (have_first || have_best) break;
        carry_left = left;
        unread = p.unread;
        return p.shown;
      }
      if (back_forward(bt.forward, t, p.check) == target) {
        const std::size_t wide = static_cast<std::size_t>(
            std::count_if(p.check.begin(), p.check.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }));
        const auto spaces = static_cast<std::size_t>(std::count(p.check.begin(), p.check.end(), ' '));
        // A hyphen and a letter marked as one begin a command's option
        // ("-l"), where the same cells read as a prefix contraction and a
        // word ending ("comful", "comness") that form no word.
        // So does a hyphen whose prefix reading ("com") a letter follows
        // that no English word has there ("comtitle", "comlt").
        const bool no_com_word = !t.option_start.empty() && target[0] == t.option_start[0] &&
                                 p.check.size() > 3 && p.check.compare(0, 3, "com") == 0 &&
                                 std::strchr("cdghjklnqstvwxyz", p.check[3]) != nullptr;
        const int option = !t.option_start.empty() && target.size() > 2 &&
                                   (target.compare(0, t.option_start.size(), t.option_start) == 0 || no_com_word) &&
                                   p.check[0] != '-'
                               ? 3
                               : 0;
        // After a command's option on the line ("-a, --all"), a dash that
        // joins the next word is a long option's, without the blank.
        const int long_option = bt.after_option && p.check.compare(0, 3, "-- ") == 0 ? 3 : 0;
        const auto key = std::make_tuple(wide, n.cost + unlikely_print(p.check) + option + long_option, ~spaces);
        if (!have_best) best_cost = n.cost;
        if (!have_best || key < best_key) {
          have_best = true;
          best_key = key;
          best_shown = p.shown;
          best_carry = left;
        }
      } else if (!have_first) {
        have_first = true;
        first_shown = p.shown;
        first_carry = left;
      }
      if (++checks >= kMaxChecks) break;
      continue;
    }
    // The same print by another path adds nothing; a state reached by many
    // prints keeps the cheapest few.
    const std::string key = state_key(n);
    if (!seen.insert(key + '\0' + n.text).second) continue;
    if (++visits[key] > kVisitsPerState) continue;
    const auto b = static_cast<unsigned char>(cells[n.pos]);
    for (std::size_t ri : t.by_first_cell[b]) {
      const BackRule& r = t.rules[ri];
      if (cells.compare(n.pos, r.sign.size(), r.sign) != 0) continue;
      if (r.shift == 0 && n.zero) continue;
      if (!may_fire(t, r.iclass, n.sv)) continue;
      if (std::any_of(r.unless.begin(), r.unless.end(),
                      [&](char c) { return may_fire(t, static_cast<unsigned char>(c), n.sv); }))
        continue;
      Node m;
      m.needs = n.needs;
      const std::string_view consumed = std::string_view(r.match).substr(0, r.shift);
      if (!meet_needs(t, m.needs, consumed)) continue;
      m.cost = n.cost + r.cost;
      m.pos = n.pos + r.sign.size();
      // A mark read with the blank after it (a dash that joins the next
      // word) where print would have none: within a word ("software--to"),
      // at the word's end, or before the same sign again (a rule of dashes).
      if (r.match.size() > 1 && r.match.back() == ' ' && r.shift == r.match.size() &&
          !print_letter(static_cast<unsigned char>(r.match[0])) &&
          ((!n.text.empty() && n.text.back() != ' ' && n.text.back() != r.match[0]) || m.pos == cells.size() ||
           cells.compare(m.pos, r.sign.size(), r.sign) == 0))
        m.cost += 2;
      // A short form after letters of the same word ("crabout" for "crab",
      // "tabout" for "tab") only where the letters do not read.
      if (r.short_form && !n.text.empty() && print_letter(static_cast<unsigned char>(n.text.back()))) m.cost += 3;
      // Nor in brackets right after a word's letters: "lite(tm)", not
      // "lite(tomorrow)".
      if (r.short_form && n.text.size() >= 2 && (n.text.back() == '(' || n.text.back() == '[') &&
          print_letter(static_cast<unsigned char>(n.text[n.text.size() - 2])))
        m.cost += 3;
      m.sv = n.sv;
      adjust(t, r.iclass, m.sv);
      m.text = n.text;
      m.text += consumed;
      m.zero = r.shift == 0;
      Need ahead;
      ahead.str = r.match.substr(r.shift);
      ahead.rcc = r.rcc == ' ' ? 0 : r.rcc;
      if (!ahead.str.empty() || ahead.rcc != 0) m.needs.push_back(ahead);
      for (char nb : r.not_before) {
        Need no;
        no.str = r.match.substr(r.shift);
        no.rcc = static_cast<unsigned char>(nb);
        no.negative = true;
        m.needs.push_back(no);
      }
      m.seq = ++seq;
      open.push(std::move(m));
    }
    // The cell unread: dear, so taken only where nothing else reads on.
    {
      Node m = n;
      m.cost = n.cost + kUnreadCost;
      m.pos = n.pos + 1;
      m.text += static_cast<char>(kUnread);
      m.text += static_cast<char>(b);
      m.zero = false;
      m.needs.clear();
      m.seq = ++seq;
      open.push(std::move(m));
    }
  }
  if (have_best) {
    carry_left = best_carry;
    return best_shown;
  }
  if (have_first) {
    ++bt.unchecked;
    carry_left = first_carry;
    return first_shown;
  }
  // Nothing reads: the word as braille.
  std::string shown = BACK_UNREAD_OPEN;
  for (char c : cells) shown += ascii_to_unicode_braille(static_cast<unsigned char>(c));
  shown += BACK_UNREAD_CLOSE;
  unread = cells.size();
  carry_left = carry;
  return shown;
}

// The signs of the capitals passage's opening and terminator: three of the
// capital sign, and the sign the table writes for the terminator.
std::string capital_sign(const BackTable& t) {
  for (const BackRule& r : t.rules)
    if (!r.match.empty() && static_cast<unsigned char>(r.match[0]) == t.capsign && r.shift == 1 &&
        r.sign.size() == 1)
      return r.sign;
  return std::string();
}
std::string terminator_sign(const BackTable& t) {
  for (const BackRule& r : t.rules)
    if (r.match == "\x1E") return r.sign;
  return std::string();
}

// UEB's grade 1 indicators, which a pupil's grade 2 braille may hold: the
// symbol indicator (the sign before a letter standing alone) twice before a
// word, three times before a passage that its terminator (the indicator and
// dots 3) ends. The table writes them only as the symbol indicator, which
// its rules read; the word and passage are read in grade 1.
const BackTable* grade1_reading(BackTranslator& bt, std::string_view& w) {
  const BackTable& t = bt.table;
  if (!t.caps_words || t.grade != 2) return &t;
  std::string g1;
  for (const BackRule& r : t.rules)
    if (r.match == "B" && r.sign.size() == 2 && r.sign[1] == 'B') g1 = r.sign.substr(0, 1);
  if (g1.empty()) return &t;
  const std::string word = g1 + g1, passage = word + g1, term = g1 + "'";
  bool in_passage = bt.grade1_passage;
  if (w.size() > passage.size() && w.substr(0, passage.size()) == passage) {
    w.remove_prefix(passage.size());
    in_passage = bt.grade1_passage = true;
  } else if (!in_passage && w.size() > word.size() && w.substr(0, word.size()) == word &&
             w.substr(word.size(), 1) != g1) {
    w.remove_prefix(word.size());
    in_passage = true;  // this word only
  }
  if (!in_passage) return &t;
  if (bt.grade1_passage && w.size() > term.size() && w.substr(w.size() - term.size()) == term) {
    w.remove_suffix(term.size());
    bt.grade1_passage = false;
  }
  if (bt.grade1 == nullptr) {
    bt.grade1 = std::make_unique<BackTable>();
    if (!back_table_from_loaded(*bt.grade1, bt.forward, 1)) return &t;
  }
  return bt.grade1.get();
}

std::string translate_word(BackTranslator& bt, std::string_view cells) {
  std::string_view w = cells;
  const BackTable& t = *grade1_reading(bt, w);
  bool caps_all = false, closes = false;
  if (t.caps_words) {
    const std::string cap = capital_sign(t);
    const std::string opening = cap + cap + cap;
    const std::string term = terminator_sign(t);
    if (!cap.empty() && w.size() > opening.size() && w.substr(0, opening.size()) == opening) {
      w.remove_prefix(opening.size());
      bt.caps_passage = true;
    }
    caps_all = bt.caps_passage;
    if (caps_all && !term.empty() && w.size() > term.size() && w.substr(w.size() - term.size()) == term) {
      w.remove_suffix(term.size());
      closes = true;
    }
  }
  const int carry = (caps_all ? kCarryCaps : 0) | (bt.emphasis_passage ? kCarryEmphasis : 0);
  const std::string key = std::string(1, static_cast<char>('0' + carry)) + static_cast<char>('0' + t.grade) +
                          (bt.after_option ? "o" : "-") + std::string(w);
  auto hit = bt.memo.find(key);
  if (hit == bt.memo.end()) {
    BackTranslator::Reading r;
    const unsigned long before = bt.unchecked;
    r.shown = read_word(bt, t, w, carry, r.carry_left, r.unread);
    r.unchecked = bt.unchecked != before;
    bt.unchecked = before;
    hit = bt.memo.emplace(key, std::move(r)).first;
  }
  bt.unread_cells += hit->second.unread;
  if (hit->second.unchecked) ++bt.unchecked;
  const int left = hit->second.carry_left;
  const std::string shown = hit->second.shown;
  bt.caps_passage = t.caps_words && (left & kCarryCaps) != 0 && !closes;
  bt.emphasis_passage = (left & kCarryEmphasis) != 0;
  return shown;
}

}  // namespace

void back_report_unread(const std::string& where, unsigned long cells, qor::Place place, std::FILE* lines) {
  char message[160];
  std::snprintf(message, sizeof message, "%s: %lu cell%s with no reading, kept as braille", where.c_str(), cells,
                cells == 1 ? "" : "s");
  qor::report(qor::Code::back_unread_cells, message, "", std::move(place), lines);
}

std::string back_braille_ascii(std::string_view line) {
  static constexpr char kCells[] = " A1B'K2L@CIF/MSP\"E3H9O6R^DJG>NTQ,*5<-U8V.%[$+X!&;:4\\0Z7(_?W]#Y)=";
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto c = static_cast<unsigned char>(line[i]);
    if (c == 0xE2 && i + 2 < line.size() && (static_cast<unsigned char>(line[i + 1]) & 0xFC) == 0xA0 &&
        (static_cast<unsigned char>(line[i + 2]) & 0xC0) == 0x80) {
      const int dots = ((static_cast<unsigned char>(line[i + 1]) & 0x03) << 6) |
                       (static_cast<unsigned char>(line[i + 2]) & 0x3F);
      if (dots < 64) {
        out += kCells[dots];
        i += 2;
        continue;
      }
    }
    if (c >= 0x60 && c <= 0x7E) {
      out += static_cast<char>(c - 0x20);  // a-z and ` { | } ~: the same cells
      continue;
    }
    out += static_cast<char>(c);
  }
  return out;
}

namespace {

// The code point of a Unicode name (any case), 0 for none: the names of the
// planes that hold the notes' characters, read once.
char32_t code_point_named(const std::string& name) {
  static const std::unordered_map<std::string, char32_t> kByName = [] {
    std::unordered_map<std::string, char32_t> m;
    char buf[128];
    for (char32_t cp = 0x20; cp < 0x30000; ++cp)
      if ((cp < 0xD800 || cp > 0xF8FF) && unicode_name(cp, buf, sizeof buf)) m.emplace(buf, cp);
    return m;
  }();
  std::string key;
  for (char c : name) key += static_cast<char>(qor::to_upper(static_cast<unsigned char>(c)));
  auto it = kByName.find(key);
  return it == kByName.end() ? 0 : it->second;
}


// The forward translation writes a character it has no sign for as a
// transcriber's note: the sign for a symbol without one, then the
// character's Unicode name ("[TN: ⟦⠈⠼⟧ grave accent]"). Such a note is the
// character again, and its cells are no longer unread.
std::string character_notes(BackTranslator& bt, std::string print) {
  static const std::string open = std::string("[TN: ") + BACK_UNREAD_OPEN;
  std::size_t at = 0;
  while ((at = print.find(open, at)) != std::string::npos) {
    const std::size_t close = print.find(BACK_UNREAD_CLOSE, at + open.size());
    if (close == std::string::npos) break;
    const std::size_t name_at = close + std::strlen(BACK_UNREAD_CLOSE) + 1;
    const std::size_t end = print.find(']', name_at);
    if (end == std::string::npos || name_at > end || print[name_at - 1] != ' ') {
      ++at;
      continue;
    }
    const std::string name = print.substr(name_at, end - name_at);
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return qor::is_letter(c) || qor::is_digit(c) || c == ' ' || c == '-';
    });
    const char32_t cp = plain ? code_point_named(name) : 0;
    if (cp == 0) {
      at = end;
      continue;
    }
    // Each cell between the marks is three bytes of Unicode braille.
    const std::size_t cells = (close - at - open.size()) / 3;
    bt.unread_cells -= std::min<unsigned long>(bt.unread_cells, cells);
    std::string ch;
    append_utf8(ch, cp);
    print.replace(at, end + 1 - at, ch);
    at += ch.size();
  }
  return print;
}

// A command's option as print has it: "-a", "-a,", "--all".
bool is_option(const std::string& w) {
  const std::size_t k = w.size() > 2 && w[0] == '-' && w[1] == '-' ? 2 : 1;
  return w.size() > k && w[0] == '-' && print_letter(static_cast<unsigned char>(w[k]));
}

}  // namespace

std::string back_translate_line(BackTranslator& bt, std::string_view braille) {
  const std::string cells = back_braille_ascii(braille);
  std::string print;
  std::size_t i = 0;
  bt.after_option = false;
  auto is_word_cell = [](unsigned char c) { return c != ' ' && braille_dots(c) >= 0; };
  while (i < cells.size()) {
    const auto c = static_cast<unsigned char>(cells[i]);
    if (!is_word_cell(c)) {
      print += static_cast<char>(c);
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < cells.size() && is_word_cell(static_cast<unsigned char>(cells[j]))) ++j;
    // A very long word (a rule of dashes, a web address) is read in pieces,
    // cut after a hyphen or stroke where one is near, else between letters:
    // the search for the readings of one piece stays small.
    while (j - i > kLongWord) {
      std::size_t cut = 0;
      for (std::size_t k = i + kLongWord; k > i + kLongWord / 2 && cut == 0; --k)
        if (cells[k - 1] == '-' || cells[k - 1] == '/') cut = k;
      // Else between two letters, which no sign of two cells spans as often.
      for (std::size_t k = i + kLongWord; k > i + kLongWord / 2 && cut == 0; --k)
        if (qor::is_upper(cells[k - 1]) && qor::is_upper(cells[k])) cut = k;
      if (cut == 0) cut = i + kLongWord;
      print += translate_word(bt, std::string_view(cells).substr(i, cut - i));
      i = cut;
    }
    const std::string word = translate_word(bt, std::string_view(cells).substr(i, j - i));
    print += word;
    bt.after_option = is_option(word);
    i = j;
  }
  return print.find("[TN: ") == std::string::npos ? print : character_notes(bt, std::move(print));
}

int back_translate_stream(BackTranslator& bt, std::FILE* in, std::FILE* out, std::FILE* lines,
                          const std::string& source) {
  std::string line;
  unsigned long lineno = 0;
  int c;
  bool more = true;
  while (more) {
    line.clear();
    while ((c = std::getc(in)) != EOF && c != '\n') line += static_cast<char>(c);
    if (c == EOF) {
      more = false;
      if (std::ferror(in)) return 1;
      if (line.empty()) break;
    }
    ++lineno;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const unsigned long before = bt.unread_cells;
    const std::string print = back_translate_line(bt, line);
    if (bt.unread_cells != before) back_report_unread("line " + std::to_string(lineno), bt.unread_cells - before,
                                                      qor::Place{source, lineno, 0}, lines);
    std::fwrite(print.data(), 1, print.size(), out);
    std::fputc('\n', out);
    if (std::ferror(out)) return 3;
  }
  return std::fflush(out) == 0 ? 0 : 3;
}
