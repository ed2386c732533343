// Command line and initialisation of QORONDEL: built-in defaults, the two
// parameter files, the command line, the control-C hook.
#pragma once

#include <cstdio>

#include "parameter_files.h"
#include "params.h"

// The built-in defaults of the three records, every character field cleared
// to its full size first.
void SetDefaultParams(AutoFlags* Auto, SystemParams* SParam, BrlParams* BParam);

// Returns 1 when the run is ready, 0 after a reported failure.
int Initialise(AutoFlags* Auto, SystemParams* SParam, BrlParams* BParam, int argc, char** argv);

// Parameter file names, both parameter files, then the rest of the command
// line. Returns 1, or 0 when a step failed.
int ParameterDecode(AutoFlags* Auto, SystemParams* SParam, BrlParams* BParam, XrefEntry* CXref,
                    XrefEntry* BXref, int argc, char** argv);

// Applies /CS and /CB. Returns 1, or 0 when a named file was not found.
int GetParamNames(SystemParams* SParam, BrlParams* BParam, int argc, char** argv);

// Locates the file named by a /CS or /CB argument into dest (81 bytes).
// Returns 1, or 0 when it was not found.
int ConfigArg(const char* source, char* dest);

// Applies the source name, /FB, /Q and the automatic processing request.
// Returns 1, or 0 after a reported bad name.
int DecodeCommandLine(AutoFlags* Autoflg, SystemParams* SParam, BrlParams* BParam, int argc,
                      char** argv);

int BrlAutoArg(const char* source, AutoFlags* Autoflg);
// /FBTname and /FBEname. Returns 1, or 0 after reporting a name that ends
// in a dot.
int BrailleNameArg(const char* source, BrlParams* BP);
int UnknownArg(const char* source, char* dest, int alreadynamed);

// The usage text, to standard output (asked for) or to the error output
// (after a refused command line).
void CommandHelp(std::FILE* out = stdout);

// What one argument is. '/' is the switch character, so a switch begins
// with it; switches are matched without regard to case. An argument that
// does not begin with '/' is a name, and may hold '/' as a directory
// separator; one that begins with '/' and is no known switch is a name when
// it holds a further '/' (an absolute path) and an unknown switch otherwise.
// -q and --quiet are /Q.
enum class ArgKind { SystemConfig, BrailleConfig, BrailleName, Quiet, UnknownSwitch, Name };
ArgKind ClassifyArg(const char* arg);
