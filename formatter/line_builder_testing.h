// Test access to the line builder's module state.
#pragma once

// Returns the line builder (waiting word and code, tab stops, owed
// indentation, block and end flags) and its word reader to their start-up
// state.
void reset_line_builder();
