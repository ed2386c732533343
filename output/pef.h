// PEF: an embosser-formatted file (CR LF lines, a form feed after each page,
// six-dot braille ASCII) written as a Portable Embosser Format 2008-1 book,
// the XML form in which libraries exchange and archive braille.
//
// The file is read twice, so memory does not grow with the book: a scan
// notes where each page begins, its size and whether it ends a volume; the
// writer then reads it again page by page.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "book_model.h"

struct pef_options {
  std::string title;               // dc:title, any bytes (UTF-8, else read as Latin-1)
  std::string creator;             // dc:creator, the document's author; empty: none
  std::string publisher;           // dc:publisher, the print's publisher; empty: none
  std::string source;              // dc:source, the print's identifier (an ISBN); empty: none
  std::string language = "en-GB";  // dc:language
  std::string date;                // dc:date, YYYY-MM-DD; empty: today (SOURCE_DATE_EPOCH when set)
  bool duplex = false;
  unsigned long cols = 0;          // page width in cells; 0: from the file
  unsigned long rows = 0;          // page length in lines; 0: from the file
  unsigned long volume_pages = 0;  // most pages in a volume; 0: no limit
  // The pages of each volume as the formatter laid them out; empty: found
  // in the file (and by volume_pages), as for a file from elsewhere.
  std::vector<std::size_t> volumes;
};

// The page the shipped settings lay out; a size taken from the file is never
// smaller, so that a short document still fills its paper.
constexpr unsigned long pef_default_cols = 40;
constexpr unsigned long pef_default_rows = 25;

struct pef_page {
  long offset;            // of the page's first byte in the file
  unsigned long rows;     // lines on the page
  unsigned long longest;  // cells in its longest line
  bool blank;             // blank cells only (or nothing)
  bool ends_volume;       // closes with the end-of-volume lines
};

struct pef_book {
  std::vector<pef_page> pages;
  std::uint64_t hash;  // of the cells and the ends of lines and pages
  // Settled by pef_plan:
  unsigned long cols;
  unsigned long rows;
  std::vector<std::size_t> volume_starts;  // first page of each volume
  std::string identifier;
};

// Notes the pages of the embosser file in. A line ends at CR LF (or a bare
// LF), a page at a form feed or at the end of the file. Returns false, with
// the reason in err, for a byte that is no braille cell (a CR without its LF
// among them) or a read error.
bool pef_scan(std::FILE* in, pef_book& book, std::string* err);

// Settles the page size, the volumes and the identifier. A volume ends after
// a page that closes with the end-of-volume lines (a rule of twelve dots-25
// cells, then a line ending in a number), and when it holds volume_pages
// pages; in duplex, a blank page just after such an end joins the volume it
// follows, as the back of its last sheet. Volumes given in opt.volumes that
// add up to the file's pages are taken as they are. Returns false, with the reason in
// err, when a line or page is larger than the size asked for.
bool pef_plan(pef_book& book, const pef_options& opt, std::string* err);

// Writes the PEF document of the planned book to out, reading the pages of in
// again. A book with no page gets one empty page, as the format needs one.
// Returns false, with the reason in err, on a read or write error or when
// the file changed since the scan.
bool pef_write(std::FILE* in, const pef_book& book, const pef_options& opt, std::FILE* out, std::string* err);

// Writes the PEF document of a page model that kept its pages
// (BrailleBook::keep_pages), with no embosser file between: the same bytes
// as pef_scan, pef_plan and pef_write on the embosser file written from the
// model, in the model's volumes and sides (opt's duplex and volumes are
// taken from the model). Returns false, with the reason in err, for a byte
// that is no braille cell, a line or page larger than the size asked for,
// or a write error.
bool pef_write_book(const BrailleBook& model, pef_options opt, std::FILE* out, std::string* err);

// Checks of the values that go into the head. Each returns false with the
// reason in err.
bool pef_check_language(std::string_view lang, std::string* err);
bool pef_check_date(std::string_view date, std::string* err);

// The book's date: opt.date when given, else today (the day of
// SOURCE_DATE_EPOCH when set). Returns false, with the reason in err, for a
// day that has no date of the form YYYY-MM-DD, which the PEF schema asks
// for (a year past 9999).
bool pef_book_date(const pef_options& opt, std::string* date, std::string* err);

// s as XML character data: UTF-8 kept (any other text read as Latin-1), the
// markup characters escaped, control characters that XML does not allow
// written as blanks.
std::string pef_xml_text(std::string_view s);

// The name of the PEF file beside an embosser file: its extension replaced by
// ".pef" (a name without one gets it added).
std::string pef_name_beside(std::string_view embosser_name);

// The title a file gets by default: its name without folder and extension.
std::string pef_title_from_name(std::string_view name);

// The whole conversion from file to file. The output is written under a
// temporary name in its folder and renamed over out_name only when complete,
// so that nothing half-written is ever left; out_name "-" is standard
// output. Returns false with the reason in err (the output left as it was).
bool pef_convert(const char* in_name, const char* out_name, const pef_options& opt, std::string* err);

// QORONDEL's call after the format phase: writes the PEF file beside the
// embosser file embname, for pages width cells by length lines (0: taken
// from the file), titled by the file's name, double sided when duplex, in
// the volumes the formatter made (pages of each; empty: found in the file).
// Returns 1, or 0 after reporting the failure through the error box.
int QO_WritePef(const char* embname, unsigned width, unsigned length, bool duplex = false,
                const std::vector<std::size_t>& volumes = {});

// The document's own names for the PEF book's head (print, UTF-8); an empty
// title: the embosser file's name, as for a plain text.
struct pef_document_meta {
  std::string title, creator, language, publisher, source;
};

// QORONDEL's PEF book from the run's page model, which kept its pages
// (BrailleBook::keep_pages), beside the embosser file embname, headed with
// the document's metadata (a language that is no language tag is left for
// the default). Returns 1, or 0 after reporting the failure through the
// error box.
int QO_WritePefBook(const char* embname, const BrailleBook& model, const pef_document_meta& meta);
