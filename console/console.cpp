#include "console.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bounded.h"
#include "chars.h"
#include "diagnostics.h"
#include "files.h"
#include "paths.h"
#include "terminal.h"

FilePath current;
FilePath prog;

namespace {

struct ConsoleState {
  bool aborted = false;  // a Confirm was answered yes
} g_console;

}  // namespace

bool confirmed_abort() { return g_console.aborted; }

void reset_console() {
  current = FilePath{};
  prog = FilePath{};
  g_console = ConsoleState{};
}

bool RecordStartupPaths() {
  std::string cwd, exe;
  bool ok = qor::current_directory(cwd);
  current.drv[0] = '\0';
  ok = ok && copy_bounded(current.dir, cwd);
  current.name[0] = current.ext[0] = '\0';
  bool ok2 = qor::program_path(exe);
  ok2 = ok2 && qor::split_path(exe, prog);
  return ok && ok2;
}

void movecursor(short row, short col) { qor::move_cursor(row & 0xFF, col & 0xFF); }

int Confirm(const char* msg, short /*row*/, short /*col*/) {
  std::printf("\n **** QOR Confirmation Message ****");
  std::printf("\n %s", msg);
  for (;;) {
    std::printf("Are you sure (y\\n) ? ");
    int key = qor::read_key(true);
    if (key < 0) return 0;
    unsigned char c = qor::to_upper(static_cast<unsigned char>(key));
    if (c == 'Y') {
      g_console.aborted = true;
      return 1;
    }
    if (c == 'N') return 0;
  }
}

void ctrlchandler(int sig) {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, nullptr);
  if (sig == SIGINT) abrt = 1;
  qor::install_interrupt_handler(ctrlchandler);
}

namespace {

void report_not_found(const char* name) {
  errno = 0;
  format_bounded(errmsg, sizeof errmsg, " Cannot find file %s", name);
  qor::report(qor::Code::file_not_found, errmsg, "LocateFile");
}

}  // namespace

int LocateFile(char* Name, std::size_t cap) {
  FilePath fp;
  qor::split_path(Name, fp);
  if (fp.drv[0] != '\0' || fp.dir[0] != '\0') {
    if (qor::file_exists(Name)) return 1;
    report_not_found(Name);
    return 0;
  }
  const FilePath* places[] = {&current, &prog};
  for (const FilePath* p : places) {
    char candidate[256];
    if (!qor::compose_path(candidate, sizeof candidate, p->drv, p->dir, Name, "")) continue;
    std::string found = qor::find_existing(candidate);
    if (!found.empty() && found.size() < cap) {
      copy_bounded(Name, cap, found);
      return 1;
    }
    errno = 0;
  }
  report_not_found(Name);
  return 0;
}

char* trimstr(char* str) {
  std::size_t len = std::strlen(str);
  char* work = static_cast<char*>(std::calloc(len + 2, 1));
  if (work == nullptr) {
    qor::report(qor::Code::memory_trimstr, "Memory Allocation error!", "trimstr");
    return nullptr;
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < len;) {
    while (i < len && str[i] == ' ') ++i;
    if (i == len) break;
    while (i < len && str[i] != ' ') work[out++] = str[i++];
    work[out++] = ' ';
  }
  if (out > 0) work[--out] = '\0';
  std::memcpy(str, work, out + 1);
  std::free(work);
  return str;
}

bool ProduceFullName(char* name, const FileInfo& finfo) {
  FilePath fp;
  qor::split_path(name, fp);
  const char* drv = fp.drv;
  const char* dir = fp.dir;
  if (fp.drv[0] == '\0' && fp.dir[0] == '\0') {
    if (finfo.Dir[0] == '\0') {
      drv = current.drv;
      dir = current.dir;
    } else {
      dir = finfo.Dir;
    }
  }
  const char* ext = fp.ext;
  if (fp.ext[0] == '\0' && finfo.Ext[0] != '\0') ext = finfo.Ext;
  return qor::compose_path(name, 81, drv, dir, fp.name, ext);
}

void StoreFullName(const char* name, FileInfo& finfo) {
  FilePath fp;
  qor::split_path(name, fp);
  finfo.Name[0] = '\0';
  if (fp.drv[0] != '\0' || fp.dir[0] != '\0') {
    std::string joined = std::string(fp.drv) + fp.dir;
    char removed = '\0';
    if (!joined.empty() && qor::is_separator(joined.back())) {
      removed = joined.back();
      joined.pop_back();
    }
    std::string dflt = finfo.Dir;
    if (!dflt.empty() && qor::is_separator(dflt.back())) dflt.pop_back();
    if (!qor::equal_nocase(joined.c_str(), dflt.c_str())) {
      append_bounded(finfo.Name, joined);
      if (removed != '\0') append_bounded(finfo.Name, std::string_view(&removed, 1));
    }
  }
  append_bounded(finfo.Name, fp.name);
  // The default extension is dropped only when the name left would not be
  // read back as a name and another extension ("a.keep.me" keeps its .BRL).
  if (fp.ext[0] != '\0' &&
      (!qor::equal_nocase(fp.ext + 1, finfo.Ext) || std::strchr(fp.name, '.') != nullptr))
    append_bounded(finfo.Name, fp.ext);
}

namespace {

bool widen(char* name, const FileInfo& finfo, const char* module) {
  char given[81];
  copy_bounded(given, name);
  if (ProduceFullName(name, finfo)) return true;
  format_bounded(errmsg, sizeof errmsg, "File name too long: %s", given);
  qor::report(qor::Code::name_too_long, errmsg, module);
  return false;
}

}  // namespace

int ConfirmPhaseNames(char* tempsource, char* tempdest, FileInfo* Source, FileInfo* Dest,
                      const char* nosource, const char* module) {
  errmsg[0] = '\0';
  tempsource[0] = '\0';
  tempdest[0] = '\0';
  FilePath fp;
  qor::split_path(Source->Name, fp);
  if (trimstr(fp.name) == nullptr) return 0;
  if (fp.name[0] == '\0') {
    qor::report(qor::Code::name_no_source, nosource, module);
    return 0;
  }
  copy_bounded(tempsource, 81, Source->Name);
  if (!widen(tempsource, *Source, module)) return 0;
  if (Dest->Name[0] != '\0') {
    copy_bounded(tempdest, 81, Dest->Name);
  } else {
    // Named after the source: a dot in the source's name is part of the
    // name, so the output's extension is written out, never left to be
    // found after the last dot ("a.keep.me.txt" gives "a.keep.me.BRL").
    std::string derived = fp.name;
    if (derived.find('.') != std::string::npos && Dest->Ext[0] != '\0') {
      derived += '.';
      derived += Dest->Ext;
    }
    copy_bounded(tempdest, 81, derived);
  }
  if (!widen(tempdest, *Dest, module)) return 0;
  StoreFullName(tempsource, *Source);
  StoreFullName(tempdest, *Dest);
  return 1;
}

