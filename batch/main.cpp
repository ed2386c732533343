#include <cstdio>

#include "batch.h"
#include "shared.h"
#include "standard_output.h"

// The platform's checked file calls report here; qorbatch itself opens
// files through them only for look-ups, so a plain line is enough.
void QOR_Error(const char* msg, const char* Module, short /*row*/, short /*col*/) {
  std::fprintf(stderr, "qorbatch: %s (%s)\n", msg, Module);
}

// The summary table is its output: one not written fails the run.
int main(int argc, char** argv) {
  return qor::finish_standard_output("qorbatch", qorbatch::qorbatch_main(argc, argv), qorbatch::kSomeFailed);
}
