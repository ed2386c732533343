#include "translate_phase.h"

#include <cerrno>
#include <cstdio>

#include "acronyms.h"
#include "binary_table.h"
#include "bounded.h"
#include "console.h"
#include "diagnostics.h"
#include "dollar_words.h"
#include "file_translation.h"
#include "files.h"
#include "params.h"
#include "paths.h"
#include "table_model.h"

int ConfirmVitalTrans(char* tempsource, char* tempdest, FileInfo* Source, FileInfo* Dest) {
  return ConfirmPhaseNames(tempsource, tempdest, Source, Dest,
                           " No source file specified for translation ! ", "ConfirmVitalTrans");
}

int preprocess_acronyms(const char* source) { return translatefile(source, nullptr, 0, 1); }

namespace {

// The 8-bit characters of the table's alphabet, learnt before the acronym
// pass so that a UTF-8 source can be brought into the table's character set
// while the translation table itself is not in memory.
bool g_table_has[256];

bool table_has(unsigned char c) { return g_table_has[c]; }

int learn_alphabet(const char* transtablename) {
  if (!readbin(transtablename)) return 0;
  // The terminating entry of the alphabet (its value is nat) is no
  // character: its byte is unidentified, as bytes the table lacks are.
  for (int c = 0; c < 256; ++c) g_table_has[c] = value[c] != 0 && value[c] < nat;
  release_table();
  set_source_alphabet(table_has);
  return 1;
}

}  // namespace

int qoinit(const char* transtablename, const char* acrotablename, const char* source) {
  if (!learn_alphabet(transtablename)) return 0;
  if (acrotablename != nullptr && !read_acronym_table(acrotablename)) {
    close_acronym_table();
    return 0;
  }
  if (!preprocess_acronyms(source)) {
    close_acronym_table();
    qoclose();  // nothing half-written stays open
    return 0;
  }
  close_acronym_table();
  return readbin(transtablename) ? 1 : 0;
}

int braille_translate(const char* source, const char* dest, const char* TransTable,
                      std::int16_t* TransInit, std::int16_t grade, std::int16_t ScreenOn) {
  if (!qor::file_exists(source)) {
    format_bounded(errmsg, sizeof errmsg, "File %s does not exist", source);
    qor::report(qor::Code::file_missing, errmsg, "braille_translate");
    errno = 0;
    return 0;
  }
  char table[81];
  char acrotable[81];
  copy_bounded(table, TransTable);
  copy_bounded(acrotable, BrlParam.AcronymTable);
  if (!LocateFile(table, sizeof table) || !LocateFile(acrotable, sizeof acrotable)) {
    errno = 0;
    return 0;
  }
  // A run after an earlier phase finds the table released and prepares the
  // translator again from its own source.
  if (*TransInit == 0 || !table_loaded()) {
    *TransInit = 0;
    if (qoinit(table, acrotable, source)) *TransInit = 1;
  }
  int ok = 0;
  if (*TransInit != 0) {
    // Which dollar words are format codes: those of the format code file.
    learn_format_codes(BrlParam.EmbFormatCode);
    ok = translatefile(acrotextfl_name, dest, grade, ScreenOn);
    // A failed pass keeps the table; release it, so that no later run
    // translates a stale temporary file.
    if (!ok) qoclose();
  }
  if (!ok) errno = 0;
  return ok;
}
