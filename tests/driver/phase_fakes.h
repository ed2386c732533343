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
};

extern PhaseFakes g_phases;
