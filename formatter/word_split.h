// Division of a braille word at a line end. The formatter never hyphenates
// on its own: a word is divided only after a hyphen it already holds, or,
// for a run of the joined one-cell words, at any cell.
#pragma once

#include <cstddef>

#include "word_reader.h"

// Divides word so that its first part fits into count cells. On success word
// keeps that part, w2buf (QO_WBUFSIZE bytes) receives the non-empty rest and
// word is returned; null leaves both untouched. In grade 2 a prefix that
// now begins a line is contracted again (retranslate).
char* QO_splitbrlword(char* word, char* w2buf, unsigned short count, int grade);

// 1 if the first nchars characters of str are all lower signs.
int islowersigns(const char* str, unsigned short nchars);

// 1 if dividing str at the hyphen hyphen_p would divide a number range.
int issplitbarab(const char* str, const char* hyphen_p);

// Replaces the first dif + 1 characters of dest (cap bytes) by src.
void strcvt(char* dest, std::size_t cap, const char* src, std::size_t dif);

// Puts the contraction for a prefix back at the head of str, a part that
// now begins a line.
void retranslate(char* str);
