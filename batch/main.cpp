#include <cstdio>

#include "batch.h"
#include "shared.h"

// The platform's checked file calls report here; qorbatch itself opens
// files through them only for look-ups, so a plain line is enough.
void QOR_Error(const char* msg, const char* Module, short /*row*/, short /*col*/) {
  std::fprintf(stderr, "qorbatch: %s (%s)\n", msg, Module);
}

int main(int argc, char** argv) { return qorbatch::qorbatch_main(argc, argv); }
