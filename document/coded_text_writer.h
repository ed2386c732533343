// The coded text of a document: the layout codes a transcriber types and
// the markers each braille table turns into its own signs, as qorimport
// writes it and the translate phase reads it.
#pragma once

#include <string>

#include "document.h"

namespace qor::document {

std::string write_coded_text(const Document& doc);

}  // namespace qor::document
