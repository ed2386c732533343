// The translate phase: the source document through the acronym pass and the
// translator into the translated braille file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared.h"
#include "table_model.h"

struct Translator;

// Settles the full names of the source (tempsource) and of the translated
// braille file (tempdest, named after the source unless Dest names it),
// both 81-byte buffers, and records them back into Source and Dest.
// Returns 1, or 0 after reporting that no source is named.
int ConfirmVitalTrans(char* tempsource, char* tempdest, FileInfo* Source, FileInfo* Dest);

// Checks the source and the two tables, prepares the translator once
// (*TransInit becomes 1; table, the one tr was made from, loaded), learns
// the format codes of BrlParam's format code file (see dollar_words.h) and
// translates the acronym text into dest, in grade 1 when grade is 1; the
// table is released again after the pass. Returns 1, or 0 after a reported
// failure.
// texts (when not null): short print texts (UTF-8, one line each) that the
// book shows besides the document (its title, author, publisher), each
// replaced by its braille after the document, with the same table, grade
// and format codes, before the table is released; a character the table
// lacks is dropped.
int braille_translate(Table& table, Translator& tr, const char* source, const char* dest, const char* TransTable,
                      std::int16_t* TransInit, std::int16_t grade, std::int16_t ScreenOn,
                      std::vector<std::string>* texts = nullptr);

// Reads the acronym table (none when acrotablename is null), runs the
// acronym pass over source, releases the acronym table and loads the binary
// translation table into table (tr's). Returns 1, or 0 after a reported
// failure.
int qoinit(Table& table, Translator& tr, const char* transtablename, const char* acrotablename, const char* source);

// The acronym pass over source into the acronym text, always with its progress
// lines. Returns 1, or 0 after a reported failure.
int preprocess_acronyms(Translator& tr, const char* source);
