// The coded text of a document: the layout codes a transcriber types and
// the markers each braille table turns into its own signs, as qorimport
// writes it and the translate phase reads it.
#pragma once

#include <string>

#include "document.h"

namespace qor::document {

// What the coded text is written for: the braille line a table laid out in
// columns must fit (the settings' page width, less nothing: the margins the
// writer sets are counted in).
struct WriteOptions {
  int line_width = 40;
};

std::string write_coded_text(const Document& doc, const WriteOptions& options = {});

}  // namespace qor::document
