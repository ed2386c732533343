// brlproof --print: an embosser-formatted file (or a BRF) back into print,
// page by page, each page's numbers on a line of their own above its text.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "back_translation.h"

// The numbers and head a page's first line holds, taken off its text.
struct print_page_head {
  std::string braille_page;  // the braille page number (right end), as braille
  std::string print_page;    // the print page (left end, before a wide gap), as braille
  std::string running_head;  // the text between them, as braille
};

// Splits a page's first line into its head: a braille page number is the
// last word when a gap of two blanks or more (or the line's start) is before
// it and it is a number sign with digit cells; a print page the first word
// when a gap follows it and more follows. False when the line is no head.
bool split_page_head(std::string_view line, print_page_head& head);

// Writes each page of in as print to out: a line "--- page N ---" (with
// "print page P" and the running head where the page has them; the head is
// the page's first line, or its last when only that one is one), then the
// page's lines back-translated; a word divided at a hyphen at a line's end
// is read whole, on the line where it began. Cells with no reading are
// reported (back_report_unread, "page N, line L: ...", their lines on
// warnings, source the file's name). Returns 0, 1 after a read error, 2 after
// a write error.
int make_print_copy(BackTranslator& bt, std::FILE* in, std::FILE* out, std::FILE* warnings,
                    const std::string& source);

// A page of braille to print: its lines (braille ASCII or Unicode braille)
// and the volume it is in (0: the file has no volumes, or only one).
struct print_page_in {
  std::size_t volume = 0;
  std::vector<std::string> lines;
};

// make_print_copy's pages, given as pages (a PEF book's): a line
// "--- volume V ---" before the first page of each volume. Returns 0, or 2
// after a write error.
int print_pages(BackTranslator& bt, const std::vector<print_page_in>& pages, std::FILE* out, std::FILE* warnings,
                const std::string& source);
