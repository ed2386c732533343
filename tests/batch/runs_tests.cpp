// qorbatch end to end: the built program on folders of documents, against
// QORONDEL run on each document by itself; and, with a stand-in QORONDEL
// that does what its document says, each way a worker can end.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int status = -1;  // exit status; 128 + the signal when killed
  std::string out, err;
};

// Starts argv (no shell) in dir with standard input from /dev/null and the
// given extra environment; standard output and error go to files of io.
pid_t start(const std::vector<std::string>& argv, const std::string& dir,
            const std::string& io, const std::vector<std::string>& env = {}) {
  pid_t pid = fork();
  if (pid == 0) {
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    int in = open("/dev/null", O_RDONLY);
    int out = open((io + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open((io + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (chdir(dir.c_str()) != 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
      _exit(126);
    std::vector<char*> a;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  return pid;
}

Outcome finish(pid_t pid, const std::string& io) {
  Outcome r;
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  r.out = qortest::read_file(io + "/out");
  r.err = qortest::read_file(io + "/err");
  return r;
}

Outcome run(const std::vector<std::string>& argv, const std::string& dir,
        const std::vector<std::string>& env = {}) {
  qortest::TempDir io;
  return finish(start(argv, dir, io.path(), env), io.path());
}

// Runs argv with dac_override and dac_read_search dropped when root, so
// that a file of mode 000 is unreadable to it as to anyone else.
std::vector<std::string> as_user(std::vector<std::string> argv) {
  if (geteuid() != 0) return argv;
  std::vector<std::string> a = {"/usr/bin/setpriv", "--inh-caps=-dac_override,-dac_read_search",
                                "--bounding-set=-dac_override,-dac_read_search", "--"};
  a.insert(a.end(), argv.begin(), argv.end());
  return a;
}

std::map<std::string, std::string> folder(const std::string& dir) {
  std::map<std::string, std::string> files;
  if (!fs::exists(dir)) return files;
  for (const auto& e : fs::directory_iterator(dir))
    files[e.path().filename().string()] = qortest::read_file(e.path().string());
  return files;
}

// The summary row of a document: the line that begins with its name.
std::string row(const std::string& out, const std::string& doc) {
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\n', at);
    std::string line = out.substr(at, end - at);
    if (line.rfind(doc + " ", 0) == 0) return line;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

// QORONDEL's own embosser file for one document, run where the test runs
// qorbatch (a copy of the document beside it).
std::string qorondel_output(const std::string& doc, const std::vector<std::string>& switches,
                            const std::string& cwd, const std::string& ext = "EMB") {
  qortest::TempDir t;
  // A document without extension is plain text, which QORONDEL knows as .txt.
  std::string name = fs::path(doc).filename().string();
  if (!fs::path(name).has_extension()) name += ".txt";
  fs::copy_file(doc, t.file(name));
  for (const auto& e : fs::directory_iterator(cwd))
    if (e.is_regular_file()) fs::copy_file(e.path(), t.file(e.path().filename().string()),
                                            fs::copy_options::skip_existing);
  std::vector<std::string> argv = {QORONDEL_EXE, name};
  argv.insert(argv.end(), switches.begin(), switches.end());
  argv.push_back("/Q");
  run(argv, t.path());
  return qortest::read_file(t.file(fs::path(name).stem().string() + "." + ext));
}

// A PEF book without its dc:date, which is the day it was written.
std::string undated(std::string s) {
  std::size_t at = s.find("<dc:date>");
  if (at != std::string::npos) s.erase(at, s.find("</dc:date>", at) - at);
  return s;
}

const std::string kSample = qortest::read_file(std::string(SAMPLE_TXT));

TEST(BatchRun, EachDocumentOfAFolderGetsItsOwnResult) {
  qortest::TempDir t;
  std::string books = t.file("books"), out = t.file("out"), tmp = t.file("tmp");
  fs::create_directories(books);
  fs::create_directories(tmp);
  qortest::write_file(books + "/good.txt", kSample);
  qortest::write_file(books + "/empty.txt", "");
  qortest::write_file(books + "/unreadable.txt", "Words nobody may read.\n");
  chmod((books + "/unreadable.txt").c_str(), 0);
  qortest::write_file(books + "/broken.docx", "A Word document that is no ZIP archive.\n");
  // A code that cannot be carried out is a warning, not a failure.
  qortest::write_file(books + "/badcode.txt", "A jump to a tab stop never set: $#9 here.\n");
  qortest::write_file(books + "/notes.rtf", "not a document of this folder\n");

  Outcome r = run(as_user({QORBATCH_EXE, "-j", "3", "--out", out, "books"}), t.path(),
              {"TMPDIR=" + tmp});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const std::pair<const char*, const char*> rows[] = {
      {"books/good.txt", " ok"},
      {"books/empty.txt", "failed: Empty file .. Nothing to format!"},
      {"books/unreadable.txt", "failed: Error while opening file: books/unreadable.txt"},
      {"books/broken.docx", "failed: books/broken.docx: Word document refused"},
      {"books/badcode.txt", "1  ok"},
  };
  for (const auto& [doc, status] : rows)
    EXPECT_NE(row(r.out, doc).find(status), std::string::npos) << doc << "\n" << r.out;
  EXPECT_EQ(row(r.out, "books/notes.rtf"), "");
  EXPECT_NE(r.out.find("\nwarnings:\nbooks/badcode.txt: Warning: $#9 at word "), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("5 documents: 2 converted, 3 not;"), std::string::npos) << r.out;
  // Not a terminal: no progress, no cursor control.
  EXPECT_EQ(r.out.find_first_of("\r\x1b"), std::string::npos);

  auto outputs = folder(out);
  ASSERT_EQ(outputs.size(), 2u) << r.out;
  EXPECT_EQ(outputs["badcode.EMB"], qorondel_output(books + "/badcode.txt", {}, t.path()));
  EXPECT_EQ(outputs["good.EMB"], qorondel_output(books + "/good.txt", {}, t.path()));
  long pages = std::count(outputs["good.EMB"].begin(), outputs["good.EMB"].end(), '\f');
  EXPECT_NE(row(r.out, "books/good.txt").find(" " + std::to_string(pages) + " "), std::string::npos);
  // Nothing left where it ran, nor in the private work area.
  EXPECT_FALSE(qortest::exists(t.file("QORNAMES.FIL")));
  EXPECT_TRUE(folder(tmp).empty());
}

TEST(BatchRun, OutputsAreQorondelsAtOneAndAtFourWorkers) {
  qortest::TempDir t;
  std::string a = t.file("a"), b = t.file("b");
  fs::create_directories(a);
  fs::create_directories(b);
  std::string longer;
  for (int i = 0; i < 8; ++i) longer += kSample + "\n";
  const std::pair<std::string, std::string> docs[] = {
      {a + "/sample.txt", kSample},
      {a + "/coded.txt", "$hd Coded $nl $cs A Centred Title\n\nText $p more text, 3/4 done.\n"},
      {a + "/utf8.txt", "\xE2\x80\x9CQuoted\xE2\x80\x9D caf\xC3\xA9 \xE2\x98\x83 snow.\n"},
      {b + "/long.txt", longer},
      {b + "/plain", "A document named without an extension.\n"},
      {b + "/notes.md", "# Notes\n\nSome *emphasis* and a list:\n\n- one\n- two\n"},
  };
  for (const auto& [path, text] : docs) qortest::write_file(path, text);
  // Settings of the user's own in the folder qorbatch starts in, naming a
  // file beside them: grade 1, another extension for the embosser file.
  fs::copy_file(std::string(QORONDEL_DIR) + "/QOBACRO.TAB", t.file("myacro.tab"));
  qortest::write_file(t.file("mybrl.lst"),
                      "Brl_Trans_Ext BRL\nBrl_Emb_Form_Ext BRF\nBrl_Emb_Page_Width 32\n"
                      "Brl_Emb_Page_Length 20\nBrl_Emb_First_Page_No 1\nBrl_Header_Type 3\n"
                      "Brl_Anticipatory_Headings Yes\nBrl_Trans_Grade 1\nBrl_Trans_Table QORBRL.TAB\n"
                      "Brl_Acronym_Table myacro.tab\nBrl_Emb_Format_Codes QOBEMBFC.TAB\n"
                      "Brl_Pef_File Yes\n");

  struct Variant {
    std::vector<std::string> switches;
    std::vector<std::string> exts;  // of the outputs, the embosser file's first
  };
  int variant = 0;
  for (const Variant& v : {Variant{{}, {"EMB"}}, Variant{{"/CBQORUEB.LST"}, {"EMB"}},
                           Variant{{"/CBmybrl.lst"}, {"BRF", "pef"}}}) {
    ++variant;
    SCOPED_TRACE(testing::PrintToString(v.switches));
    std::map<std::string, std::string> by_jobs[2];
    int k = 0;
    for (const char* jobs : {"1", "4"}) {
      std::string out = t.file("out" + std::to_string(variant) + "-" + jobs);
      std::vector<std::string> argv = {QORBATCH_EXE, "-j", jobs, "--out", out};
      argv.insert(argv.end(), v.switches.begin(), v.switches.end());
      argv.insert(argv.end(), {"a", b + "/long.txt", "b/plain", "b/notes.md"});
      Outcome r = run(argv, t.path());
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      EXPECT_NE(row(r.out, "a/utf8.txt").find(" 1  ok"), std::string::npos) << r.out;  // U+2603
      by_jobs[k++] = folder(out);
    }
    EXPECT_EQ(by_jobs[0], by_jobs[1]);
    ASSERT_EQ(by_jobs[0].size(), 6 * v.exts.size());
    for (const auto& [path, text] : docs)
      for (const std::string& ext : v.exts) {
        std::string stem = fs::path(path).stem().string();
        std::string own = qorondel_output(path, v.switches, t.path(), ext);
        ASSERT_FALSE(own.empty()) << path << " " << ext;
        EXPECT_EQ(undated(by_jobs[0][stem + "." + ext]), undated(own)) << path << " " << ext;
      }
  }
}

TEST(BatchRun, OutputsCopiedAcrossFileSystems) {
  qortest::TempDir t;
  fs::create_directories(t.file("work"));
  qortest::write_file(t.file("a.txt"), kSample);
  // The private work area on a file system of its own (a tmpfs in a mount
  // namespace), so that outputs cannot be renamed into --out.
  Outcome r = run({"/usr/bin/unshare", "-m", "/bin/sh", "-c",
                   "mount -t tmpfs none work 2>/dev/null || exit 99; TMPDIR=$PWD/work exec \"$0\" "
                   "--out out a.txt",
                   QORBATCH_EXE},
                  t.path());
  if (r.status == 99 || (r.status != 0 && r.err.find("unshare") != std::string::npos))
    GTEST_SKIP() << "no mount namespace here: " << r.err;
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  auto outputs = folder(t.file("out"));
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs["a.EMB"], qorondel_output(t.file("a.txt"), {}, t.file("work")));
  struct stat st{};
  ASSERT_EQ(stat(t.file("out/a.EMB").c_str(), &st), 0);
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

TEST(BatchRun, RefusesBeforeWritingAnything) {
  qortest::TempDir t;
  fs::create_directories(t.file("a"));
  fs::create_directories(t.file("b"));
  qortest::write_file(t.file("a/ch1.txt"), "One.\n");
  qortest::write_file(t.file("b/ch1.txt"), "Another one.\n");
  qortest::write_file(t.file("b/ch2.txt"), "Two.\n");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--out", "o", "a", "b"}, "a/ch1.txt and b/ch1.txt would both be written as ch1.*"},
      {{"--out", "o", "/CBnone.lst", "a"}, "settings file none.lst not found"},
      {{"--out", "o", "-j", "0", "a"}, "-j takes"},
      {{"--out", "o"}, "no document or folder named"},
  };
  for (const auto& [args, message] : cases) {
    std::vector<std::string> argv = {QORBATCH_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    Outcome r = run(argv, t.path());
    EXPECT_EQ(r.status, 2) << message;
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    EXPECT_FALSE(qortest::exists(t.file("o"))) << message;
  }
}

// A folder with qorbatch and, as its QORONDEL, a script that acts out what
// the document says: its console as QORONDEL's, and its records on the
// descriptor qorbatch names, unless the act is to speak on the console
// alone.
class BatchStandIn : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin());
    fs::copy_file(QORBATCH_EXE, bin() + "/qorbatch");
    qortest::write_file(bin() + "/QORONDEL", R"SH(#!/bin/sh
src=$1
out=${3#/FBE./}
full="$PWD/${src#./}"
[ ${#full} -le 80 ] || { echo "name longer than 80: $full" >&2; exit 4; }
rec() { printf '%s\t%s\t%s\t\t0\t0\t%s\n' "$1" "$2" "$3" "$4" >&"$QOR_DIAGNOSTICS_FD"; }
case "$(cat "$src")" in
  warn) echo "Warning: a warning" >&2; echo "Warning: another" >&2
        rec warning format.page-boundary "" "a warning"; rec warning format.no-roman-numeral "" "another" ;;
  dropped) printf '\n **** QOR Error Message ****\n in function utf8_report\n error : Unidentified character U+2603 (1 time) dropped\n' >&2
           rec warning text.unidentified-character utf8_report "Unidentified character U+2603 (1 time) dropped" ;;
  box) printf '\n **** QOR Error Message ****\n in function QO_bembline\n error : it broke\nand more\n' >&2
       rec error format.cannot-read QO_bembline 'it broke\nand more'
       printf 'x\f' > $out.EMB; echo "$PWD/$out.EMB" > QORNAMES.FIL; exit 0 ;;
  console) printf '\n **** QOR Error Message ****\n in function QO_bembline\n error : only said\n' >&2; echo "Warning: said" >&2 ;;
  exit) echo "Warning: bad news" >&2; rec warning format.head "" "bad news"; exit 3 ;;
  crash) printf 'part' > $out.EMB; kill -SEGV $$ ;;
  nonames) printf 'x\f' > $out.EMB; exit 0 ;;
  hang) printf 'part' > $out.EMB; echo $$ > "$MARKS/$$"; while :; do sleep 1; done ;;
esac
printf 'one\ftwo\f' > $out.EMB
printf 'proof' > $out.PEF
echo "$PWD/$out.EMB" > QORNAMES.FIL
)SH");
    chmod((bin() + "/QORONDEL").c_str(), 0755);
    fs::create_directories(t.file("docs"));
    fs::create_directories(t.file("tmp"));
    fs::create_directories(t.file("marks"));
  }
  std::string bin() const { return t.file("bin"); }
  std::vector<std::string> env() const {
    return {"TMPDIR=" + t.file("tmp"), "MARKS=" + t.file("marks")};
  }
  qortest::TempDir t;
};

