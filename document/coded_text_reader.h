// Coded text read into the document model: plain text (a blank line ends a
// paragraph), text coded by hand, and the coded text the writer writes,
// which reads back into a tree that writes the same bytes again.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "document.h"

namespace qor::document {

// A record of the format code file: the code's name in capitals and the
// letters of its parameters (n a number, c a character, s a string).
struct FormatCodeName {
  std::string core;
  std::string params;
};

// The records of a format code file's text (after its free-text header,
// which ends at the first empty line; each name after the byte 1 that
// begins it).
std::vector<FormatCodeName> format_code_names(std::string_view file_text);

// Whether the word after a '$' is a code: a record of the table, alone or
// with the parameters it takes (letters in either case), or a marker the
// translator reads itself ($f3/4, $asc, $alt, $evN, $eb, the importers'
// markers).
bool is_format_code(std::string_view word, const std::vector<FormatCodeName>& table);

Document read_coded_text(std::string_view text, const std::vector<FormatCodeName>& table);

// read_coded_text with each node's pos: the line and column (from 1, in
// bytes) of the word of the text it begins with; a text node holds the
// words from there on, the codes between them left out.
Document read_coded_text_placed(std::string_view text, const std::vector<FormatCodeName>& table);

}  // namespace qor::document
