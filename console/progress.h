// The run's progress on standard output. Quiet (/Q): nothing. On a terminal:
// one line rewritten in place (the phase, the share of its input done, the
// words and pages so far), at most once for each percent. Not on a
// terminal: the phases' opening lines as always, and no counts, so that a
// log holds no backspaces or cursor moves.
#pragma once

#include <cstdint>
#include <cstdio>

#include "phase_hooks.h"

// Quiet for the whole run.
void progress_set_quiet(bool quiet);
bool progress_quiet();

// True when the phases write their opening lines: not quiet, and standard
// output is no terminal.
bool progress_logs();

// A phase begins on its input: the open stream in, named path, whose size
// is the whole (the stream's own file where it has one, as an unnamed
// temporary file does, else the file named); shown when the phase was asked
// to show its progress. The page count starts again.
void progress_begin(const char* phase, const char* path, std::FILE* in, bool shown);

// done bytes of the phase's input read, words translated so far (below 0:
// as they were).
void progress_step(long done, long words);

// One more page written to the embosser file.
void progress_page();

// Pages written since the last reset.
long progress_pages();

// n more characters written as transcriber's notes, for want of a sign.
void progress_notes(unsigned long n);
// How many characters the run has written as transcriber's notes so far.
unsigned long progress_notes_count();

// The run ends complete: the line naming the embosser file and its pages
// (and the characters in transcriber's notes, when there were any).
void progress_finish(const char* embosser);

// Back to the start-up state: not quiet, nothing counted.
void reset_progress();

// The hooks that put a phase's progress on this line and ask the interrupt's
// question on the console (Confirm), for the phases QORONDEL runs.
const qor::PhaseHooks& console_phase_hooks();
