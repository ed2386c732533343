// Test access to the translation engine.
#pragma once

#include "engine.h"

// Turns the engine's shortcuts (search memo, first-character hops, packed
// state machine, the window's small-letter path) on or off, so that the
// plain engine can be compared with the fast one. The reset returns them to
// the start-up state.
void set_engine_shortcuts(bool on);

// Returns the engine, the window and the sequences to their start-up state:
// restart_translator, and the trace off, the shortcuts as at start-up and
// no format code learnt (every dollar word a code).
// The table itself is reset through the table model.
void reset_translator();
