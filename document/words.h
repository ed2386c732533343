// The rules for words that the builder and the coded-text writer share.
// Defined beside the writer's hot path (coded_text_writer.cpp).
#pragma once

#include <string>
#include <string_view>

namespace qor::document {

// Space, tab, line feed, carriage return, form feed, vertical tab.
bool all_blank(std::string_view text);
// Runs of blanks as one space, none at either end.
std::string collapse_blanks(std::string_view text);
// A word of text that reads as an address (a URL, an e-mail address, a
// www. name), written letter for letter.
bool looks_like_address(std::string_view word);
// The characters of a page turn's label that make its number: letters and
// digits, at most ten.
std::string page_number(std::string_view label);

}  // namespace qor::document
