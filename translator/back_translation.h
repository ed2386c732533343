// Back-translation: braille (braille ASCII or Unicode braille) into print,
// driven by the loaded table's own forward rules read backwards. Each rule
// "input -> sign" becomes "sign -> input"; the rule's input class, read
// through the table's state machine, says where the sign may stand (word
// start, within a word, in a number, grade 1 or 2), its right context and
// the text it looks at beyond its shift say what must follow, and a
// whole-word sign keeps the blocking rule before it (nothing that rule
// blocks on may follow). Of the readings that fit, the one with the fewest
// signs whose forward translation gives the same braille back is taken.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diagnostics.h"
#include "translator.h"

// What back-translation needs of a table: the one adapter between it and
// the table's in-memory form. back_table_from_loaded fills it.
struct BackRule {
  std::string match;            // the whole input the rule compares, group character first
  std::string sign;             // its output: braille ASCII
  std::size_t shift = 0;        // characters of match it consumes
  std::size_t iclass = 0;               // 1-based input class
  unsigned char rcc = ' ';      // right-context class name, ' ' for none
  std::string not_before;       // right contexts of the blocking rules before it
  std::string unless;           // a sign alone: the classes of the character's own rules, any
                                // of which, able to fire, would have been written instead
  int cost = 1;                 // 1 a rule, more for a character's sign alone
  bool short_form = false;      // a short form (dearer after letters of its word)
};

struct BackTable {
  std::size_t nsv = 0;
  std::size_t nic = 0;
  std::vector<std::string> decis;  // per class (0-based): nsv chars Y/N/-, or "" for any state
  std::vector<std::string> trans;  // per state variable: nic chars S/R/T/-
  std::string forward_state;       // the state variables a word's forward check starts from
  std::string word_state;          // those where a word's first sign is read
  std::array<unsigned char, 256> cclass{};            // character class of each byte, 0 none
  std::vector<std::pair<unsigned char, std::string>> rcc;  // right-context name, member classes
  std::vector<BackRule> rules;     // every rule with a sign, and each character's sign alone
  std::array<std::vector<std::size_t>, 256> by_first_cell;  // rules by their sign's first cell
  unsigned char capsign = 0;       // the capital sign's character ('^'), 0 for none
  unsigned char alphanumsign = 0;  // the letter sign the window puts in ('`'), 0 for none
  unsigned char format_start = 0;  // '$'
  bool caps_words = false;         // the table writes capitals as UEB does (feature C)
  std::string option_start;        // the hyphen's sign and the letter sign: "-l" as a command's option
  int grade = 2;
};

// Fills t from tr's table for grade 1 or 2, with tr's engine finding where
// a word's first sign is read. Returns false when the table is not loaded.
// The only function that reads the table model.
bool back_table_from_loaded(BackTable& t, Translator& tr, int grade);

// The braille of print with tr's table (format codes left out), from t's
// forward state: the check of a reading. The only call into the forward
// engine. It turns tr's dollar words' warnings off (dollar_word_warnings),
// as the readings it tries are no one's text.
std::string back_forward(Translator& tr, const BackTable& t, std::string_view print);

// One back-translation run on a table the caller loaded (and keeps loaded
// while the run lasts): the run's own translator for the checks, the
// reverse table (back_table_from_loaded(bt.table, bt.forward, grade) fills
// it), what carries over from word to word (a capitals passage), the
// readings already found and the warnings. The caller may have forward
// learn the format codes first, as a forward run would.
struct BackTranslator {
  explicit BackTranslator(const Table& t) : forward(t) {}
  Translator forward;
  BackTable table;
  std::unique_ptr<BackTable> grade1;  // UEB's grade 1 words and passages in grade 2 braille
  bool caps_passage = false;
  bool grade1_passage = false;
  bool emphasis_passage = false;
  bool after_option = false;       // the word before on the line is a command's option ("-a,")
  unsigned long unread_cells = 0;   // cells kept as braille: no reading
  unsigned long unchecked = 0;      // words whose reading did not translate back the same (each time)
  struct Reading {
    std::string shown;
    int carry_left = 0;  // passages open after the word
    std::size_t unread = 0;
    bool unchecked = false;
  };
  std::unordered_map<std::string, Reading> memo;  // by word and passage
};

// The mark around cells that have no reading, kept as Unicode braille.
constexpr char BACK_UNREAD_OPEN[] = "\xE2\x9F\xA6";   // U+27E6
constexpr char BACK_UNREAD_CLOSE[] = "\xE2\x9F\xA7";  // U+27E7

// Braille ASCII of a line of braille ASCII (either case) or Unicode braille
// (U+2800..U+283F); any other character is kept as it is.
std::string back_braille_ascii(std::string_view line);

// One line of braille into print (UTF-8). Blanks are kept as they are.
// Cells with no reading are kept as Unicode braille between the marks and
// counted in bt.unread_cells.
std::string back_translate_line(BackTranslator& bt, std::string_view braille);

// Reports cells kept as braille (back.unread-cells, a warning line on
// lines): "WHERE: K cells with no reading, kept as braille".
void back_report_unread(const std::string& where, unsigned long cells, qor::Place place, std::FILE* lines);

// Reads braille from in line by line (LF or CR LF ends a line) and writes
// each line's print and a line feed to out. Every line with cells that have
// no reading gets one report (back.unread-cells, its line on lines), "line
// N: K cells with no reading, kept as braille" (one cell: "1 cell"), with source (the input's
// name, empty for standard input) as its place. Returns 0, 1 after a read
// error, 3 after a write error.
int back_translate_stream(BackTranslator& bt, std::FILE* in, std::FILE* out, std::FILE* lines,
                          const std::string& source);
