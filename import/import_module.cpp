// The importers' module (qor_importers.so): the one entry QORONDEL finds by
// name; every other symbol stays inside.
#include "import_module.h"

#include <new>
#include <string>

#include "importers.h"

extern "C" __attribute__((visibility("default"))) void qor_import_document(const char* name, int format,
                                                                            int line_width, qor_import_sink sink,
                                                                            void* context) noexcept {
  bool ok = false;
  std::string coded, error;
  try {
    ok = qor::import::import_file(name, static_cast<qor::import::Format>(format), coded, error, line_width);
  } catch (const std::bad_alloc&) {
    coded = std::string();
    sink(context, -1, "", 0);
    return;
  }
  if (ok)
    sink(context, 1, coded.data(), coded.size());
  else
    sink(context, 0, error.c_str(), error.size());
}
