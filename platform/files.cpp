#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bounded.h"
#include "chars.h"
#include "diagnostics.h"
#include "paths.h"
#include "shared.h"

namespace qor {
namespace {

constexpr int kCtrlZ = 0x1A;
constexpr std::size_t kTextWrite = 64 * 1024;

bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

struct TextCookie {
  FILE* raw;
  bool pending_cr = false;  // a CR read at the end of the last chunk
  bool at_end = false;      // Ctrl-Z or end of file seen
  std::unique_ptr<TextWriter> out;  // writing: into raw's descriptor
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

// stdio hands over its full buffer; it goes out at once, converted, so that
// a failed write shows on the stream that made it. A stream without a
// descriptor (memory) takes each run of bytes up to a line feed in one
// write and the line feed as CR LF. The result counts the bytes of buf
// taken.
ssize_t text_write(void* c, const char* buf, size_t size) {
  auto* tc = static_cast<TextCookie*>(c);
  if (tc->out != nullptr) return tc->out->put(buf, size) && tc->out->flush() ? static_cast<ssize_t>(size) : -1;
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

TextWriter::TextWriter(int fd) : fd_(fd), buf_(new char[kTextWrite]) {}

bool TextWriter::put(const char* text, std::size_t n) {
  while (n > 0 && !failed_) {
    // A piece that fits even if each of its bytes is a line feed.
    if (kTextWrite - used_ < 2 * std::min(n, kTextWrite / 2) && !flush()) return false;
    const char* const end = text + std::min(n, (kTextWrite - used_) / 2);
    n -= static_cast<std::size_t>(end - text);
    char* out = buf_.get() + used_;
    for (;;) {
      const char* lf = static_cast<const char*>(std::memchr(text, '\n', static_cast<std::size_t>(end - text)));
      const char* stop = lf != nullptr ? lf : end;
      std::memcpy(out, text, static_cast<std::size_t>(stop - text));
      out += stop - text;
      if (lf == nullptr) break;
      *out++ = '\r';
      *out++ = '\n';
      text = lf + 1;
    }
    used_ = static_cast<std::size_t>(out - buf_.get());
    text = end;
  }
  return !failed_;
}

bool TextWriter::flush() {
  if (!failed_ && used_ > 0 && !write_all(fd_, buf_.get(), used_)) failed_ = true;
  used_ = 0;
  return !failed_;
}

FILE* text_stream(FILE* raw, bool writing) {
  auto* tc = new TextCookie{raw, false, false, nullptr};
  if (writing && fileno(raw) >= 0) tc->out = std::make_unique<TextWriter>(fileno(raw));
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
  FILE* raw = reading ? open_regular_file(path.c_str()) : fopen(path.c_str(), raw_mode(mode).c_str());
  if (raw == nullptr) return nullptr;
  if (reading) note_input(raw, path.c_str());
  if (binary) return raw;
  return text_stream(raw, !reading);
}

FILE* open_regular_file(const char* name) {
  // O_NONBLOCK: opening a FIFO with no writer, or a device, must not hang.
  int fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = kNotRegularFile;
    return nullptr;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* f = fdopen(fd, "rb");
  if (f == nullptr) {
    int e = errno;
    close(fd);
    errno = e;
  }
  return f;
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

namespace {

// A file this run read or wrote, by its identity and an absolute name under
// which it was seen. An entry whose name no longer leads to that file is
// stale (the file went, its inode may come back for another) and is passed
// over.
struct RunFile {
  dev_t dev;
  ino_t ino;
  std::string path;  // the name it was last written or read under
  bool written;
  bool read;
};

// One live output. The signal handler reads only temp and live. A
// committed intermediate keeps its slot, temp then naming the final file,
// until it is removed as the run's own.
struct OutputSlot {
  char temp[PATH_MAX];
  volatile std::sig_atomic_t live;
  pid_t owner;  // a child made by fork leaves its parent's files alone
  FILE* stream;
  FILE* raw;
  int fd;
  bool exclusive;     // put in place only while the final name is free
  bool intermediate;  // asked for exclusive: removed when the run ends
  bool kept;          // a committed intermediate
  char final_name[PATH_MAX];
};

constexpr int kOutputSlots = 8;

struct FilesState {
  std::vector<RunFile> run_files;
  bool handlers_installed = false;
};

FilesState g_files;
OutputSlot g_outputs[kOutputSlots];
void remove_live_outputs() {
  const pid_t self = getpid();
  for (OutputSlot& o : g_outputs)
    if (o.live && o.owner == self) {
      o.live = 0;
      unlink(o.temp);
    }
}

// Only async-signal-safe calls: unlink, sigaction, raise.
void output_signal(int sig) {
  remove_live_outputs();
  struct sigaction dfl{};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
}

void install_output_handlers() {
  if (g_files.handlers_installed) return;
  g_files.handlers_installed = true;
  std::atexit(remove_live_outputs);
  for (int sig : {SIGTERM, SIGHUP, SIGXFSZ, SIGINT}) {
    struct sigaction old{};
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    // A program that answers control-C itself aborts through its failure
    // path, which discards the outputs.
    if (sig == SIGINT && old.sa_handler != SIG_DFL) continue;
    struct sigaction sa{};
    sa.sa_handler = output_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
  }
}

std::string absolute(const char* path) {
  if (path[0] == '/') return path;
  std::string cwd;
  if (!current_directory(cwd)) return path;
  return cwd + (cwd == "/" ? "" : "/") + path;
}

bool still_there(const RunFile& r) {
  struct stat now;
  return stat(r.path.c_str(), &now) == 0 && now.st_dev == r.dev && now.st_ino == r.ino;
}

void note_file(dev_t dev, ino_t ino, const char* path, bool written) {
  for (RunFile& r : g_files.run_files)
    if (r.dev == dev && r.ino == ino) {
      // The inode of a file that went may come back for another.
      if (!still_there(r)) r = RunFile{dev, ino, absolute(path), false, false};
      if (written) r.path = absolute(path);
      r.written = r.written || written;
      r.read = r.read || !written;
      return;
    }
  // Files that went are forgotten, so that a long process keeps few.
  if (g_files.run_files.size() >= 32)
    g_files.run_files.erase(std::remove_if(g_files.run_files.begin(), g_files.run_files.end(),
                                           [](const RunFile& r) { return !still_there(r); }),
                            g_files.run_files.end());
  g_files.run_files.push_back(RunFile{dev, ino, absolute(path), written, !written});
}

// The file of this run that st is, or null.
const RunFile* run_file(const struct stat& st) {
  for (const RunFile& r : g_files.run_files)
    if (r.dev == st.st_dev && r.ino == st.st_ino && still_there(r)) return &r;
  return nullptr;
}

OutputSlot* slot_of(FILE* f) {
  if (f == nullptr) return nullptr;
  for (OutputSlot& o : g_outputs)
    if (o.stream == f) return &o;
  return nullptr;
}

void free_slot(OutputSlot& o) {
  o.live = 0;
  o.kept = false;
  o.stream = o.raw = nullptr;
  o.fd = -1;
}

// The committed intermediate of that name no longer needs removing.
void release_kept(const std::string& path) {
  for (OutputSlot& o : g_outputs)
    if (o.kept && path == o.final_name) free_slot(o);
}

// The last part of a name; an output needs a name before its extension.
bool has_name_part(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::size_t dot = base.rfind('.');
  return !base.empty() && dot != 0;
}

bool put_in_place(OutputSlot& o) {
  if (!o.exclusive) return std::rename(o.temp, o.final_name) == 0;
  // Only while the name is free: a link fails on any entry of that name.
  if (link(o.temp, o.final_name) != 0) return false;
  unlink(o.temp);
  return true;
}

}  // namespace

void note_input(FILE* f, const char* name) {
  struct stat st;
  if (f != nullptr && fstat(fileno(f), &st) == 0) note_file(st.st_dev, st.st_ino, name, false);
}

void forget_run_files() {
  g_files.run_files.clear();
  for (OutputSlot& o : g_outputs)
    if (o.kept) free_slot(o);
}

FILE* create_output(const char* name, bool text, bool exclusive, std::string* err) {
  err->clear();
  std::string path = native_path(name);
  if (path.empty() || !has_name_part(path)) {
    *err = std::string("No file name, not written: ") + name;
    errno = EINVAL;
    return nullptr;
  }
  struct stat st;
  bool own = false;  // the final name holds a file this run wrote there
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) {
      *err = std::string("Not a regular file, not written: ") + name;
      errno = EEXIST;
      return nullptr;
    }
    // An output may take the place of one this run wrote under the same
    // name, never of a file it read or wrote under another name.
    const RunFile* r = run_file(st);
    if (r != nullptr && (r->read || r->path != absolute(path.c_str()))) {
      *err = "Same file as " + r->path + ", not written: " + name;
      errno = EEXIST;
      return nullptr;
    }
    if (exclusive && r == nullptr) {
      *err = std::string("Not this run's file, not overwritten: ") + name;
      errno = EEXIST;
      return nullptr;
    }
    own = r != nullptr;
  } else if (errno != ENOENT) {
    return nullptr;
  }
  release_kept(path);
  OutputSlot* o = nullptr;
  for (OutputSlot& s : g_outputs)
    if (s.stream == nullptr && !s.live) {
      o = &s;
      break;
    }
  std::size_t slash = path.rfind('/');
  std::string temp = slash == std::string::npos
                         ? "." + path + ".XXXXXX"
                         : path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".XXXXXX";
  if (o == nullptr || temp.size() >= sizeof o->temp || path.size() >= sizeof o->final_name) {
    errno = o == nullptr ? EMFILE : ENAMETOOLONG;
    return nullptr;
  }
  install_output_handlers();
  copy_bounded(o->temp, sizeof o->temp, temp);
  copy_bounded(o->final_name, sizeof o->final_name, path);
  // mkostemp creates with O_CREAT|O_EXCL and mode 0600.
  int fd = mkostemp(o->temp, O_CLOEXEC);
  if (fd < 0) return nullptr;
  o->owner = getpid();
  o->live = 1;
  // Once in place, the file is as readable as any the user makes.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* raw = fdopen(fd, "wb");
  FILE* f = raw == nullptr ? nullptr : text ? text_stream(raw, true) : raw;
  if (f == nullptr) {
    int e = errno;
    if (raw == nullptr) close(fd);
    unlink(o->temp);
    o->live = 0;
    errno = e;
    return nullptr;
  }
  o->stream = f;
  o->raw = raw;
  o->fd = fd;
  o->exclusive = exclusive && !own;
  o->intermediate = exclusive;
  o->kept = false;
  return f;
}

bool output_name_usable(const char* name, std::string* err) {
  err->clear();
  const std::string path = native_path(name);
  if (path.empty() || !has_name_part(path)) {
    *err = std::string("No file name, not written: ") + name;
    return false;
  }
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    *err = std::string("Not a regular file, not written: ") + name;
    return false;
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int rc = stat(folder.c_str(), &st);
  if (rc == 0 && !S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    rc = -1;
  }
  if (rc == 0) rc = access(folder.c_str(), W_OK | X_OK);
  if (rc != 0) {
    *err = std::string("Folder not writable (") + std::strerror(errno) + "), not written: " + name;
    return false;
  }
  return true;
}

bool commit_output(FILE* f, std::string* err) {
  err->clear();
  OutputSlot* o = slot_of(f);
  if (o == nullptr) {
    *err = "Not an output";
    return false;
  }
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  if (ok && o->raw != f) ok = std::fflush(o->raw) == 0 && !std::ferror(o->raw);
  // An intermediate file is removed by its own run: flushed is enough, and
  // a sync would cost a disk round trip on every document.
  if (ok && !o->intermediate) ok = fsync(o->fd) == 0 || errno == EINVAL;
  int e = errno;
  struct stat st;
  bool known = fstat(o->fd, &st) == 0;
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (ok && !put_in_place(*o)) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    unlink(o->temp);
    *err = std::string("Error while writing file: ") + o->final_name + " (" + std::strerror(e) + ")";
    free_slot(*o);
    errno = e;
    return false;
  }
  if (known) note_file(st.st_dev, st.st_ino, o->final_name, true);
  if (o->intermediate) {
    // Until the run removes it, the end of the program or a fatal signal
    // does: a translated file never outlives its run.
    o->live = 0;
    copy_bounded(o->temp, sizeof o->temp, o->final_name);
    o->stream = o->raw = nullptr;
    o->fd = -1;
    o->kept = true;
    o->live = 1;
    return true;
  }
  o->live = 0;
  free_slot(*o);
  return true;
}

void discard_output(FILE* f) {
  OutputSlot* o = slot_of(f);
  if (o == nullptr) return;
  std::fclose(f);
  unlink(o->temp);
  free_slot(*o);
}

bool is_output(FILE* f) { return slot_of(f) != nullptr; }

bool remove_own_file(const char* name) {
  std::string path = native_path(name);
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const RunFile* r = run_file(st);
  if (r == nullptr || !r->written) return false;
  release_kept(path);
  return unlink(path.c_str()) == 0;
}

}  // namespace qor

FILE* QOR_fopen(const char* filename, const char* mode) {
  FILE* f = qor::open_file(filename, mode);
  if (f != nullptr) return f;
  const bool not_regular = errno == qor::kNotRegularFile;
  if (not_regular)
    format_bounded(errmsg, sizeof errmsg, "Not a regular file, not read: %s", filename);
  else
    format_bounded(errmsg, sizeof errmsg, "Error while opening file: %s", filename);
  qor::report(not_regular ? qor::Code::file_not_regular : qor::Code::file_cannot_open, errmsg, "QOR_fopen");
  errno = 0;
  return nullptr;
}

FILE* QOR_fcreate(const char* filename, const char* mode) {
  std::string err;
  FILE* f = qor::create_output(filename, std::strchr(mode, 'b') == nullptr, std::strchr(mode, 'x') != nullptr, &err);
  if (f != nullptr) return f;
  if (err.empty())
    format_bounded(errmsg, sizeof errmsg, "Error while opening file: %s", filename);
  else
    copy_bounded(errmsg, err);
  qor::report(err.empty() ? qor::Code::file_cannot_open : qor::Code::file_output_refused, errmsg,
              "QOR_fopen");
  errno = 0;
  return nullptr;
}

int QOR_fcommit(FILE* stream) {
  std::string err;
  if (qor::commit_output(stream, &err)) return 0;
  copy_bounded(errmsg, err);
  qor::report(qor::Code::file_output_refused, errmsg, "QOR_fclose");
  errno = 0;
  return -1;
}

int QOR_fclose(FILE* stream) {
  if (qor::is_output(stream)) {
    qor::discard_output(stream);
    return 0;
  }
  int r = fclose(stream);
  if (r == -1) {
    qor::report(qor::Code::file_cannot_close, "Error while closing file", "QOR_fclose");
    errno = 0;
  }
  return r;
}
