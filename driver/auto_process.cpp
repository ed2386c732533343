#include "auto_process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "auto_process_testing.h"
#include "book.h"
#include "bounded.h"
#include "chars.h"
#include "command_line.h"
#include "console.h"
#include "diagnostics.h"
#include "files.h"
#include "format_phase.h"
#include "format_run.h"
#include "line_spans.h"
#include "params.h"
#include "paths.h"
#include "pef.h"
#include "progress.h"
#include "span_record.h"
#include "source_import.h"
#include "standard_output.h"
#include "terminal.h"
#include "translate_phase.h"
#include "translator.h"

char EmbossableFilename[81];
char IntermediateFilename[81];

namespace {

// One probe block: the link, then 250 bytes never touched; 252 bytes on the
// 16-bit target.
struct MemBlockStruct {
  MemBlockStruct* Next;
  char Block[250];
};

constexpr const char* kQorondelVersion = "QOR Qorvane    Version 3.11";
constexpr int kNeededBlocks = 112;
constexpr std::size_t kSegmentBytes = 65536;
constexpr std::size_t kBlockBytes = 252;

// The data heap was one 64 KB segment; a Linux heap does not run out there,
// so the probe stops when a segment's worth of blocks has been obtained.
struct AutoProcessState {
  std::size_t probe_room = kSegmentBytes / kBlockBytes;
} g_auto;

// A name as the macro reads it: the start-up drive and directory where the
// name has none. A name that would not fit stays as it was (false), so that
// a cut name is never written or deleted.
bool complete_with_startup(char (&name)[81]) {
  FilePath fp;
  qor::split_path(name, fp);
  const char* drv = fp.drv[0] != '\0' ? fp.drv : current.drv;
  const char* dir = fp.dir[0] != '\0' ? fp.dir : current.dir;
  char full[81];
  if (!qor::compose_path(full, sizeof full, drv, dir, fp.name, fp.ext)) return false;
  copy_bounded(name, full);
  return true;
}

// The form of the print page indicators the braille settings ask for; with
// Imported only when the run's source came through an importer.
std::int16_t print_page_form(bool imported) {
  if (!BrlParam.PrintPageInd || (BrlParam.PrintPageInd == PRINTPAGE_IMPORTED && !imported)) return PPIND_NONE;
  if (!qor::equal_nocase(BrlParam.BrailleCode, "UEB")) return PPIND_BRITISH;
  return BrlParam.PrintPageNorthAmerican ? PPIND_UEB : PPIND_UEB_UK;
}

using MetaList = std::vector<std::pair<std::string, std::string>>;

std::string meta_value(const MetaList& meta, const char* name) {
  for (const auto& [n, v] : meta)
    if (n == name) return v;
  return "";
}

// An identifier that is an ISBN (10 or 13 digits, the last of ten may be
// X, hyphens and blanks between; "urn:isbn:" or "ISBN" before it), as it is
// written without its prefix; else empty.
std::string isbn_of(std::string id) {
  for (const char* prefix : {"urn:isbn:", "isbn:", "isbn"}) {
    const std::size_t n = std::strlen(prefix);
    if (id.size() > n && qor::compare_nocase(id.c_str(), prefix, n) == 0) {
      id = id.substr(n);
      break;
    }
  }
  while (!id.empty() && id.front() == ' ') id.erase(0, 1);
  std::size_t digits = 0;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    if (qor::is_digit(c) || ((c == 'X' || c == 'x') && i + 1 == id.size()))
      ++digits;
    else if (c != '-' && c != ' ')
      return "";
  }
  return digits == 10 || digits == 13 ? id : "";
}

// The title pages' texts as print, in BookInfo's order: the title, author,
// publisher, edition and year, ISBN, the code and grade, the producer, and
// the transcriber's notes page's heading and text; the braille_translate
// call makes them braille.
std::vector<std::string> title_page_texts(const MetaList& meta) {
  std::vector<std::string> t(9);
  t[0] = meta_value(meta, "title");
  t[1] = meta_value(meta, "author");
  t[2] = meta_value(meta, "publisher");
  const std::string date = meta_value(meta, "date");
  const std::string year = date.size() >= 4 && qor::is_digit(date[0]) && qor::is_digit(date[1]) &&
                                   qor::is_digit(date[2]) && qor::is_digit(date[3])
                               ? date.substr(0, 4)
                               : "";
  const std::string edition = meta_value(meta, "edition");
  if (!edition.empty())
    t[3] = year.empty() ? edition : edition + ", " + year;
  else if (!year.empty())
    t[3] = "Published " + year;
  const std::string isbn = isbn_of(meta_value(meta, "identifier"));
  if (!isbn.empty()) t[4] = "ISBN " + isbn;
  t[5] = std::string(qor::equal_nocase(BrlParam.BrailleCode, "UEB") ? "Unified English Braille"
                                                                    : "Standard English Braille") +
         (BrlParam.TransGrade == 1 ? ", grade 1" : ", grade 2");
  if (BrlParam.Producer[0] != '\0') t[6] = std::string("Produced by ") + BrlParam.Producer;
  t[7] = "Transcriber's notes";
  t[8] = "Characters for which braille has no sign are named in transcriber's notes where they stand in the "
         "text.";
  return t;
}

