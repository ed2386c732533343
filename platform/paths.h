// DOS-style path handling on Linux: splitting accepts '\' and '/' and a
// leading "X:" drive; composing writes '/'.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "shared.h"

namespace qor {

// Splits path into drive, directory (through the last separator), name and
// extension (last dot onwards). Returns false when a part had to be cut.
bool split_path(std::string_view path, FilePath& fp);

// Drive, directory plus a separator unless it is empty or ends with one,
// name, a dot unless the extension is empty or starts with one, extension.
// Returns false when the result did not fit in cap bytes.
bool compose_path(char* out, std::size_t cap, std::string_view drv, std::string_view dir,
                  std::string_view name, std::string_view ext);

inline bool is_separator(char c) { return c == '/' || c == '\\'; }

// The name under which the file system is asked: backslashes become slashes
// and a drive prefix is dropped (Linux has one tree and no drives).
std::string native_path(std::string_view name);

// The current directory, without a trailing separator ("/" for the root).
// Returns false when it cannot be read.
bool current_directory(std::string& dir);

// The real path of the running executable.
bool program_path(std::string& path);

}  // namespace qor
