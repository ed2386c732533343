// Reads a drive and directory from the first line of a file and makes them
// current.
#pragma once

#include <cstdio>

// The whole program: argc and argv as main has them. Messages go to out,
// each after the bell. With report_dir, the directory reached is printed on
// standard output after a successful change. Returns the exit code: 0 when
// the file was read, 1 for a wrong argument count, a file that cannot be
// opened or standard output that could not be written, 2 for an unknown
// option (-h, --help and --version answer with 0).
int cdfromfile(int argc, char** argv, FILE* out, bool report_dir);
