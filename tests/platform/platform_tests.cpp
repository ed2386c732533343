#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// The writer's pieces and buffer end wherever a line feed falls: texts of
// line feeds only, and longer than the buffer, come out whole.
TEST(TextMode, TextWriterPutsEveryLineFeedAsCrLfWhereverItFalls) {
  auto crlf = [](const std::string& s) {
    std::string out;
    for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
  };
  std::string every_seventh;
  for (int i = 0; i < 100000; ++i) every_seventh += i % 7 == 6 ? '\n' : static_cast<char>('a' + i % 26);
  struct Case {
    const char* name;
    std::vector<std::string> puts;
  } cases[] = {
      {"nothing", {}},
      {"no line feed", {"abc"}},
      {"line feeds at both ends", {"\nab\n"}},
      {"line feeds only, past the buffer", {std::string(70000, '\n')}},
      {"a long text", {every_seventh}},
      {"many small pieces", std::vector<std::string>(9000, "0123456\n")},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = open(dir.file("w").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    std::string all;
    {
      qor::TextWriter w(fd);
      for (const std::string& piece : c.puts) {
        EXPECT_TRUE(w.put(piece.data(), piece.size()));
        all += piece;
      }
      EXPECT_TRUE(w.flush());
    }
    close(fd);
    EXPECT_EQ(read_file(dir.file("w")), crlf(all));
  }
  // A descriptor that cannot be written: the failure stays, with its errno.
  const int fd = open(dir.file("w").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  qor::TextWriter w(fd);
  EXPECT_TRUE(w.put("ab\n", 3));
  errno = 0;
  EXPECT_FALSE(w.flush());
  EXPECT_EQ(errno, EBADF);
  EXPECT_FALSE(w.put("c", 1));
  EXPECT_FALSE(w.flush());
  close(fd);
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

namespace {

// The names in dir, for seeing that no temporary is left.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(SafeOutput, EarlierFileStaysUntilCommitAndNoTemporaryIsLeft) {
  TempDir dir;
  std::string out = dir.file("doc.EMB");
  write_file(out, "earlier");
  std::string err;
  for (bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "discarded");
    qor::forget_run_files();
    FILE* f = qor::create_output(out.c_str(), true, false, &err);
    ASSERT_NE(f, nullptr) << err;
    std::fputs("new\n", f);
    std::fflush(f);
    EXPECT_EQ(read_file(out), "earlier");
    EXPECT_EQ(entries(dir.path()).size(), 2u);
    if (commit) {
      EXPECT_TRUE(qor::commit_output(f, &err)) << err;
      EXPECT_EQ(read_file(out), "new\r\n");
    } else {
      qor::discard_output(f);
      EXPECT_EQ(read_file(out), "earlier");
    }
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"doc.EMB"});
  }
  struct stat st;
  ASSERT_EQ(stat(out.c_str(), &st), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(SafeOutput, RefusedNamesMakeNothing) {
  TempDir dir;
  write_file(dir.file("victim"), "keep");
  ASSERT_EQ(symlink(dir.file("victim").c_str(), dir.file("link.EMB").c_str()), 0);
  ASSERT_EQ(mkfifo(dir.file("fifo.EMB").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.file("dir.EMB").c_str(), 0700), 0);
  write_file(dir.file("mine.BRL"), "the user's");
  write_file(dir.file("source.txt"), "text");
  ASSERT_EQ(link(dir.file("source.txt").c_str(), dir.file("hard.BRL").c_str()), 0);
  qor::forget_run_files();
  FILE* in = qor::open_file(dir.file("source.txt").c_str(), "rb");
  ASSERT_NE(in, nullptr);
  struct Case {
    std::string name;
    bool exclusive;
    std::string message;
  } cases[] = {
      {dir.file("link.EMB"), false, "Not a regular file, not written: " + dir.file("link.EMB")},
      {dir.file("fifo.EMB"), false, "Not a regular file, not written: " + dir.file("fifo.EMB")},
      {dir.file("dir.EMB"), false, "Not a regular file, not written: " + dir.file("dir.EMB")},
      {"/dev/null", false, "Not a regular file, not written: /dev/null"},
      {dir.file(".EMB"), false, "No file name, not written: " + dir.file(".EMB")},
      {dir.path() + "/", false, "No file name, not written: " + dir.path() + "/"},
      {dir.file("mine.BRL"), true, "Not this run's file, not overwritten: " + dir.file("mine.BRL")},
      {dir.file("hard.BRL"), false,
       "Same file as " + dir.file("source.txt") + ", not written: " + dir.file("hard.BRL")},
      {dir.file("source.txt"), false,
       "Same file as " + dir.file("source.txt") + ", not written: " + dir.file("source.txt")},
  };
  const std::vector<std::string> before = entries(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    EXPECT_EQ(qor::create_output(c.name.c_str(), false, c.exclusive, &err), nullptr);
    EXPECT_EQ(err, c.message);
    EXPECT_EQ(entries(dir.path()), before);
    // Checked ahead, the name and the entry there are refused alike.
    if (c.message.starts_with("Not a regular") || c.message.starts_with("No file name")) {
      EXPECT_FALSE(qor::output_name_usable(c.name.c_str(), &err));
      EXPECT_EQ(err, c.message);
    }
  }
  std::string err;
  EXPECT_TRUE(qor::output_name_usable(dir.file("new.EMB").c_str(), &err));
  EXPECT_TRUE(qor::output_name_usable(dir.file("source.txt").c_str(), &err));
  EXPECT_FALSE(qor::output_name_usable((dir.file("source.txt") + "/x.EMB").c_str(), &err));
  EXPECT_EQ(err, "Folder not writable (Not a directory), not written: " + dir.file("source.txt") + "/x.EMB");
  EXPECT_EQ(entries(dir.path()), before);
  std::fclose(in);
  EXPECT_EQ(read_file(dir.file("victim")), "keep");
  EXPECT_EQ(read_file(dir.file("mine.BRL")), "the user's");
  EXPECT_EQ(read_file(dir.file("source.txt")), "text");
  qor::forget_run_files();
}

TEST(SafeOutput, TwoOutputsOfOneRunAreNotTheSameFile) {
  TempDir dir;
  qor::forget_run_files();
  std::string err;
  FILE* f = qor::create_output(dir.file("a.BRL").c_str(), false, true, &err);
  ASSERT_NE(f, nullptr) << err;
  ASSERT_TRUE(qor::commit_output(f, &err)) << err;
  ASSERT_EQ(link(dir.file("a.BRL").c_str(), dir.file("a.EMB").c_str()), 0);
  EXPECT_EQ(qor::create_output(dir.file("a.EMB").c_str(), false, false, &err), nullptr);
  EXPECT_EQ(err, "Same file as " + dir.file("a.BRL") + ", not written: " + dir.file("a.EMB"));
  unlink(dir.file("a.EMB").c_str());
  // Written again under its own name, it may be; once read, it is an input.
  f = qor::create_output(dir.file("a.BRL").c_str(), false, true, &err);
  ASSERT_NE(f, nullptr) << err;
  ASSERT_TRUE(qor::commit_output(f, &err)) << err;
  FILE* in = qor::open_file(dir.file("a.BRL").c_str(), "rb");
  ASSERT_NE(in, nullptr);
  std::fclose(in);
  EXPECT_EQ(qor::create_output(dir.file("a.BRL").c_str(), false, false, &err), nullptr);
  EXPECT_EQ(err, "Same file as " + dir.file("a.BRL") + ", not written: " + dir.file("a.BRL"));
  // Only what this run wrote is deleted as its own.
  write_file(dir.file("b.BRL"), "user");
  EXPECT_FALSE(qor::remove_own_file(dir.file("b.BRL").c_str()));
  EXPECT_TRUE(qor::remove_own_file(dir.file("a.BRL").c_str()));
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"b.BRL"});
  qor::forget_run_files();
}

