// The line spans file: for every line of the embosser file, the words of
// the source that it came from, written at the run's end when the
// environment names the file in QOR_LINE_SPANS (the studio does, to set each
// braille line beside its print). A run without it records nothing.
#pragma once

struct BrailleBook;
struct SpanRecord;

// The file QOR_LINE_SPANS names, or null when it names none.
const char* line_spans_file();

// Writes the file: a first line "qorondel line spans 1", then one line for
// each line of the embosser file, pages in order, "FIRST LAST" (the source's
// words [FIRST, LAST), counted from 0 as runs of bytes without white space)
// or "-" for a line of the formatter's own (the header, blank lines, title
// pages), and "=" where a form feed ends a page. Returns 0, or -1 after
// reporting a file that cannot be written.
int write_line_spans(const char* name, const BrailleBook& book, const SpanRecord& spans);
