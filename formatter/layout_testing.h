// Test access to the layout module's state.
#pragma once

// Empties the result buffers of the centring and right justification.
void reset_layout();
