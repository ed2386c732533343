// QORONDEL's direct reading of structured documents: the source is brought
// into coded text in a private temporary file, which the translate phase
// reads in its place.
#pragma once

#include <cstddef>

// Leaves source as it is for a plain text (unless keep_line_ends asks for
// each line end as a new line), else puts the temporary file's name there.
// A document is known by its content first: a ZIP container is imported
// whatever its name, a binary document the suite cannot read (a PDF, an
// image) is refused. Returns 2 when a structured document was imported, 1
// for a plain text, or 0 after reporting through the error box a document
// that cannot be read, naming the file and what is wrong; then nothing is
// left. Throws std::bad_alloc when memory runs out in the importers.
// line_width is the braille line a table must fit to be laid out in columns.
int import_source(char* source, std::size_t size, bool keep_line_ends, int line_width);

// Deletes the temporary file of the last import, if any.
void remove_imported_source();

// The folder the importers' module is loaded from: empty (as at start-up)
// for the program's own folder; a library running the program in-process
// names its data folder, where the module is installed beside it.
void set_importers_folder(const char* folder);
