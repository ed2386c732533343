// The translator as an object: everything one translation keeps from call
// to call (the engine and its memos, the window, the in-band sequences, the
// dollar words learnt, the acronym table, the file translation's acronym
// text), made from a table by the caller, passed by reference to every
// function that uses it and destroyed by the caller. A Translator only reads
// its Table; the state variables and the flags it moves on are its own
// copies, taken from the table whenever the table was loaded anew. So any
// number of translators may share one table, and translators with different
// tables run side by side; one translator serves one call at a time. The
// message buffer errmsg that the engine formats a report into and the sink
// that collects the records are each thread's own, so translators on
// several threads report side by side; the error box (QOR_Error) is the
// program's, and libqorondel's gives each report to the sink of the call
// under way on its thread.
//
//   Table table;
//   readbin(table, "QORUEB.TAB");
//   Translator t{table};
//   std::string braille = t.translate_utf8("Caf\xC3\xA9 au lait", 2);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "acronyms.h"
#include "dollar_words.h"
#include "file_translation.h"
#include "phase_hooks.h"
#include "sequences.h"
#include "table_model.h"
#include "window.h"

// The engine's state and memos (engine.cpp), about a megabyte, on the heap.
struct EngineState;
struct EngineStateDelete {
  void operator()(EngineState* e) const noexcept;
};

struct Translator {
  // t must outlive the translator; it may be loaded (again) later.
  explicit Translator(const Table& t);
  ~Translator();
  Translator(const Translator&) = delete;
  Translator& operator=(const Translator&) = delete;

  // One text of the table's 8-bit character set into braille ASCII, in
  // grade 1 or 2: each line (the text cut at its line feeds) in blocks as
  // qortrans cuts them, one line of braille for each, format codes kept.
  // Error bits of blocks that stopped are ORed into *failed when given (the
  // translation then goes on with the next block, as qortrans's does).
  std::string translate(std::string_view text, int grade = 2, std::uint16_t* failed = nullptr);

  // UTF-8 (or Latin-1) text as qortrans reads it: brought into the table's
  // set (utf8_convert), translated as translate does, without the format
  // codes, as braille ASCII or, with unicode, as Unicode braille.
  std::string translate_utf8(std::string_view text, int grade = 2, bool unicode = false,
                             std::uint16_t* failed = nullptr);

  const Table& table;

  // What the file translation tells and asks the program that runs it (its
  // progress, the question after an interrupt); null: nothing, never asked.
  const qor::PhaseHooks* hooks = nullptr;

  // The table's state variables and translat_flags as this translator has
  // moved them on, and the table_generation they were taken from.
  char stvar[MAXNSV + 1] = {};
  std::uint16_t translat_flags = 0;
  std::uint32_t synced = 0;

  // Error bits (engine.h); cleared only by restart_translator, so after a
  // stopping error every later call fails at once.
  std::uint16_t translat_err = 0;
  // Words entered into the window so far; the file translation resets it.
  std::uint32_t nwords = 0;

  qowindow win{};
  std::unique_ptr<EngineState, EngineStateDelete> engine;
  qosequences seq{};
  dollar_words dollar{};
  AcronymState acro{};
  FileTranslationState ft{};
  // translate_line_blocks's block and the engine's output for it, kept for
  // their room.
  std::string line_block;
  std::unique_ptr<char[]> line_out;
  // The text the engine reads when it has computer text marked in it
  // (addresses.h), and whether the table writes such marks, for the
  // table_generation in marks_for.
  std::string marked_text;
  std::uint32_t marks_for = 0;
  signed char marks = -1;
  bool asc_pending = false;  // the last text ended in an opening "$asc"
};

// Takes the table's state variables and flags again when the table has been
// loaded or released since they were taken. The engine, the file
// translation and the block cut call it as they begin.
void table_sync(Translator& tr);

// The translation of one line's text (no line feed) in blocks, as qortrans
// and Translator::translate make it: the blocks that can be cut without
// seeing more of the line, all of them when line_end, each through the
// acronym table first when acronyms, their braille appended. Returns the
// bytes of text used; the rest is to come again with more of the line. A
// block that stops is kept as far as it went, its error bits go into failed
// and the engine is started afresh; stop: no table, the rest is lost.
struct line_blocks_state {
  bool started = false;      // a block of the line has been taken
  bool any_braille = false;  // some braille has come of it
  bool blanks_taken = false; // the last call ended in blanks, taken: they part the next block
};
std::size_t translate_line_blocks(Translator& tr, std::string_view text, bool line_end, int grade,
                                  bool acronyms, line_blocks_state& st, std::string& braille,
                                  std::uint16_t& failed, bool& stop);

// Longest block translate_line_blocks hands to qotrans at once, as the file
// translation does.
constexpr std::size_t LINE_BLOCK = 256;

// The cut of a line into blocks: the length of the first block of text, at
// most LINE_BLOCK, ending before a blank where there is one, and not right
// after a word that braille joins to the next; the whole text when it is
// short enough.
std::size_t line_block_cut(Translator& tr, std::string_view text);

// The format-code words (byte 1 up to the next blank) and the blank after
// each taken out of braille that comes in pieces, for a reader rather than
// the formatter: what may be written of each piece is appended to out,
// trailing blanks held back. A new line starts a new filter.
struct code_filter {
  bool in_code = false;         // inside a format-code word
  bool any_out = false;         // something has been written
  std::size_t held_blanks = 0;  // blanks not yet written
};
void filter_codes(std::string_view piece, code_filter& f, std::string& out);
