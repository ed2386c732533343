// Program entry and the automatic translate-then-format run of QORONDEL.
#pragma once

// Full name of the embosser-formatted file of this run, or empty.
extern char EmbossableFilename[81];
// The translated braille file, deleted at the end of the run, or empty.
extern char IntermediateFilename[81];

// Exit statuses of QORONDEL.
constexpr int kExitDone = 0;      // the embosser file was written completely
constexpr int kExitFile = 1;      // a file could not be found, read or written
constexpr int kExitUsage = 2;     // a bad command line or settings file
constexpr int kExitAborted = 3;   // the user stopped a phase (control-C, yes)
constexpr int kExitMemory = 255;  // not enough memory at the start

// The entry of QORONDEL; returns the exit status.
int QorondelMain(int argc, char** argv);

// The same run with startup_dir as its start-up folder (where its outputs
// and names file go) and program_dir as its program's folder (where the
// settings and tables are found), neither of them this process's; the
// caller resets the state afterwards (qor_reset_all).
int QorondelRunIn(const char* startup_dir, const char* program_dir, int argc, char** argv);

// Returns 1 when enough working memory is free, 0 after saying it is not.
int check_ondel_mem();

// Both phases as requested, then the names file and the final pause.
// Returns the exit status.
int QORAutoProcess();

struct FormatRun;

// Translate phase, then format phase into run (which holds the book laid
// out afterwards). Returns kExitDone, or the status of the first step that
// failed.
int BrlAutoProcess(FormatRun& run);

// Writes the embosser-formatted file's full name into the names file.
// Returns false after a reported failure.
bool StoreMacroFilenames();

// Deletes the intermediate translated file of this run, if any.
void RemoveIntermediateFile();
