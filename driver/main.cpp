// QORONDEL: translates a document into braille and formats it for the
// embosser.
#include <cstdio>

#include "auto_process.h"

int main(int argc, char** argv) {
  int status = QorondelMain(argc, argv);
  std::fflush(stdout);
  return status;
}
