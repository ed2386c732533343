// QORONDEL: translates a document into braille and formats it for the
// embosser.
#include <csignal>
#include <cstdio>
#include <new>

#include "auto_process.h"
#include "shared.h"
#include "source_import.h"

int main(int argc, char** argv) {
  // A reader of the progress that goes away must not end the run: the
  // files are written and checked all the same.
  std::signal(SIGPIPE, SIG_IGN);
  int status;
  try {
    status = QorondelMain(argc, argv);
  } catch (const std::bad_alloc&) {
    // Whatever phase it was in: its outputs go when the program ends.
    remove_imported_source();
    QOR_Error("Not enough memory to go on: the run stopped", "main", -1, -1);
    status = kExitMemory;
  }
  std::fflush(stdout);
  return status;
}
