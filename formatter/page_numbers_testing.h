// Test access to the page numbering module's state.
#pragma once

// Empties the conversion result buffers.
void page_numbers_reset();
