// Test hooks of the UTF-8 source reader.
#pragma once

#include <cstddef>

void reset_utf8_source();

// How many converted bytes a source stream keeps for seeking back without
// converting the file again from its start (at least 16).
void set_utf8_replay_size(std::size_t bytes);
