#include <cstdlib>

#include "diagnostics.h"
#include "qortrans.h"

int main(int argc, char** argv) {
  // A parent that reads records (qorbatch, the studio, a script) names the
  // descriptor, as for QORONDEL.
  qor::open_diagnostics_channel(std::getenv("QOR_DIAGNOSTICS_FD"));
  return qortrans_main(argc, argv);
}