TEST_F(BatchStandIn, EachWayAWorkerEnds) {
  const std::vector<std::string> acts = {"ok", "warn", "dropped", "box", "console", "exit", "crash", "nonames"};
  for (const std::string& a : acts) qortest::write_file(t.file("docs/" + a + ".txt"), a);
  // A name too long for QORONDEL's names in the worker's folder.
  const std::string long_name(70, 'x');
  qortest::write_file(t.file("docs/" + long_name + ".md"), "ok");
  Outcome r = run({bin() + "/qorbatch", "--out", "out", "docs"}, t.path(), env());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  const std::pair<std::string, std::string> rows[] = {
      {"ok", "      2         0  ok"},
      {"warn", "      2         2  ok"},
      {"dropped", "      2         1  ok"},
      {"box", "      -         0  failed: it broke"},
      // Console text is the user's: only records count.
      {"console", "      2         0  ok"},
      {"exit", "      -         1  failed: exit status 3"},
      {"crash", "      -         0  failed: stopped by signal 11 (Segmentation fault)"},
      {"nonames", "      -         0  failed: no embosser file written"},
  };
  for (const auto& [doc, tail] : rows) {
    std::string line = row(r.out, "docs/" + doc + ".txt");
    EXPECT_NE(line.find(tail), std::string::npos) << line;
  }
  // Every output of a converted document under its name, nothing of the others.
  auto outputs = folder(t.file("out"));
  std::vector<std::string> names;
  for (const auto& [name, bytes] : outputs) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"console.EMB", "console.PEF", "dropped.EMB", "dropped.PEF", "ok.EMB", "ok.PEF",
                                             "warn.EMB", "warn.PEF", long_name + ".EMB",
                                             long_name + ".PEF"}));
  EXPECT_EQ(outputs["ok.EMB"], "one\ftwo\f");
  EXPECT_TRUE(folder(t.file("tmp")).empty());
}