void take_title_page_texts(BookInfo& info, const std::vector<std::string>& t) {
  info.title = t[0];
  info.author = t[1];
  info.publisher = t[2];
  info.edition = t[3];
  info.isbn = t[4];
  info.code = t[5];
  info.producer = t[6];
  info.notes_heading = t[7];
  info.notes_text = t[8];
  info.notes = progress_notes_count();
}

void take_print_metadata(BookInfo& info, const MetaList& meta) {
  info.print_title = meta_value(meta, "title");
  info.print_author = meta_value(meta, "author");
  info.print_language = meta_value(meta, "language");
  info.print_publisher = meta_value(meta, "publisher");
  info.print_identifier = meta_value(meta, "identifier");
}

}  // namespace

void reset_auto_process() {
  g_auto = AutoProcessState{};
  EmbossableFilename[0] = '\0';
  IntermediateFilename[0] = '\0';
}

void set_probe_room(std::size_t blocks) { g_auto.probe_room = blocks; }

int check_ondel_mem() {
  std::size_t room = g_auto.probe_room;
  auto obtain = [&room]() -> MemBlockStruct* {
    if (room == 0) return nullptr;
    auto* b = static_cast<MemBlockStruct*>(std::malloc(sizeof(MemBlockStruct)));
    if (b != nullptr) {
      --room;
      b->Next = nullptr;
    }
    return b;
  };
  MemBlockStruct* head = obtain();
  if (!progress_quiet()) std::printf("Checking available memory...\n");
  int count = 0;
  for (MemBlockStruct* last = head; last != nullptr; last = last->Next) {
    last->Next = obtain();
    ++count;
  }
  while (head != nullptr) {
    MemBlockStruct* next = head->Next;
    std::free(head);
    head = next;
  }
  if (count < kNeededBlocks) {
    std::printf(
        "Not enough memory available to run QORONDEL (only %d blocks, need at least %d).\n"
        "Increase available memory or run the translate phase outside of WordPerfect.\n",
        count, kNeededBlocks);
    return 0;
  }
  if (!progress_quiet()) std::printf("Enough memory is available (%d blocks).\n", count);
  return 1;
}

namespace {

// The status of a phase that failed: the user's abort, or a file that could
// not be found, read or written.
int phase_failure() { return confirmed_abort() ? kExitAborted : kExitFile; }

void names_file_path(char (&namesfile)[128]) {
  qor::compose_path(namesfile, sizeof namesfile, current.drv, current.dir, "QORNAMES.FIL", "");
}

// The help: /h or /? as the first argument, -h or --help anywhere.
bool asks_help(int argc, char** argv) {
  if (argc > 1 && (qor::equal_nocase(argv[1], "/h") || qor::equal_nocase(argv[1], "/?"))) return true;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) return true;
  return false;
}

bool asks_version(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--version") == 0) return true;
  return false;
}

// The first option in the Unix form that QORONDEL does not know, or null:
// such an argument is refused, never taken for a document (one whose name
// begins with '-' is named as ./-name). "-" alone is a name.
const char* unknown_option(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (a[0] == '-' && a[1] != '\0' && ClassifyArg(a) != ArgKind::Quiet) return a;
  }
  return nullptr;
}

// /Q anywhere: known before the memory check, which it silences as well.
bool asks_quiet(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (ClassifyArg(argv[i]) == ArgKind::Quiet) return true;
  return false;
}

// Whether every byte of standard output went out; a failure is reported in
// the error box once. The help, the progress and the closing lines are the
// run's console: one lost is a failure, though the files are written.
bool standard_output_written() {
  static bool reported = false;
  std::string why;
  if (qor::standard_output_ok(&why)) return true;
  if (!reported) {
    format_bounded(errmsg, sizeof errmsg, "Error while writing to standard output%s%s", why.empty() ? "" : ": ",
                   why.c_str());
    qor::report(qor::Code::run_standard_output, errmsg, "main");
    errno = 0;
    reported = true;
  }
  return false;
}

}  // namespace

