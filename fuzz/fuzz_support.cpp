#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "files.h"

namespace qorfuzz {
namespace {

struct FuzzProcess {
  bool started = false;
  bool keep_console = false;
  std::string dir;
};
FuzzProcess g_proc;

void remove_scratch() {
  if (g_proc.dir.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(g_proc.dir, ec);
}

void redirect(int fd, int flags) {
  int null_fd = open("/dev/null", flags);
  if (null_fd < 0) return;
  dup2(null_fd, fd);
  close(null_fd);
}

}  // namespace

void init_process() {
  if (g_proc.started) return;
  g_proc.started = true;
  redirect(STDIN_FILENO, O_RDONLY);
  if (!g_proc.keep_console && std::getenv("QOR_FUZZ_STDOUT") == nullptr) {
    std::fflush(stdout);
    redirect(STDOUT_FILENO, O_WRONLY);
  }
}

void keep_console() { g_proc.keep_console = true; }

// Made on first use, so that the targets that need no file leave none.
const std::string& scratch_dir() {
  init_process();
  if (g_proc.dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qorfuzz.XXXXXX";
    if (mkdtemp(templ.data()) == nullptr) fail("cannot make the scratch directory");
    g_proc.dir = templ;
    std::atexit(remove_scratch);
  }
  return g_proc.dir;
}

std::string scratch_file(const char* name, std::string_view bytes) {
  std::string path = scratch_dir() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) fail("cannot write a scratch file");
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    fail("cannot write a scratch file");
  std::fclose(f);
  return path;
}

MemoryInput::MemoryInput(std::string_view bytes, bool text) : bytes_(bytes) {
  // fmemopen refuses a buffer of no bytes.
  std::FILE* raw = bytes_.empty() ? std::fopen("/dev/null", "rb")
                                  : fmemopen(bytes_.data(), bytes_.size(), "rb");
  if (raw == nullptr) fail("cannot open a memory stream");
  f_ = text ? qor::text_stream(raw, false) : raw;
  if (f_ == nullptr) fail("cannot open a text stream");
}

MemoryInput::~MemoryInput() {
  if (f_ != nullptr) std::fclose(f_);
}

MemoryOutput::MemoryOutput() {
  f_ = open_memstream(&buf_, &size_);
  if (f_ == nullptr) fail("cannot open a memory stream");
}

MemoryOutput::~MemoryOutput() {
  close();
  std::free(buf_);
}

std::string_view MemoryOutput::close() {
  if (f_ != nullptr) {
    std::fclose(f_);
    f_ = nullptr;
  }
  return bytes();
}

std::FILE* MemoryOutput::release() {
  std::FILE* f = f_;
  f_ = nullptr;
  return f;
}

Split split_at_nul(std::string_view bytes) {
  std::size_t at = bytes.find('\0');
  if (at == std::string_view::npos) return {bytes, {}};
  return {bytes.substr(0, at), bytes.substr(at + 1)};
}

void fail(const char* what) {
  std::fflush(stdout);
  std::fprintf(stderr, "qorfuzz: %s\n", what);
  std::abort();
}

}  // namespace qorfuzz
