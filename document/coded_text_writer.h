// The coded text of a document: the layout codes a transcriber types and
// the markers each braille table turns into its own signs, as qorimport
// writes it and the translate phase reads it.
#pragma once

#include <string>

#include "document.h"

namespace qor::document {

// Where the notes go (Brl_Note_Placement): after the block that refers to
// them, where the Builder put them; gathered at the end of each chapter
// (before the next heading of the level the document is divided at: its
// highest heading level, or the next below when it has one heading of the
// highest alone, a title); or at the document's end.
enum class NotePlacement : unsigned char { paragraph, chapter, end };

// What the coded text is written for: where the notes go, and the braille
// line a table laid out in columns must fit (the settings' page width, less
// nothing: the margins the writer sets are counted in).
struct WriteOptions {
  NotePlacement notes = NotePlacement::paragraph;
  int line_width = 40;
};

std::string write_coded_text(const Document& doc, const WriteOptions& options = {});

// A reference to a note as the coded text writes it: the asterisk and the
// mark's letters and digits, unspaced ("*12" for "[12]"); a mark of
// symbols alone ("*", a dagger) as it is.
std::string note_reference(std::string_view mark);

}  // namespace qor::document