TEST_F(BatchStandIn, AnOutputNameHeldByANonFileOrTheDocumentIsRefused) {
  fs::create_directories(t.file("out"));
  qortest::write_file(t.file("docs/a.txt"), "ok");
  qortest::write_file(t.file("docs/c.txt"), "ok");
  qortest::write_file(t.file("out/b.EMB"), "ok");
  fs::create_directories(t.file("out/a.PEF"));
  // The embosser file's name refused: the document's earlier book stays.
  ASSERT_EQ(mkfifo(t.file("out/c.EMB").c_str(), 0600), 0);
  qortest::write_file(t.file("out/c.PEF"), "earlier book");
  Outcome r = run({bin() + "/qorbatch", "--out", "out", "docs/a.txt", "out/b.EMB", "docs/c.txt"},
                  t.path(), env());
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(row(r.out, "docs/a.txt").find("failed: Not a regular file, not written: " + t.file("out/a.PEF")),
            std::string::npos)
      << r.out;
  EXPECT_NE(row(r.out, "out/b.EMB").find("b.EMB is the document itself"), std::string::npos) << r.out;
  EXPECT_NE(row(r.out, "docs/c.txt").find("failed: Not a regular file, not written: " + t.file("out/c.EMB")),
            std::string::npos)
      << r.out;
  EXPECT_EQ(qortest::read_file(t.file("out/b.EMB")), "ok");
  EXPECT_FALSE(qortest::exists(t.file("out/a.EMB")));
  EXPECT_EQ(qortest::read_file(t.file("out/c.PEF")), "earlier book");
  // Nothing else in the folder: no temporary left behind.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(t.file("out"))) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.PEF", "b.EMB", "c.EMB", "c.PEF"}));
}

