// The formats by name: all QORONDEL needs of the importers to tell whether a
// document needs them, kept apart from them and their libraries.
#include <cctype>

#include "importers.h"

namespace qor::import {

namespace {

std::string extension(std::string_view name) {
  std::size_t slash = name.find_last_of('/');
  std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "";
  std::string e(name.substr(dot + 1));
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

}  // namespace

Format format_by_name(std::string_view name) {
  const std::string e = extension(name);
  if (e == "md" || e == "markdown") return Format::markdown;
  if (e == "html" || e == "htm") return Format::html;
  if (e == "xhtml") return Format::xhtml;
  if (e == "epub") return Format::epub;
  if (e == "xml") return Format::dtbook;
  if (e == "docx") return Format::docx;
  return Format::plain;
}

const char* format_name(Format f) {
  switch (f) {
    case Format::markdown: return "Markdown";
    case Format::html: return "HTML";
    case Format::xhtml: return "XHTML";
    case Format::epub: return "EPUB";
    case Format::dtbook: return "DAISY DTBook";
    case Format::docx: return "Word";
    default: return "plain text";
  }
}

}  // namespace qor::import
