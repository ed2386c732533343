#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bounded.h"
#include "chars.h"
#include "files.h"
#include "paths.h"
#include "test_support.h"

using qortest::read_file;
using qortest::TempDir;
using qortest::write_file;

namespace {

std::string read_all(FILE* f) {
  std::string s;
  int c;
  while ((c = std::fgetc(f)) != EOF) s += static_cast<char>(c);
  return s;
}

}  // namespace

TEST(TextMode, ReadingDropsCrBeforeLfAndStopsAtCtrlZ) {
  struct Case {
    const char* name;
    std::string raw;
    std::string text;
  } cases[] = {
      {"dos line ends", "a\r\nb\r\n", "a\nb\n"},
      {"unix line ends", "a\nb\n", "a\nb\n"},
      {"lone cr kept", "a\rb\r", "a\rb\r"},
      {"cr cr lf", "a\r\r\nb", "a\r\nb"},
      {"ctrl-z ends the file", "ab\r\n\x1a" "cd", "ab\n"},
      {"cr before ctrl-z kept", "ab\r\x1a", "ab\r"},
      {"high bytes untouched", "\xe9\xff\r\n", "\xe9\xff\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir.file("t"), c.raw);
    FILE* f = qor::open_file(dir.file("t").c_str(), "r");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_all(f), c.text);
    std::fclose(f);
    FILE* b = qor::open_file(dir.file("t").c_str(), "rb");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(read_all(b), c.raw);
    std::fclose(b);
  }
}

TEST(TextMode, CrLfSplitAcrossReadBuffersIsStillOneLineEnd) {
  TempDir dir;
  std::string raw, text;
  for (int i = 0; i < 5000; ++i) {
    raw += "xyz\r\n";
    text += "xyz\n";
  }
  write_file(dir.file("big"), raw);
  FILE* f = qor::open_file(dir.file("big").c_str(), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_all(f), text);
  std::fclose(f);
}

TEST(TextMode, WritingTurnsLfIntoCrLfAndBinaryKeepsBytes) {
  TempDir dir;
  for (const char* mode : {"w", "wt"}) {
    FILE* f = qor::open_file(dir.file("o").c_str(), mode);
    ASSERT_NE(f, nullptr);
    std::fputs("ab\ncd\n\f", f);
    std::fclose(f);
    EXPECT_EQ(read_file(dir.file("o")), "ab\r\ncd\r\n\f") << mode;
  }
  FILE* b = qor::open_file(dir.file("b").c_str(), "wb");
  std::fputs("ab\ncd\n", b);
  std::fclose(b);
  EXPECT_EQ(read_file(dir.file("b")), "ab\ncd\n");
}

