// Test access to the file translation.
#pragma once

#include "file_translation.h"

// The acronym pass's private text, open until the translation pass has read
// it (null otherwise); a test reads it through this stream.
FILE* acronym_text_file();

// Clears the block buffers and pointers and closes the acronym text.
void reset_file_translation();
