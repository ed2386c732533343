// The formats by name and by their first bytes: all QORONDEL needs of the
// importers to tell whether a document needs them, kept apart from them and
// their libraries.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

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

bool at(std::string_view head, std::size_t offset, std::string_view magic) {
  return head.size() >= offset + magic.size() && head.substr(offset, magic.size()) == magic;
}

std::uint32_t le32(std::string_view s, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[offset + static_cast<std::size_t>(i)]);
  return v;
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
  if (e == "odt") return Format::odt;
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
    case Format::odt: return "ODT";
    default: return "plain text";
  }
}

// Only signatures that no text begins with: a text is never judged by how
// many odd bytes it holds, as DOS, Latin-1 and damaged texts are read today
// and their odd bytes reported where they stand.
Content recognise(std::string_view head, std::uint64_t size) {
  const auto binary = [](const char* what) { return Content{Content::binary, what}; };
  if (at(head, 0, "PK\x03\x04") || at(head, 0, "PK\x05\x06")) return Content{Content::zip, "a ZIP archive"};
  if (at(head, 0, "%PDF-")) return binary("a PDF document");
  if (at(head, 0, "%!PS-Adobe")) return binary("a PostScript document");
  if (at(head, 0, "{\\rtf")) return binary("an RTF document");
  if (at(head, 0, std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
    return binary("an older Microsoft Office document (Word 97-2003 .doc or the like)");
  if (at(head, 0, "\x89PNG\r\n\x1A\n")) return binary("a PNG image");
  if (at(head, 0, "\xFF\xD8\xFF")) return binary("a JPEG image");
  if (at(head, 0, "GIF87a") || at(head, 0, "GIF89a")) return binary("a GIF image");
  if (at(head, 0, std::string_view("II*\0", 4)) || at(head, 0, std::string_view("MM\0*", 4)))
    return binary("a TIFF image");
  if (at(head, 0, "RIFF") && at(head, 8, "WEBP")) return binary("a WebP image");
  // "BM" begins words too: a bitmap also records its own size there.
  if (at(head, 0, "BM") && head.size() >= 10 && le32(head, 2) == size && le32(head, 6) == 0)
    return binary("a BMP image");
  if (at(head, 4, "ftyp")) {
    if (at(head, 8, "heic") || at(head, 8, "heix") || at(head, 8, "mif1") || at(head, 8, "avif"))
      return binary("an HEIF or AVIF image");
    return binary("an MP4 or QuickTime file");
  }
  if (at(head, 0, "\x7F" "ELF")) return binary("a program (ELF)");
  if (at(head, 0, "\x1F\x8B")) return binary("a gzip archive");
  if (at(head, 0, "BZh") && at(head, 4, "1AY&SY")) return binary("a bzip2 archive");
  if (at(head, 0, std::string_view("\xFD" "7zXZ\0", 6))) return binary("an xz archive");
  if (at(head, 0, "\x28\xB5\x2F\xFD")) return binary("a Zstandard archive");
  if (at(head, 0, "7z\xBC\xAF\x27\x1C")) return binary("a 7-Zip archive");
  if (at(head, 0, "Rar!\x1A\x07")) return binary("a RAR archive");
  if (at(head, 257, "ustar")) return binary("a tar archive");
  if (at(head, 0, std::string_view("SQLite format 3\0", 16))) return binary("an SQLite database");
  // These three begin words as well: their version byte follows.
  if (at(head, 0, std::string_view("OggS\0", 5))) return binary("an Ogg audio or video file");
  if (at(head, 0, "fLaC") && head.size() > 4 && (head[4] & 0x7F) == 0) return binary("a FLAC audio file");
  if (at(head, 0, "ID3") && head.size() > 4 && head[3] >= 2 && head[3] <= 4 && head[4] == 0)
    return binary("an MP3 audio file");
  if (at(head, 0, "RIFF") && (at(head, 8, "WAVE") || at(head, 8, "AVI "))) return binary("a WAV or AVI file");
  if (at(head, 0, "\x1A\x45\xDF\xA3")) return binary("a Matroska or WebM video");
  return Content{Content::text, "a text"};
}

Content recognise_file(const std::string& name) {
  // A FIFO or a device is never opened here: the reader proper finds it.
  struct stat st;
  if (::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Content{Content::text, "a text"};
  const int fd = ::open(name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Content{Content::text, "a text"};
  char head[kRecogniseBytes];
  std::size_t got = 0;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    while (got < sizeof head) {
      const ssize_t n = ::read(fd, head + got, sizeof head - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
  return recognise(std::string_view(head, got), static_cast<std::uint64_t>(st.st_size));
}

}  // namespace qor::import
