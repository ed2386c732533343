// Test access to the translation engine.
#pragma once

#include "engine.h"

// Returns the engine, the window and the sequences to their start-up state:
// empty window, no error bits, grade 0, nothing counted, trace off. The
// table itself is reset through the table model.
void reset_translator();
