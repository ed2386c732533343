// Test access to the file translation.
#pragma once

#include "file_translation.h"

// The acronym pass's private text of tr, open until the translation pass
// has read it (null otherwise); a test reads it through this stream.
FILE* acronym_text_file(const Translator& tr);
