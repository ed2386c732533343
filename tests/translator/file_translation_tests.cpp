#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "acronyms.h"
#include "console.h"
#include "engine_testing.h"
#include "file_translation.h"
#include "file_translation_testing.h"
#include "progress.h"
#include "reset_all.h"
#include "shared.h"
#include "small_table.h"
#include "table_model.h"
#include "terminal.h"
#include "test_support.h"
#include "text_table.h"
#include "translator.h"

using qortest::box;
using qortest::capture_stdout;
using qortest::PipedStdin;
using qortest::read_file;
using qortest::ScopedCwd;
using qortest::read_stream;
using qortest::TempDir;
using qortest::write_file;

namespace {


// The names in a folder, sorted.
std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list rather than a failure.
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  // readdir promises no order; sorting lets the result be compared with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

// The expected braille for text without contractions, as the small table writes plain letters in
// upper case. Only a to z change; blanks and line ends pass through.
std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// 120 distinct four-letter words and their blanks: 600 bytes.
std::string six_hundred_bytes() {
  // Each word is x and the index in base 26, so a lost or repeated block shows in the comparison:
  // i = 30 gives "xabe ", since 30 / 26 = 1 and 30 % 26 = 4.
  std::string s;
  for (int i = 0; i < 120; ++i) {
    s += 'x';
    s += static_cast<char>('a' + i / 26 / 26 % 26);
    s += static_cast<char>('a' + i / 26 % 26);
    s += static_cast<char>('a' + i % 26);
    s += ' ';
  }
  return s;
}

// About n bytes of those words, ending in a word.
std::string many_bytes(std::size_t n) {
  std::string s;
  while (s.size() < n) s += six_hundred_bytes();
  // Words take 5 bytes with their blank, so this cuts at a multiple of 5 less the last blank:
  // 150000 gives 149999. n must be at least 5, or the unsigned size wraps around.
  s.resize(n - n % 5 - 1);
  return s;
}

class FileTranslation : public ::testing::Test {
 protected:
  void SetUp() override { fresh(); }
  void TearDown() override { qor_reset_all(); }

  // A fresh small table and a translator for it.
  void fresh() {
    qor_reset_all();
    t_.reset();
    table_ = std::make_unique<Table>();
    ASSERT_EQ(capture_stdout([&] { ASSERT_EQ(readtext_string(*table_, qortest::small_test_table()), 1); }), "");
    t_ = std::make_unique<Translator>(*table_);
    t_->hooks = &console_phase_hooks();  // progress and the interrupt's question as QORONDEL has them
  }
  Table& tb() { return *table_; }
  Translator& T() { return *t_; }

  // Translates src (written to a file) and returns the translated file. A
  // translated file that an earlier run left is never written over: it goes.
  int translate(const std::string& src, std::string& out, int mode = 2, std::string* console = nullptr) {
    write_file(dir.file("src.txt"), src);
    std::remove(dir.file("out.brl").c_str());
    int r = -1;
    std::string shown = capture_stdout([&] {
      r = translatefile(T(), dir.file("src.txt").c_str(), dir.file("out.brl").c_str(), mode, console != nullptr);
    });
    if (console != nullptr) *console = shown;
    out = read_file(dir.file("out.brl"));
    return r;
  }

