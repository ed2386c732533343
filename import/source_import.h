// QORONDEL's direct reading of structured documents: the source is brought
// into coded text in a private temporary file, which the translate phase
// reads in its place.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// Leaves source as it is for a plain text (unless keep_line_ends asks for
// each line end as a new line), else puts the temporary file's name there;
// notes: where a structured document's notes go (Brl_Note_Placement, a
// qor::document::NotePlacement).
// A document is known by its content first: a ZIP container is imported
// whatever its name, a binary document the suite cannot read (a PDF, an
// image) is refused. Returns 2 when a structured document was imported, 1
// for a plain text, or 0 after reporting through the error box a document
// that cannot be read, naming the file and what is wrong; then nothing is
// left. Throws std::bad_alloc when memory runs out in the importers.
// The document's metadata as its importer found it (name, value; see
// qor_import_meta_sink), into meta when not null.
// leave_out_contents: the document's own contents are left out (a book
// with a generated contents).
// line_width is the braille line a table must fit to be laid out in columns.
int import_source(char* source, std::size_t size, bool keep_line_ends,
                  std::vector<std::pair<std::string, std::string>>* meta = nullptr, bool leave_out_contents = false,
                  int notes = 0, int line_width = 40);

// Deletes the temporary file of the last import, if any.
void remove_imported_source();

// The folder the importers' module is loaded from: empty (as at start-up)
// for the program's own folder; a library running the program in-process
// names its data folder, where the module is installed beside it.
void set_importers_folder(const char* folder);
