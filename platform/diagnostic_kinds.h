// Every kind of message the suite reports, one row each:
//   QOR_DIAGNOSTIC(name in the code, stable code, severity, console form,
//                  the message's fixed text or printf pattern)
// The code is what programs test (qorbatch, the diagnostics descriptor);
// it never changes once shipped. A box is the program's error box, a line
// the "Warning: " line on standard error. A pattern's conversions stand
// for the values the report puts in. No include guard: each includer
// defines QOR_DIAGNOSTIC and takes the rows as it needs them.

// --- files (platform) ---
QOR_DIAGNOSTIC(file_not_regular, "file.not-regular", error, box, "Not a regular file, not read: %s")
QOR_DIAGNOSTIC(file_cannot_open, "file.cannot-open", error, box, "Error while opening file: %s")
QOR_DIAGNOSTIC(file_output_refused, "file.output-refused", error, box, "%s")
QOR_DIAGNOSTIC(file_cannot_close, "file.cannot-close", error, box, "Error while closing file")
QOR_DIAGNOSTIC(file_cannot_read, "file.cannot-read", error, box, "Error while reading input file: %s")
QOR_DIAGNOSTIC(file_missing, "file.missing", error, box, "File %s does not exist")
QOR_DIAGNOSTIC(file_not_found, "file.not-found", error, box, " Cannot find file %s")
QOR_DIAGNOSTIC(file_program_unknown, "file.program-folder-unknown", error, box, "Location of this program not known")

// --- names and the run (console, driver) ---
QOR_DIAGNOSTIC(name_too_long, "name.too-long", error, box, "File name too long: %s")
QOR_DIAGNOSTIC(name_no_source, "name.no-source", error, box, " No source file specified for %s ! ")
QOR_DIAGNOSTIC(name_ends_in_dot, "name.ends-in-dot", error, box, "File name ends in a dot: %s")
QOR_DIAGNOSTIC(memory_trimstr, "memory.names", error, box, "Memory Allocation error!")
QOR_DIAGNOSTIC(memory_report, "memory.report", error, box, "Memory allocation error")
QOR_DIAGNOSTIC(run_out_of_memory, "run.out-of-memory", error, box, "Not enough memory to go on: the run stopped")
QOR_DIAGNOSTIC(run_interrupt_setup, "run.interrupt-setup", error, box, "Error while setting up control-c handling")
QOR_DIAGNOSTIC(run_standard_output, "run.standard-output", error, box, "Error while writing to standard output%s")
QOR_DIAGNOSTIC(run_startup_path, "run.startup-path-too-long", error, box,
               "Start-up directory or program path longer than 80 characters")
QOR_DIAGNOSTIC(run_names_file, "run.names-file-refused", error, box, "%s")

// --- settings files (driver) ---
QOR_DIAGNOSTIC(settings_bad_value, "settings.bad-value", error, box, "%s: %s %s (%s)")
QOR_DIAGNOSTIC(settings_line_too_long, "settings.line-too-long", error, box,
               " Parameter line %ld too long (more than %d characters)")
QOR_DIAGNOSTIC(settings_invalid_line, "settings.invalid-line", error, box, " Invalid parameter line:\n %s")
QOR_DIAGNOSTIC(settings_cannot_read, "settings.cannot-read", error, box, "Error while reading file: %s")
QOR_DIAGNOSTIC(settings_page_length, "settings.page-length-range", error, box,
               "Brl_Emb_Page_Length: %d is out of range (%s)")
QOR_DIAGNOSTIC(settings_volume_pages, "settings.volume-pages-range", error, box,
               "Brl_Volume_Pages: %d is out of range (%s)")

// --- the binary table (tables) ---
QOR_DIAGNOSTIC(table_invalid, "table.invalid", error, box, "Invalid binary table file")
QOR_DIAGNOSTIC(table_feature_missing, "table.feature-missing", error, box,
               "The translation table (version %s) needs the translator feature '%c', which this program does not have")
