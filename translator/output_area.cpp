#include "output_area.h"

#include "diagnostics.h"
#include "engine.h"
#include "shared.h"
#include "translator.h"

bool put(Translator& tr, outarea& a, unsigned char c, const char* module) {
  if (a.len + 1 >= a.cap) {
    if (!(tr.translat_err & QOTRANS_OVERFLOW)) qor::report(qor::Code::translate_output_too_long, "Braille output too long", module);
    tr.translat_err |= QOTRANS_OVERFLOW;
    return false;
  }
  a.s[a.len++] = static_cast<char>(c);
  a.s[a.len] = '\0';
  return true;
}

bool append(Translator& tr, outarea& a, const char* text, const char* module) {
  for (; *text != '\0'; ++text)
    if (!put(tr, a, static_cast<unsigned char>(*text), module)) return false;
  return true;
}
