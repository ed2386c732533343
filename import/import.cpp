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
  if (f == Format::plain) {
    coded = plain_lines(data);
    return true;
  }
  document::Document doc;
  if (!import_document(f, data, doc, error)) return false;
  coded = document::write_coded_text(doc);
  return true;
}

bool import_document(Format f, std::string_view data, document::Document& doc, std::string& error) {
  Builder out;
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

bool import_file(const std::string& name, Format f, std::string& coded, std::string& error) {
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
  std::string why;
  if (!import_data(f, std::string_view(data.get(), size), coded, why)) {
    error = name + ": " + format_name(f) + " document refused: it " + why;
    return false;
  }
  return true;
}

}  // namespace qor::import
