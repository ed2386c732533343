// Test hooks of the automatic processing.
#pragma once

#include <cstddef>

// Back to the start-up state: names empty, the probe bounded by one segment.
void reset_auto_process();

// The number of probe blocks the memory check can obtain.
void set_probe_room(std::size_t blocks);
