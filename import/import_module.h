// The entry of the importers' module, which QORONDEL loads only for a
// document that needs importing, so that a plain text maps none of the
// importers' libraries. A C interface: no C++ object or exception crosses
// between the program and the module.
#pragma once

#include <cstddef>

// The module's file, beside the program.
#define QOR_IMPORT_MODULE "qor_importers.so"

extern "C" {

// Receives the whole coded text (ok 1), the reason the document was
// refused, naming the file (ok 0, a NUL-terminated text of size bytes), or
// word that memory ran out (ok -1, nothing).
using qor_import_sink = void (*)(void* context, int ok, const char* text, std::size_t size);

// Imports the regular file name as format (a qor::import::Format), its
// tables in columns only where they fit line_width cells, and hands the
// outcome to sink before it returns; what it hands over lives only for the
// call.
void qor_import_document(const char* name, int format, int line_width, qor_import_sink sink,
                         void* context) noexcept;

}
