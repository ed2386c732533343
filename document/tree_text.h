// The tree as text, one node a line, indented by depth: for tests and for
// looking at what a reader built.
#pragma once

#include <string>

#include "document.h"

namespace qor::document {

// Each node: its kind, its level or typeform, its position ("@line:column",
// "@file/line:column" in a container; left out when unknown), its text
// quoted with C escapes for quotes, backslashes and control bytes.
std::string tree_text(const Document& doc, bool positions = true);

const char* kind_name(BlockKind k);
const char* kind_name(InlineKind k);

}  // namespace qor::document
