#include <cstdio>

#include "cdfromfile.h"

int main(int argc, char** argv) { return cdfromfile(argc, argv, stdout, false); }
