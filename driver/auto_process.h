// Program entry and the automatic translate-then-format run of QORONDEL.
#pragma once

// Full name of the embosser-formatted file of this run, or empty.
extern char EmbossableFilename[81];
// The translated braille file, deleted at the end of the run, or empty.
extern char IntermediateFilename[81];

// The entry of QORONDEL; returns the exit status: 0, or 255 when the
// memory check fails.
int QorondelMain(int argc, char** argv);

// Returns 1 when enough working memory is free, 0 after saying it is not.
int check_ondel_mem();

// Both phases as requested, then the names file and the final pause.
void QORAutoProcess();

// Translate phase, then format phase. Returns 1, or 0 as soon as one fails.
int BrlAutoProcess();

// Writes the embosser-formatted file's full name into the names file and
// deletes the intermediate translated file.
void StoreMacroFilenames();
