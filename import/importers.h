// The importers: a structured document brought into the document model. Each reads
// a document held in memory and fails with a short description of what is
// wrong, which the caller puts after the file's name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "builder.h"
#include "coded_text_writer.h"

namespace qor::import {

// Every importer builds the document model.
using document::Builder;
using document::Typeform;

enum class Format { plain, markdown, html, xhtml, epub, dtbook, docx, odt };

// The format a name's extension stands for (plain for any other).
Format format_by_name(std::string_view name);
const char* format_name(Format f);

// What a document's first bytes show it to be, before its name counts: a
// ZIP container (whose entries tell which), a binary document the suite
// cannot read (what: "a PDF document"), or a text, read by its name.
struct Content {
  enum Kind { text, zip, binary } kind;
  const char* what;
};
constexpr std::size_t kRecogniseBytes = 512;
// head: the document's first kRecogniseBytes bytes (or all of a shorter
// one); size: the document's whole size.
Content recognise(std::string_view head, std::uint64_t size);
// The same for a regular file; anything else, or a file that cannot be
// read, counts as a text, for its reader to report.
Content recognise_file(const std::string& name);

bool import_markdown(std::string_view data, Builder& out, std::string& error);
bool import_html(std::string_view data, Builder& out, std::string& error);
bool import_xhtml(std::string_view data, Builder& out, std::string& error);
bool import_dtbook(std::string_view data, Builder& out, std::string& error);
bool import_docx(std::string_view data, Builder& out, std::string& error);
bool import_epub(std::string_view data, Builder& out, std::string& error);
bool import_odt(std::string_view data, Builder& out, std::string& error);

// Plain text with each line end kept as a new line; blank lines separate
// paragraphs.
std::string plain_lines(std::string_view text);

// The whole of a document in the given format as coded text (the notes
// where notes says; line_width: the braille line a table in columns must
// fit).
bool import_data(Format f, std::string_view data, std::string& coded, std::string& error);
bool import_data(Format f, std::string_view data, std::string& coded, std::string& error,
                 document::Metadata* meta, bool leave_out_contents = false,
                 document::NotePlacement notes = document::NotePlacement::paragraph, int line_width = 40);
// A structured document (any format but plain) as the document model.
bool import_document(Format f, std::string_view data, document::Document& doc, std::string& error,
                     bool leave_out_contents = false);

// Which a ZIP container (data) is: f becomes EPUB or OpenDocument text by
// its mimetype entry or Word by its [Content_Types].xml, else stays as the
// name has it where that is EPUB, Word or OpenDocument text (or becomes
// Word for a word/document.xml inside). False with what it is ("an
// OpenDocument spreadsheet") for one not read, or with why when an entry
// that tells is damaged.
bool container_format(std::string_view data, Format& f, std::string& what, std::string& why);

// Reads the file name (a regular file, of bounded size) and imports it by
// its content (recognise, container_format), else by the format its
// extension names (f). The error names the file.
bool import_file(const std::string& name, Format f, std::string& coded, std::string& error);
// The same, with the document's metadata into meta (nothing for a plain
// text), for a run that lays the book out from them.
bool import_file(const std::string& name, Format f, std::string& coded, std::string& error,
                 document::Metadata* meta, bool leave_out_contents = false,
                 document::NotePlacement notes = document::NotePlacement::paragraph, int line_width = 40);

// Biggest document read, biggest entry unpacked from a ZIP container, and
// the most one container unpacks in all (an entry read again counts again:
// a spine may name one chapter any number of times).
constexpr std::size_t kMaxDocumentBytes = 64u << 20;
constexpr std::size_t kMaxEntryBytes = 32u << 20;
constexpr std::size_t kMaxUnpackedBytes = 2 * kMaxDocumentBytes;
constexpr int kMaxZipEntries = 10000;

// Bounds on one XML or HTML document (an EPUB's chapters each): elements
// nested, attributes on one element (the parser's work grows with their
// square), and the text of one node.
constexpr int kMaxNesting = 1000;
constexpr int kMaxAttributes = 256;
constexpr std::size_t kMaxNodeText = 16u << 20;

}  // namespace qor::import
