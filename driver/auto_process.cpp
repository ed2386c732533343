#include "auto_process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "auto_process_testing.h"
#include "bounded.h"
#include "chars.h"
#include "command_line.h"
#include "console.h"
#include "files.h"
#include "book.h"
#include "format_phase.h"
#include "params.h"
#include "paths.h"
#include "pef.h"
#include "source_import.h"
#include "terminal.h"
#include "translate_phase.h"

char EmbossableFilename[81];
char IntermediateFilename[81];

namespace {

// One probe block: the link, then 250 bytes never touched; 252 bytes on the
// 16-bit target.
struct MemBlockStruct {
  MemBlockStruct* Next;
  char Block[250];
};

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

// The form of the print page indicators the braille settings ask for.
std::int16_t print_page_form() {
  if (!BrlParam.PrintPageInd) return PPIND_NONE;
  return qor::equal_nocase(BrlParam.BrailleCode, "UEB") ? PPIND_UEB : PPIND_BRITISH;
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
  std::printf("Checking available memory...\n");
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
  std::printf("Enough memory is available (%d blocks).\n", count);
  return 1;
}

int BrlAutoProcess() {
  char tempsource[81] = "";
  char tempdest[81] = "";
  EmbossableFilename[0] = '\0';
  IntermediateFilename[0] = '\0';
  if (Auto.BrlTrans) {
    if (ConfirmVitalTrans(tempsource, tempdest, &SysParam.Source, &BrlParam.Trans) == 0) return 0;
    // A structured document is translated from its coded text.
    char readfrom[81];
    copy_bounded(readfrom, tempsource);
    if (import_source(readfrom, sizeof readfrom, BrlParam.KeepLineEnds != 0) == 0) return 0;
    const int translated = braille_translate(readfrom, tempdest, BrlParam.TransTable,
                                             &BrlParam.TransInit, BrlParam.TransGrade, Auto.ScreenOn);
    remove_imported_source();
    if (translated == 0) return 0;
  }
  if (!Auto.BrlEmbForm) return 1;
  if (ConfirmVitalEmbForm(tempsource, tempdest, &BrlParam.Trans, &BrlParam.EmbForm) == 0) return 0;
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
                                .ppind = print_page_form(),
                                .header_pp_top = BrlParam.HeaderPpTop,
                                .ueb = qor::equal_nocase(BrlParam.BrailleCode, "UEB") ? std::int16_t{1}
                                                                                       : std::int16_t{0},
                                .volume_pages = static_cast<std::uint16_t>(std::max<int>(BrlParam.VolumePages, 0)),
                                .running_numbers = BrlParam.RunningNumbers,
                                .contents = BrlParam.ContentsPage,
                                .interpoint = BrlParam.Interpoint};
  return braille_emb_format(tempsource, tempdest, BrlParam.EmbFormatCode, BrlParam.EmbReport,
                            settings) != 0;
}

void StoreMacroFilenames() {
  complete_with_startup(EmbossableFilename);
  bool deletable = complete_with_startup(IntermediateFilename);
  char namesfile[128];
  qor::compose_path(namesfile, sizeof namesfile, current.drv, current.dir, "QORNAMES.FIL", "");
  std::FILE* f = QOR_fcreate(namesfile, "wt");
  if (f == nullptr) return;
  std::fprintf(f, "%s\n", EmbossableFilename);
  if (deletable) qor::remove_own_file(IntermediateFilename);
  QOR_fcommit(f);
}

void QORAutoProcess() {
  if (Auto.Brl && BrlAutoProcess() != 0 && BrlParam.PefFile && EmbossableFilename[0] != '\0')
    QO_WritePef(EmbossableFilename, BrlParam.EmbPage.Width, BrlParam.EmbPage.Length, BrlParam.Interpoint != 0,
                book_volume_pages());
  StoreMacroFilenames();
  if (Auto.ScreenOn) {
    std::printf("\n");
    movecursor(24, 0);
    std::printf("\aPress any key to continue ");
    qor::read_key(false);
  }
}

int QorondelMain(int argc, char** argv) {
  if (argc > 1 && (qor::equal_nocase(argv[1], "/h") || qor::equal_nocase(argv[1], "/?"))) {
    CommandHelp();
    return 0;
  }
  // Every name of the run is composed in 81 bytes: a deeper start-up
  // directory would put the files somewhere else.
  if (!RecordStartupPaths()) {
    QOR_Error("Start-up directory or program path longer than 80 characters", "main", -1, -1);
    return 0;
  }
  if (check_ondel_mem() == 0) return 255;
  if (Initialise(&Auto, &SysParam, &BrlParam, argc, argv) == 0) return 0;
  if (Auto.Required) {
    if (Auto.ScreenOn) std::printf("QOR Qorvane    Version 3.11\n");
    QORAutoProcess();
  }
  return 0;
}
