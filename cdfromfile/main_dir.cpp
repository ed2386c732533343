// For a shell function: the messages go to the error output, and standard
// output carries only the directory reached.
#include <cstdio>

#include "cdfromfile.h"

int main(int argc, char** argv) { return cdfromfile(argc, argv, stderr, true); }