TEST(SafeOutput, ExclusiveCommitLeavesAFilePlantedMeanwhile) {
  TempDir dir;
  qor::forget_run_files();
  std::string err;
  FILE* f = qor::create_output(dir.file("a.BRL").c_str(), false, true, &err);
  ASSERT_NE(f, nullptr) << err;
  write_file(dir.file("a.BRL"), "planted");
  std::fputs("braille", f);
  EXPECT_FALSE(qor::commit_output(f, &err));
  EXPECT_EQ(err.rfind("Error while writing file: " + dir.file("a.BRL"), 0), 0u) << err;
  EXPECT_EQ(read_file(dir.file("a.BRL")), "planted");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"a.BRL"});
}

TEST(SafeOutput, FatalSignalRemovesTheTemporary) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGXFSZ}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    write_file(dir.file("doc.EMB"), "earlier");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::string err;
      FILE* f = qor::create_output(dir.file("doc.EMB").c_str(), false, false, &err);
      if (f == nullptr) _exit(3);
      std::fputs("half", f);
      std::fflush(f);
      raise(sig);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), sig);
    EXPECT_EQ(read_file(dir.file("doc.EMB")), "earlier");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"doc.EMB"});
  }
}

TEST(SafeInput, OnlyRegularFilesAreRead) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(dir.file("sub").c_str(), 0700), 0);
  write_file(dir.file("plain"), "text");
  for (std::string name : {dir.file("fifo"), dir.file("sub"), std::string("/dev/zero"),
                           std::string("/dev/null"), std::string("/dev/urandom")}) {
    SCOPED_TRACE(name);
    errno = 0;
    EXPECT_EQ(qor::open_file(name.c_str(), "r"), nullptr);
    EXPECT_EQ(errno, qor::kNotRegularFile);
  }
  FILE* f = qor::open_file(dir.file("plain").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  // No longer non-blocking once known to be a file.
  EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(read_all(f), "text");
  std::fclose(f);
  qor::forget_run_files();
}

// The run's intermediate (an exclusive output) never outlives the run: the
// end of the program or a fatal signal removes it; other outputs stay.
TEST(SafeOutput, TheIntermediateGoesWithTheRun) {
  for (int how : {0, SIGTERM}) {
    SCOPED_TRACE(how);
    TempDir dir;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::string err;
      for (const char* name : {"doc.BRL", "doc.EMB"}) {
        FILE* f = qor::create_output(dir.file(name).c_str(), false, std::strcmp(name, "doc.BRL") == 0, &err);
        if (f == nullptr) _exit(3);
        std::fputs("braille", f);
        if (!qor::commit_output(f, &err)) _exit(4);
      }
      if (how != 0) raise(how);
      std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (how == 0)
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    else
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == how) << status;
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"doc.EMB"});
  }
}
