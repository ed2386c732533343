// Stand-ins for the two phases: record each call, answer as told.
#pragma once

#include <string>
#include <vector>

struct PhaseFakes {
  std::vector<std::string> calls;
  int confirm_trans = 1;
  int translate = 1;
  int confirm_form = 1;
  int format = 1;
  std::string intermediate = "/brl/report.BRL";  // the format phase's input
};

extern PhaseFakes g_phases;
