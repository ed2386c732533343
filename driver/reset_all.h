// One reset for the whole program's state, for tests and fuzz targets: a
// fixture calls qor_reset_all() once, and a new module adds its reset here.
//
// The table and the translator hold no module state: a Table and a
// Translator (tables/table_model.h, translator/translator.h) are records
// that their caller makes and destroys, so a test makes fresh ones per case
// and nothing of them is reset here. What stays per process of them is the
// engine shortcuts' switch, a fact of the process (QOR_PLAIN_ENGINE), which
// tests set around a comparison and set back.
//
// The inventory of module state (every variable that outlives a call):
//
// | module                       | state                                | back to start-up by          |
// |------------------------------|--------------------------------------|------------------------------|
// | platform/shared.cpp          | errmsg, abrt                         | cleared here                 |
// | platform/files.cpp           | g_files (the files of the run)       | qor::forget_run_files        |
// | console/console.cpp          | current, prog, g_console             | reset_console                |
// | console/progress.cpp         | g_progress                           | reset_progress               |
// | console/params.cpp           | SysParam, BrlParam, Auto             | cleared here                 |
// | translator/engine.cpp        | g_shortcuts (the shortcuts' switch)  | set for a whole test or fuzz run; kept |
// | driver/auto_process.cpp      | g_auto, EmbossableFilename, IntermediateFilename | reset_auto_process |
// | driver/auto_process.cpp      | standard_output_written: reported    | once per process; kept       |
// | platform/files.cpp           | g_outputs (live temporaries)         | each output's own commit or discard |
// | platform/diagnostics.cpp     | g_collecting (the installed sink)    | its installer's scope        |
// | platform/reporting.cpp       | g_reporting (the descriptor)         | read once at QORONDEL's start; kept |
// | platform/reporting.cpp       | g_reporting.console (warning lines)  | set back by the library's convert |
// | import/source_import.cpp     | g_importers_folder                   | set back by the library's convert |
// | import/source_import.cpp     | g_fd, g_named (the imported text)    | closed at the phase's end    |
// | import/markup.cpp            | t_bounds (thread-local)              | the parse under way          |
//
// Function-local statics left where they are, each a scratch buffer of one
// program's own code, written whole before it is read on every call, kept
// static only to stay off the stack; no test or fuzz target reaches them
// across calls:
//
// | where                        | static                               | why static                   |
// |------------------------------|--------------------------------------|------------------------------|
// | tablecomp/tablecomp.cpp      | main: progname, textname, binname    | names of up to 4 KB each     |
// | brlproof/main.cpp            | main: st                             | the tally of bad bytes       |
//
// The programs' own records (tablecomp's g_locate, the fuzz targets'
// g_proc) belong to one program each and are not linked into the others.
#pragma once

void qor_reset_all();
