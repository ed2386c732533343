// Test access to the page header's module state.
#pragma once

// Returns the heads and their flags to their start-up state.
void reset_page_header();
