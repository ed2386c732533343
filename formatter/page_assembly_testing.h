// Test access to page assembly's module state.
#pragma once

#include "page_state.h"

// Returns the page state, the line store and the header buffers to their
// start-up state.
void reset_page_assembly();

// The page state of the last run.
const pg_settings& page_assembly_state();
