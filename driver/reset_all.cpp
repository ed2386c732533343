#include "reset_all.h"

#include "acronyms_testing.h"
#include "auto_process_testing.h"
#include "binary_table.h"
#include "console.h"
#include "engine_testing.h"
#include "file_translation_testing.h"
#include "files.h"
#include "params.h"
#include "progress.h"
#include "sequences.h"
#include "shared.h"
#include "table_model_testing.h"
#include "utf8_source_testing.h"
#include "window.h"

void qor_reset_all() {
  errmsg[0] = '\0';
  abrt = 0;
  reset_console();
  reset_progress();
  SysParam = SystemParams{};
  BrlParam = BrlParams{};
  Auto = AutoFlags{};
  qor::forget_run_files();

  reset_table_model();
  e_begin();

  reset_translator();
  reset_window();
  reset_sequences();
  reset_acronyms();
  reset_file_translation();
  reset_utf8_source();

  reset_auto_process();
}
