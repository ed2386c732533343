// The embosser-formatted file as a writer of the page model: each page its
// header line (when it has one), its text lines, each ended by a line end,
// and a form feed when the page has one. The stream is the embosser file in
// text mode, so a line end goes out as CR LF.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

#include "book_model.h"

// Writes page to dest and flushes it. Returns 0, or 1 after reporting a
// write failure (module "writepg", with the page's braille number).
int emb_write_page(std::FILE* dest, const BookPage& page);

// The same bytes for a page whose lines the caller holds elsewhere: header
// (null for none), then n lines, each its text without the line end.
int emb_write_lines(std::FILE* dest, const char* header, const std::string_view* lines, std::size_t n,
                    bool form_feed, std::uint16_t braille_number);
