// File translation: a whole text file through the translator in blocks of at
// most 256 bytes cut between words, or, without an output name, through the
// acronym table into the run's private acronym text (shown as qoacrofl.tmp).
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>
#include <vector>

#include "utf8_source.h"

constexpr std::size_t INBLOCK = 256;       // bytes per block, at most

struct Translator;
struct SpanRecord;

// A translator's file translation: what the acronym pass leaves for the
// translation pass.
struct FileTranslationState {
  FileTranslationState() = default;
  ~FileTranslationState();  // closes the acronym text
  FileTranslationState(const FileTranslationState&) = delete;
  FileTranslationState& operator=(const FileTranslationState&) = delete;
  // The 8-bit characters of the table's alphabet, learnt before the acronym
  // pass so that a UTF-8 source can be brought into the table's character
  // set while the table itself is not in memory; no source alphabet (the
  // start-up state) reads the source as plain bytes.
  bool has_source_alphabet = false;
  utf8_alphabet source_alphabet{};
  // The acronym pass's text: a file of this run alone, with no name in any
  // folder, open from the pass until the translation pass has read it.
  FILE* acronym_text = nullptr;
  // Converted bytes a UTF-8 source stream keeps for seeking back
  // (utf8_open_source); 0 for its default.
  std::size_t utf8_replay = 0;
  // Where the braille file's words came from, recorded by both passes when
  // set (span_record.h); null, the start-up state, records nothing.
  SpanRecord* spans = nullptr;
};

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
int translatefile(Translator& tr, const char* infl_name, const char* outfl_name, int mode, int ScreenOn);

// Which 8-bit characters the table's alphabet has, for bringing a UTF-8
// source into the table's character set in the acronym pass. Null (the
// start-up state) reads the source as plain bytes.
void set_source_alphabet(Translator& tr, const utf8_alphabet* alphabet);

// Removes trailing white space in place; returns the first character that
// is not white space.
char* strip_lead_trail(char* string);

// Ends the block after its last chr (searched back from endbufp) and moves
// fp back so that the bytes cut off are read again.
void findrchr(char* buf, char chr, FILE* fp, char* endbufp);

// Moves a trailing run of joining words of a block cut after a space to
// the next block.
void check_last_word(Translator& tr, char* buf, FILE* fp);

// The cut of a block read from a longer text, as findrchr (at the last
// blank) and check_last_word make it: the length of the part translated
// now; the rest starts the next block. The pipe-friendly translator cuts
// its long lines with it.
std::size_t block_cut(Translator& tr, std::string_view block);

// What the last block_cut of a text cut in order walked: the word starts
// above its cut that move on, as offsets in the text, lowest first from
// head, for the next block, which starts at the cut (start).
struct CutChain {
  struct Start {
    std::size_t at;
    bool settled;
  };
  std::vector<std::size_t> at;
  std::size_t head = 0;
  std::size_t start = static_cast<std::size_t>(-1);
  std::vector<Start> fresh;  // the walk of the block in hand
  // The text is searched for blanks up to scanned_to; the last one found
  // there (-1: none).
  std::size_t scanned_to = 0;
  std::size_t blank = static_cast<std::size_t>(-1);
};

// block_cut for the block at offset at of a text whose blocks are cut one
// after another, each starting at the last one's cut: the same lengths, in
// time that grows with the text rather than with the block for each cut.
std::size_t block_cut(Translator& tr, std::string_view block, std::size_t at, CutChain& chain);

// True when the braille of a block that starts between words joins the
// braille before it without a blank: it starts with white space, or the
// block's text starts with a spaced hyphen or dash, which the table writes as
// a dash joined to the words on both sides (it - and). A block that starts
// with "--" keeps the blank before it, as a dash inside a block does.
bool joins_without_blank(const char* text, const char* braille);

// 1 when word begins with a word that braille may join to the next one, or
// with a dash.
int ismidsequence(const char* word);

// Ends the pass: forgets the source alphabet and closes the acronym text.
// The table is the caller's, released by its owner.
void qoclose(Translator& tr);