QOR_DIAGNOSTIC(table_memory_transitions, "table.memory-transitions", error, box, "Memory allocation error: trans%d\n")
QOR_DIAGNOSTIC(table_memory_state_variables, "table.memory-state-variables", error, box,
               "Memory allocation error: state variables\n")
QOR_DIAGNOSTIC(table_read_transitions, "table.read-transitions", error, box,
               "Error reading transition table from binary file.")
QOR_DIAGNOSTIC(table_memory_conditions, "table.memory-conditions", error, box,
               "Memory allocation error - decis / cond%d\n")
QOR_DIAGNOSTIC(table_read_conditions, "table.read-conditions", error, box,
               "Error reading decision/condition table from binary file.")
QOR_DIAGNOSTIC(table_read_settings, "table.read-settings", error, box,
               "Error reading miscellaneous settings from binary file.")
QOR_DIAGNOSTIC(table_read_right_context, "table.read-right-context", error, box,
               "Error reading rcc table from binary file.")
QOR_DIAGNOSTIC(table_initialisation, "table.initialisation", error, box, "Binary table initialisation error")
QOR_DIAGNOSTIC(table_memory_alphabet, "table.memory-alphabet", error, box,
               "Error allocating memory for the Alphabet table.")
QOR_DIAGNOSTIC(table_memory_contractions, "table.memory-contractions", error, box,
               "Error allocating memory for the Contraction table.")
QOR_DIAGNOSTIC(table_memory_entry, "table.memory-entry", error, box,
               "** Memory allocation error:\nlast successful allocation at address %p\ncontraction table error: ")
QOR_DIAGNOSTIC(table_read_contractions, "table.read-contractions", error, box,
               "Error reading alphabet/contraction table from binary file.\nAlphabet entry: %d (%c); contraction "
               "entry: %c%s\n")
QOR_DIAGNOSTIC(table_contractions, "table.contractions", error, box, "contraction table error: ")
QOR_DIAGNOSTIC(table_write_contractions, "table.write-contractions", error, box,
               "Error writing alphabet/contraction table to binary file.\nAlphabet entry: %d (%c); contraction "
               "entry: %c%s\n")
QOR_DIAGNOSTIC(table_cannot_write_file, "table.cannot-write-file", error, box, "Cannot open binary file: %s")
QOR_DIAGNOSTIC(table_read_past, "table.read-failed", error, box, "Cannot read from file:\npos. %ld%s")
QOR_DIAGNOSTIC(table_putback_twice, "table.putback-twice", error, box,
               "This function cannot be called for 2 subsequent characters")
QOR_DIAGNOSTIC(table_putback, "table.putback", error, box, "Error returning character '%c' to buffer")
QOR_DIAGNOSTIC(table_write_failed, "table.write-failed", error, box, "Cannot write to file:\npos. %ld")

// --- the text table (tables: tablecomp, the library) ---
QOR_DIAGNOSTIC(tt_cannot_open, "text-table.cannot-open", error, box, "Unable to open tables file: \n%s")
QOR_DIAGNOSTIC(tt_unexpected_end, "text-table.unexpected-end", error, box,
               "Unexpected end of tables file:\n   %s expected at line %d\n")
QOR_DIAGNOSTIC(tt_version_too_long, "text-table.version-too-long", error, box,
               "Version token too long: %.40s\n   Max: %d characters\n")
QOR_DIAGNOSTIC(tt_feature_missing, "text-table.feature-missing", error, box,
               "The table (version %s) needs the translator feature '%c', which this program does not have\n")
QOR_DIAGNOSTIC(tt_features_too_long, "text-table.version-too-long-for-features", error, box,
               "Version token too long for its features: %s\n   Max: %d characters\n")
QOR_DIAGNOSTIC(tt_header_missing, "text-table.header-missing", error, box, "Table header missing")
QOR_DIAGNOSTIC(tt_header_too_long, "text-table.header-too-long", error, box,
               "Table header too long: %d characters\n   Max: %d\n")
