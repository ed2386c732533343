#include "command_line.h"

#include <csignal>
#include <cstdio>
#include <cstring>

#include "bounded.h"
#include "chars.h"
#include "console.h"
#include "diagnostics.h"

namespace {

bool starts_nocase(const char* s, const char* prefix) {
  return qor::compare_nocase(s, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

ArgKind ClassifyArg(const char* arg) {
  // The Unix form of /Q.
  if (std::strcmp(arg, "-q") == 0 || std::strcmp(arg, "--quiet") == 0) return ArgKind::Quiet;
  if (arg[0] != '/') return ArgKind::Name;
  if (starts_nocase(arg, "/CS")) return ArgKind::SystemConfig;
  if (starts_nocase(arg, "/CB")) return ArgKind::BrailleConfig;
  if (starts_nocase(arg, "/FB")) return ArgKind::BrailleName;
  if (starts_nocase(arg, "/Q")) return ArgKind::Quiet;
  if (std::strchr(arg + 1, '/') != nullptr) return ArgKind::Name;
  return ArgKind::UnknownSwitch;
}

void SetDefaultParams(AutoFlags* Autoflg, SystemParams* SParam, BrlParams* BParam) {
  *Autoflg = AutoFlags{};
  Autoflg->ScreenOn = 1;

  *SParam = SystemParams{};
  copy_bounded(SParam->ParamName, "QORSYS.LST");
  copy_bounded(SParam->Source.Ext, "TXT");

  *BParam = BrlParams{};
  copy_bounded(BParam->ParamName, "QORBRL.LST");
  copy_bounded(BParam->Trans.Ext, "BRL");
  copy_bounded(BParam->EmbForm.Ext, "EMB");
  BParam->EmbPage.Width = 40;
  BParam->EmbPage.Length = 0;
  BParam->EmbPage.FirstPage = 1;
  BParam->HeaderType = 3;
  BParam->HeaderReflect = 1;
  BParam->TransGrade = 2;
  copy_bounded(BParam->TransTable, "QORBRL.TAB");
  copy_bounded(BParam->AcronymTable, "QOBACRO.TAB");
  copy_bounded(BParam->EmbFormatCode, "QOBEMBFC.TAB");
  copy_bounded(BParam->EmbReport, "QOBRLEMB.REP");
}

int Initialise(AutoFlags* Autoflg, SystemParams* SParam, BrlParams* BParam, int argc, char** argv) {
  SetDefaultParams(Autoflg, SParam, BParam);
  XrefEntry CXref[kConfigKeys];
  XrefEntry BXref[kBrlKeys];
  if (Form_Config_DecodeTable(SParam, CXref) == 0) return 0;
  if (Form_Brl_DecodeTable(BParam, BXref) == 0) return 0;
  if (ParameterDecode(Autoflg, SParam, BParam, CXref, BXref, argc, argv) == 0) return 0;

  struct sigaction sa{};
  sa.sa_handler = ctrlchandler;
  sigemptyset(&sa.sa_mask);
  if (sigaction(SIGINT, &sa, nullptr) != 0) {
    qor::report(qor::Code::run_interrupt_setup, "Error while setting up control-c handling", "Initialise");
    return 0;
  }
  return 1;
}

int ParameterDecode(AutoFlags* Autoflg, SystemParams* SParam, BrlParams* BParam, XrefEntry* CXref,
                    XrefEntry* BXref, int argc, char** argv) {
  if (argc > 1 && GetParamNames(SParam, BParam, argc, argv) == 0) return 0;
  if (DecodeParameterFile(SParam->ParamName, CXref, kConfigKeys) == 0) return 0;
  if (DecodeParameterFile(BParam->ParamName, BXref, kBrlKeys) == 0) return 0;
  // Settings that hang on one another, each reported.
  const int length_ok = CheckPageLength(BParam);
  if (CheckVolumePages(BParam) == 0 || length_ok == 0) return 0;
  if (argc > 1 && DecodeCommandLine(Autoflg, SParam, BParam, argc, argv) == 0) return 0;
  return 1;
}

int GetParamNames(SystemParams* SParam, BrlParams* BParam, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    ArgKind kind = ClassifyArg(argv[i]);
    if (kind == ArgKind::SystemConfig) {
      if (ConfigArg(argv[i], SParam->ParamName) == 0) return 0;
    } else if (kind == ArgKind::BrailleConfig) {
      if (ConfigArg(argv[i], BParam->ParamName) == 0) return 0;
    }
  }
  return 1;
}

int ConfigArg(const char* source, char* dest) {
  char name[81];
  const char* slash = std::strchr(source, '/');
  copy_bounded(name, slash != nullptr && std::strlen(slash) >= 3 ? slash + 3 : "");
  if (LocateFile(name) == 0) return 0;
  copy_bounded(dest, 81, name);
  return 1;
}

int DecodeCommandLine(AutoFlags* Autoflg, SystemParams* SParam, BrlParams* BParam, int argc,
                      char** argv) {
  BrlAutoArg("/B", Autoflg);
  int named = 0;
  for (int i = 1; i < argc; ++i) {
    ArgKind kind = ClassifyArg(argv[i]);
    if (kind == ArgKind::BrailleName) {
      if (BrailleNameArg(argv[i], BParam) == 0) return 0;
    } else if (kind == ArgKind::Quiet) {
      Autoflg->ScreenOn = 0;
    } else {
      UnknownArg(argv[i], SParam->Source.Name, named);
      if (kind == ArgKind::Name) named = 1;
    }
  }
  return 1;
}

int BrlAutoArg(const char* source, AutoFlags* Autoflg) {
  if (starts_nocase(source, "/B")) {
    Autoflg->BrlTrans = 1;
    Autoflg->BrlEmbForm = 1;
    Autoflg->Brl = 1;
    Autoflg->Required = 1;
  }
  return 1;
}

int BrailleNameArg(const char* source, BrlParams* BP) {
  const char* slash = std::strchr(source, '/');
  if (slash == nullptr || std::strlen(slash) < 4) return 1;
  char which = qor::to_upper(slash[3]);
  // "name." was a name without extension on DOS; here it would be a file
  // whose name ends in a dot, which the macro and the user would not find.
  if ((which == 'T' || which == 'E') && slash[std::strlen(slash) - 1] == '.') {
    format_bounded(errmsg, sizeof errmsg, "File name ends in a dot: %.100s", slash + 4);
    qor::report(qor::Code::name_ends_in_dot, errmsg, "DecodeCommandLine");
    return 0;
  }
  if (which == 'T')
    copy_bounded(BP->Trans.Name, slash + 4);
  else if (which == 'E')
    copy_bounded(BP->EmbForm.Name, slash + 4);
  return 1;
}

int UnknownArg(const char* source, char* dest, int alreadynamed) {
  if (ClassifyArg(source) != ArgKind::Name || alreadynamed) return 1;
  copy_bounded(dest, 81, source);
  return 1;
}

void CommandHelp(std::FILE* out) {
  std::fprintf(out, 
      "\n\nQorvane - Ondel\n------------------------------------------\n\nCommand line "
      "structure:\n\nQORONDEL [sourcename] [/CSname] [/CBname] [/FBTname] [/FBEname] "
      "[/Q]\n\nIn all of the above 'name' represents a file name\nsource\t\t- name of source "
      "file for processing\n/CS\t\t- name of system configuration file\n/CB\t\t- name of braille "
      "configuration file\n/FBT\t\t- translated braille file name (other than default)\n/FBE\t\t- "
      "embosser formatted braille file name (other than default)\n/Q\t\t- quiet automatic "
      "operation i.e. no screens\n\nAutomatic braille translation and embosser formatting is "
      "assumed.\nFor normal operation use: QORONDEL sourcename.\n");
}
