// Shared pieces of the fuzz targets: a quiet console, a scratch directory of
// the process's own, and in-memory streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace qorfuzz {

// Once per process: the error boxes go to /dev/null (unless QOR_FUZZ_STDOUT
// is set, for reading a reproducer) and standard input reads nothing, so no
// key is ever waiting.
void init_process();

// Before init_process: the console stays as it is (for replaying inputs
// inside a test program, whose report goes to standard output).
void keep_console();

// The process's own directory under $TMPDIR or /tmp, made on first use and
// removed at exit.
const std::string& scratch_dir();

// Writes bytes to name in the scratch directory and returns its full path.
std::string scratch_file(const char* name, std::string_view bytes);

// A read stream over a copy of bytes; text mode applies the system's text
// rules (CR before LF dropped, Ctrl-Z ends). Closes on destruction.
class MemoryInput {
 public:
  MemoryInput(std::string_view bytes, bool text);
  ~MemoryInput();
  MemoryInput(const MemoryInput&) = delete;
  MemoryInput& operator=(const MemoryInput&) = delete;
  std::FILE* get() const { return f_; }

 private:
  std::string bytes_;
  std::FILE* f_ = nullptr;
};

// A write stream into memory (binary) whose bytes are read after close().
class MemoryOutput {
 public:
  MemoryOutput();
  ~MemoryOutput();
  MemoryOutput(const MemoryOutput&) = delete;
  MemoryOutput& operator=(const MemoryOutput&) = delete;
  std::FILE* get() const { return f_; }
  // Closes the stream; the bytes written stay readable.
  std::string_view close();
  // Hands the stream to a wrapper that closes it; bytes() reads after that.
  std::FILE* release();
  std::string_view bytes() const { return {buf_ != nullptr ? buf_ : "", size_}; }

 private:
  std::FILE* f_ = nullptr;
  char* buf_ = nullptr;
  std::size_t size_ = 0;
};

// The input cut at its first NUL: head before it, tail after it (empty when
// there is none).
struct Split {
  std::string_view head;
  std::string_view tail;
};
Split split_at_nul(std::string_view bytes);

// Stops the run with a message: an invariant of the system does not hold.
[[noreturn]] void fail(const char* what);

}  // namespace qorfuzz
