// Runs a built program as a user does, for the tests of the shipped data.
#pragma once

#include <string>

struct program_run {
  int status = -1;   // exit status, -1 when it did not exit normally
  std::string out;   // standard output
  std::string err;   // standard error
};

// Runs command (a shell command line) with standard input read from the
// file input_path (or /dev/null when empty), in the directory dir (the
// current one when empty).
program_run run_program(const std::string& command, const std::string& input_path,
                        const std::string& dir = "");
