// Test access to the file translation.
#pragma once

#include "file_translation.h"

// Clears the block buffers and pointers.
void reset_file_translation();
