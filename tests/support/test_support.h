// Helpers shared by the unit tests.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "diagnostics.h"

namespace qortest {

// A fresh directory under /tmp, removed with everything in it when the
// object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// Changes the current directory for the lifetime of the object.
class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& dir);
  ~ScopedCwd();

 private:
  std::string saved_;
};

// Standard input reads the given bytes, then end of input, for the lifetime
// of the object.
class PipedStdin {
 public:
  explicit PipedStdin(std::string_view keys);
  ~PipedStdin();

 private:
  int saved_fd_;
};

// While it lives, no file may grow past `bytes` and SIGXFSZ is ignored, so a
// write past the limit fails as on a full disk; both are put back after.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(unsigned long bytes);
  ~FileSizeLimit();
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  unsigned long saved_cur_ = 0;
  void (*saved_handler_)(int) = nullptr;
};

// While it lives, collects every record the test's reports make; at its end
// each must be of a kind the table holds and fit its pattern, so that the
// table of kinds stays true to what the code says. A fixture member.
class KindsChecked {
 public:
  KindsChecked() : before_(qor::collect_diagnostics(&sink_)) {}
  ~KindsChecked();
  KindsChecked(const KindsChecked&) = delete;
  KindsChecked& operator=(const KindsChecked&) = delete;
  const qor::Diagnostics& sink() const { return sink_; }

 private:
  qor::Diagnostics sink_;
  qor::Diagnostics* before_;
};

void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
bool exists(const std::string& path);
// The whole of an open stream, from its start ("" for none).
std::string read_stream(std::FILE* f);

// Runs fn with the console captured, standard output and standard error
// together in the order written, and returns what it printed.
template <class Fn>
std::string capture_stdout(Fn&& fn);

// Runs fn with standard output alone captured, for a test that reads
// standard error apart (the formatter's warnings).
template <class Fn>
std::string capture_stdout_alone(Fn&& fn);

void begin_capture(bool with_stderr = true);
std::string end_capture();

template <class Fn>
std::string capture_stdout(Fn&& fn) {
  begin_capture();
  fn();
  return end_capture();
}

template <class Fn>
std::string capture_stdout_alone(Fn&& fn) {
  begin_capture(false);
  fn();
  return end_capture();
}

}  // namespace qortest
