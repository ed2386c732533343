#include "test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qortest {

KindsChecked::~KindsChecked() {
  qor::collect_diagnostics(before_);
  for (const qor::Diagnostic& d : sink_.records()) {
    const qor::DiagnosticKind* k = qor::find_diagnostic_kind(d.code);
    EXPECT_TRUE(k != nullptr && qor::message_fits(k->pattern, d.message)) << d.code << ": " << d.message;
  }
}

TempDir::TempDir() {
  char tmpl[] = "/tmp/qortestXXXXXX";
  if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ScopedCwd::ScopedCwd(const std::string& dir) {
  saved_ = std::filesystem::current_path().string();
  std::filesystem::current_path(dir);
}

ScopedCwd::~ScopedCwd() {
  std::error_code ec;
  std::filesystem::current_path(saved_, ec);
}

PipedStdin::PipedStdin(std::string_view keys) {
  std::fflush(stdin);
  saved_fd_ = dup(STDIN_FILENO);
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  if (write(fds[1], keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
    throw std::runtime_error("short write to pipe");
  close(fds[1]);
  dup2(fds[0], STDIN_FILENO);
  close(fds[0]);
}

PipedStdin::~PipedStdin() {
  dup2(saved_fd_, STDIN_FILENO);
  close(saved_fd_);
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
  struct rlimit lim;
  if (getrlimit(RLIMIT_FSIZE, &lim) != 0) throw std::runtime_error("getrlimit failed");
  saved_cur_ = lim.rlim_cur;
  saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
  lim.rlim_cur = bytes;
  if (setrlimit(RLIMIT_FSIZE, &lim) != 0) throw std::runtime_error("setrlimit failed");
}

FileSizeLimit::~FileSizeLimit() {
  struct rlimit lim;
  if (getrlimit(RLIMIT_FSIZE, &lim) == 0) {
    lim.rlim_cur = saved_cur_;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  std::signal(SIGXFSZ, saved_handler_);
}

std::string read_stream(std::FILE* f) {
  std::string s;
  if (f == nullptr || std::fseek(f, 0, SEEK_SET) != 0) return s;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  return s;
}

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

namespace {

// The console as a user sees it: standard output and standard error into
// one file, in the order they were written (the error box writes standard
// output out before it).
struct Capture {
  std::FILE* file = nullptr;
  int saved_out = -1;
  int saved_err = -1;
} g_capture;

}  // namespace

void begin_capture(bool with_stderr) {
  std::fflush(stdout);
  std::fflush(stderr);
  g_capture.file = std::tmpfile();
  if (g_capture.file == nullptr) throw std::runtime_error("tmpfile failed");
  g_capture.saved_out = dup(STDOUT_FILENO);
  dup2(fileno(g_capture.file), STDOUT_FILENO);
  if (with_stderr) {
    g_capture.saved_err = dup(STDERR_FILENO);
    dup2(fileno(g_capture.file), STDERR_FILENO);
  }
}

std::string end_capture() {
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(g_capture.saved_out, STDOUT_FILENO);
  close(g_capture.saved_out);
  if (g_capture.saved_err >= 0) {
    dup2(g_capture.saved_err, STDERR_FILENO);
    close(g_capture.saved_err);
  }
  std::string text;
  std::rewind(g_capture.file);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, g_capture.file)) > 0) text.append(buf, n);
  std::fclose(g_capture.file);
  g_capture = Capture{};
  return text;
}

}  // namespace qortest
