// QORONDEL's console error box.
#include <cstdio>

#include "shared.h"

void QOR_Error(const char* msg, const char* Module, short /*row*/, short /*col*/) {
  std::printf("\n **** QOR Error Message ****");
  std::printf("\n in function %s", Module);
  std::printf("\n error : %s\n", msg);
}
