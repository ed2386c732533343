// The text table file written by a table author, and its parser.
#pragma once

#include <cstdio>
#include <string_view>

#include "table_model.h"

// Parses the text table named textfilename (opened in text mode) into t,
// which it clears first, links the contraction groups and checks
// everything. Returns 1, or 0 after reporting as "qoinit"; the table is then
// partly filled and must not be written.
int readtext(Table& t, const char* textfilename);

// The parser's core on an open stream that already reads in text mode; does
// not close it.
int readtext_stream(Table& t, FILE* f);

// Parses a text table held in memory, read in text mode as if from a file.
// For tests that need a small table inline.
int readtext_string(Table& t, std::string_view text);

// Computes the branch links of the entries first..last (1-based, inclusive)
// of one group of t's contraction table.
void link_group(Table& t, int first, int last);
