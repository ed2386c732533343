#include "format_phase.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bounded.h"
#include "console.h"
#include "progress.h"
#include "diagnostics.h"
#include "files.h"
#include "format_codes.h"
#include "format_run.h"
#include "page_assembly.h"
#include "paths.h"

int ConfirmVitalEmbForm(char* tempsource, char* tempdest, FileInfo* Source, FileInfo* Dest) {
  return ConfirmPhaseNames(tempsource, tempdest, Source, Dest,
                           " No source file specified for formatting ! ", "ConfirmVitalEmbForm");
}

int braille_emb_format(FormatRun& run, const char* inflname, const char* outflname, const char* fctabname,
                       const char* reportfilename, const FormatSettings& s) {
  if (!qor::file_exists(inflname)) {
    format_bounded(errmsg, sizeof errmsg, "File %s does not exist", inflname);
    qor::report(qor::Code::file_missing, errmsg, "braille_emb_format");
    errno = 0;
    return 0;
  }
  char fcname[81];
  copy_bounded(fcname, fctabname);
  if (LocateFile(fcname, sizeof fcname) == 0) return 0;
  return BRLEmbForm(run, inflname, outflname, fcname, reportfilename, s);
}

int BRLEmbForm(FormatRun& run, const char* inflname, const char* outflname, const char* fctabname,
               const char* reportfilename, const FormatSettings& s) {
  // Settings no page can hold are refused before any file is touched.
  if (QO_checkpagesize(s.linelength, s.pagelength, s.header_ind) == 0) return 0;
  if (!QO_GetBFormatCodes(fctabname, s.linelength, s.pagelength, run.codes)) return 0;
  if (run.hooks == nullptr) run.hooks = &console_phase_hooks();
  std::FILE* in = QOR_fopen(inflname, "rb");
  if (in == nullptr) return 0;
  std::FILE* out = QOR_fcreate(outflname, "w");
  if (out == nullptr) {
    QOR_fclose(in);
    return 0;
  }
  // The report file is created when asked for; nothing is written into it.
  std::FILE* report = nullptr;
  if (s.reportflag && reportfilename != nullptr && reportfilename[0] != '\0') {
    std::string err;
    report = qor::create_output(reportfilename, true, false, &err);
    errno = 0;
  }
  int r = QO_formatexec(run, in, out, inflname, outflname, s);
  QOR_fclose(in);
  // Only a complete embosser file takes the place of an earlier one.
  if ((r == 0 ? QOR_fcommit(out) : QOR_fclose(out)) != 0) r = 1;
  if (report != nullptr && r == 0) QOR_fcommit(report);
  if (report != nullptr && r != 0) QOR_fclose(report);
  return r == 0 ? 1 : 0;
}
