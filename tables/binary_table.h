// The binary table file: plain header, then the model as scrambled items.
// Every call works on one Table: the scrambling state (Table::xormask,
// Table::inc and the latches) is the table's own, so two tables load at once.
#pragma once

#include <cstdint>
#include <cstdio>

#include "table_model.h"

// Starts a load or a write: initial mask, clear latches, filepos 0.
void e_begin(Table& t);

// Reads one item of nbytes into buf, unscrambled. Returns 0, or -1 after
// reporting (and silently for every later item of the same load).
int e_read(Table& t, void* buf, std::uint16_t nbytes, FILE* f);

// Returns the unscrambled byte c to f for the next e_read. shift_mask 1
// first undoes the rotation of the 1-byte e_read that read c. Returns 0, or
// -1 after reporting.
int e_putback(Table& t, int c, FILE* f, int shift_mask);

// Writes one item of nbytes from buf, scrambled. Returns 0, or -1 after
// reporting (and silently for every later item of the same write).
int e_write(Table& t, const void* buf, std::uint16_t nbytes, FILE* f);

// Loads the binary table named binaryfilename into t (opened "rb" through
// QOR_fopen), which it clears first. Returns 1, or 0 after reporting as
// "readfrombin".
int readbin(Table& t, const char* binaryfilename);

// The loader's core on an open binary stream; does not close it.
int readbin_stream(Table& t, FILE* f);

// Writes t as a binary table to the named file ("wb"). Returns 0, or -1
// after reporting.
int writetobin(Table& t, const char* binaryfilename);

// The writer's core on an open binary stream (header and body); does not
// close it. Returns 0 or -1.
int writetobin_stream(Table& t, FILE* f);
