// Test access to the format code table's module state.
#pragma once

// Frees every table loaded so far. Tables handed out before are invalid.
void reset_format_codes();
