// Test access to the line builder's table of actions.
#pragma once

// True when the line builder has a record of its own, with an action, for
// the code core (byte 1 and parameter letters left off).
bool line_builder_has_action(const char* code);
