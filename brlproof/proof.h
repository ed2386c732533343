// A proof copy for sighted readers: an embosser-formatted file written as
// Unicode braille with the same pages and lines.
#pragma once

#include <cstdio>

// The line that stands for a page break under --page-rule: 40 box-drawing
// rules (U+2500), one for each cell of a standard braille line.
extern const char proof_page_rule[];

struct proof_stats {
  unsigned long pages;  // pages begun
  // Bytes that are no braille cell: how often, and where first.
  unsigned long bad[256];
  unsigned long first_page[256];
  unsigned long first_line[256];
};

// Copies in to out: each cell becomes Unicode braille, CR LF (and a bare
// LF) becomes LF, a form feed stays, or becomes the page rule on a line of
// its own when page_rule is set; any other byte is written as "?" and
// counted in st. Returns 0, 1 after a read error, 2 after a write error.
int make_proof(FILE* in, FILE* out, bool page_rule, proof_stats& st);

// One line on err per distinct byte that was no cell.
void report_bad_bytes(const proof_stats& st, FILE* err);
