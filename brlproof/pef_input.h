// A PEF book (Portable Embosser Format: volumes of sections of pages of
// rows of Unicode braille) read for brlproof, as its pages and rows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct pef_page {
  std::size_t volume = 1;         // 1-based
  std::vector<std::string> rows;  // each row's cells as Unicode braille (UTF-8), as the book has them
};

struct pef_book {
  std::size_t volumes = 0;
  std::vector<pef_page> pages;
};

// The largest PEF read, as the importers bound a document.
constexpr std::size_t kMaxPefBytes = 64u << 20;

// Whether bytes begin as an XML document does (a byte-order mark, blanks,
// then "<"): brlproof then reads them as a PEF book, never as braille cells.
bool looks_like_xml(std::string_view bytes);

// Reads a PEF book: XML read safely (no network, no DTD or entities from
// outside, none declared inside, the importers' bounds), the root a pef
// element in the PEF namespace, its body's volumes, sections, pages and
// rows in order. A row holds only braille cells (U+2800..U+28FF). Returns
// false with error set ("is not well-formed XML (...)", "is not a PEF book
// (...)", "page N, row M holds ...") when it cannot be read.
bool read_pef(std::string_view bytes, pef_book& book, std::string& error);
