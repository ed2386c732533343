#include "reset_all.h"

#include "auto_process_testing.h"
#include "console.h"
#include "files.h"
#include "params.h"
#include "progress.h"
#include "shared.h"

void qor_reset_all() {
  errmsg[0] = '\0';
  abrt = 0;
  reset_console();
  reset_progress();
  SysParam = SystemParams{};
  BrlParam = BrlParams{};
  Auto = AutoFlags{};
  qor::forget_run_files();

  reset_auto_process();
}
