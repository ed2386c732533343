// Console, errors and file names: the small services every part of
// QORONDEL uses.
#pragma once

#include <cstddef>

#include "diagnostics.h"
#include "report_format.h"
#include "shared.h"

// Drive and directory current when the program started (directory without a
// trailing separator, "/" for the root), and the program's own path split
// (directory with its trailing separator). Filled once at start.
extern FilePath current;
extern FilePath prog;

// Fills current and prog from the process. Returns false when either cannot
// be read or does not fit its fields.
bool RecordStartupPaths();

void movecursor(short row, short col);

// Asks msg with "Are you sure (y\n) ? " until the key is Y or N. End of input
// answers no. Returns 1 for yes, 0 for no.
int Confirm(const char* msg, short row, short col);

// True once a Confirm of this run was answered yes: the user stopped a
// phase.
bool confirmed_abort();

// Back to the start-up state: no start-up paths, nothing confirmed.
void reset_console();

void ctrlchandler(int sig);

// Finds a file the program needs. A name with a drive or directory is tested
// as given; a bare name in the start-up directory, then the program's.
// Returns 1 if found (Name may be rewritten to the full path, within cap
// bytes), 0 after reporting " Cannot find file %s".
int LocateFile(char* Name, std::size_t cap = 81);

// Squeezes runs of blanks to one and drops leading and trailing blanks.
// Returns str, or null after reporting that memory ran out.
char* trimstr(char* str);

// Widens the name as the user gave it into the full path, against the
// defaults of finfo. name is a buffer of at least 81 bytes. Returns false
// when the full path had to be cut to fit.
bool ProduceFullName(char* name, const FileInfo& finfo);

// Records in finfo.Name only what of name differs from the defaults.
void StoreFullName(const char* name, FileInfo& finfo);

// The name settling that both phases begin with: the input's full name from
// Source (its name part trimmed must not be empty, else nosource is reported
// under module), the output's from Dest's name or else the input's bare name
// with Dest's defaults; both FileInfo names are then reduced again. A full
// name that would not fit its 81 bytes names another file, so it is refused
// with "File name too long: %s". Returns 1, or 0 after reporting.
int ConfirmPhaseNames(char* tempsource, char* tempdest, FileInfo* Source, FileInfo* Dest,
                      const char* nosource, const char* module);
