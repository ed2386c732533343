// Test and fuzzing access to the format phase's warnings.
#pragma once

// With quiet set, warnings are dropped instead of written (a fuzzer meets
// thousands a second).
void format_warnings_quiet(bool quiet);
bool format_warnings_are_quiet();
