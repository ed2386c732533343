// qortrans's error box: the same framed message as QORONDEL's, but on
// standard error, so that standard output carries nothing but braille.
#include <cstdio>

#include "shared.h"

void QOR_Error(const char* msg, const char* Module, short /*row*/, short /*col*/) {
  std::fprintf(stderr, "\n **** QOR Error Message ****");
  std::fprintf(stderr, "\n in function %s", Module);
  std::fprintf(stderr, "\n error : %s\n", msg);
}
