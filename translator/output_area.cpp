#include "output_area.h"

#include "diagnostics.h"
#include "engine.h"
#include "shared.h"
#include "translator.h"

bool output_overflow(Translator& tr, const char* module) {
  if (!(tr.translat_err & QOTRANS_OVERFLOW)) qor::report(qor::Code::translate_output_too_long, "Braille output too long", module);
  tr.translat_err |= QOTRANS_OVERFLOW;
  return false;
}
