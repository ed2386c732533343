// Test access to the line builder's module state.
#pragma once

// Returns the line builder (waiting word and code, tab stops, owed
// indentation, block and end flags) and its word reader to their start-up
// state.
void reset_line_builder();

// True when the line builder has a record of its own, with an action, for
// the code core (byte 1 and parameter letters left off).
bool line_builder_has_action(const char* code);
