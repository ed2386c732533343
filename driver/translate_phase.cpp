#include "translate_phase.h"

#include <cerrno>
#include <cstdio>

#include "acronyms.h"
#include "binary_table.h"
#include "bounded.h"
#include "console.h"
#include "diagnostics.h"
#include "dollar_words.h"
#include "engine.h"
#include "file_translation.h"
#include "files.h"
#include "params.h"
#include "progress.h"
#include "paths.h"
#include "table_model.h"
#include "translator.h"
#include "utf8_source.h"

int ConfirmVitalTrans(char* tempsource, char* tempdest, FileInfo* Source, FileInfo* Dest) {
  return ConfirmPhaseNames(tempsource, tempdest, Source, Dest,
                           " No source file specified for translation ! ", "ConfirmVitalTrans");
}

int preprocess_acronyms(Translator& tr, const char* source) { return translatefile(tr, source, nullptr, 0, 1); }

namespace {

// The 8-bit characters of the table's alphabet, learnt before the acronym
// pass so that a UTF-8 source can be brought into the table's character set
// while the translation table itself is not in memory.
int learn_alphabet(Table& table, Translator& tr, const char* transtablename) {
  if (!readbin(table, transtablename)) return 0;
  // The terminating entry of the alphabet (its value is nat) is no
  // character: its byte is unidentified, as bytes the table lacks are.
  utf8_alphabet has;
  for (int c = 0; c < 256; ++c) has.has[c] = table.value[c] != 0 && table.value[c] < table.nat;
  release_table(table);
  set_source_alphabet(tr, &has);
  return 1;
}

}  // namespace

int qoinit(Table& table, Translator& tr, const char* transtablename, const char* acrotablename,
           const char* source) {
  if (!learn_alphabet(table, tr, transtablename)) return 0;
  if (acrotablename != nullptr && !read_acronym_table(tr, acrotablename)) {
    close_acronym_table(tr);
    return 0;
  }
  if (!preprocess_acronyms(tr, source)) {
    close_acronym_table(tr);
    qoclose(tr);  // nothing half-written stays open
    return 0;
  }
  close_acronym_table(tr);
  return readbin(table, transtablename) ? 1 : 0;
}

namespace {

// One print text of the book's own, as braille: brought into the table's
// characters, each '$' made the dollar sign's word so that no text is read
// as a format code, and translated as one line.
std::string translate_text(Translator& tr, const Table& table, const std::string& text, int grade) {
  utf8_alphabet has;
  for (int c = 0; c < 256; ++c) has.has[c] = table.value[c] != 0 && table.value[c] < table.nat;
  utf8_tally tally{};
  std::string in = utf8_convert(text, &has, tally);
  utf8_clear_tally(tally);
  for (char& c : in)
    if (c == '$' || c == '\t' || c == '\n' || c == '\r') c = ' ';
  std::string braille;
  line_blocks_state st;
  std::uint16_t failed = 0;
  bool stop = false;
  translate_line_blocks(tr, in, true, grade, false, st, braille, failed, stop);
  // Blanks collapsed, none at the ends.
  std::string out;
  for (char c : braille) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

int braille_translate(Table& table, Translator& tr, const char* source, const char* dest, const char* TransTable,
                      std::int16_t* TransInit, std::int16_t grade, std::int16_t ScreenOn,
                      std::vector<std::string>* texts) {
  if (!qor::file_exists(source)) {
    format_bounded(errmsg, sizeof errmsg, "File %s does not exist", source);
    qor::report(qor::Code::file_missing, errmsg, "braille_translate");
    errno = 0;
    return 0;
  }
  char tablename[81];
  char acrotable[81];
  copy_bounded(tablename, TransTable);
  copy_bounded(acrotable, BrlParam.AcronymTable);
  if (!LocateFile(tablename, sizeof tablename) || !LocateFile(acrotable, sizeof acrotable)) {
    errno = 0;
    return 0;
  }
  if (tr.hooks == nullptr) tr.hooks = &console_phase_hooks();
  // A run after an earlier phase finds the table released and prepares the
  // translator again from its own source.
  if (*TransInit == 0 || !table_loaded(table)) {
    *TransInit = 0;
    if (qoinit(table, tr, tablename, acrotable, source)) *TransInit = 1;
  }
  int ok = 0;
  if (*TransInit != 0) {
    // Which dollar words are format codes: those of the format code file.
    learn_format_codes(tr, BrlParam.EmbFormatCode, {&current, &prog});
    ok = translatefile(tr, acrotextfl_name, dest, grade, ScreenOn);
    progress_notes(report_unidentified(tr));
    if (ok && texts != nullptr)
      for (std::string& t : *texts) t = translate_text(tr, table, t, grade);
    // A failed pass keeps the acronym text; close it, so that no later run
    // translates a stale temporary file.
    if (!ok) qoclose(tr);
    // The table is needed no more: its memory is the format phase's.
    release_table(table);
  }
  if (!ok) errno = 0;
  return ok;
}
