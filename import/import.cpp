// Choosing the importer, reading the document and writing the coded text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "coded_text_writer.h"
#include "importers.h"
#include "markup.h"
#include "zip_archive.h"

namespace qor::import {

std::string plain_lines(std::string_view text) {
  // Each line begins with a new line code, so even the first stands at the
  // margin; a run of blank lines becomes one blank line.
  std::string out;
  bool blank_run = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(pos, nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = nl + 1;
    bool blank = line.find_first_not_of(" \t\f\v") == std::string_view::npos;
    if (blank) {
      if (!out.empty() && !blank_run) out += "$sl1\n";
      blank_run = true;
      continue;
    }
    blank_run = false;
    out += "$nl ";
    out += line;
    out += '\n';
  }
  return out;
}

bool import_data(Format f, std::string_view data, std::string& coded, std::string& error) {
  return import_data(f, data, coded, error, nullptr);
}

bool import_data(Format f, std::string_view data, std::string& coded, std::string& error,
                 document::Metadata* meta, bool leave_out_contents, document::NotePlacement notes,
                 int line_width) {
  if (f == Format::plain) {
    coded = plain_lines(data);
    return true;
  }
  document::Document doc;
  if (!import_document(f, data, doc, error, leave_out_contents)) return false;
  document::WriteOptions options;
  options.notes = notes;
  options.line_width = line_width;
  coded = document::write_coded_text(doc, options);
  if (meta != nullptr) *meta = std::move(doc.meta);
  return true;
}

bool import_document(Format f, std::string_view data, document::Document& doc, std::string& error,
                     bool leave_out_contents) {
  Builder out;
  out.leave_out_printed_contents(leave_out_contents);
  bool ok = false;
  const bool zip = data.size() >= 4 && data.substr(0, 2) == "PK";
  switch (f) {
    case Format::markdown: ok = import_markdown(data, out, error); break;
    case Format::html: ok = import_html(data, out, error); break;
    case Format::xhtml: ok = import_xhtml(data, out, error); break;
    case Format::dtbook: ok = import_dtbook(data, out, error); break;
    case Format::docx:
      if (!zip) {
        error = "is not a ZIP archive, so no Word (.docx) document";
        return false;
      }
      ok = import_docx(data, out, error);
      break;
    case Format::odt:
      if (!zip) {
        error = "is not a ZIP archive, so no OpenDocument text (.odt)";
        return false;
      }
      ok = import_odt(data, out, error);
      break;
    case Format::epub:
      if (!zip) {
        error = "is not a ZIP archive, so no EPUB";
        return false;
      }
      ok = import_epub(data, out, error);
      break;
    case Format::plain:
      error = "is plain text, which is no structured document";
      return false;
  }
  if (!ok) return false;
  doc = out.finish();
  return true;
}

namespace {

// Printable ASCII of a bounded length, to be named in a message.
std::string shown(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 80)) out += c >= ' ' && c <= '~' ? c : '?';
  return out;
}

struct Kind {
  std::string_view marker;
  const char* what;
};

}  // namespace

