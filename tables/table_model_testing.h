// Test access to the table model.
#pragma once

#include "table_model.h"

// Returns the model to its start-up state (nothing allocated, all zero).
inline void reset_table_model() { clear_table(); }
