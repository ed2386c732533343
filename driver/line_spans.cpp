#include "line_spans.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "book_model.h"
#include "files.h"
#include "span_record.h"

const char* line_spans_file() {
  const char* name = std::getenv("QOR_LINE_SPANS");
  return name != nullptr && name[0] != '\0' ? name : nullptr;
}

int write_line_spans(const char* name, const BrailleBook& book, const SpanRecord& spans) {
  std::FILE* f = QOR_fcreate(name, "wb");
  if (f == nullptr) return -1;
  std::fputs("qorondel line spans 1\n", f);
  for (const BookVolume& v : book.volumes)
    for (const BookPage& p : v.pages) {
      if (p.has_header) std::fputs("-\n", f);
      for (const BookLine& l : p.lines) {
        const WordRange w = source_words_of(spans, l.source.begin, l.source.end);
        if (w.empty())
          std::fputs("-\n", f);
        else
          std::fprintf(f, "%" PRId64 " %" PRId64 "\n", w.first, w.last);
      }
      if (p.form_feed) std::fputs("=\n", f);
    }
  return QOR_fcommit(f);
}