QOR_DIAGNOSTIC(tt_too_many_alphabet, "text-table.too-many-alphabet-entries", error, box,
               "Too many alphabet table entries: %d\n   Max: %d\n")
QOR_DIAGNOSTIC(tt_memory_parser, "text-table.memory-parser", error, box, "Memory allocation error - parser\n")
QOR_DIAGNOSTIC(tt_realloc_alphabet, "text-table.memory-alphabet-shrink", error, box, "Cannot reallocate alphabet table")
QOR_DIAGNOSTIC(tt_buffer_size, "text-table.buffer-size", error, box,
               "Contraction table error: input or output buffer size too large!")
QOR_DIAGNOSTIC(tt_input_spaces, "text-table.input-spaces", error, box, "Error while reading max. input spaces field: %d\n")
QOR_DIAGNOSTIC(tt_caps, "text-table.capital-switch", error, box, "Invalid CAPSENABLE switch or capsign: %02d, %c\n")
QOR_DIAGNOSTIC(tt_alnum, "text-table.alphanumeric-switch", error, box,
               "Invalid ALPHANUMSIGNENABLE switch or alphanumsign: %02d, %c\n")
QOR_DIAGNOSTIC(tt_switch20, "text-table.switch-needs-feature", error, box,
               "Switch 20 (capital words and passages) needs \"+C\" in the version token: v. %s\n")
// The parser goes on with the default.
QOR_DIAGNOSTIC(tt_format_start, "text-table.format-start", warning, box,
               "Invalid FORMAT_START entry: %s, %02d\nDefault of '%c' being used")
QOR_DIAGNOSTIC(tt_too_many_entries, "text-table.too-many-entries", error, box,
               "Too many translation table entries: %d\n   Max: %d\n")
QOR_DIAGNOSTIC(tt_too_many_entries_r, "text-table.too-many-entries-without-r", error, box,
               "Too many translation table entries: %d\n   Max: %d (%d with \"+R\" in the version token)\n")
QOR_DIAGNOSTIC(tt_sequence, "text-table.sequence", error, box,
               "Table sequence error ..\nAlphabet symbol: '%c'.\nContraction table entry %d:-\n   %s **\n")
QOR_DIAGNOSTIC(tt_realloc_contractions, "text-table.memory-contractions-shrink", error, box,
               "Cannot reallocate contraction table")
QOR_DIAGNOSTIC(tt_right_context, "text-table.right-context", error, box,
               "Error while reading right context table ..\n   MAXRCC = %d; rcc = %d\n")
QOR_DIAGNOSTIC(tt_transitions, "text-table.transitions", error, box,
               "Error while reading transition table ..\n   MAXNSV = %d; MAXNIC = %d; nsv = %d; nic = %d")
QOR_DIAGNOSTIC(tt_transition_chars, "text-table.transition-characters", error, box,
               "Invalid character(s) in transition table:\n   %s\n")
QOR_DIAGNOSTIC(tt_conditions, "text-table.conditions", error, box,
               "Error while reading decision / condition table ..\n   NDTC = %d, ndtc = %d\n")
QOR_DIAGNOSTIC(tt_decision_entry, "text-table.decision-entry", error, box, "Invalid decision table entry:\n   %s\n")
QOR_DIAGNOSTIC(tt_condition_entry, "text-table.condition-entry", error, box, "Invalid condition table entry:\n   %s\n")
QOR_DIAGNOSTIC(tt_dictionary_entry, "text-table.dictionary-entry", error, box,
               "Invalid dictionary entry at line %d:\n   %.80s\n")
QOR_DIAGNOSTIC(tt_dictionary_count, "text-table.dictionary-count", error, box,
               "Invalid dictionary count line at line %d:\n   %.80s\n")
QOR_DIAGNOSTIC(tt_dictionary_too_many, "text-table.dictionary-too-many", error, box,
               "Too many dictionary entries: %u\n   Max: %d\n")
QOR_DIAGNOSTIC(tt_dictionary_twice, "text-table.dictionary-twice", error, box,
               "Dictionary error: an entry of the same word and kind twice\n")
