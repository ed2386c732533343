// The entry of the importers' module, which QORONDEL loads only for a
// document that needs importing, so that a plain text maps none of the
// importers' libraries. A C interface: no C++ object or exception crosses
// between the program and the module.
#pragma once

#include <cstddef>

// The module's file, beside the program.
#define QOR_IMPORT_MODULE "qor_importers.so"
#define QOR_IMPORT_NO_PRINTED_CONTENTS 1

extern "C" {

// Receives the whole coded text (ok 1), the reason the document was
// refused, naming the file (ok 0, a NUL-terminated text of size bytes), or
// word that memory ran out (ok -1, nothing).
using qor_import_sink = void (*)(void* context, int ok, const char* text, std::size_t size);

// Receives one name and value of the document's metadata ("title",
// "author", "language", "publisher", "date", "identifier"), each NUL-terminated.
using qor_import_meta_sink = void (*)(void* context, const char* name, const char* value);

// Imports the regular file name as format (a qor::import::Format), its
// notes placed as notes says (a qor::document::NotePlacement), its tables
// in columns only where they fit line_width cells, and hands the outcome
// to sink before it returns, the metadata it knows to meta (when not null)
// before the coded text; what it hands over lives only for the call.
// options: QOR_IMPORT_NO_PRINTED_CONTENTS leaves the document's own
// contents out of the text.
void qor_import_document(const char* name, int format, int options, int notes, int line_width,
                         qor_import_sink sink, qor_import_meta_sink meta, void* context) noexcept;

}