  TempDir dir;
  std::unique_ptr<Table> table_;
  std::unique_ptr<Translator> t_;  // after the table: destroyed first
  qortest::KindsChecked kinds_;
};

// A 1000-byte file read up to position 600, so that every cut can move back.
struct CutFile {
  CutFile(const TempDir& dir) {
    write_file(dir.file("cut"), std::string(1000, 'x'));
    f = std::fopen(dir.file("cut").c_str(), "rb");
    // The longest block tried has 256 characters, so stepping back from 600 never reaches the
    // start of the file.
    std::fseek(f, 600, SEEK_SET);
  }
  ~CutFile() { std::fclose(f); }
  FILE* f;
};

TEST(BlockCuts, EndBetweenWordsThatBrailleWritesApart) {
  struct Case {
    const char* name;
    std::string block;
    std::string kept;
  } cases[] = {
      {"after the last space", "one two thr", "one two "},
      {"ends in a space", "one two ", "one two "},
      {"no space at all", std::string(256, 'x'), std::string(256, 'x')},
      {"joining words move on", "said he was in ", "said he "},
      {"with moves on", "said he with ", "said he "},
      {"within is no joining word", "said he within ", "said he within "},
      // the table joins them to a following and, for, of or with
      {"a final the moves on", "said he was in the ", "said he "},
      {"a final a moves on", "said he was a ", "said he "},
      {"two blanks after for", "said he for  ", "said he "},
      {"final the with two blanks", "said he the  ", "said he "},
      {"any case", "Said He WAS IN ", "Said He "},
      {"punctuation before a joining word", "said (in ", "said "},
      {"dash pairs end words", "said he was--in ", "said he "},
      {"a dash", "said -- ", "said "},
      {"not a joining word", "said the thing ", "said the thing "},
      {"joining words only keep the first", "of the in to ", "of "},
      {"a lone joining word stays", "in ", "in "},
      {"line end before the cut kept", "said\nwas in ", "said\n"},
      {"line ends in a kept block", "said\nhe \n", "said\nhe "},
  };
  TempDir dir;
  Table table;  // none loaded: no table's markers or capitals
  Translator tr{table};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CutFile file(dir);
    char buf[258] = {};
    std::memcpy(buf, c.block.data(), c.block.size());
    findrchr(buf, ' ', file.f, buf + std::strlen(buf));
    check_last_word(tr, buf, file.f);
    EXPECT_EQ(std::string(buf), c.kept);
    EXPECT_EQ(std::ftell(file.f), static_cast<long>(600 - (c.block.size() - c.kept.size())));
    // The same cut for a block that is part of a longer string.
    const std::string longer = c.block + "with the rest";
    EXPECT_EQ(block_cut(tr, std::string_view(longer).substr(0, c.block.size())), c.kept.size());
  }
}

// A text cut block after block with the chain of the last cut gives the
// cuts that each block cut on its own gives: runs of hyphens and dashes of
// both parities, joining words and dashes across many blocks, markers, line
// ends, capitals, and blocks with and without blanks.
TEST(BlockCuts, ChainedCutsAreTheCutsOfEachBlockAlone) {
  static const char* const pieces[] = {"-",   "--",   "---",  " ",    "\n",   "  ",    "the ", "of ",
                                       "a ",  "in--", "was--", "word", "WORD", "$b",   "$bo", "!",
                                       "(\"", "x-y",  "- ",   "and ", "with", "\t"};
  Table table;
  Translator tr{table};
  std::uint32_t r = 2027;
  auto next = [&r] { return (r = r * 1103515245u + 12345u) >> 16; };
  for (int text = 0; text < 120; ++text) {
    std::string s;
    const std::size_t size = 600 + next() % 3000;
    // Some texts are one long run of a piece or two, the rest a mixture.
    const unsigned kinds = 1 + next() % (text % 3 == 0 ? 2 : 22);
    const std::size_t first = next();
    while (s.size() < size) {
      s += pieces[(first + next() % kinds) % (sizeof pieces / sizeof pieces[0])];
      if (text % 5 == 0 && next() % 40 == 0) s += std::string(100 + next() % 300, '-');
    }
    table.format_start = text % 2 == 0 ? '$' : 0;
    tr.translat_flags = text % 4 == 1 ? CAPWORDS_FLAG : 0;
    SCOPED_TRACE("text " + std::to_string(text) + ": " + s.substr(0, 80));
    CutChain chain;
    for (std::size_t at = 0; at + INBLOCK <= s.size();) {
      const std::string_view block = std::string_view(s).substr(at, INBLOCK);
      const std::size_t alone = block_cut(tr, block);
      ASSERT_EQ(block_cut(tr, block, at, chain), alone) << "block at " << at;
      at += alone;
    }
  }
}

TEST(BlockCuts, AStreamThatCannotMoveBackIsTranslatedUncut) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE* f = fdopen(fds[0], "rb");
  char buf[258] = "said he was in the end";
  std::string out = capture_stdout([&] { findrchr(buf, ' ', f, buf + std::strlen(buf)); });
  EXPECT_EQ(out, box("File pointer manipulation error!", "findrchr"));
  std::strcpy(buf, "said he was in ");
  Table table;
  Translator tr{table};
  out = capture_stdout([&] { check_last_word(tr, buf, f); });
  EXPECT_EQ(out, box("QOR translator - input file-pointer error", "check_last_word"));
  EXPECT_STREQ(buf, "said he was in ");
  std::fclose(f);
  close(fds[1]);
}

