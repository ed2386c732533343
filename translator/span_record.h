// Where each word of the translated braille file came from, recorded by the
// two passes of a file translation only when a caller asks for it (the
// studio, to set each braille line beside its own print): a run that does
// not ask records nothing and costs nothing.
//
// The currency between the stages is the word: a run of bytes without
// white space (blank, tab, line end, form feed, vertical tab), counted from
// 0. The acronym pass notes, at the start of each of its blocks, the word of
// its source that begins there and the word of the acronym text that does;
// a block whose words stay as many is linear (the nth word of the one is the
// nth of the other). The translation pass notes, for each word it writes
// into the braille file, its byte offset there and the acronym text's word
// it is the braille of; a braille word that several print words make
// ("and the" as one sign) names the first of them, and where the words of a
// block cannot be paired, only the block's first word is noted. A braille
// offset therefore always maps to a range of source words that holds its
// print: one word where the pairing is known, the block's where it is not.
#pragma once

#include <cstdint>
#include <vector>

struct SpanRecord {
  struct AcronymBlock {
    std::int64_t text_word;    // the acronym text's first word of the block
    std::int64_t source_word;  // the source's first word of the block
    bool linear;               // as many words in as out
  };
  struct BrailleWord {
    std::int64_t offset;       // where the braille word begins in the file
    std::int64_t text_word;    // the acronym text's word it is the braille of
  };
  std::vector<AcronymBlock> acronym;
  std::vector<BrailleWord> braille;
  std::int64_t source_words = 0;  // words of the source, all read
  std::int64_t text_words = 0;    // words of the acronym text, all written
};

// A range of words [first, last) of the source.
struct WordRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  bool empty() const { return first >= last; }
};

// The source words that the braille bytes [begin, end) of the translated
// file came from; empty for an empty span, or one before any word.
WordRange source_words_of(const SpanRecord& r, std::int64_t begin, std::int64_t end);
