// Test access to the page numbering module's state.
#pragma once

// Empties the conversion result buffers.
void reset_page_numbers();
