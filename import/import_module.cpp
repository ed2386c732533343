// The importers' module (qor_importers.so): the one entry QORONDEL finds by
// name; every other symbol stays inside.
#include "import_module.h"

#include <new>
#include <string>
#include <utility>

#include "importers.h"

extern "C" __attribute__((visibility("default"))) void qor_import_document(const char* name, int format,
                                                                            int options, int notes,
                                                                            int line_width,
                                                                            qor_import_sink sink,
                                                                            qor_import_meta_sink meta,
                                                                            void* context) noexcept {
  bool ok = false;
  std::string coded, error;
  qor::document::Metadata known;
  try {
    const auto placement = notes >= 0 && notes <= 2 ? static_cast<qor::document::NotePlacement>(notes)
                                                    : qor::document::NotePlacement::paragraph;
    ok = qor::import::import_file(name, static_cast<qor::import::Format>(format), coded, error, &known,
                                  (options & QOR_IMPORT_NO_PRINTED_CONTENTS) != 0, placement, line_width);
  } catch (const std::bad_alloc&) {
    coded = std::string();
    sink(context, -1, "", 0);
    return;
  }
  if (ok && meta != nullptr) {
    const std::pair<const char*, const std::string*> named[] = {
        {"title", &known.title}, {"author", &known.author}, {"language", &known.language}};
    for (const auto& [n, v] : named)
      if (!v->empty()) meta(context, n, v->c_str());
    for (const auto& [n, v] : known.other) meta(context, n.c_str(), v.c_str());
  }
  if (ok)
    sink(context, 1, coded.data(), coded.size());
  else
    sink(context, 0, error.c_str(), error.size());
}
