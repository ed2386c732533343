// Computer text in a UEB table, marked for the table's rules: web and
// e-mail addresses and file paths of the text, which UEB writes in grade 2
// as one symbols-sequence (no wordsign or shortform inside), and the words
// of "$asc" spans, which it writes in grade 1 with the grade 1 indicators;
// both with UEB's own signs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "table_model.h"

// True when the table writes computer text through the marks: its
// alphabet has the symbol escape and its rules know the marks.
bool table_marks_computer_text(const Table& t);

// A word (no blanks) that is an address or a path as it stands: a URL
// (http://, https://, ftp://, file://, mailto:, www.), a domain name with a
// common top-level domain (rnib.org.uk), an e-mail address, a path (C:\dir,
// /usr/bin/x, ~/x, ./x, ../x, dir\file.txt). Punctuation around
// it is no part of it: see address_core.
bool looks_like_computer_text(std::string_view word);

// The part of a word that may be an address: without the opening marks
// before it and the sentence punctuation after it.
std::string_view address_core(std::string_view word);

// The shortforms whose letters an address parts (the table's list).
std::vector<std::string> computer_text_shortforms();

// Where the text stands in "$asc" spans: one is open (its close is the
// text's first "$asc"), or one was opened by the last word of the text
// before, and its words begin here.
struct AscState {
  bool open = false;
  bool pending = false;
};

// text with the marks put in: in each address and path of plain text (none
// in grade 1, where it needs none), and inside each "$asc ... $asc" span
// (the codes stay for the formatter); a span of one address is the address.
// asc: as the text begins, and moved on to its end. grade1: no indicators,
// the whole text is grade 1. Returns false, out untouched, when the text
// has nothing to mark.
bool mark_computer_text(std::string_view text, AscState& asc, bool grade1, std::string& out);
