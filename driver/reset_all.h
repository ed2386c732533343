// One reset for the whole program's state, for tests and fuzz targets: a
// fixture calls qor_reset_all() once, and a new module adds its reset here.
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
// | tables/table_model.cpp       | the loaded table                     | reset_table_model            |
// | tables/binary_table.cpp      | xormask, inc, g_scramble             | e_begin                      |
// | tables/text_table.cpp        | g_parse (line, switches, keyword)    | written afresh by every parse|
// | translator/engine.cpp        | g_engine, g_hops, g_memo, translat_err, nwords | reset_translator   |
// | translator/engine.cpp        | g_shortcuts (the shortcuts' switch)  | set for a whole test or fuzz run; kept |
// | translator/window.cpp        | g_window                             | reset_window                 |
// | translator/dollar_words.cpp  | g_dollar                             | reset_translator             |
// | translator/sequences.cpp     | g_seq                                | reset_sequences              |
// | translator/acronyms.cpp      | g_acro                               | reset_acronyms               |
// | translator/file_translation.cpp | g_ft                              | reset_file_translation       |
// | translator/translate_phase.cpp | g_table_has                        | written whole before each use|
// | translator/utf8_source.cpp   | g_utf8source                         | reset_utf8_source            |
// | driver/auto_process.cpp      | g_auto, EmbossableFilename, IntermediateFilename | reset_auto_process |
//
// Function-local statics left where they are, each a scratch buffer of one
// program's own code, written whole before it is read on every call, kept
// static only to stay off the stack; no test or fuzz target reaches them
// across calls:
//
// | where                        | static                               | why static                   |
// |------------------------------|--------------------------------------|------------------------------|
// | qortrans/qortrans.cpp        | qortrans_line: outstr                | qotrans's output, 32 KB     |
// | tablecomp/tablecomp.cpp      | main: progname, textname, binname    | names of up to 4 KB each     |
// | brlproof/main.cpp            | main: st                             | the tally of bad bytes       |
//
// The programs' own records (tablecomp's g_locate, the fuzz targets'
// g_proc) belong to one program each and are not linked into the others.
#pragma once

void qor_reset_all();