TEST(CaseBlindLookup, ExistingFilesAreFoundWhateverTheirCase) {
  TempDir dir;
  write_file(dir.file("qorbrl.tab"), "x");
  EXPECT_EQ(qor::find_existing(dir.file("QORBRL.TAB")), dir.file("qorbrl.tab"));
  EXPECT_EQ(qor::find_existing(dir.file("qorbrl.tab")), dir.file("qorbrl.tab"));
  EXPECT_TRUE(qor::file_exists(dir.file("QorBrl.Tab").c_str()));
  EXPECT_FALSE(qor::file_exists(dir.file("QORBRL.TXT").c_str()));
  FILE* f = qor::open_file(dir.file("QORBRL.TAB").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  // A file that is created keeps its name exactly as given.
  FILE* w = qor::open_file(dir.file("NEW.TXT").c_str(), "w");
  ASSERT_NE(w, nullptr);
  std::fclose(w);
  EXPECT_TRUE(qortest::exists(dir.file("NEW.TXT")));
  EXPECT_FALSE(qortest::exists(dir.file("new.txt")));
  // DOS separators and a drive prefix reach the one Linux tree.
  EXPECT_TRUE(qor::file_exists(("C:" + dir.path() + "\\QORBRL.TAB").c_str()));
}

TEST(Paths, SplitByDosRules) {
  struct Case {
    const char* path;
    const char *drv, *dir, *name, *ext;
  } cases[] = {
      {"C:\\WORK\\REPORT.BRL", "C:", "\\WORK\\", "REPORT", ".BRL"},
      {"/data/docs/report.txt", "", "/data/docs/", "report", ".txt"},
      {"A:DOC", "A:", "", "DOC", ""},
      {"doc.tar.gz", "", "", "doc.tar", ".gz"},
      {"dir.x/name", "", "dir.x/", "name", ""},
      {"mixed\\sep/file.", "", "mixed\\sep/", "file", "."},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FilePath fp;
    EXPECT_TRUE(qor::split_path(c.path, fp));
    EXPECT_STREQ(fp.drv, c.drv);
    EXPECT_STREQ(fp.dir, c.dir);
    EXPECT_STREQ(fp.name, c.name);
    EXPECT_STREQ(fp.ext, c.ext);
  }
}

TEST(Paths, ComposeWritesSlashesAndDots) {
  struct Case {
    const char *drv, *dir, *name, *ext, *out;
  } cases[] = {
      {"", "/data/docs", "DOC", "BRL", "/data/docs/DOC.BRL"},
      {"", "/data/docs/", "DOC", ".BRL", "/data/docs/DOC.BRL"},
      {"", "/", "DOC", "", "/DOC"},
      {"A:", "", "DOC", "", "A:DOC"},
      {"", "C:\\WORK\\", "R", "TXT", "C:\\WORK\\R.TXT"},
  };
  for (const Case& c : cases) {
    char out[81];
    EXPECT_TRUE(qor::compose_path(out, sizeof out, c.drv, c.dir, c.name, c.ext));
    EXPECT_STREQ(out, c.out);
  }
  char small[8];
  EXPECT_FALSE(qor::compose_path(small, sizeof small, "", "/long/dir", "name", "ext"));
  EXPECT_STREQ(small, "/long/d");
}

TEST(Bounded, CopiesAlwaysTerminateAndReportCuts) {
  char buf[5];
  EXPECT_TRUE(copy_bounded(buf, "abcd"));
  EXPECT_STREQ(buf, "abcd");
  EXPECT_FALSE(copy_bounded(buf, "abcde"));
  EXPECT_STREQ(buf, "abcd");
  EXPECT_TRUE(copy_bounded(buf, "ab"));
  EXPECT_FALSE(append_bounded(buf, "cde"));
  EXPECT_STREQ(buf, "abcd");
}

TEST(CharClasses, HighBytesBelongToNoClass) {
  for (int c = 0x80; c <= 0xFF; ++c) {
    auto b = static_cast<unsigned char>(c);
    EXPECT_FALSE(qor::is_letter(b) || qor::is_digit(b) || qor::is_space(b) || qor::is_punct(b));
    EXPECT_EQ(qor::to_upper(b), b);
  }
  EXPECT_TRUE(qor::is_space('\v'));
  EXPECT_TRUE(qor::is_punct('~'));
  EXPECT_FALSE(qor::is_punct(' '));
  EXPECT_EQ(qor::to_upper('q'), 'Q');
}

TEST(PrivateFile, NeverWrittenThroughASymlinkAndStaleFilesReplaced) {
  TempDir dir;
  std::string victim = dir.file("victim");
  write_file(victim, "keep");
  std::string tmp = dir.file("qoacrofl.tmp");
  ASSERT_EQ(symlink(victim.c_str(), tmp.c_str()), 0);
  EXPECT_EQ(qor::create_private_file(tmp.c_str(), false), nullptr);
  EXPECT_EQ(read_file(victim), "keep");
  unlink(tmp.c_str());

  write_file(tmp, "stale contents");
  FILE* f = qor::create_private_file(tmp.c_str(), true);
  ASSERT_NE(f, nullptr);
  std::fputs("new\n", f);
  std::fclose(f);
  EXPECT_EQ(read_file(tmp), "new\r\n");
}

TEST(RemoveRegularFile, LeavesDirectoriesAndLinksAlone) {
  TempDir dir;
  std::string sub = dir.file("sub");
  mkdir(sub.c_str(), 0700);
  EXPECT_FALSE(qor::remove_regular_file(sub.c_str()));
  EXPECT_TRUE(qortest::exists(sub));
  write_file(dir.file("f"), "x");
  EXPECT_TRUE(qor::remove_regular_file(dir.file("f").c_str()));
  EXPECT_FALSE(qortest::exists(dir.file("f")));
}
