#include "span_record.h"

#include <algorithm>

namespace {

// The acronym text's words [first, last) that the braille word holding
// offset came from: to the next braille word's first one.
WordRange text_words_at(const SpanRecord& r, std::int64_t offset) {
  auto it = std::upper_bound(r.braille.begin(), r.braille.end(), offset,
                             [](std::int64_t o, const SpanRecord::BrailleWord& w) { return o < w.offset; });
  if (it == r.braille.begin()) return {};
  const std::int64_t first = std::prev(it)->text_word;
  std::int64_t last = it == r.braille.end() ? r.text_words : it->text_word;
  return {first, std::max(last, first + 1)};
}

// The source words that the acronym text's word w came from.
WordRange source_words_at(const SpanRecord& r, std::int64_t w) {
  auto it = std::upper_bound(r.acronym.begin(), r.acronym.end(), w,
                             [](std::int64_t x, const SpanRecord::AcronymBlock& b) { return x < b.text_word; });
  if (it == r.acronym.begin()) return {};
  const SpanRecord::AcronymBlock& b = *std::prev(it);
  const std::int64_t next = it == r.acronym.end() ? r.source_words : it->source_word;
  if (b.linear) {
    const std::int64_t s = b.source_word + (w - b.text_word);
    return {s, std::max(s + 1, std::min(next, s + 1))};
  }
  return {b.source_word, std::max(next, b.source_word + 1)};
}

}  // namespace

WordRange source_words_of(const SpanRecord& r, std::int64_t begin, std::int64_t end) {
  if (begin >= end) return {};
  const WordRange a = text_words_at(r, begin);
  const WordRange b = text_words_at(r, end - 1);
  if (a.empty() || b.empty()) return {};
  const WordRange from = source_words_at(r, a.first);
  const WordRange to = source_words_at(r, b.last - 1);
  if (from.empty() || to.empty()) return {};
  return {from.first, std::max(from.first + 1, to.last)};
}
