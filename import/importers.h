// The importers: a structured document brought into the document model. Each reads
// a document held in memory and fails with a short description of what is
// wrong, which the caller puts after the file's name.
#pragma once

#include <string>
#include <string_view>

#include "builder.h"

namespace qor::import {

// Every importer builds the document model.
using document::Builder;
using document::Typeform;

enum class Format { plain, markdown, html, xhtml, epub, dtbook, docx };

// The format a name's extension stands for (plain for any other).
Format format_by_name(std::string_view name);
const char* format_name(Format f);

bool import_markdown(std::string_view data, Builder& out, std::string& error);
bool import_html(std::string_view data, Builder& out, std::string& error);
bool import_xhtml(std::string_view data, Builder& out, std::string& error);
bool import_dtbook(std::string_view data, Builder& out, std::string& error);
bool import_docx(std::string_view data, Builder& out, std::string& error);
bool import_epub(std::string_view data, Builder& out, std::string& error);

// Plain text with each line end kept as a new line; blank lines separate
// paragraphs.
std::string plain_lines(std::string_view text);

// The whole of a document in the given format as coded text.
bool import_data(Format f, std::string_view data, std::string& coded, std::string& error);
// A structured document (any format but plain) as the document model.
bool import_document(Format f, std::string_view data, document::Document& doc, std::string& error);

// Reads the file name (a regular file, of bounded size) and imports it by
// the format its extension names. The error names the file.
bool import_file(const std::string& name, Format f, std::string& coded, std::string& error);

// Biggest document read, and biggest entry unpacked from a ZIP container.
constexpr std::size_t kMaxDocumentBytes = 64u << 20;
constexpr std::size_t kMaxEntryBytes = 32u << 20;
constexpr int kMaxZipEntries = 10000;

}  // namespace qor::import