// Waits, for at most a minute, until the stand-ins have written n marks.
std::vector<pid_t> wait_for_marks(const std::string& dir, std::size_t n) {
  for (int i = 0; i < 600; ++i) {
    std::vector<pid_t> pids;
    for (const auto& e : fs::directory_iterator(dir)) pids.push_back(std::stoi(e.path().filename()));
    if (pids.size() >= n) return pids;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return {};
}

TEST_F(BatchStandIn, ControlCStopsTheWorkersAndLeavesNoPart) {
  for (const char* d : {"a", "b", "c", "d"}) qortest::write_file(t.file(std::string("docs/") + d + ".txt"), "hang");
  qortest::TempDir io;
  pid_t pid = start({bin() + "/qorbatch", "-j", "2", "--out", "out", "docs"}, t.path(), io.path(), env());
  std::vector<pid_t> workers = wait_for_marks(t.file("marks"), 2);
  ASSERT_EQ(workers.size(), 2u);
  kill(pid, SIGINT);
  Outcome r = finish(pid, io.path());
  EXPECT_EQ(r.status, 130) << r.out << r.err;
  for (pid_t w : workers) EXPECT_NE(kill(w, 0), 0) << "worker " << w << " still runs";
  EXPECT_NE(row(r.out, "docs/a.txt").find("interrupted"), std::string::npos) << r.out;
  EXPECT_NE(row(r.out, "docs/d.txt").find("not started"), std::string::npos) << r.out;
  EXPECT_TRUE(folder(t.file("out")).empty());
  EXPECT_TRUE(folder(t.file("tmp")).empty());
}

TEST(BatchRun, ProgressOnATerminalOnly) {
  qortest::TempDir t;
  qortest::write_file(t.file("a.txt"), kSample);
  qortest::write_file(t.file("b.txt"), kSample);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    if (chdir(t.path().c_str()) != 0) _exit(126);
    execl(QORBATCH_EXE, QORBATCH_EXE, "--out", "out", "a.txt", "b.txt", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  std::string screen;
  char buf[4096];
  for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) screen.append(buf, static_cast<std::size_t>(n));
  int st = 0;
  waitpid(pid, &st, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << screen;
  EXPECT_NE(screen.find("] 0/2 documents  0 pages  --:-- left"), std::string::npos) << screen;
  EXPECT_NE(screen.find("] 2/2 documents  "), std::string::npos) << screen;
  EXPECT_NE(screen.find("\r\x1b[Kdocument "), std::string::npos) << screen;  // cleared for the summary
}

}  // namespace
