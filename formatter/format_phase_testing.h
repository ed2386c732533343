// Test access to the format phase's module state.
#pragma once

// Forgets the format code table of the last run.
void reset_format_phase();
