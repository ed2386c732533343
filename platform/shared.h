// The records and globals that every program of the suite shares.
#pragma once

#include <csignal>

// A path split by the DOS rules. Drive and directory keep their DOS sizes;
// the name and extension hold up to 80 characters, since Linux file names
// are not limited to eight and three.
struct FilePath {
  char drv[3];
  char dir[81];
  char name[81];
  char ext[81];
};

// Defaults and the remembered name of one file role.
struct FileInfo {
  char Dir[81];
  char Ext[5];
  char Name[81];
};

// The buffer in which a caller composes a message before reporting it, one
// per thread, so that translators on several threads report side by side.
extern thread_local constinit char errmsg[128];

// Set by the control-C handler, cleared at the next polling point.
extern volatile std::sig_atomic_t abrt;

// The console error box. Each program defines its own form; the one that is
// linked in decides. Never ends the program.
void QOR_Error(const char* msg, const char* Module, short row, short col);
