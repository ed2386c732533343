#include "reset_all.h"

#include "auto_process_testing.h"
#include "book_testing.h"
#include "console.h"
#include "files.h"
#include "format_codes_testing.h"
#include "format_phase_testing.h"
#include "layout_testing.h"
#include "line_builder_testing.h"
#include "page_assembly_testing.h"
#include "page_header_testing.h"
#include "page_numbers_testing.h"
#include "params.h"
#include "progress.h"
#include "shared.h"
#include "word_reader_testing.h"

void qor_reset_all() {
  errmsg[0] = '\0';
  abrt = 0;
  reset_console();
  reset_progress();
  SysParam = SystemParams{};
  BrlParam = BrlParams{};
  Auto = AutoFlags{};
  qor::forget_run_files();

  reset_format_codes();
  reset_word_reader();
  reset_layout();
  reset_page_numbers();
  reset_line_builder();
  reset_page_assembly();
  reset_page_header();
  reset_book();
  reset_format_phase();

  reset_auto_process();
}
