/*
 * Builds one shell line with all three standard streams redirected to files, runs it, waits for it
 * to end and reads the two outputs back before the temporary directory goes.
 */
#include "run_program.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "test_support.h"

namespace {

// Each quote closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

program_run run_program(const std::string& command, const std::string& input_path,
                        const std::string& dir) {
  qortest::TempDir io;
  std::string line = dir.empty() ? "" : "cd " + quoted(dir) + " && ";
  line += command + " <" + quoted(input_path.empty() ? "/dev/null" : input_path) + " >" +
          quoted(io.file("out")) + " 2>" + quoted(io.file("err"));
  program_run r;
  int st = std::system(line.c_str());
  r.status = st != -1 && WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = qortest::read_file(io.file("out"));
  r.err = qortest::read_file(io.file("err"));
  return r;
}
