// Test access to the acronym table.
#pragma once

// Releases any table: the state before the first read_acronym_table.
void reset_acronyms();