// A joining word counts only when a blank or a dash pair ends it: "enough--" does, while "then ",
// "within " and a bare "a" do not. Opening brackets and quotes before the word are passed over.
TEST(BlockCuts, JoiningWords) {
  struct Case {
    const char* word;
    int joining;
  } cases[] = {{"the x", 1}, {"THE ", 1}, {"enough--", 1}, {"(\"was ", 1}, {"- x", 1},
               {"--", 1},    {"then ", 0}, {"a", 0},       {"-x", 0},      {"-(in ", 0},
               {"into ", 1}, {"int ", 0}, {"with ", 1}, {"within ", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(ismidsequence(c.word), c.joining);
  }
}

TEST(BlockCuts, StripLeadTrail) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{" \t a b \r\n ", "a b"}, {"ab", "ab"}, {"   ", ""}, {"", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    char buf[32];
    std::strcpy(buf, c.in);
    EXPECT_STREQ(strip_lead_trail(buf), c.out);
  }
}

// Standard output is no terminal here: the banner, and no counts written
// over each other.
TEST_F(FileTranslation, BlocksJoinWithOneBlankAndALogGetsTheBannerAlone) {
  // 600 bytes are more than one block can hold, so the text is certain to be joined from several.
  std::string src = six_hundred_bytes(), out, console;
  ASSERT_EQ(translate(src, out, 2, &console), 1);
  // The blank that ends the source is missing from the braille, so 599 characters are expected; at
  // the block joins exactly one blank must remain.
  EXPECT_EQ(out, upper(src.substr(0, src.size() - 1)));
  EXPECT_EQ(console, "\n\nQOR Translate Process   Version 1.8\nTranslating the following source file: " +
                         dir.file("src.txt") + "\nTo the following destination file: " +
                         dir.file("out.brl") + "\n");
}

