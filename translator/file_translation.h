// File translation: a whole text file through the translator in blocks of at
// most 256 bytes cut between words, or, without an output name, through the
// acronym table into the run's private acronym text (shown as qoacrofl.tmp).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

constexpr std::size_t INBLOCK = 256;       // bytes per block, at most

// The name the acronym text goes by. It names no file: the text lives in a
// private file of this run alone (unnamed, in the current directory), kept
// open from the acronym pass until the translation pass has read it.
extern const char acrotextfl_name[81];

// Translates infl_name into outfl_name (grade 1 when mode is 1, else grade
// 2), or runs the acronym pass into the acronym text when outfl_name is null.
// infl_name equal to acrotextfl_name reads the acronym text (which a
// successful translation then closes).
// ScreenOn shows the progress lines and the word count. Returns 1, or 0
// after a reported failure or a confirmed abort.
int translatefile(const char* infl_name, const char* outfl_name, int mode, int ScreenOn);

// Which 8-bit characters the loaded table's alphabet has, for bringing a
// UTF-8 source into the table's character set in the acronym pass. Null (the
// start-up state) reads the source as plain bytes.
void set_source_alphabet(bool (*in_alphabet)(unsigned char c));

// Removes trailing white space in place; returns the first character that
// is not white space.
char* strip_lead_trail(char* string);

// Ends the block after its last chr (searched back from endbufp) and moves
// fp back so that the bytes cut off are read again.
void findrchr(char* buf, char chr, FILE* fp, char* endbufp);

// Moves a trailing run of joining words of a block cut after a space to
// the next block.
void check_last_word(char* buf, FILE* fp);

// The cut of a block read from a longer text, as findrchr (at the last
// blank) and check_last_word make it: the length of the part translated
// now; the rest starts the next block. The pipe-friendly translator cuts
// its long lines with it.
std::size_t block_cut(std::string_view block);

// True when the braille of a block that starts between words joins the
// braille before it without a blank: it starts with white space, or the
// block's text starts with a spaced hyphen or dash, which the table writes as
// a dash joined to the words on both sides (it - and). A block that starts
// with "--" keeps the blank before it, as a dash inside a block does.
bool joins_without_blank(const char* text, const char* braille);

// 1 when word begins with a word that braille may join to the next one, or
// with a dash.
int ismidsequence(const char* word);

// Releases the translation table, resets the block pointers and closes the
// acronym text.
void qoclose();
