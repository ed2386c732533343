// QORONDEL: translates a document into braille and formats it for the
// embosser.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "auto_process.h"
#include "diagnostics.h"
#include "shared.h"
#include "source_import.h"

int main(int argc, char** argv) {
  // A reader of the progress that goes away must not end the run: the
  // files are written and checked all the same.
  std::signal(SIGPIPE, SIG_IGN);
  // A parent that reads the diagnostics as records names its descriptor.
  qor::open_diagnostics_channel(std::getenv("QOR_DIAGNOSTICS_FD"));
  int status;
  try {
    status = QorondelMain(argc, argv);
  } catch (const std::bad_alloc&) {
    // Whatever phase it was in: its outputs go when the program ends.
    remove_imported_source();
    qor::report(qor::Code::run_out_of_memory, "Not enough memory to go on: the run stopped", "main");
    status = kExitMemory;
  }
  std::fflush(stdout);
  return status;
}
