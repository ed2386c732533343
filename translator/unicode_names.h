// The Unicode names of characters, for the transcriber's notes that stand
// for characters a braille table has no sign for.
#pragma once

#include <cstddef>

// Writes the Unicode name of cp ("SNOWMAN") to out, cut to cap - 1
// characters and terminated. Returns false, with out empty, for a code
// point without a name (control characters, unassigned and private-use
// code points).
bool unicode_name(char32_t cp, char* out, std::size_t cap);
