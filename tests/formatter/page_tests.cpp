#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine_testing.h"
#include "files.h"
#include "format_run.h"
#include "emb_writer.h"
#include "page_assembly.h"
#include "page_output.h"
#include "pages_fixture.h"
#include "pef.h"
#include "progress.h"
#include "reset_all.h"
#include "shared.h"
#include "test_support.h"

using pagestest::error_box;
using pagestest::Source;

namespace {

std::string sp(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The file as written in text mode: every line feed becomes CR LF.
std::string dos(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// n lines l01, l02, ... each ended by NL, starting at first.
std::string numbered(int first, int n, bool codes) {
  std::string s;
  for (int i = first; i < first + n; ++i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "l%02d", i);
    s += buf;
    s += codes ? " ~NL " : "\n";
  }
  return s;
}

struct Settings {
  std::uint16_t width = 20;
  std::uint16_t length = 5;
  std::uint16_t start = 1;
  std::int16_t type = 0;
  std::int16_t ref = 1;
  std::int16_t ppind = PPIND_NONE;
  std::int16_t pp_top = 0;
  std::uint16_t volume_pages = 0;
  std::int16_t contents = 0;
  std::int16_t interpoint = 0;
  std::int16_t running = 0;
};

class Pages : public ::testing::Test {
 protected:
  void SetUp() override {
    qor_reset_all();
    errno = 0;
    run_ = std::make_unique<FormatRun>();
    run_->hooks = &console_phase_hooks();  // the banner, the page count and the abort question as QORONDEL has them
    ASSERT_TRUE(pagestest::load_table(run_->codes));
  }

  // Formats input and returns the embosser-formatted file's bytes. Without
  // warnings asked for, there must be none.
  std::string run(std::string_view input, const Settings& s, int* result = nullptr,
                  std::string* console = nullptr, std::int16_t screen = 0, std::string* warnings = nullptr) {
    SetUp();
    run_->book.keep_pages = keep_;
    if (plain_) set_engine_shortcuts(false);
    Source src(input);
    std::string name = dir_.file("out.emb");
    FILE* dest = QOR_fopen(name.c_str(), "w");
    int r = -1;
    const FormatSettings fs{.linelength = s.width,
                            .pagelength = s.length,
                            .startpage = s.start,
                            .header_ind = s.type,
                            .header_ref = s.ref,
                            .ScreenOn = screen,
                            .ppind = s.ppind,
                            .header_pp_top = s.pp_top,
                            .volume_pages = s.volume_pages,
                            .running_numbers = s.running,
                            .contents = s.contents,
                            .interpoint = s.interpoint};
    std::string warned;
    const std::string out = pagestest::take_warnings(
        qortest::capture_stdout([&] { r = QO_formatexec(*run_, src.get(), dest, "in.brl", "out.emb", fs); }),
        &warned);
    if (warnings != nullptr)
      *warnings = warned;
    else
      EXPECT_EQ(warned, "");
    QOR_fclose(dest);
    if (result != nullptr) *result = r;
    if (console != nullptr) *console = out;
    if (result == nullptr) {
      EXPECT_EQ(r, 0) << out;
      EXPECT_EQ(out, "");
    }
    return qortest::read_file(name);
  }

  qortest::TempDir dir_;
  std::unique_ptr<FormatRun> run_;  // fresh for each run
  bool plain_ = false;  // run with the shortcuts off
  bool keep_ = false;   // the page model keeps every page
  qortest::KindsChecked kinds_;
};

TEST_F(Pages, LayOutTheEmbosserFile) {
  struct Case {
    const char* name;
    std::string input;
    Settings s;
    std::string file;  // line feeds stand for CR LF
  };
  const std::string three = "one ~NL two ~NL three";
  const std::string title30 = sp(13) + "title" + sp(10);
  const Case cases[] = {
      {"header type 0", three, {20, 2, 1, 0, 1},
       sp(18) + "#A\none\ntwo\n\f" + sp(18) + "#B\nthree\n\f"},
      {"header type 3 counts the header line", three, {20, 3, 1, 3, 1},
       sp(18) + "#A\none\ntwo\n\f" + sp(18) + "#B\nthree\n\f"},
      {"header type 1", three, {20, 2, 1, 1, 1}, "one\ntwo\n\fthree\n\f"},
      {"header type 2 numbers the first line", three, {20, 2, 1, 2, 1},
       "one" + sp(15) + "#A\ntwo\n\fthree" + sp(13) + "#B\n\f"},
      {"header type 3 with length 25", numbered(1, 30, true), {20, 25, 1, 3, 1},
       sp(18) + "#A\n" + numbered(1, 24, false) + "\f" + sp(18) + "#B\n" + numbered(25, 6, false) + "\f"},
      {"page length 0: 32-line pages, a forced one ends with a form feed",
       numbered(1, 32, true) + "l33 ~PG l34", {20, 0, 1, 0, 1},
       sp(18) + "#A\n" + numbered(1, 32, false) + sp(18) + "#A\nl33\n\f" + sp(18) + "#B\nl34\n"},
      {"PG at the start ignored, two PG give one empty page", "~PG one ~PG ~PG two", {20, 5, 1, 0, 1},
       sp(18) + "#A\none\n\f" + sp(18) + "#B\n\f" + sp(18) + "#C\ntwo\n\f"},
      {"an empty line ended by NL gives no line", "a ~NL ~NL b", {20, 5, 1, 1, 1}, "a\nb\n\f"},
      {"SL 3 with 4 lines left", "a ~NL b ~NL ~SL3 c", {20, 6, 1, 1, 1}, "a\nb\n\n\n\nc\n\f"},
      {"SL 3 with 3 lines left", "a ~NL b ~NL x ~NL ~SL3 c", {20, 6, 1, 1, 1}, "a\nb\nx\n\f\nc\n\f"},
      {"heading moves to the next page", "a ~NL b ~NL ~H c ~NL d ~NL e", {20, 3, 1, 1, 1},
       "a\nb\n\fc\nd\ne\n\f"},
      {"a page of headings only is written unchanged", "~H a ~NL ~H b ~NL ~H c ~NL d", {20, 3, 1, 1, 1},
       "a\nb\nc\n\fd\n\f"},
      {"anticipatory headings on", "~HD title ~NL a ~NL b ~NL c", {30, 2, 1, 0, 1},
       title30 + "#A\na\nb\n\f" + title30 + "#B\nc\n\f"},
      {"anticipatory headings off", "~HD title ~NL a ~NL b ~NL c", {30, 2, 1, 0, 0},
       sp(28) + "#A\na\nb\n\f" + title30 + "#B\nc\n\f"},
      {"TT with SL gives the blank header", "~HD run ~NL ~TT ~SL2 title", {20, 5, 1, 0, 1},
       sp(18) + "#A\n\n\ntitle\n\f"},
      {"CS line of page width - 10", "~CS abcdefghij ~NL x", {20, 5, 1, 1, 1}, sp(5) + "abcdefghij\nx\n\f"},
      {"CS words filling page width - 10", "~CS abcd efghi ~NL x", {20, 5, 1, 1, 1}, sp(5) + "abcd efghi\nx\n\f"},
      {"CS words one cell past page width - 10", "~CS abcd efghij ~NL x", {20, 5, 1, 1, 1},
       sp(8) + "abcd\n" + sp(7) + "efghij\nx\n\f"},
      {"RM line", "~RM abc ~NL x", {20, 5, 1, 1, 1}, sp(17) + "abc\nx\n\f"},
      {"print page string cut to leave one blank", "~PPabcdefghij ~HD title ~NL a", {20, 5, 1, 0, 1},
       ";ABCDEF title     #A\na\n\f"},
      {"five-character page number", "~HD abcdefghi ~NL a", {20, 5, 1234, 0, 1},
       sp(6) + "abcdefgh #ABCD\na\n\f"},
      {"no numbers of an earlier page left", "~PPabcdefg ~HD title ~NL a ~NL b ~NL ~PPx ~BP9 c ~NL d",
       {20, 2, 10, 0, 1}, ";ABCDEF title    #AJ\na\nb\n\f;X      title     #I\nc\nd\n\f"},
      {"roman page numbers", "~BPR a", {20, 5, 4, 0, 1}, sp(17) + ";IV\na\n\f"},
      {"an open block is carried over whole", "x1 ~NL x2 ~NL ~BLOCK aaaa bbbb cccc dddd eeee ~NL y",
       {10, 4, 1, 1, 1}, "x1\nx2\n\faaaa bbbb\ncccc dddd\neeee\ny\n\f"},
      {"a block after one line", "x1 ~NL ~BLOCK aaaa bbbb cccc dddd eeee ffff ~NL y", {10, 4, 1, 1, 1},
       "x1\n\faaaa bbbb\ncccc dddd\neeee ffff\ny\n\f"},
      {"blank lines owed to a full store wait for the next page",
       "~BLOCK aaaa bbbb cccc dddd eeee ffff ~HD ~SL1 x ~NL", {12, 3, 1, 1, 1},
       "aaaa bbbb\ncccc dddd\neeee ffff\n\f\n\f"},
      {"a block longer than a page is divided",
       "~BLOCK aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj ~NL y", {10, 3, 1, 1, 1},
       "aaaa bbbb\ncccc dddd\neeee ffff\n\fgggg hhhh\niiii jjjj\ny\n\f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.input, c.s), dos(c.file));
  }
}

// A heading never ends a page away from its text: neither the blank lines
// owed after it nor a heading after those end the page below it. Headings
// that fill a page stay, as ever.
TEST_F(Pages, HeadingsGoToTheNextPageWithTheirText) {
  struct Case {
    const char* name;
    std::string input;
    std::uint16_t length;
    std::string file;  // line feeds stand for CR LF
  };
  const Case cases[] = {
      {"blank lines owed after a heading do not fit", "a ~NL b ~NL ~H head ~NL ~SL1 c ~NL d", 4,
       "a\nb\n\fhead\n\nc\nd\n\f"},
      {"a heading, its blank line and a heading fill the page", "a ~NL b ~NL ~H ch ~NL ~SL1 ~H part ~NL c", 5,
       "a\nb\n\fch\n\npart\nc\n\f"},
      {"two headings, the blank lines after them do not fit", "a ~NL b ~NL ~H ch ~NL ~H part ~NL ~SL1 c", 5,
       "a\nb\n\fch\npart\n\nc\n\f"},
      {"as imported: blank lines before, between and after", "a ~NL b ~NL ~SL1 ~H ~CS ch ~NL ~SL1 ~SL1 ~H part ~NL ~P c",
       6, "a\nb\n\n\f" + sp(9) + "ch\n\n\npart\n  c\n\f"},
      {"headings that fill the page stay, the blank line begins the next", "~H a ~NL ~H b ~NL ~SL1 c", 3,
       "a\nb\n\f\nc\n\f"},
      {"blank lines after text still end the page", "a ~NL b ~NL c ~NL ~SL1 d", 4, "a\nb\nc\n\f\nd\n\f"},
      {"headings held over count on the next page: with their blank lines they fill it",
       "a ~NL b ~NL ~H h1 ~NL ~H h2 ~NL ~H h3 ~NL ~SL3 c", 5, "a\nb\n\fh1\nh2\nh3\n\f\nc\n\f"},
      {"headings held over and their blank lines leave a line free", "a ~NL b ~NL c ~NL ~H h1 ~NL ~H h2 ~NL ~SL2 d", 5,
       "a\nb\nc\n\fh1\nh2\n\n\nd\n\f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.input, {20, c.length, 1, 1, 1}), dos(c.file));
  }
}

// A print page turn starts a line with its indicator, except at the top of
// a page whose header line shows the print page already.
TEST_F(Pages, PrintPageIndicators) {
  struct Case {
    const char* name;
    std::string input;
    Settings s;
    std::string file;  // line feeds stand for CR LF
  };
  const std::int16_t brit = PPIND_BRITISH;
  const Case cases[] = {
      {"mid-line: the line ends, the indicator is centred, the text goes on", "aa bb ~PP26 cc dd",
       {20, 5, 1, 0, 1, brit}, ";26" + sp(15) + "#A\naa bb\n" + sp(8) + "3#BF\ncc dd\n\f"},
      {"between paragraphs", "aa ~NL ~PP7 ~NL bb", {20, 5, 1, 0, 1, brit},
       ";7" + sp(16) + "#A\naa\n" + sp(9) + "3#G\nbb\n\f"},
      {"at the top of a page the header says it", "aa ~NL bb ~PP3 cc ~NL dd", {20, 3, 1, 3, 1, brit},
       sp(18) + "#A\naa\nbb\n\f;3" + sp(16) + "#B\ncc\ndd\n\f"},
      {"at the top of a page without a header line it stands", "~PP3 aa", {20, 3, 1, 1, 1, brit},
       sp(9) + "3#C\naa\n\f"},
      {"the header shows the newest print page by default", "aa ~NL bb ~PP2 cc", {20, 5, 1, 0, 1, brit},
       ";2" + sp(16) + "#A\naa\nbb\n" + sp(9) + "3#B\ncc\n\f"},
      {"or the one in effect at the page's top", "~PP1 aa ~NL bb ~PP2 cc", {20, 5, 1, 0, 1, brit, 1},
       ";1" + sp(16) + "#A\naa\nbb\n" + sp(9) + "3#B\ncc\n\f"},
      {"without it the newest, but for one begun at the top in place of its indicator",
       "~PP1 aa ~NL bb ~PP2 cc", {20, 5, 1, 0, 1, brit}, ";1" + sp(16) + "#A\naa\nbb\n" + sp(9) + "3#B\ncc\n\f"},
      {"a page that begins a print page shows it; the next page the newest again",
       "aa ~NL bb ~NL cc ~NL dd ~PP3 ee ~NL ~PP4 ff ~NL gg ~NL hh ~PP5 ii", {20, 4, 1, 0, 1, brit},
       sp(18) + "#A\naa\nbb\ncc\ndd\n\f;3" + sp(16) + "#B\nee\n" + sp(9) + "3#D\nff\ngg\n\f;5" + sp(16) +
           "#C\nhh\n" + sp(9) + "3#E\nii\n\f"},
      {"top print page without indicators", "~PP1 aa ~NL bb ~NL cc ~PP2 dd ~NL ee", {20, 2, 1, 0, 1, 0, 1},
       ";1" + sp(16) + "#A\naa\nbb\n\f;1" + sp(16) + "#B\ncc dd\nee\n\f"},
      {"UEB: a rule of dots 3-6 up to the number", "aa ~PP26 bb", {20, 5, 1, 1, 1, PPIND_UEB},
       "aa\n" + std::string(18, '-') + "BF\nbb\n\f"},
      {"a page string that is no number", "aa ~PPxv bb", {20, 5, 1, 1, 1, brit}, "aa\n" + sp(8) + "3;XV\nbb\n\f"},
      {"indicators off: the string only", "aa ~PP26 bb", {20, 5, 1, 1, 1}, "aa bb\n\f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.input, c.s), dos(c.file));
  }
}

// An indicator goes with the text after it: it never ends a page that its
// text follows, whether the page ends full, before a heading kept with its
// text, before a block or before blank lines that need the next page.
TEST_F(Pages, PrintPageIndicatorsNeverEndAPage) {
  struct Case {
    const char* name;
    std::string input;
    Settings s;
    std::string file;  // line feeds stand for CR LF
  };
  const std::int16_t brit = PPIND_BRITISH;
  const std::string heading = "aa ~NL bb ~NL ~PP3 ~NL ~H head ~NL cc";
  const std::string ind = sp(9) + "3#C";
  const Case cases[] = {
      {"before a heading kept with its text", heading, {20, 4, 1, 1, 1, brit},
       "aa\nbb\n\f" + ind + "\nhead\ncc\n\f"},
      {"at the top of a page whose header shows the print page it is left out", heading, {20, 5, 1, 3, 1, brit},
       sp(18) + "#A\naa\nbb\n\f;3" + sp(16) + "#B\nhead\ncc\n\f"},
      {"a number on the first line shows no print page: it stands there", heading, {20, 4, 1, 2, 1, brit},
       "aa" + sp(16) + "#A\nbb\n\f" + ind + sp(6) + "#B\nhead\ncc\n\f"},
      {"the page before shows the print page it ends in", "~PP2 aa ~NL bb ~NL ~PP3 ~NL cc", {20, 3, 1, 0, 1, brit},
       ";2" + sp(16) + "#A\naa\nbb\n\f;3" + sp(16) + "#B\ncc\n\f"},
      {"on the last line before plain text", "aa ~NL bb ~PP3 cc ~NL dd", {20, 3, 1, 1, 1, brit},
       "aa\nbb\n\f" + ind + "\ncc\ndd\n\f"},
      {"before the blank line of a heading that needs the next page",
       "aa ~NL bb ~NL ~PP3 ~NL ~SL1 ~H ~CS head ~NL cc", {20, 4, 1, 0, 1, brit},
       sp(18) + "#A\naa\nbb\n\f;3" + sp(16) + "#B\n\n" + sp(8) + "head\ncc\n\f"},
      {"before a block carried over whole", "aa ~NL bb ~NL ~PP3 ~NL ~BLOCK cccc dddd eeee ffff gggg ~NL hh",
       {14, 4, 1, 1, 1, brit}, "aa\nbb\n\f" + sp(6) + "3#C\ncccc dddd eeee\nffff gggg\nhh\n\f"},
      {"a heading just before it goes over too", "aa ~NL ~H head ~NL ~PP3 ~NL bb ~NL cc", {20, 3, 1, 1, 1, brit},
       "aa\n\fhead\n" + ind + "\nbb\n\fcc\n\f"},
      {"with a heading held over whose blank lines do not fit", "aa ~NL bb ~NL cc ~NL ~PP3 ~NL ~H head ~NL ~SL3 dd",
       {20, 5, 1, 1, 1, brit}, "aa\nbb\ncc\n\f" + ind + "\nhead\n\f\ndd\n\f"},
      {"a page of nothing else keeps it", "~H head ~NL ~PP3 ~NL aa", {20, 2, 1, 1, 1, brit},
       "head\n" + ind + "\n\faa\n\f"},
      {"the text's last turn stays: no text of it follows", "aa ~NL bb ~NL ~PP3", {20, 3, 1, 1, 1, brit},
       "aa\nbb\n" + ind + "\n\f"},
      {"UEB", "aa ~NL bb ~NL ~PP3 ~NL cc", {20, 3, 1, 1, 1, PPIND_UEB},
       "aa\nbb\n\f" + std::string(19, '-') + "C\ncc\n\f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.input, c.s), dos(c.file));
  }
}

// The pages of a file, without the line ends' CRs.
std::vector<std::string> pages_of(const std::string& file) {
  std::vector<std::string> pages;
  std::string page;
  for (char c : file) {
    if (c == '\r') continue;
    if (c == '\f') {
      pages.push_back(page);
      page.clear();
    } else {
      page += c;
    }
  }
  return pages;
}

// One word a page: T a title page (with its volume), B a blank side, else
// the braille number its header shows ("-" none), with "e" when it ends with
// an end text; volumes parted by " |".
std::string book_signature(const std::string& file) {
  std::string sig;
  for (const std::string& page : pages_of(file)) {
    std::string word;
    if (page.empty()) {
      word = "B";
    } else if (page.find("BRL PAGES #") != std::string::npos && page.find(" VOLUME") != std::string::npos) {
      // "IN #C VOLUMES", "VOLUME #B": a volume after the first.
      if (!sig.empty() && page.find(" VOLUMES") != std::string::npos && page.find("VOLUME #A") == std::string::npos)
        sig += " |";
      word = "T";
    } else {
      const std::string head = page.substr(0, page.find('\n'));
      const std::size_t sp = head.find_last_of(' ');
      word = sp != std::string::npos && sp + 1 < head.size() && head[sp + 1] == '#' ? head.substr(sp + 1) : "-";
      if (page.find("333333333333") != std::string::npos) word += "e";
    }
    sig += (sig.empty() ? "" : " ") + word;
  }
  return sig;
}

// A book of n chapters of so many lines each, under a running head.
std::string chapters(int n, int lines) {
  std::string s = "~HD bk ~NL ";
  for (int c = 1; c <= n; ++c) {
    s += "~H ~CS ch" + std::to_string(c) + " ~NL ";
    for (int l = 1; l <= lines; ++l) s += "x" + std::to_string(c) + "y" + std::to_string(l) + " ~NL ";
  }
  return s;
}

// The contents indent each level two cells past the one above: a centred
// heading is level 1, another level 2, and $h3 gives its own.
TEST_F(Pages, ContentsLevels) {
  const std::string input = "~H ~CS one ~NL a ~NL ~H two ~NL b ~NL ~H3 three ~NL c ~NL";
  const std::vector<std::string> pages = pages_of(run(input, {20, 9, 1, 3, 1, 0, 0, 0, 1}));
  ASSERT_GE(pages.size(), 2u);
  EXPECT_EQ(pages[0], sp(18) + "#A\n" + sp(8) + "3T5TS\n\none \"\"\"\"\"\"\"\"\"\"\"\"\" #B\n  two " +
                          std::string(11, '"') + " #B\n    three " + std::string(7, '"') + " #B\n");
}

TEST_F(Pages, BookVolumesContentsAndInterpoint) {
  struct Case {
    const char* name;
    std::string input;
    Settings s;
    std::string signature;
  };
  const std::string book = chapters(6, 7);
  const Case cases[] = {
      {"no book settings: the pages as ever", book, {20, 5, 1, 3, 1}, "#A #B #C #D #E #F #G #H #I #AJ #AA #AB"},
      {"three volumes, each from 1", book, {20, 5, 1, 3, 1, 0, 0, 6}, "T #B #C #D #E #Fe | T #B #C #D #E #Fe | T #B #C #D #E #Fe"},
      {"numbers running on", book, {20, 5, 1, 3, 1, 0, 0, 6, 0, 0, 1}, "T #B #C #D #E #Fe | T #H #I #AJ #AA #ABe | T #AD #AE #AF #AG #AHe"},
      {"the document's own end of volume", "~HD bk ~NL a ~NL b ~NL ~H ~CS ~FILL312 ~\\ 5D ( ;V#A ~PG c ~NL",
       {40, 5, 1, 3, 1, 0, 0, 6}, "T #Be | T #Be"},
      {"contents in front", book, {20, 5, 1, 3, 1, 0, 0, 0, 1}, "#A #B #C #D #E #F #G #H #I #AJ #AA #AB #AC #AD"},
      {"interpoint", book, {20, 5, 1, 3, 1, 0, 0, 0, 0, 1}, "#A - #C - #E - #G - #I - #AA -"},
      // The first volume's contents list the whole book, each later
      // volume's its own part (a sheet of its own in interpoint).
      {"interpoint volumes and contents", book, {20, 5, 1, 3, 1, 0, 0, 8, 1, 1},
       "T B #C - #E - #G -e | T B #C B #E - #G -e | T B #C B #E - #Ge B | T B #C B #E - #Ge B | T B #C B #E - #Ge B | T B #C B #E - #Ge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = run(c.input, c.s);
    EXPECT_EQ(book_signature(file), c.signature) << file;
  }
}

// A volume's title page gives the print pages its text stands on: from the
// one the volume before ended in, or from the turn its first page begins
// with, whether the header line says that turn, its indicator stands or it
// has none; to the newest on its last page, not one in lines held for the
// next volume.
// The page model holds what the embosser file does: its kept pages written
// again give the file's bytes, and its volumes are those the PEF writer's
// own scan of the file finds (the end-of-volume text in a run that is no
// book, with a blank back joining in interpoint) or the book's plan.
TEST_F(Pages, ThePageModelIsTheEmbosserFile) {
  struct Case {
    const char* name;
    std::string input;
    Settings s;
    std::vector<std::size_t> volumes;
  };
  const std::string book = chapters(6, 7);
  const std::string end_text = "~H ~CS ~FILL312 ~\\ 5D ( ;V#A ~PG";
  const Case cases[] = {
      {"header line", "~HD bk ~NL " + numbered(1, 12, true), {20, 5, 1, 3, 1}, {3}},
      {"number on the first line", numbered(1, 9, true), {20, 5, 1, 2, 1}, {2}},
      {"no header", numbered(1, 9, true), {20, 5, 1, 1, 1}, {2}},
      {"no page breaks", numbered(1, 9, true) + "~PG z", {20, 0, 1, 0, 1}, {2}},
      {"the document's end of volume", "a ~NL b ~NL " + end_text + " c ~NL " + end_text + " d",
       {40, 5, 1, 3, 1}, {1, 1, 1}},
      {"a blank back joins its volume", "a ~NL " + end_text + " ~PG c", {40, 0, 1, 1, 1, 0, 0, 0, 0, 1}, {2, 1}},
      {"volumes of the book", book, {20, 5, 1, 3, 1, 0, 0, 6}, {6, 6, 6}},
      {"interpoint volumes and contents", book, {20, 5, 1, 3, 1, 0, 0, 8, 1, 1}, {8, 8, 8, 8, 8, 7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    keep_ = true;
    const std::string file = run(c.input, c.s);
    keep_ = false;
    const BrailleBook& b = run_->book;
    EXPECT_EQ(book_volume_sizes(b), c.volumes);
    EXPECT_EQ(b.width, c.s.width);
    EXPECT_EQ(b.duplex, c.s.interpoint != 0);

    std::string name = dir_.file("again.emb");
    FILE* again = QOR_fopen(name.c_str(), "w");
    for (const BookVolume& v : b.volumes) {
      for (const BookPage& p : v.pages) EXPECT_EQ(emb_write_page(again, p), 0);
    }
    QOR_fclose(again);
    EXPECT_EQ(qortest::read_file(name), file);

    std::FILE* in = fmemopen(const_cast<char*>(file.data()), file.size(), "rb");
    pef_book scanned;
    pef_options opt;
    opt.duplex = b.duplex;
    opt.date = "2027-01-04";
    std::string err;
    ASSERT_TRUE(pef_scan(in, scanned, &err) && pef_plan(scanned, opt, &err)) << err;

    // The PEF book from the model is the one from its file in its volumes.
    auto pef_of = [&](auto write) {
      char* bytes = nullptr;
      std::size_t size = 0;
      std::FILE* out = open_memstream(&bytes, &size);
      EXPECT_TRUE(write(out)) << err;
      std::fclose(out);
      std::string text(bytes, size);
      std::free(bytes);
      return text;
    };
    const std::string from_model = pef_of([&](std::FILE* out) { return pef_write_book(b, opt, out, &err); });
    pef_options given = opt;
    given.volumes = book_volume_sizes(b);
    pef_book planned = scanned;
    ASSERT_TRUE(pef_plan(planned, given, &err)) << err;
    EXPECT_EQ(from_model, pef_of([&](std::FILE* out) { return pef_write(in, planned, given, out, &err); }));
    EXPECT_NE(from_model.find("<row>"), std::string::npos);
    std::fclose(in);
    std::vector<std::size_t> found;
    for (std::size_t v = 0; v < scanned.volume_starts.size(); ++v)
      found.push_back((v + 1 < scanned.volume_starts.size() ? scanned.volume_starts[v + 1] : scanned.pages.size()) -
                      scanned.volume_starts[v]);
    // A book's volumes come from its plan, not from patterns of cells.
    if (c.s.volume_pages == 0) {
      EXPECT_EQ(found, c.volumes);
    }
  }
}

// Each text line knows where its words came from in the translated file:
// the words of the span, codes left out, hold the line's words (a divided
// word whole on both its lines); lines the formatter makes have none. The
// shortcuts change no span.
TEST_F(Pages, LinesKnowWhereTheirWordsCameFrom) {
  const std::string input =
      "~HD head ~NL aaa bbb ccc ~NL ddd ~B3 eee self-control hhh ~SL2 iii jjj kkk lll mmm nnn ooo ~PPxiv "
      "ppp ~B2 qqq ~CS rrr ~NL " + numbered(1, 90, false) + "abcdefghijklmnopqrstuvwxyz";
  const Settings s{16, 6, 1, 3, 1, PPIND_BRITISH};
  auto plain_words = [](std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string w; in >> w;)
      if (w[0] != QO_FCSTART) out.push_back(w);
    return out;
  };
  // The words, without codes.
  auto words_of = [](std::string_view text) {
    std::string out;
    std::istringstream in{std::string(text)};
    for (std::string w; in >> w;)
      if (w[0] != QO_FCSTART) out += w;
    return out;
  };
  const std::string source = pagestest::codes(input);
  std::vector<std::vector<SourceSpan>> spans(2);
  for (std::size_t off = 0; off < 2; ++off) {
    SCOPED_TRACE(off == 1 ? "shortcuts off" : "shortcuts on");
    plain_ = off == 1;
    keep_ = true;
    run(input, s);
    keep_ = plain_ = false;
    int with_source = 0;
    for (const BookVolume& v : run_->book.volumes)
      for (const BookPage& p : v.pages)
        for (const BookLine& l : p.lines) {
          SCOPED_TRACE(l.text);
          spans[off].push_back(l.source);
          const std::size_t first = l.text.find_first_not_of(' ');
          const bool own = first == std::string::npos || l.text[first] == '3';  // blank, or an indicator
          if (l.source.empty()) {
            EXPECT_TRUE(own);
            continue;
          }
          ++with_source;
          ASSERT_LE(l.source.end, static_cast<std::int64_t>(source.size()));
          const std::string from = source.substr(static_cast<std::size_t>(l.source.begin),
                                                 static_cast<std::size_t>(l.source.end - l.source.begin));
          EXPECT_NE(from.front(), ' ');
          EXPECT_NE(from.back(), ' ');
          EXPECT_NE(words_of(from).find(words_of(l.text)), std::string::npos) << from;
          // No more than the line's words: the span's first and last hold
          // the line's first and last (a piece, for a word divided or cut).
          const std::vector<std::string> got = plain_words(l.text), had = plain_words(from);
          ASSERT_FALSE(got.empty());
          ASSERT_FALSE(had.empty());
          EXPECT_NE(had.front().find(got.front()), std::string::npos) << from;
          EXPECT_NE(had.back().find(got.back()), std::string::npos) << from;
        }
    EXPECT_GT(with_source, 8);
  }
  ASSERT_EQ(spans[0].size(), spans[1].size());
  for (std::size_t i = 0; i < spans[0].size(); ++i) {
    EXPECT_EQ(spans[0][i].begin, spans[1][i].begin) << i;
    EXPECT_EQ(spans[0][i].end, spans[1][i].end) << i;
  }
}

// A page's numbers and head as the model records them.
TEST_F(Pages, PagesRecordTheirNumbersAndHead) {
  keep_ = true;
  run("~HD the head ~NL ~PPxiv " + numbered(1, 8, true), {30, 5, 3, 3, 1});
  keep_ = false;
  ASSERT_EQ(run_->book.volumes.size(), 1u);
  const std::vector<BookPage>& pages = run_->book.volumes[0].pages;
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].braille_number, 3);
  EXPECT_EQ(pages[0].number_shown, "#C");
  EXPECT_EQ(pages[0].print_page, ";XIV");
  EXPECT_EQ(pages[0].running_head, "the head");
  EXPECT_TRUE(pages[0].has_header);
  EXPECT_TRUE(pages[0].form_feed);
  EXPECT_EQ(pages[1].braille_number, 4);
  EXPECT_EQ(pages[1].lines.size(), 4u);
}

TEST_F(Pages, VolumePrintPagesBeginWhereTheirTextDoes) {
  struct Case {
    const char* name;
    std::string input;
    std::int16_t type;
    std::int16_t ppind;
    std::string ranges;  // each title page's print pages
  };
  const std::int16_t brit = PPIND_BRITISH;
  const std::int16_t none = PPIND_NONE;
  const std::string held = "~PP1 ~NL a ~NL b ~NL c ~NL ~PP2 ~H head ~NL d ~NL e";
  const Case cases[] = {
      {"a turn at the top said by the header", "~HD bk ~NL ~PP1 ~NL a ~NL b ~NL c ~NL d ~NL ~PP2 ~NL e ~NL f", 3, brit,
       "PR9T PAGES #A|PR9T PAGES #B|"},
      {"a turn whose indicator begins the page", "~PP1 ~NL a ~NL b ~NL c ~NL d ~NL ~PP2 ~NL e ~NL f", 1, brit,
       "PR9T PAGES #A|PR9T PAGES #B|"},
      {"a print page that goes on", "~HD bk ~NL ~PP1 ~NL a ~NL b ~NL c ~NL d ~NL e ~NL ~PP2 ~NL f", 3, brit,
       "PR9T PAGES #A|PR9T PAGES #A TO #B|"},
      {"a turn in a heading held for the next volume", "~HD bk ~NL " + held, 3, none,
       "PR9T PAGES #A|PR9T PAGES #B|"},
      {"the same without a header line", "~PP1 ~NL a ~NL b ~NL c ~NL d ~NL ~PP2 ~H head ~NL d ~NL e", 1, none,
       "PR9T PAGES #A|PR9T PAGES #B|"},
      {"with its indicator", held, 1, brit, "PR9T PAGES #A|PR9T PAGES #B|"},
      {"a turn without an indicator within the first line", "~PP1 ~NL a ~NL b ~NL c ~NL d ~NL e ~NL f ~PP2 g ~NL h", 1, none,
       "PR9T PAGES #A|PR9T PAGES #A TO #B|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ranges;
    const std::string file = run(c.input, {20, 5, 1, c.type, 1, c.ppind, 0, 2});
    for (const std::string& page : pages_of(file)) {
      const std::size_t at = page.find("PR9T PAGES");
      if (at != std::string::npos) ranges += page.substr(at, page.find('\n', at) - at) + "|";
    }
    EXPECT_EQ(ranges, c.ranges) << file;
  }
}

// Braille digits as a number: "#AB" is 12; 0 for anything else.
int braille_number(const std::string& s) {
  if (s.size() < 2 || s[0] != '#') return 0;
  int n = 0;
  for (std::size_t i = 1; i < s.size(); ++i) n = n * 10 + (s[i] == 'J' ? 0 : s[i] - 'A' + 1);
  return n;
}

// Each contents entry names the page (in its volume) where its heading
// stands, with the contents' own pages counted; here the contents take
// more than one page. The first volume lists every heading, a later
// volume its own again.
TEST_F(Pages, ContentsNumbersAreThePagesOfTheHeadings) {
  const Settings settings[] = {
      {20, 5, 1, 3, 1, 0, 0, 0, 1}, {20, 5, 1, 3, 1, 0, 0, 9, 1}, {20, 5, 1, 3, 1, 0, 0, 9, 1, 1}};
  for (const Settings& s : settings) {
    SCOPED_TRACE(std::to_string(s.volume_pages) + " pages a volume, interpoint " + std::to_string(s.interpoint));
    const std::vector<std::string> pages = pages_of(run(chapters(9, 5), s));
    struct Entry {
      std::string heading;
      int volume, number;
      bool first_volume;  // listed in the first volume's contents
    };
    std::vector<Entry> entries;
    std::vector<int> volume_of, number_of;  // of each page; a side without a number follows the one before
    int volume = 0, contents_pages = 0, entry_volume = 1;
    for (const std::string& page : pages) {
      const bool title = page.find("BRL PAGES #") != std::string::npos && page.find(" VOLUME") != std::string::npos;
      if (title) ++volume;
      const std::string head = page.substr(0, page.find('\n'));
      const int shown = braille_number(head.substr(head.find_last_of(' ') + 1));
      volume_of.push_back(std::max(volume, 1));
      number_of.push_back(shown != 0 || number_of.empty() || title ? shown : number_of.back() + 1);
      if (page.find("3T5TS") == std::string::npos && (contents_pages == 0 || page.find("\"\"") == std::string::npos))
        continue;
      ++contents_pages;
      std::istringstream lines(page);
      std::string line;
      while (std::getline(lines, line)) {
        if (line.find("VOLUME #") != std::string::npos) entry_volume = braille_number(line.substr(line.find('#')));
        const std::size_t dots = line.find(" \"");
        if (dots != std::string::npos)
          entries.push_back({line.substr(0, dots), entry_volume, braille_number(line.substr(line.find_last_of(' ') + 1)),
                             volume <= 1});
      }
    }
    EXPECT_GE(contents_pages, 2);
    const auto whole = std::count_if(entries.begin(), entries.end(), [](const Entry& e) { return e.first_volume; });
    ASSERT_EQ(whole, 9);
    EXPECT_EQ(entries.size() > 9u, s.volume_pages > 0);
    for (const Entry& e : entries) {
      SCOPED_TRACE(e.heading);
      std::size_t at = 0;
      const std::string line = "\n" + std::string((20 - e.heading.size() + 1) / 2, ' ') + e.heading + "\n";
      while (at < pages.size() && pages[at].find(line) == std::string::npos) ++at;
      ASSERT_LT(at, pages.size());
      EXPECT_EQ(volume_of[at], e.volume);
      EXPECT_EQ(number_of[at], e.number);
    }
  }
}

// Only settings that no page can hold end a run; the document never does.
TEST_F(Pages, SettingsNoPageCanHoldEndTheRun) {
  struct Case {
    const char* name;
    std::string input;
    Settings s;
    std::string file;
    std::string box;
  };
  const Case cases[] = {
      {"page width above the header buffers", "a", {48, 5, 1, 0, 1}, "",
       error_box("QO_formatexec", "Page width 48 not supported: 1 to 47 characters")},
      {"page length above the line store", "a", {20, 33, 1, 0, 1}, "",
       error_box("QO_formatexec", "Page length 33 not supported: 0 or 2 to 32 lines")},
      {"page length above the store with header type 3", "a", {20, 34, 1, 3, 1}, "",
       error_box("QO_formatexec", "Page length 34 not supported: 0 or 3 to 33 lines")},
      {"page length without room for text", "a", {20, 1, 1, 0, 1}, "",
       error_box("QO_formatexec", "Page length 1 not supported: 0 or 2 to 32 lines")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int r = 0;
    std::string console;
    EXPECT_EQ(run(c.input, c.s, &r, &console), dos(c.file));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(console, c.box);
  }
  int r = 0;
  std::string console;
  std::string file = run(numbered(1, 33, true), {20, 33, 1, 3, 1}, &r, &console);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(file.substr(0, 183), dos(sp(18) + "#A\n" + numbered(1, 32, false) + "\f"));
}

// What of the document cannot be carried out where it stands is named in one
// warning line each, and formatting goes on: every word reaches the file.
TEST_F(Pages, WhatCannotBeCarriedOutIsWarnedAndEveryWordArrives) {
  struct Case {
    const char* name;
    std::string input;
    Settings s;
    std::string file;
    std::string warnings;
    std::string left_off = "";  // words of a head that cannot be shown
  };
  const std::string w = "Warning: ";
  const std::string hd = w + "$HD at word 1 ";
  const Case cases[] = {
      {"page boundary over headings only", "a ~NL ~H b ~NL ~H c ~NL d", {20, 3, 1, 1, 1}, "a\nb\nc\n\fd\n\f",
       w + "page boundary cannot move over so many headings and footers, page 1 ends where it is full\n"},
      {"page boundary over headings the blank lines after them do not fit", "a ~NL ~H b ~NL ~H c ~NL ~SL1 d",
       {20, 4, 1, 1, 1}, "a\nb\nc\n\f\nd\n\f",
       w + "page boundary cannot move over so many headings and footers, page 1 ends where it is full\n"},
      {"centred line one cell too long", "~MR-1 ~CS abcdefghijk ~NL x", {20, 5, 1, 1, 1}, "abcdefghijk\nx\n\f",
       w + "$cs line of 11 cells cannot be centred with 10 to spare in 20, written as it stands: page 1 line 1\n"},
      {"right-justified line too long", "~MR-1 ~RM abcdefghijklmnop ~NL x", {20, 5, 1, 1, 1},
       "abcdefghijklmnop\nx\n\f",
       w + "$rm line of 16 cells cannot be justified with 5 to spare in 20, written as it stands: page 1 line 1\n"},
      {"tab jump to an unset stop after a page", "a ~NL b ~NL c ~#5 d", {20, 2, 1, 1, 1}, "a\nb\n\fc\nd\n\f",
       w + "$#5 at word 6: tab stop 5 not set, or the word does not fit after it; taken as a blank\n"},
      {"roman page 0 in the header line", "~BP0 ~BPR a", {20, 5, 1, 0, 1}, sp(20) + "\na\n\f",
       w + "page 0 has no roman numeral (1 to 4999), its number left off\n"},
      {"roman page 0 on the first line", "~BP0 ~BPR a", {20, 5, 1, 2, 1}, "a\n\f",
       w + "page 0 has no roman numeral (1 to 4999), its number left off\n"},
      {"a second HDO for one page", "a ~NL ~HDO one ~NL ~HDO two ~NL b ~NL c", {30, 2, 1, 0, 1},
       sp(14) + "one" + sp(11) + "#A\na\nb\n\f" + sp(28) + "#B\nc\n\f",
       w + "a head right after another, left off: page 1\n", " two"},
      {"HD ended by the paragraph", "~HD title ~P text ~NL more", {30, 5, 1, 0, 1},
       sp(13) + "title" + sp(10) + "#A\n  text\nmore\n\f", hd + "not closed by $nl before the end of its paragraph\n"},
      {"HD at the end of the file", "a ~NL ~HD title", {30, 5, 1, 0, 1}, sp(13) + "title" + sp(10) + "#A\na\n\f",
       w + "$HD at word 3 not closed by $nl before the end of the file\n"},
      // A head too long for the header line is cut at a word there; its
      // rest is the head's (the whole of it a book's title page shows), never
      // stray text on the page.
      {"HD longer than the header line", "~HD abcd efghij ~NL x", {20, 5, 1, 0, 1},
       sp(8) + "abcd" + sp(6) + "#A\nx\n\f", hd + "longer than the header line can show; cut at a word\n", " efghij"},
      {"HD over a whole paragraph", "~HD title and all the words of the paragraph ~P next", {20, 5, 1, 0, 1},
       sp(6) + "title and" + sp(3) + "#A\nall the words of the\nparagraph\n  next\n\f",
       hd + "longer than the header line can show; the rest is text\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int r = -1;
    std::string console, warnings;
    const std::string file = run(c.input, c.s, &r, &console, 0, &warnings);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(console, "");
    EXPECT_EQ(file, dos(c.file));
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_EQ(pagestest::words_missing(c.input, file), c.left_off);
  }
}

// Standard output is no terminal here: the banner alone; the pages are
// counted for the run's last line.
TEST_F(Pages, ConsoleShowsTheBannerAndThePagesAreCounted) {
  int r = 0;
  std::string console;
  run("one ~NL two ~NL three", {20, 2, 1, 1, 1}, &r, &console, 1);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(console,
            "\n\nQOR Formatting Process   Version 1.7\nFormatting the following source file: in.brl\n"
            "To the following destination file: out.emb\n");
  EXPECT_EQ(progress_pages(), 2);
}

// Documents mixed at random from words and codes, under settings at the
// edges: every run ends and completes, whatever the codes ask for.
TEST_F(Pages, AnyMixOfWordsAndCodesEnds) {
  const char* vocab[] = {"ab", "abcdef", "self-control", "#ab-cd", "ab--cd", "!(&=", "x", "-", "9-ab",
                         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "~NL", "~PG", "~SP", "~B3",
                         "~B40", "~TAB20", "~#1", "~#2", "~#5", "~STB1L10", "~STB2R15", "~CS", "~RM", "~HD",
                         "~HDO", "~H", "~FT", "~TT", "~BLOCK", "~SL3", "~SL40", "~LN5", "~LN40", "~99",
                         "~CPYPP", "~PPabcdefghijklmnopqrstuvwxyz", "~BP5", "~BPR", "~M2", "~M-3", "~M6",
                         "~MR3", "~MR-5", "~G", "~\\", "~FILL-5", "~ASC"};
  const std::uint16_t widths[] = {1, 12, 20, 32, 36, 47};
  const std::uint16_t lengths[] = {0, 3, 4, 5, 25, 32};
  std::mt19937 rng(1994);
  for (int doc = 0; doc < 1000; ++doc) {
    std::string input = "~STB1L10 ~STB2R15 ";
    bool words = false;  // a document of codes alone is reported as empty
    for (int n = static_cast<int>(rng() % 1500); n > 0; --n) {
      const char* w = vocab[rng() % (sizeof vocab / sizeof *vocab)];
      words |= w[0] != '~';
      input += w;
      input += rng() % 6 == 0 ? "\r\n" : " ";
    }
    Settings s{widths[rng() % 6], lengths[rng() % 6], static_cast<std::uint16_t>(rng() % 3),
               static_cast<std::int16_t>(rng() % 4), static_cast<std::int16_t>(rng() % 2)};
    SCOPED_TRACE(input);
    SCOPED_TRACE(testing::Message() << "width " << s.width << " length " << s.length << " start " << s.start
                                    << " type " << s.type << " ref " << s.ref);
    // Each document also with print page indicators, which move page boundaries.
    for (const std::int16_t ppind : {PPIND_NONE, static_cast<std::int16_t>(doc % 2 ? PPIND_BRITISH : PPIND_UEB)}) {
      SCOPED_TRACE(testing::Message() << "indicators " << ppind);
      s.ppind = ppind;
      int r = -1;
      std::string console, warnings;
      std::string file = run(input, s, &r, &console, 0, &warnings);
      EXPECT_EQ(r, 0);
      EXPECT_EQ(console, words ? "" : "\n **** QOR Error Message ****\n in function QO_formatexec\n error : "
                                      "Empty file .. Nothing to format!\n");
      for (std::size_t at = 0, end; (end = file.find("\r\n", at)) != std::string::npos; at = end + 2)
        ASSERT_LT(end - at, QO_LINESIZE);
    }
  }
}

// The shortcuts (the line builder's lane for plain words among them) change
// no byte of the file, the console or the warnings. Among plain words, the
// others reach for the edges of that lane: the reader's buffer end and
// refill mark, words longer than the word buffer and the input buffer, codes
// inside words, white space and word ends of every kind, full lines.
TEST_F(Pages, ShortcutsChangeNoByte) {
  const std::string plain[] = {"ab", "abcdef", "self-control", "x", "9-ab", "!(&=", std::string(19, 'q')};
  const std::string other[] = {"ab~NLcd", "ab~B3", "~NLab", "a\tb", "a\x1a" "b", std::string("a\0b", 3), "a\r\nb",
                               std::string(127, 's'), std::string(236, 't'), std::string(300, 'u'),
                               std::string(40, ' '), "~NL", "~P", "~SP", "~B3", "~TAB12", "~#1", "~#2", "~CS",
                               "~HD", "~BLOCK", "~SL2", "~M2", "~MR3", "~ASC", "~G", "~\\"};
  const std::uint16_t widths[] = {1, 12, 20, 40, 47};
  const std::uint16_t lengths[] = {0, 5, 25};
  std::mt19937 rng(2027);
  for (int doc = 0; doc < 300; ++doc) {
    std::string input = "~STB1L10 ~STB2R15 ";
    for (int n = static_cast<int>(rng() % 600); n > 0; --n) {
      input += rng() % 5 != 0 ? plain[rng() % std::size(plain)] : other[rng() % std::size(other)];
      input += rng() % 8 == 0 ? "" : " ";
    }
    Settings s{widths[rng() % 5], lengths[rng() % 3], 1, static_cast<std::int16_t>(rng() % 4)};
    SCOPED_TRACE(testing::Message() << "document " << doc << " width " << s.width << " length " << s.length);
    std::string file[2], console[2], warnings[2];
    int r[2] = {-1, -1};
    for (int off = 0; off < 2; ++off) {
      plain_ = off == 1;
      file[off] = run(input, s, &r[off], &console[off], 0, &warnings[off]);
    }
    plain_ = false;
    EXPECT_EQ(r[0], r[1]);
    EXPECT_EQ(console[0], console[1]);
    EXPECT_EQ(warnings[0], warnings[1]);
    ASSERT_EQ(file[0], file[1]) << input;
  }
}

TEST(PageBoundary, MovesOverHeadingsBlocksAndFooters) {
  struct Case {
    const char* name;
    std::vector<modeword> attribs;
    std::uint16_t linecount;
    modeword current;
    int result;
    std::uint16_t boundary;
  };
  const Case cases[] = {
      {"nothing to move", {0, 0, 0}, 3, 0, 2, 3},
      {"nothing to move on a page of one line", {0, BLOCK_BIT}, 1, BLOCK_BIT, -1, 1},
      {"a heading at the end", {0, 0, H_BIT}, 3, 0, 1, 2},
      {"two headings at the end", {0, 0, H_BIT, H_BIT}, 4, 0, 1, 2},
      {"all but the first line would move", {0, H_BIT, H_BIT}, 3, 0, 0, 1},
      {"every line would move", {H_BIT, H_BIT, H_BIT}, 3, 0, -1, 3},
      {"footers at a full page", {0, 0, 0, FT_BIT}, 4, FT_BIT, 1, 2},
      {"open block held back", {0, 0, BLOCK_BIT, BLOCK_BIT}, 2, BLOCK_BIT, 1, 2},
      // Outside a block, a heading steps back over as many lines as are held back.
      {"a heading before a held-back line", {0, 0, H_BIT, 0}, 3, 0, 0, 1},
      {"a heading before two held-back lines", {0, 0, 0, H_BIT, 0, 0}, 4, 0, 0, 1},
      {"a heading before a held-back heading", {0, 0, 0, H_BIT, H_BIT}, 4, 0, 1, 2},
      {"whole store one open block", {BLOCK_BIT, BLOCK_BIT}, 0, BLOCK_BIT, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    linestore store{};
    for (std::size_t i = 0; i < c.attribs.size(); ++i) store[i].attribs = c.attribs[i];
    std::uint16_t lc = c.linecount;
    modeword m = c.current;
    EXPECT_EQ(QO_confirmpage(store, &m, static_cast<std::uint16_t>(c.attribs.size()), &lc, 1), c.result);
    EXPECT_EQ(lc, c.boundary);
  }
}

TEST(PageOutput, HeaderNumbers) {
  struct Case {
    const char* name;
    std::string header;
    const char* pp;
    std::uint16_t page;
    std::int16_t roman;
    std::string out;
  };
  const Case cases[] = {
      {"blank header", sp(20), "", 3, 0, sp(18) + "#C"},
      {"print page string and number", sp(5) + "title" + sp(10), ";XIV", 12, 0, ";XIV title" + sp(7) + "#AB"},
      {"earlier numbers cleared", ";ABCDEF title    #AJ", ";X", 9, 0, ";X      title     #I"},
      {"string cut to leave a blank", sp(4) + "title" + sp(11), ";ABCDEFG", 1, 0, ";AB title" + sp(9) + "#A"},
      {"number touching the text", sp(6) + "abcdefghi" + sp(5), "", 1234, 0, sp(6) + "abcdefgh #ABCD"},
      {"roman", sp(20), "", 9, 1, sp(17) + ";IX"},
      {"no roman form for page 0", sp(20), "", 0, 1, sp(20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char buf[QO_HEADERSIZE];
    std::snprintf(buf, sizeof buf, "%s", c.header.c_str());
    PageNumbers numbers{};
    EXPECT_EQ(mk_pagehdr(numbers, buf, c.pp, c.page, c.roman), 0);
    EXPECT_EQ(std::string(buf), c.out);
  }
}

TEST(PageOutput, StoreHoldsBlockLinesBackAndRefusesA33rdLine) {
  linestore store{};
  std::uint16_t linecount = 0, storecount = 0;
  txtline plain{"a", 0, {}}, block{"b", BLOCK_BIT, {}};
  EXPECT_EQ(QO_storeline(store, &plain, &linecount, &storecount), &store[1]);
  QO_storeline(store, &block, &linecount, &storecount);
  EXPECT_EQ(linecount, 1);
  EXPECT_EQ(storecount, 2);
  QO_storeline(store, &plain, &linecount, &storecount);
  EXPECT_EQ(linecount, 3);
  while (storecount < QO_STORESIZE) QO_storeline(store, &plain, &linecount, &storecount);
  txtline* r = &plain;
  std::string out = qortest::capture_stdout([&] { r = QO_storeline(store, &plain, &linecount, &storecount); });
  EXPECT_EQ(r, nullptr);
  EXPECT_EQ(out, error_box("QO_storeline", "Line store overflow .. Page too big"));
}

class PageOutputRun : public ::testing::Test {
 protected:
  void SetUp() override {
    qor_reset_all();
    errno = 0;
    run_ = std::make_unique<FormatRun>();
    run_->hooks = &console_phase_hooks();  // the banner, the page count and the abort question as QORONDEL has them
    for (int i = 0; i < 3; ++i) std::snprintf(store_[i].text, QO_LINESIZE, "line%d", i + 1);
  }
  int mkpage(std::int16_t type, std::int16_t nobreaks, std::string* file, std::string* console = nullptr) {
    std::string name = dir_.file("page.emb");
    FILE* dest = QOR_fopen(name.c_str(), "w");
    std::snprintf(header_, sizeof header_, "%s", sp(20).c_str());
    int r = -1;
    std::string out = qortest::capture_stdout([&] {
      r = QO_mkpage(*run_, store_, type == 0 ? header_ : nullptr, "", 0, type, nobreaks, &pagecount_, &linecount_, &storecount_, 20, dest);
    });
    QOR_fclose(dest);
    *file = qortest::read_file(name);
    if (console != nullptr) *console = out;
    return r;
  }
  qortest::TempDir dir_;
  std::unique_ptr<FormatRun> run_;
  linestore store_{};
  char header_[QO_HEADERSIZE];
  std::uint16_t pagecount_ = 1, linecount_ = 2, storecount_ = 3;
};

TEST_F(PageOutputRun, WritesThePageAndCarriesTheHeldBackLines) {
  std::string file;
  EXPECT_EQ(mkpage(0, 0, &file), 0);
  EXPECT_EQ(file, dos(sp(18) + "#A\nline1\nline2\n\f"));
  EXPECT_EQ(pagecount_, 2);
  EXPECT_EQ(linecount_, 0);
  EXPECT_EQ(storecount_, 1);
  EXPECT_STREQ(store_[0].text, "line3");

  SetUp();
  pagecount_ = 1, linecount_ = 2, storecount_ = 2;
  EXPECT_EQ(mkpage(1, 1, &file), 0);
  EXPECT_EQ(file, dos("line1\nline2\n"));
  EXPECT_EQ(pagecount_, 1);

  SetUp();
  pagecount_ = 1, linecount_ = 0, storecount_ = 1;
  EXPECT_EQ(mkpage(2, 0, &file), 0);
  EXPECT_EQ(file, "\f");
  EXPECT_STREQ(store_[0].text, "line1") << "an empty page numbers no held-back line";
}

TEST_F(PageOutputRun, AbortIsOfferedAfterThePage) {
  struct Case {
    const char* keys;
    int result;
  } cases[] = {{"y", 1}, {"n", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    SetUp();
    pagecount_ = 1, linecount_ = 2, storecount_ = 2;
    abrt = 1;
    qortest::PipedStdin keys(c.keys);
    std::string file, console;
    EXPECT_EQ(mkpage(1, 0, &file, &console), c.result);
    EXPECT_EQ(file, dos("line1\nline2\n\f"));
    EXPECT_EQ(console, "\n **** QOR Confirmation Message ****\n Abort Formatting !Are you sure (y\\n) ? " + std::string(c.keys));
    EXPECT_EQ(abrt, 0);
  }
}

TEST(PageOutput, WriteFailuresAreReported) {
  qortest::TempDir dir;
  std::string name = dir.file("ro.emb");
  qortest::write_file(name, "");
  linestore store{};
  struct Case {
    const char* name;
    const char* header;
    std::string box;
  } cases[] = {
      {"header", "hdr", error_box("writepg", "Error writing page header to formatted file: page 4: Bad file descriptor")},
      {"line", nullptr, error_box("writepg", "Error writing to formatted file: page 4: Bad file descriptor")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FILE* ro = std::fopen(name.c_str(), "r");
    errno = 0;
    int r = 0;
    FormatRun run;
    std::string out = qortest::capture_stdout([&] { r = writepg(run, store, c.header, 1, 4, 0, ro); });
    std::fclose(ro);
    errno = 0;
    EXPECT_EQ(r, 1);
    EXPECT_EQ(out, c.box);
  }
}

}  // namespace
