#include "phase_fakes.h"

#include <string>

#include "bounded.h"
#include "format_phase.h"
#include "translate_phase.h"

PhaseFakes g_phases;

namespace {

std::string text(const char* s) { return s == nullptr ? "(null)" : s; }

}  // namespace

int ConfirmVitalTrans(char* tempsource, char* tempdest, FileInfo* Source, FileInfo* Dest) {
  g_phases.calls.push_back("ConfirmVitalTrans(" + text(Source->Name) + "," + text(Dest->Name) + ")");
  if (!g_phases.confirm_trans) return 0;
  copy_bounded(tempsource, 81, "/docs/report.txt");
  copy_bounded(tempdest, 81, "/brl/report.BRL");
  copy_bounded(Dest->Name, "/brl/report");
  return 1;
}

int braille_translate(Table&, Translator&, const char* source, const char* dest, const char* TransTable,
                      std::int16_t* TransInit, std::int16_t grade, std::int16_t ScreenOn,
                      std::vector<std::string>*) {
  g_phases.calls.push_back("braille_translate(" + text(source) + "," + text(dest) + "," +
                           text(TransTable) + "," + std::to_string(*TransInit) + "," +
                           std::to_string(grade) + "," + std::to_string(ScreenOn) + ")");
  if (g_phases.translate) *TransInit = 1;
  return g_phases.translate;
}

int ConfirmVitalEmbForm(char* tempsource, char* tempdest, FileInfo* Source, FileInfo* Dest) {
  g_phases.calls.push_back("ConfirmVitalEmbForm(" + text(tempsource) + "," + text(tempdest) + "," +
                           text(Source->Name) + "," + text(Dest->Name) + ")");
  if (!g_phases.confirm_form) return 0;
  copy_bounded(tempsource, 81, g_phases.intermediate);
  copy_bounded(tempdest, 81, "/emb/report.EMB");
  return 1;
}

int braille_emb_format(FormatRun&, const char* inflname, const char* outflname, const char* fctabname,
                       const char* reportfilename, const FormatSettings& s) {
  g_phases.calls.push_back("braille_emb_format(" + text(inflname) + "," + text(outflname) + "," +
                           text(fctabname) + "," + text(reportfilename) + "," +
                           std::to_string(s.linelength) + "," + std::to_string(s.pagelength) + "," +
                           std::to_string(s.startpage) + "," + std::to_string(s.header_ind) + "," +
                           std::to_string(s.header_ref) + "," + std::to_string(s.reportflag) + "," +
                           std::to_string(s.ScreenOn) + ")");
  return g_phases.format;
}
