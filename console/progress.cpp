#include "progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "bounded.h"
#include "console.h"

namespace {

struct Progress {
  bool quiet = false;
  bool in_place = false;  // the line is on a terminal
  bool line_open = false; // the line stands unfinished
  char phase[16] = "";
  char name[81] = "";
  long total = 0;
  int percent = -1;       // last shown
  long words = 0;
  long pages = 0;
  unsigned long notes = 0;  // characters written as transcriber's notes
};

Progress g_progress;

void show_line() {
  Progress& p = g_progress;
  std::printf("\r%s %s: %3d%%, %ld words", p.phase, p.name, p.percent, p.words);
  if (p.pages > 0) std::printf(", %ld page%s", p.pages, p.pages == 1 ? "" : "s");
  std::printf("\x1b[K");
  std::fflush(stdout);
  p.line_open = true;
}

}  // namespace

void progress_set_quiet(bool quiet) { g_progress.quiet = quiet; }

bool progress_quiet() { return g_progress.quiet; }

bool progress_logs() { return !g_progress.quiet && !isatty(STDOUT_FILENO); }

void progress_begin(const char* phase, const char* path, std::FILE* in, bool shown) {
  Progress& p = g_progress;
  p.in_place = shown && !p.quiet && isatty(STDOUT_FILENO);
  p.pages = 0;
  copy_bounded(p.phase, phase);
  const char* slash = std::strrchr(path, '/');
  copy_bounded(p.name, slash != nullptr ? slash + 1 : path);
  struct stat st;
  const int fd = in != nullptr ? fileno(in) : -1;
  if ((fd >= 0 && fstat(fd, &st) == 0) || stat(path, &st) == 0)
    p.total = static_cast<long>(st.st_size);
  else
    p.total = 0;
  p.percent = -1;
  progress_step(0, -1);
}

void progress_step(long done, long words) {
  Progress& p = g_progress;
  if (words >= 0) p.words = words;
  if (!p.in_place) return;
  int percent = p.total > 0 ? static_cast<int>(done * 100 / p.total) : 0;
  if (percent > 100) percent = 100;
  if (percent == p.percent) return;
  p.percent = percent;
  show_line();
}

void progress_page() { ++g_progress.pages; }

long progress_pages() { return g_progress.pages; }

void progress_notes(unsigned long n) { g_progress.notes += n; }

unsigned long progress_notes_count() { return g_progress.notes; }

void progress_finish(const char* embosser) {
  Progress& p = g_progress;
  if (p.quiet) return;
  std::printf("%sEmbosser file %s: %ld page%s", p.line_open && isatty(STDOUT_FILENO) ? "\r" : "",
              embosser, p.pages, p.pages == 1 ? "" : "s");
  if (p.notes > 0)
    std::printf(", %lu character%s in transcriber's notes", p.notes, p.notes == 1 ? "" : "s");
  if (p.line_open && isatty(STDOUT_FILENO)) std::printf("\x1b[K");
  std::printf("\n");
  std::fflush(stdout);
  p.line_open = false;
}

void reset_progress() { g_progress = Progress{}; }

namespace {

int confirm_on_console(const char* msg) { return Confirm(msg, 12, 25); }

}  // namespace

const qor::PhaseHooks& console_phase_hooks() {
  static const qor::PhaseHooks hooks{.logs = progress_logs,
                                     .begin = progress_begin,
                                     .step = progress_step,
                                     .page = progress_page,
                                     .notes = progress_notes,
                                     .confirm = confirm_on_console};
  return hooks;
}