QOR_DIAGNOSTIC(tt_memory_stvar, "text-table.memory-state-variables", error, box, "Memory allocation error - stvar\n")

// --- translation (translator) ---
QOR_DIAGNOSTIC(translate_zero_shift, "translate.zero-shift", error, box,
               "Shift count of 0 in translation table: entry %d. %c%s")
QOR_DIAGNOSTIC(translate_unidentified, "translate.unidentified-character", warning, box,
               "Unidentified Character in file:\nCharacter     = %c\nDecimal value = %d\nHex value     = %X\n")
QOR_DIAGNOSTIC(translate_not_initialised, "translate.not-initialised", error, box, "Translator not initialised")
QOR_DIAGNOSTIC(translate_output_too_long, "translate.output-too-long", error, box, "Braille output too long")
QOR_DIAGNOSTIC(translate_seek, "translate.seek", error, box, "File pointer manipulation error!")
QOR_DIAGNOSTIC(translate_input_position, "translate.input-position", error, box,
               "QOR translator - input file-pointer error")
QOR_DIAGNOSTIC(translate_memory, "translate.memory", error, box, "Output string allocation error")
QOR_DIAGNOSTIC(translate_failed, "translate.failed", error, box, "Translation error!")
QOR_DIAGNOSTIC(translate_read, "translate.read-failed", error, box, "Error while reading input file!")
QOR_DIAGNOSTIC(translate_write, "translate.write-failed", error, box, "Error while writing to output file!")
QOR_DIAGNOSTIC(acronyms_too_many, "acronyms.too-many", error, box, "Too many acronyms\nMax: %d")
QOR_DIAGNOSTIC(acronyms_entry_too_long, "acronyms.entry-too-long", error, box, "Entry %d too long.\nMax. should be %d")
QOR_DIAGNOSTIC(text_unidentified, "text.unidentified-character", warning, box,
               "Unidentified character U+%04lX (%lu time%s) dropped")
QOR_DIAGNOSTIC(text_other_unidentified, "text.other-unidentified-characters", warning, box,
               "Other unidentified characters (%lu time%s) dropped")
QOR_DIAGNOSTIC(text_no_sign, "text.no-sign", warning, box,
               "No sign for U+%04lX%s%s (%lu time%s): a transcriber's note")
QOR_DIAGNOSTIC(text_other_no_sign, "text.other-no-sign", warning, box,
               "No sign for other characters (%lu time%s): transcriber's notes")
QOR_DIAGNOSTIC(text_not_a_format_code, "text.not-a-format-code", warning, line, "Not a format code, kept as text: %s")
QOR_DIAGNOSTIC(text_more_not_format_codes, "text.more-not-format-codes", warning, line,
               "More words that are no format code kept as text")

// --- back-translation (translator: qortrans -b, brlproof --print) ---
// The place: a line of the input, or a page and its line.
QOR_DIAGNOSTIC(back_unread_cells, "back.unread-cells", warning, line,
               "%s: %lu cell%s with no reading, kept as braille")

// --- the format code file (formatter) ---
QOR_DIAGNOSTIC(codes_line_too_long, "codes.line-too-long", error, box,
               "Line %ld of format code file too long (more than %d characters)")
QOR_DIAGNOSTIC(codes_field_incorrect, "codes.field-incorrect", error, box, "Record %d field %d incorrect")
QOR_DIAGNOSTIC(codes_field_too_long, "codes.field-too-long", error, box, "Record %d field %d too long")
QOR_DIAGNOSTIC(codes_memory, "codes.memory", error, box, "Memory allocation error: record %d")
QOR_DIAGNOSTIC(codes_incorrect_file, "codes.incorrect-file", error, box, "Incorrect format code file: %s")
QOR_DIAGNOSTIC(codes_record_not_read, "codes.record-not-read", error, box, "Record %d of format code file not read")
QOR_DIAGNOSTIC(codes_too_many, "codes.too-many-records", error, box,
               "Too many records in format code file: record %d")

