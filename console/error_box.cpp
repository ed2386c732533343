// QORONDEL's console error box, on standard error; what standard output
// held before it is written out first, so a console shows both in order.
#include <cstdio>

#include "shared.h"

void QOR_Error(const char* msg, const char* Module, short /*row*/, short /*col*/) {
  std::fflush(stdout);
  std::fprintf(stderr, "\n **** QOR Error Message ****");
  std::fprintf(stderr, "\n in function %s", Module);
  std::fprintf(stderr, "\n error : %s\n", msg);
}
