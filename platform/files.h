// File services with DOS text-mode behaviour.
//
// Text mode ("r", "rt", "w", "wt", "a"): reading drops a carriage return that
// stands before a line feed and ends at a Ctrl-Z byte (0x1A); writing turns
// every line feed into CR LF. Binary mode (any mode with 'b') moves bytes
// unchanged. A file opened for reading that is absent under its exact name is
// looked up case-blind in its directory, as DOS names were.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qor {

// Opens name with a standard-library mode string, applying the rules above.
// Returns null with errno set on failure.
FILE* open_file(const char* name, const char* mode);

// Wraps an already open stream so that it reads or writes in text mode. The
// wrapper owns raw and closes it.
FILE* text_stream(FILE* raw, bool writing);

// The name under which an existing file is found: the exact name, or else a
// name in the same directory differing only in letter case. Empty if none.
std::string find_existing(std::string_view name);

// Existence test only; nothing is opened.
bool file_exists(const char* name);

// Creates name afresh for writing, never through a symbolic link: a stale
// regular file of that name is replaced; any other kind of entry there makes
// the call fail with errno EEXIST. Returns null with errno set on failure.
FILE* create_private_file(const char* name, bool text);

// Deletes name only if it is a regular file. Returns true when it was removed.
bool remove_regular_file(const char* name);

}  // namespace qor

// Checked open and close of the system: failures are reported through the
// error box and errno is left at 0.
FILE* QOR_fopen(const char* filename, const char* mode);
int QOR_fclose(FILE* stream);