int BrlAutoProcess(FormatRun& run) {
  char tempsource[81] = "";
  char tempdest[81] = "";
  EmbossableFilename[0] = '\0';
  IntermediateFilename[0] = '\0';
  // A translated file formatted alone counts as not imported.
  bool imported = false;
  // The grade the braille was translated in, for word division and $G; a
  // translated file formatted alone does not say.
  std::int16_t translated_grade = 0;
  // Where each braille line came from, only when the environment asks.
  const char* spans_name = Auto.BrlTrans && Auto.BrlEmbForm ? line_spans_file() : nullptr;
  SpanRecord spans;
  if (Auto.BrlTrans) {
    if (ConfirmVitalTrans(tempsource, tempdest, &SysParam.Source, &BrlParam.Trans) == 0)
      return kExitUsage;
    // A structured document is translated from its coded text.
    char readfrom[81];
    copy_bounded(readfrom, tempsource);
    MetaList meta;
    const int source_read = import_source(readfrom, sizeof readfrom, BrlParam.KeepLineEnds != 0, &meta,
                                          BrlParam.LeaveOutPrintedContents != 0 && BrlParam.ContentsPage != 0,
                                          BrlParam.NotePlacement, BrlParam.EmbPage.Width);
    if (source_read == 0) return phase_failure();
    imported = source_read == 2;
    take_print_metadata(run.info, meta);
    // The title pages' texts go through the document's table with it.
    std::vector<std::string> texts;
    if (BrlParam.VolumePages > 0) texts = title_page_texts(meta);
    // The run's own table and translator, gone with the phase.
    Table table;
    Translator tr{table};
    if (spans_name != nullptr) tr.ft.spans = &spans;
    const int translated = braille_translate(table, tr, readfrom, tempdest, BrlParam.TransTable,
                                             &BrlParam.TransInit, BrlParam.TransGrade, Auto.ScreenOn,
                                             texts.empty() ? nullptr : &texts);
    if (!texts.empty()) take_title_page_texts(run.info, texts);
    remove_imported_source();
    if (translated == 0) return phase_failure();
    translated_grade = BrlParam.TransGrade == 1 ? 1 : 2;
  }
  if (!Auto.BrlEmbForm) return kExitDone;
  if (ConfirmVitalEmbForm(tempsource, tempdest, &BrlParam.Trans, &BrlParam.EmbForm) == 0)
    return kExitUsage;
  copy_bounded(EmbossableFilename, tempdest);
  // The format phase's own input is the file to delete: a name composed from
  // the stored translation name would miss it when the translation directory
  // is not the start-up directory, and could hit an unrelated file there.
  if (Auto.BrlTrans) copy_bounded(IntermediateFilename, tempsource);
  const FormatSettings settings{.linelength = BrlParam.EmbPage.Width,
                                .pagelength = BrlParam.EmbPage.Length,
                                .startpage = BrlParam.EmbPage.FirstPage,
                                .header_ind = BrlParam.HeaderType,
                                .header_ref = BrlParam.HeaderReflect,
                                .reportflag = 0,
                                .ScreenOn = Auto.ScreenOn,
                                .ppind = print_page_form(imported),
                                .header_pp_top = BrlParam.HeaderPpTop,
                                .ueb = qor::equal_nocase(BrlParam.BrailleCode, "UEB") ? std::int16_t{1}
                                                                                       : std::int16_t{0},
                                .volume_pages = static_cast<std::uint16_t>(std::max<int>(BrlParam.VolumePages, 0)),
                                .running_numbers = BrlParam.RunningNumbers,
                                .contents = BrlParam.ContentsPage,
                                .interpoint = BrlParam.Interpoint,
                                .grade = translated_grade};
  // The PEF book is written from the page model, which then keeps its pages,
  // as the line spans asked for need them.
  run.book.keep_pages = BrlParam.PefFile != 0 || spans_name != nullptr;
  if (braille_emb_format(run, tempsource, tempdest, BrlParam.EmbFormatCode, BrlParam.EmbReport,
                         settings) == 0)
    return phase_failure();
  if (spans_name != nullptr && write_line_spans(spans_name, run.book, spans) != 0) return kExitFile;
  return kExitDone;
}

