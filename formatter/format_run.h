// One format run: everything the format phase keeps between its calls, in
// one record per concern. The caller creates a run, passes it by reference
// to the phase (BRLEmbForm, QO_formatexec or the stages below them) and
// destroys it; a new run (`FormatRun run;`, every record value-initialised)
// is at the start, with no format codes loaded. Two runs share no state of
// the formatter's, so two documents can be laid out side by side, one call
// at a time; what they still share is outside it: the console's message
// buffer, error box and abort flag, and the diagnostics sink (the grade that
// word division and $g follow is the run's, FormatSettings::grade). After the run, book is the book laid out (the page model,
// book_model.h).
#pragma once

#include "book.h"
#include "book_model.h"
#include "format_codes.h"
#include "format_warning.h"
#include "layout.h"
#include "line_builder.h"
#include "page_assembly.h"
#include "page_header.h"
#include "page_output.h"
#include "page_numbers.h"
#include "phase_hooks.h"
#include "word_reader.h"

struct FormatRun {
  FormatCodeTable codes{};     // the format code table (QOBEMBFC.TAB), loaded by BRLEmbForm
  FormatWarnings warnings{};   // quiet: the run's warnings dropped
  WordReader reader{};         // the translated braille file, word by word
  LineBuilder lb{};            // the line being built, tab stops, codes read ahead
  Layout layout{};             // results of centring and right justification
  PageNumbers numbers{};       // results of the page number conversions
  PageHeader hdr{};            // the heads
  PageAssembly pa{};           // the page state and the line store
  BookPlan plan{};             // volumes, contents, interpoint: the counting run's records and the plan
  PageWriter out{};            // the page being written
  // What the phase tells and asks the program that runs it (progress, the
  // question after an interrupt); null: nothing, never asked.
  const qor::PhaseHooks* hooks = nullptr;
  BrailleBook book{};          // the page model, filled as the pages go out (set book.keep_pages before the run)
  BookInfo info{};             // the title pages' texts and the document's metadata (the driver's)

  FormatRun() = default;
  // Records of the run point into its code table and its buffers.
  FormatRun(const FormatRun&) = delete;
  FormatRun& operator=(const FormatRun&) = delete;
};
