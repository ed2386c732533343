// Test access to the translation engine.
#pragma once

#include "engine.h"

// Turns the engine's shortcuts (search memo, first-character hops, packed
// state machine, the window's small-letter path) on or off for the whole
// process, so that the plain engine can be compared with the fast one.
// Set only while no translation runs.
void set_engine_shortcuts(bool on);