TEST_F(FileTranslation, WholeFiles) {
  struct Case {
    const char* name;
    std::string src;
    std::string braille;
  } cases[] = {
      {"empty source", "", ""},
      {"contraction", "land and sea", "L& & SEA"},
      {"last block never cut", "said he was in ", "SAID HE WAS IN"},
      {"256 characters without a space", std::string(256, 'x'), std::string(256, 'X')},
      {"a longer word runs on unbroken", std::string(300, 'x'), std::string(300, 'X')},
      {"a block that starts between words", std::string(256, 'x') + " yyy", std::string(256, 'X') + " YYY"},
      {"joining words carried to the next block", six_hundred_bytes().substr(0, 245) + "said was in the sea",
       upper(six_hundred_bytes().substr(0, 245) + "said was in the sea")},
      {"longer than one read of the file", many_bytes(150000), upper(many_bytes(150000))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    std::string out;
    EXPECT_EQ(translate(c.src, out), 1);
    EXPECT_EQ(out, c.braille);
    EXPECT_TRUE(table_loaded(tb()));  // the owner releases it, not the pass
  }
}

TEST_F(FileTranslation, KeptLineEndsAreWrittenAsCrLf) {
  T().translat_flags |= 0x10;
  std::string out;
  ASSERT_EQ(translate("ab\ncd", out), 1);
  EXPECT_EQ(out, "AB\r\nCD");
}

// The translation pass reads the acronym pass's private text, which no name
// in the folder reaches; a failed pass keeps it for another try, a
// successful one closes it.
TEST_F(FileTranslation, TheTranslationPassReadsThePrivateAcronymTextOnce) {
  ScopedCwd cwd(dir.path());
  write_file(dir.file("qoacrofl.tmp"), "a file of that name");
  write_file(dir.file("src.txt"), "sea");
  int r = -1;
  std::string console = capture_stdout([&] { r = translatefile(T(), "qoacrofl.tmp", "out.brl", 2, 0); });
  EXPECT_EQ(r, 0);  // no acronym pass ran: nothing to read
  EXPECT_EQ(console, box("Error while opening file: qoacrofl.tmp", "QOR_fopen"));

  ASSERT_EQ(capture_stdout([&] { r = translatefile(T(), "src.txt", nullptr, 0, 0); }), "");
  ASSERT_EQ(r, 1);
  EXPECT_TRUE(table_loaded(tb()));  // the table is its owner's, kept
  T().translat_err = QOTRANS_SHORT;  // every call now fails
  console = capture_stdout([&] { r = translatefile(T(), acrotextfl_name, "out.brl", 2, 0); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(console, box("Translation error!", "translatefile"));
  EXPECT_NE(acronym_text_file(T()), nullptr);

  restart_translator(T());
  ASSERT_EQ(capture_stdout([&] { r = translatefile(T(), acrotextfl_name, "out.brl", 2, 0); }), "");
  EXPECT_EQ(r, 1);
  EXPECT_EQ(read_file(dir.file("out.brl")), "SEA");
  EXPECT_EQ(acronym_text_file(T()), nullptr);
  EXPECT_EQ(read_file(dir.file("qoacrofl.tmp")), "a file of that name");
}

TEST_F(FileTranslation, OpenAndWriteFailuresAreReported) {
  std::string missing = dir.file("none.txt");
  int r = -1;
  std::string out = capture_stdout([&] { r = translatefile(T(), missing.c_str(), dir.file("o").c_str(), 2, 0); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(out, box("Error while opening file: " + missing, "QOR_fopen"));

  write_file(dir.file("src.txt"), "sea");
  std::string nodir = dir.file("no/out.brl");
  out = capture_stdout([&] { r = translatefile(T(), dir.file("src.txt").c_str(), nodir.c_str(), 2, 0); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(out, box("Error while opening file: " + nodir, "QOR_fopen"));

  // A device is no file to write.
  out = capture_stdout([&] { r = translatefile(T(), dir.file("src.txt").c_str(), "/dev/full", 2, 0); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(out, box("Not a regular file, not written: /dev/full", "QOR_fopen"));

  // A file that cannot grow past 3000 bytes: the last bytes of a short text
  // (under one stdio buffer) fail when the file is put in place, a long text
  // while it is written; nothing is left either way.
  std::string shorter;
  while (shorter.size() < 3500) shorter += six_hundred_bytes();
  write_file(dir.file("short.txt"), shorter);
  std::string big;
  while (big.size() < 40000) big += six_hundred_bytes();
  write_file(dir.file("big.txt"), big);
  std::string full = dir.file("full.brl");
  std::string out_small, out_big;
  int r_small;
  {
    qortest::FileSizeLimit small(3000);
    out_small = capture_stdout([&] { r = translatefile(T(), dir.file("short.txt").c_str(), full.c_str(), 2, 0); });
    r_small = r;
    out_big = capture_stdout([&] { r = translatefile(T(), dir.file("big.txt").c_str(), full.c_str(), 2, 0); });
  }
  EXPECT_EQ(r_small, 0);
  EXPECT_EQ(out_small, box("Error while writing file: " + full + " (File too large)", "QOR_fclose"));
  EXPECT_EQ(r, 0);
  EXPECT_EQ(out_big, box("Error while writing to output file!", "translatefile"));
  EXPECT_FALSE(qortest::exists(full));
}

// A trace stream that raises the interrupt at the first rule, as control-C
// during the first block would.
ssize_t interrupting_write(void* raised, const char*, size_t size) {
  // The flag lives with the caller, so the signal is raised once per case however many trace lines
  // follow. Returning the full size tells stdio that the write succeeded.
  if (!*static_cast<bool*>(raised)) {
    *static_cast<bool*>(raised) = true;
    std::raise(SIGINT);
  }
  return static_cast<ssize_t>(size);
}

TEST_F(FileTranslation, InterruptAsksOncePerBlockAndStopsOnYes) {
  const std::string ask = "\n **** QOR Confirmation Message ****\n Abort Translation !Are you sure (y\\n) ? ";
  struct Case {
    const char* keys;
    int result;
    bool complete;
  } cases[] = {{"y", 0, false}, {"n", 1, true}, {"", 1, true}};
  qor::install_interrupt_handler(ctrlchandler);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    fresh();
    bool raised = false;
    cookie_io_functions_t fns{};
    fns.write = interrupting_write;
    FILE* trace = fopencookie(&raised, "w", fns);
    setvbuf(trace, nullptr, _IONBF, 0);
    qotrans_set_trace(T(), trace);
    PipedStdin keys(c.keys);
    std::string src = six_hundred_bytes(), out;
    write_file(dir.file("src.txt"), src);
    std::remove(dir.file("out.brl").c_str());
    int r = -1;
    std::string console = capture_stdout(
        [&] { r = translatefile(T(), dir.file("src.txt").c_str(), dir.file("out.brl").c_str(), 2, 0); });
    qotrans_set_trace(T(), nullptr);
    std::fclose(trace);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(console, ask + c.keys);
    if (c.complete)
      EXPECT_EQ(read_file(dir.file("out.brl")), upper(src.substr(0, src.size() - 1)));
    else
      EXPECT_FALSE(qortest::exists(dir.file("out.brl")));  // nothing half-written is left
  }
  std::signal(SIGINT, SIG_DFL);
}

class AcronymPass : public FileTranslation {
 protected:
  // Runs the acronym pass over src in dir and returns the temporary file.
  int pass(const std::string& src, std::string& tmp, std::string* console = nullptr) {
    ScopedCwd cwd(dir.path());
    write_file(dir.file("src.txt"), src);
    int r = -1;
    std::string shown = capture_stdout([&] { r = translatefile(T(), "src.txt", nullptr, 0, 1); });
    if (console != nullptr) *console = shown;
    tmp = read_stream(acronym_text_file(T()));
    return r;
  }
};

TEST_F(AcronymPass, RewritesTheSourceIntoTheTemporaryFile) {
  write_file(dir.file("acro.tab"), "NATO|North Atlantic Treaty Organisation\nA|a long replacement\n");
  ASSERT_EQ(read_acronym_table(T(), dir.file("acro.tab").c_str()), 1);
  std::string many, expected;
  for (int i = 0; i < 300; ++i) {
    many += "A ";
    expected += "a long replacement ";
  }
  struct Case {
    const char* name;
    std::string src;
    std::string tmp;
  } cases[] = {
      {"replaced", "the NATO summit\n", "the North Atlantic Treaty Organisation summit\r\n"},
      {"blocks joined as in the source", six_hundred_bytes(), six_hundred_bytes()},
      {"a word across blocks", std::string(300, 'x') + " NATO",
       std::string(300, 'x') + " North Atlantic Treaty Organisation"},
      {"blocks grown beyond their buffers", many, expected},
      {"line ends kept byte for byte", "a\r\nb\n", "a\r\r\nb\r\n"},
      {"a word across two reads of the source", std::string(65533, ' ') + "NATO summit\n",
       std::string(65533, ' ') + "North Atlantic Treaty Organisation summit\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tmp;
    EXPECT_EQ(pass(c.src, tmp), 1);
    EXPECT_EQ(tmp, c.tmp);
  }
}

TEST_F(AcronymPass, ShowsItsProgressWithTheTemporaryFileAsDestination) {
  std::string tmp, console;
  ASSERT_EQ(pass("sea", tmp, &console), 1);
  EXPECT_EQ(console,
            "\n\nQOR Translate Process   Version 1.8\nTranslating the following source file: src.txt"
            "\nTo the following destination file: qoacrofl.tmp\n");
}

// The pass writes no file under a name: a link, a folder or another run's
// file called qoacrofl.tmp is never written, read or removed, and nothing
// is left in the folder.
TEST_F(AcronymPass, NoNameInTheFolderIsWrittenOrRemoved) {
  ScopedCwd cwd(dir.path());
  write_file(dir.file("victim"), "keep");
  // Opening the name for writing would follow the link and empty the victim, so its unchanged
  // content shows that the name was not used.
  ASSERT_EQ(symlink(dir.file("victim").c_str(), dir.file("qoacrofl.tmp").c_str()), 0);
  std::string tmp;
  EXPECT_EQ(pass("sea", tmp), 1);
  EXPECT_EQ(tmp, "sea");
  EXPECT_EQ(read_file(dir.file("victim")), "keep");
  struct stat st;
  // lstat looks at the link itself; stat would follow it and could not tell whether the link had
  // been replaced by a file.
  EXPECT_EQ(lstat(dir.file("qoacrofl.tmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  std::remove(dir.file("qoacrofl.tmp").c_str());
  // A folder cannot be opened for writing, so a pass that used this name would fail here.
  ASSERT_EQ(mkdir(dir.file("qoacrofl.tmp").c_str(), 0700), 0);
  EXPECT_EQ(pass("sea", tmp), 1);
  EXPECT_EQ(tmp, "sea");

  rmdir(dir.file("qoacrofl.tmp").c_str());
  write_file(dir.file("qoacrofl.tmp"), "another run's text");
  EXPECT_EQ(pass("sea", tmp), 1);
  EXPECT_EQ(tmp, "sea");
  EXPECT_EQ(read_file(dir.file("qoacrofl.tmp")), "another run's text");
  // Only src.txt, written by the helper, and the two files made here may remain; a leftover
  // temporary file under another name would lengthen the list.
  EXPECT_EQ(list_dir(dir.path()), (std::vector<std::string>{"qoacrofl.tmp", "src.txt", "victim"}));
}

}  // namespace
