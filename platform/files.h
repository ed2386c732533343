// File services with DOS text-mode behaviour.
//
// Text mode ("r", "rt", "w", "wt", "a"): reading drops a carriage return that
// stands before a line feed and ends at a Ctrl-Z byte (0x1A); writing turns
// every line feed into CR LF. Binary mode (any mode with 'b') moves bytes
// unchanged. A file opened for reading that is absent under its exact name is
// looked up case-blind in its directory, as DOS names were.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace qor {

// Opens name with a standard-library mode string, applying the rules above.
// A file opened for reading must be a regular file (open_regular_file) and
// is remembered as an input of this run (note_input). Returns null with
// errno set on failure.
FILE* open_file(const char* name, const char* mode);

// Wraps an already open stream so that it reads or writes in text mode. The
// wrapper owns raw and closes it; a writing wrapper writes into raw's file
// descriptor itself, so raw's own buffer stays empty.
FILE* text_stream(FILE* raw, bool writing);

// Text written in text mode (each line feed as CR LF) straight into a file
// descriptor, through one buffer and in writes of up to 64 KB: no stdio
// stream between.
class TextWriter {
 public:
  explicit TextWriter(int fd);
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  // Takes n bytes of text. False once a write has failed (errno says why).
  bool put(const char* text, std::size_t n);
  // Writes out what is held; false once a write has failed.
  bool flush();

 private:
  int fd_;
  std::unique_ptr<char[]> buf_;
  std::size_t used_ = 0;
  bool failed_ = false;
};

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

// Outputs. An output is written under a new private name in its own folder
// (created with O_CREAT|O_EXCL, so never through a link) and renamed over its
// final name by commit_output only when every byte is out. A failure, a
// discard, the end of the program or a fatal signal (SIGTERM, SIGHUP,
// SIGXFSZ, and SIGINT where the program has no answer of its own to it)
// removes the temporary, so an earlier file of the final name stays as it
// was. A signal that is ignored when the first output is made stays ignored.
//
// Opens the output name for writing (text mode or binary). Refused, with *err
// set and nothing made: a final name with no name part ("/.EMB"); a final
// name that exists and is not a regular file (a link, a FIFO, a device, a
// folder); one that is the same file (device and inode) as a file this run
// has read or written (unless this run wrote it under the same name); with
// exclusive, one that this run did not make. An exclusive output is the
// run's intermediate: once committed, it is removed when the program ends
// or a fatal signal comes, unless remove_own_file removed it before. Returns
// null with *err empty and errno set when the system refuses the temporary.
FILE* create_output(const char* name, bool text, bool exclusive, std::string* err);

// Whether create_output could make name now, checked before a run's work
// so that an output due at its end does not fail it after everything else
// is written: a name part, no entry of that name that is not a regular
// file, a folder this process may write in. Returns true, or false with
// *err set; nothing is made.
bool output_name_usable(const char* name, std::string* err);

// Flushes f, syncs it to disk and renames it over its final name (with
// exclusive, only while that name is still free). Returns true, or false
// with *err set after removing the temporary. f is closed either way.
bool commit_output(FILE* f, std::string* err);

// Closes an output that is not wanted and removes its temporary.
void discard_output(FILE* f);

// True when f is an output made by create_output and not yet committed.
bool is_output(FILE* f);

// Deletes name only if it is a file this run wrote (same device and inode).
bool remove_own_file(const char* name);

// Forgets the files read and written so far (and leaves the committed
// intermediates in place), for a new run in the same process.
void forget_run_files();

// Remembers the open file f, read under name, as an input of this run: no
// output may then be the same file.
void note_input(FILE* f, const char* name);

// Errno of open_file and of the input openers for an existing name that is
// no regular file (a FIFO, a device, a folder): it is never read.
constexpr int kNotRegularFile = ENODEV;

// Opens name for reading without blocking on a FIFO or a device, and keeps
// it only if it is a regular file (errno kNotRegularFile otherwise). The
// exact name only, binary mode.
FILE* open_regular_file(const char* name);

}  // namespace qor

// Checked open and close of the system: failures are reported through the
// error box and errno is left at 0. QOR_fcreate opens an output as
// create_output does (mode "w", "wt" or "wb"; an 'x' makes it exclusive);
// QOR_fcommit puts it in place (0, or -1 after reporting) and QOR_fclose
// on an output not committed discards it.
FILE* QOR_fopen(const char* filename, const char* mode);
FILE* QOR_fcreate(const char* filename, const char* mode);
int QOR_fcommit(FILE* stream);
int QOR_fclose(FILE* stream);
