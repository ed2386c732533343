// Test access to the word reader's module state.
#pragma once

// Returns the reader to its start-up state.
void reset_word_reader();
