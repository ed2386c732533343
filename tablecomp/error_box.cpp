// tablecomp's error box: the heading on the console, the message with the
// system's text for the current error on the error output.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "shared.h"

void QOR_Error(const char* msg, const char* Module, short /*row*/, short /*col*/) {
  int e = errno;
  std::printf("\n **** QOR Error Message ****");
  std::printf("\n in function %s", Module);
  std::printf("\n error : \n");
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s\n", msg, std::strerror(e));
  std::fflush(stderr);
}