bool StoreMacroFilenames() {
  complete_with_startup(EmbossableFilename);
  char namesfile[128];
  names_file_path(namesfile);
  std::FILE* f = QOR_fcreate(namesfile, "wt");
  if (f == nullptr) return false;
  std::fprintf(f, "%s\n", EmbossableFilename);
  return QOR_fcommit(f) == 0;
}

void RemoveIntermediateFile() {
  if (IntermediateFilename[0] == '\0') return;
  if (complete_with_startup(IntermediateFilename)) qor::remove_own_file(IntermediateFilename);
}

int QORAutoProcess() {
  FormatRun run;
  int status = Auto.Brl ? BrlAutoProcess(run) : kExitUsage;
  // The PEF book is one more output of the run: one not written fails it.
  if (status == kExitDone && BrlParam.PefFile && EmbossableFilename[0] != '\0' &&
      QO_WritePefBook(EmbossableFilename, run.book,
                      pef_document_meta{run.info.print_title, run.info.print_author, run.info.print_language,
                                        run.info.print_publisher, run.info.print_identifier}) == 0)
    status = kExitFile;
  // The calling macro finds only a complete embosser file through the names
  // file; while that cannot be written, the translated file is kept. Nor
  // does it find one when the run's console was lost.
  if (status == kExitDone && !standard_output_written()) status = kExitFile;
  if (status == kExitDone && !StoreMacroFilenames())
    status = kExitFile;
  else
    RemoveIntermediateFile();
  if (status == kExitDone && Auto.ScreenOn) progress_finish(EmbossableFilename);
  if (Auto.ScreenOn) {
    std::printf("\n");
    movecursor(24, 0);
    std::printf("\aPress any key to continue ");
    qor::read_key(false);
  }
  return status;
}

namespace {

// paths_given: the start-up and program folders are already recorded (an
// in-process run in a folder of its own), not this process's.
int QorondelRun(int argc, char** argv, bool paths_given) {
  if (asks_help(argc, argv)) {
    CommandHelp();
    return kExitDone;
  }
  if (asks_version(argc, argv)) {
    std::printf("%s\n", kQorondelVersion);
    return kExitDone;
  }
  // Every name of the run is composed in 81 bytes: a deeper start-up
  // directory would put the files somewhere else.
  if (!paths_given && !RecordStartupPaths()) {
    qor::report(qor::Code::run_startup_path, "Start-up directory or program path longer than 80 characters",
                "main");
    return kExitFile;
  }
  // A names file of an earlier run never stands for this one.
  char namesfile[128];
  names_file_path(namesfile);
  qor::remove_regular_file(namesfile);
  // Nothing named, or an option not known: the usage, and nothing run
  // (a failure all the same: the names file is gone).
  const char* unknown = unknown_option(argc, argv);
  if (unknown != nullptr) std::fprintf(stderr, "QORONDEL: unknown option %s\n", unknown);
  if (argc < 2 || unknown != nullptr) {
    CommandHelp(stderr);
    return kExitUsage;
  }
  progress_set_quiet(asks_quiet(argc, argv));
  if (check_ondel_mem() == 0) return kExitMemory;
  if (Initialise(&Auto, &SysParam, &BrlParam, argc, argv) == 0) return kExitUsage;
  // No document named: nothing to do, and no embosser file.
  if (!Auto.Required) return kExitUsage;
  // The names file comes last: one that cannot be written fails the run
  // before it writes anything, not after.
  std::string refused;
  if (!qor::output_name_usable(namesfile, &refused)) {
    copy_bounded(errmsg, refused);
    qor::report(qor::Code::run_names_file, errmsg, "StoreMacroFilenames");
    return kExitFile;
  }
  if (Auto.ScreenOn) std::printf("%s\n", kQorondelVersion);
  return QORAutoProcess();
}

}  // namespace

int QorondelMain(int argc, char** argv) {
  const int status = QorondelRun(argc, argv, false);
  return !standard_output_written() && status == kExitDone ? kExitFile : status;
}

int QorondelRunIn(const char* startup_dir, const char* program_dir, int argc, char** argv) {
  current = FilePath{};
  prog = FilePath{};
  if (!copy_bounded(current.dir, startup_dir) ||
      !qor::split_path(std::string(program_dir) + "/QORONDEL", prog)) {
    qor::report(qor::Code::run_startup_path, "Start-up directory or program path longer than 80 characters",
                "main");
    return kExitFile;
  }
  return QorondelRun(argc, argv, true);
}