// --- formatting (formatter) ---
QOR_DIAGNOSTIC(format_cannot_read, "format.cannot-read", error, box,
               "Error: cannot read any further in input file\nfile position = %ld")
QOR_DIAGNOSTIC(format_word_too_large, "format.word-too-large", error, box,
               "Word too large to fit into memory!: word length = %d")
QOR_DIAGNOSTIC(format_read_translated, "format.read-translated", error, box,
               "Cannot read translated file beyond position %ld%s")
QOR_DIAGNOSTIC(format_code_too_long, "format.code-too-long", error, box, "Format code string too long:\n%s")
QOR_DIAGNOSTIC(format_line_store, "format.page-too-big", error, box, "Line store overflow .. Page too big")
QOR_DIAGNOSTIC(format_write_header, "format.write-header", error, box,
               "Error writing page header to formatted file: page %d%s")
QOR_DIAGNOSTIC(format_write_page, "format.write-page", error, box, "Error writing to formatted file: page %d%s")
QOR_DIAGNOSTIC(format_page_number, "format.page-number", error, box,
               "Error attaching page-number to top line of text: page %d")
QOR_DIAGNOSTIC(format_book, "format.book", error, box, "Cannot lay the book out%s")
QOR_DIAGNOSTIC(format_page_width, "format.page-width", error, box, "Page width %d not supported: 1 to %d characters")
QOR_DIAGNOSTIC(format_page_length, "format.page-length", error, box,
               "Page length %d not supported: 0 or %d to %d lines")
QOR_DIAGNOSTIC(format_empty, "format.empty", error, box, "Empty file .. Nothing to format!")
QOR_DIAGNOSTIC(format_code_blank, "format.code-taken-as-blank", warning, line, "%s at word %lu: %s; taken as a blank")
QOR_DIAGNOSTIC(format_head_at_word, "format.head", warning, line, "%s at word %lu %s")
QOR_DIAGNOSTIC(format_head_after_head, "format.head-after-head", warning, line,
               "a head right after another, left off: page %d")
QOR_DIAGNOSTIC(format_head_not_centred, "format.head-not-centred", warning, line,
               "head of %zu cells cannot be centred with 10 to spare in %d, left off: page %d")
QOR_DIAGNOSTIC(format_second_hdo, "format.second-one-page-head", warning, line,
               "a second $hdo head for one page, left off: page %d")
QOR_DIAGNOSTIC(format_no_roman, "format.no-roman-numeral", warning, line,
               "page %d has no roman numeral (1 to 4999), its number left off")
QOR_DIAGNOSTIC(format_not_centred, "format.line-not-centred", warning, line,
               "$cs line of %zu cells cannot be centred with 10 to spare in %d, written as it stands: page %d line %d")
QOR_DIAGNOSTIC(format_not_justified, "format.line-not-justified", warning, line,
               "$rm line of %zu cells cannot be justified with 5 to spare in %d, written as it stands: page %d line %d")
QOR_DIAGNOSTIC(format_page_boundary, "format.page-boundary", warning, line,
               "page boundary cannot move over so many headings and footers, page %d ends where it is full")

// --- import (QORONDEL's hook) and output ---
QOR_DIAGNOSTIC(import_refused, "import.refused", error, box, "%s")
QOR_DIAGNOSTIC(import_not_read, "import.not-read", error, box, "%s: %s: not read")
QOR_DIAGNOSTIC(import_cannot_write, "import.cannot-write", error, box, "%s: the imported text cannot be written")
QOR_DIAGNOSTIC(import_no_program_folder, "import.program-folder-unknown", error, box,
               "the program's folder cannot be found, so no importers can be loaded")
QOR_DIAGNOSTIC(import_cannot_load, "import.cannot-load", error, box, "the importers cannot be loaded: %s")
QOR_DIAGNOSTIC(pef_not_written, "pef.not-written", error, box, "PEF file not written: %s")
