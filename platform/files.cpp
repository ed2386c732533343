#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "bounded.h"
#include "chars.h"
#include "paths.h"
#include "shared.h"

namespace qor {
namespace {

constexpr int kCtrlZ = 0x1A;

struct TextCookie {
  FILE* raw;
  bool pending_cr = false;  // a CR read at the end of the last chunk
  bool at_end = false;      // Ctrl-Z or end of file seen
};

ssize_t text_read(void* c, char* buf, size_t size) {
  auto* tc = static_cast<TextCookie*>(c);
  size_t n = 0;
  while (n < size && !tc->at_end) {
    int ch = getc_unlocked(tc->raw);
    if (ch == EOF || ch == kCtrlZ) {
      tc->at_end = true;
      if (ch == EOF && ferror(tc->raw) && n == 0 && !tc->pending_cr) return -1;
      if (tc->pending_cr) {
        buf[n++] = '\r';
        tc->pending_cr = false;
      }
      break;
    }
    if (tc->pending_cr) {
      tc->pending_cr = false;
      if (ch != '\n') {
        buf[n++] = '\r';
        if (n == size) {
          ungetc(ch, tc->raw);
          break;
        }
      }
    }
    if (ch == '\r') {
      tc->pending_cr = true;
      continue;
    }
    buf[n++] = static_cast<char>(ch);
  }
  return static_cast<ssize_t>(n);
}

// Each run of bytes up to a line feed goes out in one write; the line feed
// goes out as CR LF. The result counts the bytes of buf taken, as before.
ssize_t text_write(void* c, const char* buf, size_t size) {
  auto* tc = static_cast<TextCookie*>(c);
  size_t i = 0;
  while (i < size) {
    const void* lf = std::memchr(buf + i, '\n', size - i);
    const size_t end = lf != nullptr ? static_cast<size_t>(static_cast<const char*>(lf) - buf) : size;
    if (end > i) {
      const size_t put = fwrite_unlocked(buf + i, 1, end - i, tc->raw);
      i += put;
      if (i < end) return i ? static_cast<ssize_t>(i) : -1;
    }
    if (lf == nullptr) break;
    if (putc_unlocked('\r', tc->raw) == EOF || putc_unlocked('\n', tc->raw) == EOF)
      return i ? static_cast<ssize_t>(i) : -1;
    ++i;
  }
  return static_cast<ssize_t>(size);
}

int text_close(void* c) {
  auto* tc = static_cast<TextCookie*>(c);
  int r = fclose(tc->raw);
  delete tc;
  return r;
}

bool mode_is_binary(const char* mode) { return std::strchr(mode, 'b') != nullptr; }

// The mode for the underlying stream: the text conversion is ours, never the
// C library's, and 't' is not a standard mode letter.
std::string raw_mode(const char* mode) {
  std::string m;
  for (const char* p = mode; *p; ++p)
    if (*p != 't' && *p != 'b') m += *p;
  m += 'b';
  return m;
}

}  // namespace

FILE* text_stream(FILE* raw, bool writing) {
  auto* tc = new TextCookie{raw};
  cookie_io_functions_t fns{};
  if (writing)
    fns.write = text_write;
  else
    fns.read = text_read;
  fns.close = text_close;
  FILE* f = fopencookie(tc, writing ? "w" : "r", fns);
  if (f == nullptr) {
    int e = errno;
    fclose(raw);
    delete tc;
    errno = e;
  }
  return f;
}

std::string find_existing(std::string_view name) {
  std::string native = native_path(name);
  if (native.empty()) return {};
  struct stat st;
  if (stat(native.c_str(), &st) == 0) return native;
  std::size_t slash = native.rfind('/');
  std::string dir = slash == std::string::npos ? "." : native.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? native : native.substr(slash + 1);
  if (base.empty()) return {};
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return {};
  std::string best;
  while (dirent* e = readdir(d)) {
    if (!equal_nocase(e->d_name, base.c_str())) continue;
    // Several candidates: take the smallest name, so the choice is stable.
    if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
  }
  closedir(d);
  if (best.empty()) return {};
  return slash == std::string::npos ? best : dir + best;
}

bool file_exists(const char* name) {
  int saved = errno;
  bool found = !find_existing(name).empty();
  errno = found ? saved : ENOENT;
  return found;
}

FILE* open_file(const char* name, const char* mode) {
  bool reading = mode[0] == 'r' && std::strchr(mode, '+') == nullptr;
  std::string path = reading ? find_existing(name) : native_path(name);
  if (path.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  bool binary = mode_is_binary(mode) || std::strchr(mode, '+') != nullptr;
  FILE* raw = fopen(path.c_str(), raw_mode(mode).c_str());
  if (raw == nullptr || binary) return raw;
  return text_stream(raw, !reading);
}

FILE* create_private_file(const char* name, bool text) {
  std::string path = native_path(name);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      errno = EEXIST;
      return nullptr;
    }
    if (unlink(path.c_str()) != 0) return nullptr;
  }
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  FILE* raw = fdopen(fd, "wb");
  if (raw == nullptr) {
    int e = errno;
    close(fd);
    errno = e;
    return nullptr;
  }
  return text ? text_stream(raw, true) : raw;
}

bool remove_regular_file(const char* name) {
  std::string path = native_path(name);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  return unlink(path.c_str()) == 0;
}

}  // namespace qor

FILE* QOR_fopen(const char* filename, const char* mode) {
  FILE* f = qor::open_file(filename, mode);
  if (f != nullptr) return f;
  format_bounded(errmsg, sizeof errmsg, "Error while opening file: %s", filename);
  QOR_Error(errmsg, "QOR_fopen", -1, -1);
  errno = 0;
  return nullptr;
}

int QOR_fclose(FILE* stream) {
  int r = fclose(stream);
  if (r == -1) {
    QOR_Error("Error while closing file", "QOR_fclose", -1, -1);
    errno = 0;
  }
  return r;
}
