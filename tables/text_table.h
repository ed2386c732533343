// The text table file written by a table author, and its parser.
#pragma once

#include <cstdio>
#include <string_view>

// Parses the text table named textfilename (opened in text mode) into the
// model, links the contraction groups and checks everything. Returns 1, or
// 0 after reporting as "qoinit"; the model is then partly filled and must
// not be written.
int readtext(const char* textfilename);

// The parser's core on an open stream that already reads in text mode; does
// not close it.
int readtext_stream(FILE* f);

// Parses a text table held in memory, read in text mode as if from a file.
// For tests that need a small table inline.
int readtext_string(std::string_view text);

// Computes the branch links of the entries first..last (1-based, inclusive)
// of one group of the contraction table.
void link_group(int first, int last);
