// The binary table file: plain header, then the model as scrambled items.
#pragma once

#include <cstdint>
#include <cstdio>

// Scrambling state: the low byte of xormask is XORed into every byte of an
// item; after each item the mask is rotated left by inc bits. Writer and
// loader start every file from the same compiled-in pair.
constexpr std::uint16_t INITIAL_XORMASK = 0xA5C3;
constexpr std::int16_t INITIAL_INC = 5;
extern std::uint16_t xormask;
extern std::int16_t inc;

// Starts a load or a write: initial mask, clear latches, filepos 0.
void e_begin();

// Reads one item of nbytes into buf, unscrambled. Returns 0, or -1 after
// reporting (and silently for every later item of the same load).
int e_read(void* buf, std::uint16_t nbytes, FILE* f);

// Returns the unscrambled byte c to f for the next e_read. shift_mask 1
// first undoes the rotation of the 1-byte e_read that read c. Returns 0, or
// -1 after reporting.
int e_putback(int c, FILE* f, int shift_mask);

// Writes one item of nbytes from buf, scrambled. Returns 0, or -1 after
// reporting (and silently for every later item of the same write).
int e_write(const void* buf, std::uint16_t nbytes, FILE* f);

// Loads the binary table named binaryfilename into the model (opened "rb"
// through QOR_fopen). Returns 1, or 0 after reporting as "readfrombin".
int readbin(const char* binaryfilename);

// The loader's core on an open binary stream; does not close it.
int readbin_stream(FILE* f);

// Writes the model as a binary table to the named file ("wb"). Returns 0,
// or -1 after reporting.
int writetobin(const char* binaryfilename);

// The writer's core on an open binary stream (header and body); does not
// close it. Returns 0 or -1.
int writetobin_stream(FILE* f);
