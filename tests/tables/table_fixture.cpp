#include "table_fixture.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "table_model.h"

namespace tabletest {

std::string count_line(const std::string& label, const std::string& hex) {
  std::string s = label;
  s.resize(17, ' ');
  return s + " " + hex;
}

std::string entry_line(char letter, const std::string& rest, char rcc, const std::string& classes,
                       const std::string& out) {
  std::string s(1, letter);
  s += rest + "|";
  if (s.size() < 12) s.resize(12, ' ');
  s += rcc;
  s += classes;
  if (s.size() < 23) s.resize(23, ' ');
  return s + out;
}

std::vector<std::string> base_lines() {
  return {
      "Test table for the suite  v. 1.0",
      "  1 20 20 20",
      "A 2 41 01 61",
      "B 2 42 03 62",
      "C 3 43 09 63",
      "~ FF",
      count_line("Input buffer size", "0A"),
      count_line("Output size", "07"),
      count_line("Max input spaces", "02"),
      "CAPSENABLE 01 2C",
      "ALPHANUMSIGNENABLE 00 23",
      "FORMAT_START 24",
      entry_line(' ', "", ' ', "1 1", "20"),
      entry_line('A', "ND", ' ', "2 3", "2F"),
      entry_line('A', "", ' ', "2 1", "01"),
      entry_line('B', "UT", 'L', "2 3", "0354"),
      entry_line('B', "", ' ', "2 1", "03"),
      entry_line('C', "", ' ', "3 1", "09"),
      entry_line('~', "", ' ', "FF 0", ""),
      "1",
      "Right contxt L02FF",
      count_line("State variables", "02"),
      count_line("Input classes", "03"),
      "S--",
      "-RT",
      count_line("Condition lines", "02"),
      "YG- NN",
      "-Y- Y-",
  };
}

std::string join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// One line of the dump, formatted with the arguments checked.
__attribute__((format(printf, 2, 3))) static void addf(std::string& s, const char* fmt, ...) {
  char b[160];
  std::va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(b, sizeof b, fmt, ap);
  va_end(ap);
  s += b;
}

std::string dump_model(const Table& t, bool with_version) {
  std::string s;
  addf(s, "nsv %d nic %d ndtc %d nnt %d nat %d nct %d buf %d out %d sp %d\n", t.nsv, t.nic, t.ndtc, t.nnt, t.nat,
      t.nct, t.buf_size, t.out_size, t.inpspaces);
  addf(s, "caps %02X alnum %02X fmt %02X flags %04X\n", t.capsign, t.alphanumsign, t.format_start,
      t.translat_flags);
  if (with_version) addf(s, "version %s versno %s\n", t.table_version, t.table_versno);
  for (int c = 0; c < 256; ++c)
    if (t.value[c]) addf(s, "value %02X=%d\n", c, t.value[c]);
  for (int a = 0; a < t.nat && t.alphabet; ++a)
    addf(s, "alph %d: %02X ext %d class %02X %02X %02X %02X\n", a + 1, t.alphabet[a].symbol,
        t.alphabet[a].extent, t.alphabet[a].cclass, t.alphabet[a].altsg, t.alphabet[a].singsg,
        t.alphabet[a].ascsg);
  for (int k = 0; k < t.nct && t.contraction; ++k) {
    const cont& c = t.contraction[k];
    addf(s, "cont %d: [%s] [", k + 1, c.ctable ? c.ctable : "(null)");
    for (const char* b = c.tsign; b && *b; ++b) addf(s, "%02X", static_cast<unsigned char>(*b));
    addf(s, "] br %d rcc %02X ic %d sh %d\n", c.branch, c.rcc, c.iclass, c.shifno);
  }
  for (int i = 0; i < t.nsv; ++i) addf(s, "trans %d %s\n", i + 1, t.trans[i] ? t.trans[i] : "(null)");
  addf(s, "stvar %s\n", t.stvar ? t.stvar : "(null)");
  for (int i = 0; i < t.ndtc; ++i) addf(s, "cond %d %s\n", i + 1, t.cond[i] ? t.cond[i] : "(null)");
  for (int j = 0; j < t.nic; ++j) {
    int line = 0;
    for (int i = 0; i < t.ndtc; ++i)
      if (t.decis[j] && t.decis[j] == t.cond[i]) line = i + 1;
    addf(s, "decis %d -> %d\n", j + 1, line);
  }
  for (int i = 0; i < t.nnt; ++i) {
    addf(s, "rcc %c:", t.nonter[i]);
    for (int j = 0; j < RCCROW; ++j) addf(s, " %02X", t.rcclas[i][j]);
    s += "\n";
  }
  return s;
}

std::string box(const std::string& function, const std::string& msg) {
  return "\n **** QOR Error Message ****\n in function " + function + "\n error : " + msg + "\n";
}

}  // namespace tabletest
