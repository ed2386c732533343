// The format phase, the formatter's entry for the driver: the names of the
// translated braille file and the embosser-formatted file, the checks, and
// the run.
#pragma once

#include <cstdint>

#include "format_settings.h"
#include "shared.h"

struct FormatRun;

// Fills tempsource and tempdest (81 bytes each) with the full names of the
// phase's input and output; an output named nowhere takes the input's bare
// name with the output defaults. Both FileInfo names are updated. Returns
// 1, or 0 after reporting that no input is named.
int ConfirmVitalEmbForm(char* tempsource, char* tempdest, FileInfo* Source, FileInfo* Dest);

// Checks that the input and the format code file exist, then runs
// BRLEmbForm. Returns its result, or 0 after a reported failure.
int braille_emb_format(FormatRun& run, const char* inflname, const char* outflname, const char* fctabname,
                       const char* reportfilename, const FormatSettings& s);

// Loads the format code table into run (a fresh run, which the caller
// keeps: after the run it holds the book, for the PEF file), opens both
// files and runs page assembly. Returns 1 when the run completed, 0 when
// loading or opening failed or the run failed or was aborted. Nothing is
// created before the table is loaded.
int BRLEmbForm(FormatRun& run, const char* inflname, const char* outflname, const char* fctabname,
               const char* reportfilename, const FormatSettings& s);
