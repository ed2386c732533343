#include "proof.h"

#include <string>

#include "unicode_braille.h"

const char proof_page_rule[] =
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500"
    "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500";

namespace {

struct Where {
  unsigned long page = 1;
  unsigned long line = 1;
  bool line_start = true;
};

void note_bad(proof_stats& st, const Where& w, unsigned char c) {
  if (st.bad[c]++ == 0) {
    st.first_page[c] = w.page;
    st.first_line[c] = w.line;
  }
}

}  // namespace

int make_proof(FILE* in, FILE* out, bool page_rule, proof_stats& st) {
  st = proof_stats{};
  Where w;
  std::string buf;
  bool page_open = false;  // something of the current page has been read
  int ch;
  while ((ch = getc(in)) != EOF) {
    auto c = static_cast<unsigned char>(ch);
    if (!page_open) {
      page_open = true;
      ++st.pages;
    }
    if (c == '\r') {
      int next = getc(in);
      if (next == '\n') {
        c = '\n';
      } else {
        if (next != EOF) ungetc(next, in);
        note_bad(st, w, c);
        buf += '?';
        w.line_start = false;
        continue;
      }
    }
    if (c == '\n') {
      buf += '\n';
      ++w.line;
      w.line_start = true;
    } else if (c == '\f') {
      if (page_rule) {
        if (!w.line_start) buf += '\n';
        buf += proof_page_rule;
        buf += '\n';
      } else {
        buf += '\f';
      }
      ++w.page;
      w.line = 1;
      w.line_start = true;
      page_open = false;
    } else {
      std::string one(1, static_cast<char>(c));
      if (unicode_braille_line(one, buf) != 0) note_bad(st, w, c);
      w.line_start = false;
    }
    if (buf.size() >= 4096) {
      if (fwrite(buf.data(), 1, buf.size(), out) != buf.size()) return 2;
      buf.clear();
    }
  }
  if (ferror(in)) return 1;
  if (!buf.empty() && fwrite(buf.data(), 1, buf.size(), out) != buf.size()) return 2;
  if (fflush(out) != 0 || ferror(out)) return 2;
  return 0;
}

void report_bad_bytes(const proof_stats& st, FILE* err) {
  for (int c = 0; c < 256; ++c) {
    if (st.bad[c] == 0) continue;
    std::fprintf(err, "brlproof: byte 0x%02X is no braille cell, shown as ?: %lu time%s, first on page %lu, line %lu\n",
                 static_cast<unsigned>(c), st.bad[c], st.bad[c] == 1 ? "" : "s", st.first_page[c], st.first_line[c]);
  }
}
