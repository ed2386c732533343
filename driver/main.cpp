// QORONDEL: translates a document into braille and formats it for the
// embosser.
#include <csignal>
#include <cstdio>

#include "auto_process.h"

int main(int argc, char** argv) {
  // A reader of the progress that goes away must not end the run: the
  // files are written and checked all the same.
  std::signal(SIGPIPE, SIG_IGN);
  int status = QorondelMain(argc, argv);
  std::fflush(stdout);
  return status;
}
