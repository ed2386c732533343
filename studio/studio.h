// qorstudio: the local web page that shows a document's braille pages beside
// its print and hands out the embosser file and the PEF. Every request runs
// QORONDEL (and qorimport) as worker processes of its own in a private
// folder, so no module state is shared and the bytes are QORONDEL's.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qorstudio {

// The page settings a request may choose; anything else is QORONDEL's
// shipped settings file for the code.
struct Settings {
  std::string code = "seb";  // "seb": the British code before UEB, "ueb"
  int grade = 2;
  int width = 40;
  int length = 25;
  int header = 3;
  // The document is a structured document's coded text (as /pages gave it,
  // edited or not): laid out as that document's own run lays it out.
  bool coded = false;
};

// Reads the optional form fields code, grade, width, length, header and
// coded (0 or 1).
// False with error set (for a 400) on a value out of its fixed list or range.
bool parse_settings(const std::map<std::string, std::string>& fields, Settings& s,
                    std::string& error);

// The settings file a worker reads: base (a shipped QORBRL.LST or
// QORUEB.LST) with the request's values in place, no output folders, and
// the PEF asked for or not.
std::string settings_file_text(std::string_view base, const Settings& s, bool pef);

// The settings for a run on a structured document's coded text, laid out as
// the document's own run lays it out: print page indicators "Imported"
// become "Yes".
std::string coded_text_settings(std::string_view settings);

// The extension, with its dot and in lower case, under which a document of
// this client-side name is given to QORONDEL (".txt" for none); empty when
// it is no format QORONDEL reads (a 415).
std::string document_extension(std::string_view client_name);

// The embosser file's pages, each a list of lines in Unicode braille.
std::vector<std::vector<std::string>> braille_pages(std::string_view emb);

std::string json_string(std::string_view s);

// Where a braille line came from: the words [first, last) of the translate
// phase's input, counted from 0 as QORONDEL counts them when it records the
// line spans (runs of bytes between white space, a UTF-8 text's spaces and
// the no-break space included); first < 0 for a line of the formatter's own.
struct LineSpan {
  long long first = -1, last = -1;
};

// Reads the line spans file QORONDEL writes where QOR_LINE_SPANS names it:
// the pages of the embosser file, each its lines' spans. False for a file
// not of that form.
bool read_line_spans(std::string_view file, std::vector<std::vector<LineSpan>>& pages);

// Where each of those words begins in the text.
std::vector<std::size_t> source_word_starts(std::string_view text);

// The JSON fields "print" (the text read into the document model, as
// blocks of runs of words, each word with its number) and "turns" (the
// print page turns, each [WORD, "NUMBER"]), for the format codes of that
// file's text.
std::string print_json(std::string_view text, std::string_view format_codes);

// The pages' spans as JSON: each line [FIRST, LAST], or 0 for none.
std::string spans_json(const std::vector<std::vector<LineSpan>>& pages);

// Where the workers and the shipped settings are, and the limits.
struct Config {
  std::string qorondel;    // the QORONDEL beside qorstudio
  std::string qorimport;   // the importer program
  std::string brlproof;    // the proof and print program, for braille read back
  std::string base_seb;    // QORBRL.LST as shipped
  std::string base_ueb;    // QORUEB.LST as shipped
  std::string format_codes;  // QOBEMBFC.TAB as shipped, for reading the print
  std::string tmp_base;    // where the private folders go
  double time_limit = 60;  // seconds a request may take
};

enum class Want { brf, pef, pages, print };

// A file that an answer sends, open (the folder it was in is gone by then,
// so that nothing stays on disk for a slow client), and its size.
struct AnswerFile {
  int fd = -1;
  std::size_t size = 0;
  AnswerFile() = default;
  AnswerFile(const AnswerFile&) = delete;
  AnswerFile& operator=(const AnswerFile&) = delete;
  ~AnswerFile();
};

struct Answer {
  int status = 200;
  std::string body;                   // the answer, unless it is a file
  std::shared_ptr<AnswerFile> file;   // the answer when it is a file
  std::string content_type = "text/plain; charset=utf-8";
};

// The whole of one request: document bytes and its client-side name.
Answer render(const Config& cfg, std::string_view document, std::string_view client_name,
              const Settings& s, Want want);

// A braille file (an embosser file or BRF, or a PEF book) read back: its
// pages as Unicode braille beside their print, from brlproof and brlproof
// --print run as workers with the code and grade of s (the /print answer).
Answer render_print(const Config& cfg, std::string_view document, std::string_view client_name,
                    const Settings& s);

// Removes the request folders under base that a studio no longer running
// left (one killed outright): only folders named as the studio names them,
// owned by this user, holding the lock file that a living studio holds.
void remove_stale_folders(const std::string& base);

// The page's own files, built into the program.
struct Asset {
  const char* path;
  const char* content_type;
  const unsigned char* data;
  std::size_t size;
};
const std::vector<Asset>& assets();

int qorstudio_main(int argc, char** argv);

}  // namespace qorstudio