bool container_format(std::string_view data, Format& f, std::string& what, std::string& why) {
  ZipArchive zip;
  std::string error;
  // A ZIP that cannot be opened is refused by the importer its name asks
  // for, which says so.
  if (!zip.open(data, error)) {
    if (f == Format::docx || f == Format::epub || f == Format::odt) return true;
    why = error;
    return false;
  }
  if (zip.has("mimetype")) {
    std::string mime;
    if (!zip.read("mimetype", mime, why)) return false;
    while (!mime.empty() && (mime.back() == '\n' || mime.back() == '\r' || mime.back() == ' ')) mime.pop_back();
    if (mime == "application/epub+zip") {
      f = Format::epub;
      return true;
    }
    if (mime == "application/vnd.oasis.opendocument.text") {
      f = Format::odt;
      return true;
    }
    static constexpr Kind kinds[] = {
        {"application/vnd.oasis.opendocument.text", "an OpenDocument template or master document"},
        {"application/vnd.oasis.opendocument.spreadsheet", "an OpenDocument spreadsheet"},
        {"application/vnd.oasis.opendocument.presentation", "an OpenDocument presentation"},
        {"application/vnd.oasis.opendocument.graphics", "an OpenDocument drawing"},
        {"application/vnd.oasis.opendocument.", "an OpenDocument file"},
        {"application/vnd.sun.xml.", "an OpenOffice.org document"},
    };
    for (const Kind& k : kinds)
      if (mime.compare(0, k.marker.size(), k.marker) == 0) {
        what = k.what;
        return false;
      }
    what = "a ZIP archive of type " + shown(mime);
    return false;
  }
  if (zip.has("[Content_Types].xml")) {
    std::string types;
    if (!zip.read("[Content_Types].xml", types, why)) return false;
    static constexpr Kind kinds[] = {
        {"wordprocessingml.document.main+xml", nullptr},
        {"wordprocessingml.template.main+xml", nullptr},
        {"ms-word.document.macroEnabled.main+xml", nullptr},
        {"ms-word.template.macroEnabledTemplate.main+xml", nullptr},
        {"spreadsheetml.", "an Excel workbook"},
        {"ms-excel.", "an Excel workbook"},
        {"presentationml.", "a PowerPoint presentation"},
        {"ms-powerpoint.", "a PowerPoint presentation"},
        {"ms-xpsdocument", "an XPS document"},
        {"ms-visio.", "a Visio drawing"},
    };
    for (const Kind& k : kinds)
      if (types.find(k.marker) != std::string::npos) {
        if (k.what == nullptr) {
          f = Format::docx;
          return true;
        }
        what = k.what;
        return false;
      }
  }
  // Neither says: the name decides, or a Word part inside.
  if (f == Format::docx || f == Format::epub || f == Format::odt) return true;
  if (zip.has("word/document.xml")) {
    f = Format::docx;
    return true;
  }
  what = "a ZIP archive";
  return false;
}

bool import_file(const std::string& name, Format f, std::string& coded, std::string& error) {
  return import_file(name, f, coded, error, nullptr);
}

bool import_file(const std::string& name, Format f, std::string& coded, std::string& error,
                 document::Metadata* meta, bool leave_out_contents, document::NotePlacement notes,
                 int line_width) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    error = name + ": cannot be opened (" + std::strerror(errno) + ")";
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = name + ": is not a regular file";
    return false;
  }
  if (static_cast<unsigned long long>(st.st_size) > kMaxDocumentBytes) {
    ::close(fd);
    error = name + ": is larger than " + std::to_string(kMaxDocumentBytes >> 20) + " MB (refused)";
    return false;
  }
  // Read straight into one buffer of the size the file has; it grows only
  // if the file does.
  std::size_t cap = static_cast<std::size_t>(st.st_size) + 1;
  std::unique_ptr<char[]> data(new char[cap]);
  std::size_t size = 0;
  for (;;) {
    if (size == cap) {
      const std::size_t bigger = std::min(2 * cap + 65536, kMaxDocumentBytes + 1);
      std::unique_ptr<char[]> more(new char[bigger]);
      std::memcpy(more.get(), data.get(), size);
      data = std::move(more);
      cap = bigger;
    }
    ssize_t got = ::read(fd, data.get() + size, cap - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = name + ": cannot be read (" + std::strerror(errno) + ")";
      ::close(fd);
      return false;
    }
    if (got == 0) break;
    if (size + static_cast<std::size_t>(got) > kMaxDocumentBytes) {
      ::close(fd);
      error = name + ": is larger than " + std::to_string(kMaxDocumentBytes >> 20) + " MB (refused)";
      return false;
    }
    size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  const std::string_view doc(data.get(), size);
  // What it holds before what it is called.
  const Content c = recognise(doc.substr(0, kRecogniseBytes), size);
  std::string why, what;
  if (c.kind == Content::binary) {
    error = name + ": " + c.what + ": not read";
    return false;
  }
  if (c.kind == Content::zip && !container_format(doc, f, what, why)) {
    if (!what.empty())
      error = name + ": " + what + ": not read";
    else if (f == Format::docx || f == Format::epub || f == Format::odt)
      error = name + ": " + format_name(f) + " document refused: it " + why;
    else
      error = name + ": ZIP archive refused: it " + why;
    return false;
  }
  if (!import_data(f, doc, coded, why, meta, leave_out_contents, notes, line_width)) {
    error = name + ": " + format_name(f) + " document refused: it " + why;
    return false;
  }
  return true;
}

}  // namespace qor::import
