// One request: a private folder, QORONDEL (and qorimport for a structured
// document) run there as worker processes with a time limit, the answer
// made from what they wrote, the folder removed.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "batch.h"
#include "studio.h"

namespace qorstudio {

namespace {

namespace fs = std::filesystem;

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

constexpr const char* kFolderPrefix = "qorstudio.";
constexpr const char* kLockName = ".qorstudio-lock";

// The largest file a worker may write (the embosser file, the PEF, the
// coded text): past it the kernel stops the worker.
constexpr rlim_t kFileLimit = 256u << 20;
// The longest record line (or standard error's first line) kept whole; the
// rest of a longer one is dropped.
constexpr std::size_t kLineKept = 4096;
// The largest embosser file shown as pages.
constexpr std::size_t kPagesLimit = 32u << 20;
// The largest coded text of a structured document offered for editing.
constexpr std::size_t kCodedShown = 2u << 20;

// The request's own folder (mode 0700), removed with everything in it. It
// holds a lock file, locked while the folder is in use, by which a studio
// started later tells a folder left by a dead one.
struct PrivateFolder {
  std::string path;
  int lock = -1;
  explicit PrivateFolder(const std::string& base) {
    std::string tmpl = base + "/" + kFolderPrefix + "XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) return;
    lock = open((tmpl + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock >= 0 && flock(lock, LOCK_EX) == 0) {
      path = tmpl;
    } else {
      std::error_code ec;
      fs::remove_all(tmpl, ec);
    }
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
    if (lock >= 0) close(lock);
  }
};

bool write_new_file(const std::string& path, std::string_view data) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < data.size();) {
    ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  return close(fd) == 0 && ok;
}

int open_file(const std::string& path) { return open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); }

// The file's bytes, if it has at most `limit` of them.
enum class Read { ok, missing, too_large };
Read read_file(const std::string& path, std::string& out, std::size_t limit) {
  out.clear();
  int fd = open_file(path);
  if (fd < 0) return Read::missing;
  struct stat st {};
  if (fstat(fd, &st) != 0 || static_cast<std::size_t>(st.st_size) > limit) {
    close(fd);
    return Read::too_large;
  }
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || out.size() + static_cast<std::size_t>(n) > limit) {
      close(fd);
      return n == 0 ? Read::ok : n > 0 ? Read::too_large : Read::missing;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// What a worker says, read as it comes: QORONDEL's diagnostics records
// from its descriptor, counted (a bounded part of each line kept, as
// qorbatch keeps it), and its two consoles drained, only standard error's
// first line kept (a program's one message when it fails). Nothing is held
// whole.
class Reports {
 public:
  static constexpr int kRecords = 2;  // feed's stream for the records
  void feed(int k, std::string_view bytes) {
    while (!bytes.empty()) {
      std::size_t nl = bytes.find('\n');
      std::string_view piece = bytes.substr(0, nl);
      std::string* line = k == kRecords ? &record_ : k == 1 && !err_seen_ ? &first_err_ : nullptr;
      if (line != nullptr && line->size() < kLineKept) line->append(piece.substr(0, kLineKept - line->size()));
      if (nl == std::string_view::npos) return;
      end_line(k);
      bytes.remove_prefix(nl + 1);
    }
  }
  void finish() {
    if (!record_.empty()) end_line(kRecords);
    err_seen_ = true;
  }
  int errors() const { return rep_.errors(); }
  int warnings() const { return rep_.warnings(); }
  const std::string& first_error() const { return rep_.first_error(); }
  const std::vector<std::string>& first_warnings() const { return rep_.first_warnings(); }
  const std::string& first_err_line() const { return first_err_; }

 private:
  qorbatch::WorkerReport rep_;
  std::string record_;
  std::string first_err_;
  bool err_seen_ = false;
  void end_line(int k) {
    if (k == kRecords) {
      rep_.record_line(record_);
      record_.clear();
    } else if (k == 1) {
      err_seen_ = true;
    }
  }
};

struct Run {
  bool started = false;
  bool timed_out = false;
  int status = 0;  // waitpid's
  Reports reports;
};

// A worker to run: the program and its arguments, the folder it runs in.
struct Task {
  std::vector<std::string> args;
  std::vector<std::string> env;  // "NAME=VALUE" added to the server's environment
  std::string dir;
  Run run;
  pid_t pid = -1;
  // Its standard output, standard error and diagnostics descriptor, read here.
  int pipe[3] = {-1, -1, -1};
  bool done = false;
};

// Whether one of env ("NAME=VALUE") sets the variable of entry, which it
// then takes the place of.
bool names_variable(const std::vector<std::string>& env, const char* entry) {
  for (const std::string& e : env) {
    const std::size_t eq = e.find('=');
    if (std::strncmp(entry, e.c_str(), eq + 1) == 0) return true;
  }
  return false;
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Starts args[0] with the argument vector in dir: standard input empty, its
// consoles and its diagnostics records (descriptor 3, named in its
// environment as QOR_DIAGNOSTICS_FD) into pipes read here, in a process
// group of its own (so that a kill reaches all of it), killed if the server
// dies (the signal comes when the thread that started it ends, and every
// thread waits for its workers), its files bounded in size, no descriptor
// of the server's left open in it.
void start_task(Task& t) {
  t.done = true;
  std::vector<char*> argv;
  for (const std::string& a : t.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  static constexpr char kVariable[] = "QOR_DIAGNOSTICS_FD=";
  char diag_env[] = "QOR_DIAGNOSTICS_FD=3";
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, kVariable, sizeof kVariable - 1) != 0 && !names_variable(t.env, *e)) envp.push_back(*e);
  for (const std::string& e : t.env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(diag_env);
  envp.push_back(nullptr);
  int out[2], err[2], diag[2], status[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]), close(out[1]);
    return;
  }
  if (pipe2(diag, O_CLOEXEC) != 0) {
    close(out[0]), close(out[1]), close(err[0]), close(err[1]);
    return;
  }
  if (pipe2(status, O_CLOEXEC) != 0) {
    for (int fd : {out[0], out[1], err[0], err[1], diag[0], diag[1]}) close(fd);
    return;
  }
  const pid_t parent = getpid();
  const char* dir = t.dir.c_str();
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to the exec.
    int e = 0;
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    setpgid(0, 0);
    // The status pipe out of descriptor 3's way (it closes at the exec).
    int st = status[1] == 3 ? fcntl(3, F_DUPFD_CLOEXEC, 4) : status[1];
    int null = open("/dev/null", O_RDONLY);
    if (st < 0 || null < 0 || chdir(dir) != 0 || dup2(null, 0) < 0 || dup2(out[1], 1) < 0 ||
        dup2(err[1], 2) < 0 ||
        // A descriptor already 3 keeps its close-on-exec flag through dup2.
        (diag[1] == 3 ? fcntl(3, F_SETFD, 0) : dup2(diag[1], 3)) < 0) {
      e = errno;
    } else {
      rlimit fsize{kFileLimit, kFileLimit}, core{0, 0};
      setrlimit(RLIMIT_FSIZE, &fsize);
      setrlimit(RLIMIT_CORE, &core);
      for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGXFSZ}) signal(s, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      // Everything above 3 but the status pipe.
      if (st > 4) syscall(SYS_close_range, 4u, static_cast<unsigned>(st - 1), 0u);
      syscall(SYS_close_range, static_cast<unsigned>(st + 1), ~0u, 0u);
      execve(argv[0], argv.data(), envp.data());
      e = errno;
    }
    if (st >= 0) {
      ssize_t ignored = write(st, &e, sizeof e);
      (void)ignored;
    }
    _exit(127);
  }
  close(out[1]), close(err[1]), close(diag[1]), close(status[1]);
  if (pid < 0) {
    close(out[0]), close(err[0]), close(diag[0]), close(status[0]);
    return;
  }
  int e = 0;
  ssize_t n;
  do {
    n = read(status[0], &e, sizeof e);
  } while (n < 0 && errno == EINTR);
  close(status[0]);
  t.pid = pid;
  t.pipe[0] = out[0];
  t.pipe[1] = err[0];
  t.pipe[2] = diag[0];
  for (int fd : t.pipe) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  t.done = false;
  t.run.started = true;
  if (n > 0) {  // the exec failed: the child has ended
    t.run.started = false;
    kill(pid, SIGKILL);
    while (waitpid(pid, &t.run.status, 0) < 0 && errno == EINTR) {
    }
    for (int& fd : t.pipe) close_fd(fd);
    t.done = true;
  }
}

// Reads what the task's pipes have now; false once all are closed.
bool read_pipes(Task& t) {
  char buf[65536];
  for (int k = 0; k < 3; ++k) {
    while (t.pipe[k] >= 0) {
      ssize_t n = read(t.pipe[k], buf, sizeof buf);
      if (n > 0) {
        t.run.reports.feed(k, std::string_view(buf, static_cast<std::size_t>(n)));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        if (n == 0 || errno != EAGAIN) close_fd(t.pipe[k]);
        break;
      }
    }
  }
  return t.pipe[0] >= 0 || t.pipe[1] >= 0 || t.pipe[2] >= 0;
}

// Ends a task whose worker has ended (or is to be killed): the rest of its
// group killed while the ended leader still holds the group's number, the
// worker reaped, what it wrote to its pipes read (all of it is in the
// pipes by now; a process outside the group holding them is not waited for).
void end_task(Task& t, bool stop_it) {
  if (stop_it) kill(t.pid, SIGKILL);
  kill(-t.pid, SIGKILL);
  while (waitpid(t.pid, &t.run.status, 0) < 0 && errno == EINTR) {
  }
  read_pipes(t);
  for (int& fd : t.pipe) close_fd(fd);
  t.run.reports.finish();
  t.done = true;
}

bool has_ended(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Runs the tasks, at most `at_once` at a time, each to its end or to the
// deadline, when those still running are killed and the rest not started.
// A worker that has reported an error is stopped there: its
// answer is that error.
void run_tasks(std::vector<Task>& tasks, std::size_t at_once, double deadline) {
  // Should anything throw, no worker is left running.
  struct StopAll {
    std::vector<Task>& tasks;
    ~StopAll() {
      for (Task& t : tasks)
        if (t.run.started && !t.done) {
          kill(-t.pid, SIGKILL);
          kill(t.pid, SIGKILL);
          while (waitpid(t.pid, nullptr, 0) < 0 && errno == EINTR) {
          }
          for (int& fd : t.pipe) close_fd(fd);
          t.done = true;
        }
    }
  } stop_all{tasks};
  std::size_t next = 0, running = 0;
  for (;;) {
    while (running < at_once && next < tasks.size() && now() < deadline) {
      start_task(tasks[next]);
      if (tasks[next++].run.started) ++running;
    }
    if (running == 0) break;
    std::vector<pollfd> fds;
    for (const Task& t : tasks)
      if (!t.done && t.run.started)
        for (int fd : t.pipe)
          if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    double left_ms = (deadline - now()) * 1000;
    int wait_ms = static_cast<int>(std::clamp(left_ms, 0.0, 20.0));
    if (poll(fds.data(), fds.size(), wait_ms) < 0 && errno != EINTR) usleep(1000);
    const bool late = now() >= deadline;
    for (Task& t : tasks) {
      if (t.done || !t.run.started) continue;
      read_pipes(t);
      if (has_ended(t.pid)) {
        end_task(t, false);
      } else if (late || t.run.reports.errors() > 0) {
        end_task(t, true);
        t.run.timed_out = late;
      } else {
        continue;
      }
      --running;
    }
    if (late)
      for (; next < tasks.size(); ++next) tasks[next].run.timed_out = true;
  }
}

Run run_worker(const std::vector<std::string>& args, const std::string& dir, double deadline) {
  std::vector<Task> one(1);
  one[0].args = args;
  one[0].dir = dir;
  run_tasks(one, 1, deadline);
  return std::move(one[0].run);
}

// The client's name for the document, for messages only.
std::string shown_name(std::string_view client_name) {
  std::size_t slash = client_name.find_last_of("/\\");
  if (slash != std::string_view::npos) client_name.remove_prefix(slash + 1);
  std::string out;
  for (char c : client_name.substr(0, 100))
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  return out.empty() ? "the pasted text" : out;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
    s.replace(at, from.size(), to);
  return s;
}

Answer failure(int status, std::string message) {
  Answer a;
  a.status = status;
  a.body = std::move(message) + "\n";
  return a;
}

std::vector<std::string> qorondel_args(const Config& cfg, const std::string& source,
                                       const std::string& stem) {
  return {cfg.qorondel, "./" + source, "/FBT./" + stem, "/FBE./" + stem, "/Q"};
}

std::string mb(std::size_t bytes) { return std::to_string(bytes >> 20) + " MB"; }

// What a QORONDEL run in dir on source, its outputs named stem, gave: the
// embosser file's path, or false with the answer to give.
bool qorondel_result(const Config& cfg, const Run& r, const std::string& dir, const std::string& source,
                     const std::string& stem, const std::string& shown, std::string& emb_path, Answer& fail) {
  if (!r.started) {
    fail = failure(500, "QORONDEL could not be started");
    return false;
  }
  if (r.timed_out) {
    fail = failure(500, "The document took longer than the time limit (" +
                            std::to_string(static_cast<int>(cfg.time_limit)) + " s) and was stopped");
    return false;
  }
  if (WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGXFSZ) {
    fail = failure(500, "The braille of " + shown + " is larger than the studio's " + mb(kFileLimit) +
                            " limit for a file and was stopped: run QORONDEL on it");
    return false;
  }
  auto own = [&](std::string m) {
    return replace_all(replace_all(m, dir + "/" + source, shown), "./" + source, shown);
  };
  if (r.reports.errors() > 0) {
    fail = failure(500, own(r.reports.first_error()));
    return false;
  }
  if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) {
    fail = failure(500, WIFEXITED(r.status)
                            ? "QORONDEL ended with status " + std::to_string(WEXITSTATUS(r.status))
                            : "QORONDEL was stopped by signal " + std::to_string(WTERMSIG(r.status)));
    return false;
  }
  std::string names;
  read_file(dir + "/QORNAMES.FIL", names, 64 * 1024);
  names = names.substr(0, names.find_first_of("\r\n"));
  std::string name = fs::path(names).filename().string();
  struct stat st {};
  if (name.rfind(stem + ".", 0) != 0 || lstat((dir + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    fail = failure(500, "QORONDEL wrote no embosser file");
    return false;
  }
  emb_path = dir + "/" + name;
  return true;
}

// The line spans file of the document's run, in its folder.
constexpr const char* kSpansName = "document.spans";

// The JSON fields of the print beside the pages and of each line's span;
// without the spans (a run that wrote none, or of other pages), the print
// alone, every line without a span.
std::string aligned_print(const Config& cfg, const std::string& dir, const std::string& text, std::size_t pages) {
  std::string file;
  std::vector<std::vector<LineSpan>> spans;
  if (read_file(dir + "/" + kSpansName, file, kFileLimit) != Read::ok || !read_line_spans(file, spans) ||
      spans.size() != pages)
    spans.assign(pages, {});
  file = std::string();
  return print_json(text, cfg.format_codes) + ",\"spans\":" + spans_json(spans);
}

// The pages answer; coded, when given, is a structured document's coded
// text, for the page to offer as the print to edit.
std::string pages_json(const Settings& s, const std::vector<std::vector<std::string>>& pages,
                       const std::string& print, const Reports& rep, const std::string* coded) {
  std::string j = "{\"settings\":{\"code\":" + json_string(s.code) +
                  ",\"grade\":" + std::to_string(s.grade) + ",\"width\":" + std::to_string(s.width) +
                  ",\"length\":" + std::to_string(s.length) + ",\"header\":" + std::to_string(s.header) +
                  "},\"pages\":[";
  for (std::size_t p = 0; p < pages.size(); ++p) {
    j += p ? ",[" : "[";
    for (std::size_t l = 0; l < pages[p].size(); ++l) j += (l ? "," : "") + json_string(pages[p][l]);
    j += "]";
  }
  j += "]," + print + ",\"warnings\":" + std::to_string(rep.warnings()) + ",\"firstWarnings\":[";
  const std::vector<std::string>& first = rep.first_warnings();
  for (std::size_t i = 0; i < first.size(); ++i) j += (i ? "," : "") + json_string(first[i]);
  j += "]";
  if (coded != nullptr) j += ",\"coded\":" + json_string(*coded);
  return j + "}";
}

}  // namespace

AnswerFile::~AnswerFile() {
  if (fd >= 0) close(fd);
}

void remove_stale_folders(const std::string& base) {
  DIR* d = opendir(base.c_str());
  if (d == nullptr) return;
  const std::string prefix = kFolderPrefix;
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    // Opened without following a link, and checked as opened.
    int dfd = openat(dirfd(d), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dfd < 0) continue;
    struct stat st {};
    int lock = -1;
    if (fstat(dfd, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 0077) == 0)
      lock = openat(dfd, kLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    close(dfd);
    if (lock < 0) continue;
    // Unlocked: the studio that made it has ended without removing it.
    if (fstat(lock, &st) == 0 && S_ISREG(st.st_mode) && flock(lock, LOCK_EX | LOCK_NB) == 0) {
      std::error_code ec;
      fs::remove_all(base + "/" + name, ec);
    }
    close(lock);
  }
  closedir(d);
}

Answer render(const Config& cfg, std::string_view document, std::string_view client_name,
              const Settings& s, Want want) {
  const double deadline = now() + cfg.time_limit;
  const std::string shown = shown_name(client_name);
  const std::string ext = document_extension(client_name);
  if (ext.empty())
    return failure(415, "Cannot read " + shown +
                            ": choose plain text, Markdown, HTML, EPUB, DAISY XML, Word (.docx) or ODT (.odt)");
  PrivateFolder folder(cfg.tmp_base);
  const std::string& dir = folder.path;
  const std::string source = "document" + ext;
  std::string settings = settings_file_text(s.code == "ueb" ? cfg.base_ueb : cfg.base_seb, s, want == Want::pef);
  if (s.coded && ext == ".txt") settings = coded_text_settings(settings);
  auto cannot = [] {
    return failure(500, std::string("Cannot make the request's private folder: ") + std::strerror(errno));
  };
  if (dir.empty() || !write_new_file(dir + "/" + source, document) ||
      !write_new_file(dir + "/QORBRL.LST", settings))
    return cannot();

  // A structured document goes through the importer first: its refusal is
  // the answer, and its coded text is the print the page shows.
  std::string text;
  if (ext != ".txt") {
    Run r = run_worker({cfg.qorimport, "./" + source, "./coded.txt"}, dir, deadline);
    if (!r.started) return failure(500, "qorimport could not be started");
    if (r.timed_out) return failure(500, "The document took longer than the time limit to read and was stopped");
    if (WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGXFSZ)
      return failure(500, "The text of " + shown + " is larger than the studio's " + mb(kFileLimit) +
                              " limit for a file and was stopped");
    if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) {
      std::string msg = r.reports.first_err_line();
      if (msg.rfind("qorimport: ", 0) == 0) msg.erase(0, 11);
      msg = replace_all(msg, "./" + source, shown);
      return failure(415, msg.empty() ? "Cannot read " + shown : msg);
    }
    if (want == Want::pages) read_file(dir + "/coded.txt", text, kFileLimit);
    unlink((dir + "/coded.txt").c_str());
  } else if (want == Want::pages) {
    text = std::string(document);
  }

  // The document's run; for the pages, recording where each line came from.
  std::vector<Task> tasks(1);
  tasks[0].args = qorondel_args(cfg, source, "document");
  tasks[0].dir = dir;
  if (want == Want::pages) tasks[0].env.push_back("QOR_LINE_SPANS=./" + std::string(kSpansName));
  run_tasks(tasks, 1, deadline);
  std::string emb_path;
  Answer fail;
  if (!qorondel_result(cfg, tasks[0].run, dir, source, "document", shown, emb_path, fail)) return fail;

  // The files go out from their descriptors, read as they are sent.
  Answer a;
  if (want != Want::pages) {
    const std::string path = want == Want::brf ? emb_path : dir + "/document.pef";
    auto file = std::make_shared<AnswerFile>();
    struct stat st {};
    file->fd = open_file(path);
    if (file->fd < 0 || fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode))
      return failure(500, want == Want::brf ? "QORONDEL wrote no embosser file" : "QORONDEL wrote no PEF file");
    file->size = static_cast<std::size_t>(st.st_size);
    a.file = std::move(file);
    a.content_type = want == Want::brf ? "application/octet-stream" : "application/x-pef+xml";
    return a;
  }
  std::string emb;
  Read got = read_file(emb_path, emb, kPagesLimit);
  if (got == Read::too_large)
    return failure(500, "The braille of " + shown + " is more than the " + mb(kPagesLimit) +
                            " the studio shows as pages: download the embosser file instead");
  if (got != Read::ok) return failure(500, "QORONDEL wrote no embosser file");
  auto pages = braille_pages(emb);
  emb = std::string();
  const Reports rep = std::move(tasks[0].run.reports);
  const bool offer = ext != ".txt" && text.size() <= kCodedShown;
  a.body = pages_json(s, pages, aligned_print(cfg, dir, text, pages.size()), rep, offer ? &text : nullptr);
  // With its charset named, cpp-httplib leaves it uncompressed: on
  // loopback, compressing a long book's pages took far longer than sending them.
  a.content_type = "application/json; charset=utf-8";
  return a;
}

// ---- braille back to print: a BRF or a PEF book read beside its print ----

namespace {

// A braille file's extension as the studio takes it: a PEF book, else an
// embosser file or BRF (a plain text of braille ASCII is one); empty for a
// file of another kind.
std::string braille_extension(std::string_view client_name, std::string_view bytes) {
  std::string ext = document_extension(client_name);
  std::size_t slash = client_name.find_last_of("/\\");
  if (slash != std::string_view::npos) client_name.remove_prefix(slash + 1);
  const std::size_t dot = client_name.rfind('.');
  std::string raw;
  if (dot != std::string_view::npos && dot > 0)
    for (char c : client_name.substr(dot)) raw += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  std::string_view head = bytes.substr(0, 512);
  if (head.substr(0, 3) == "\xEF\xBB\xBF") head.remove_prefix(3);
  const std::size_t first = head.find_first_not_of(" \t\r\n");
  const bool xml = first != std::string_view::npos && head[first] == '<';
  if (raw == ".pef" || ((raw == ".xml" || raw.empty()) && xml)) return ".pef";
  if (raw.empty() || raw == ".brf" || raw == ".brl" || raw == ".bra" || raw == ".emb" || ext == ".txt")
    return xml ? ".pef" : ".brf";
  return "";
}

// The lines of text, each without its line end.
std::vector<std::string> text_lines(std::string_view text) {
  std::vector<std::string> out;
  while (!text.empty()) {
    const std::size_t nl = text.find('\n');
    out.emplace_back(text.substr(0, nl));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

struct PrintPage {
  std::string title;                 // "page 3, print page 2: The Story"
  std::size_t volume = 0;            // 0: the book has one volume, or none
  std::vector<std::string> print;    // its lines of print
};

// brlproof --print's pages: each begun by "--- page ... ---", a volume's
// first by "--- volume N ---" before it.
std::vector<PrintPage> print_pages_of(std::string_view text) {
  std::vector<PrintPage> pages;
  std::size_t volume = 0;
  for (std::string& line : text_lines(text)) {
    if (line.size() > 8 && line.rfind("--- ", 0) == 0 && line.compare(line.size() - 4, 4, " ---") == 0) {
      const std::string inner = line.substr(4, line.size() - 8);
      if (inner.rfind("volume ", 0) == 0 && inner.find_first_not_of("0123456789", 7) == std::string::npos) {
        volume = std::strtoul(inner.c_str() + 7, nullptr, 10);
        continue;
      }
      if (inner.rfind("page ", 0) == 0) {
        pages.push_back({inner, volume, {}});
        continue;
      }
    }
    if (pages.empty()) pages.push_back({"page 1", volume, {}});
    pages.back().print.push_back(std::move(line));
  }
  return pages;
}

// The proof copy's pages: its lines of Unicode braille, a form feed after
// each page (an embosser file's last page may lack one).
std::vector<std::vector<std::string>> proof_pages(std::string_view proof) {
  std::vector<std::vector<std::string>> pages;
  while (!proof.empty()) {
    const std::size_t ff = proof.find('\f');
    std::string_view page = proof.substr(0, ff);
    if (!page.empty() && page.back() == '\n') page.remove_suffix(1);
    pages.push_back(page.empty() && ff != std::string_view::npos ? std::vector<std::string>{} : text_lines(page));
    if (ff == std::string_view::npos) break;
    proof.remove_prefix(ff + 1);
  }
  while (!pages.empty() && pages.back().empty() && pages.size() > 1) {
    bool blank = true;
    for (const std::string& l : pages.back()) blank = blank && l.find_first_not_of(" \xE2\xA0\x80") == std::string::npos;
    if (!blank) break;
    pages.pop_back();
  }
  return pages;
}

std::string print_json(const Settings& s, const std::vector<PrintPage>& print,
                       const std::vector<std::vector<std::string>>& braille, const Reports& rep) {
  std::string j = "{\"settings\":{\"code\":" + json_string(s.code) + ",\"grade\":" + std::to_string(s.grade) +
                  "},\"pages\":[";
  const std::size_t n = std::max(print.size(), braille.size());
  for (std::size_t p = 0; p < n; ++p) {
    const PrintPage* pp = p < print.size() ? &print[p] : nullptr;
    j += p ? ",{" : "{";
    j += "\"title\":" + json_string(pp ? pp->title : "page " + std::to_string(p + 1));
    j += ",\"volume\":" + std::to_string(pp ? pp->volume : 0) + ",\"braille\":[";
    if (p < braille.size())
      for (std::size_t l = 0; l < braille[p].size(); ++l) j += (l ? "," : "") + json_string(braille[p][l]);
    j += "],\"print\":[";
    if (pp != nullptr)
      for (std::size_t l = 0; l < pp->print.size(); ++l) j += (l ? "," : "") + json_string(pp->print[l]);
    j += "]}";
  }
  j += "],\"warnings\":" + std::to_string(rep.warnings()) + ",\"firstWarnings\":[";
  const std::vector<std::string>& first = rep.first_warnings();
  for (std::size_t i = 0; i < first.size(); ++i) j += (i ? "," : "") + json_string(first[i]);
  return j + "]}";
}

}  // namespace

Answer render_print(const Config& cfg, std::string_view document, std::string_view client_name,
                    const Settings& s) {
  const double deadline = now() + cfg.time_limit;
  const std::string shown = shown_name(client_name);
  const std::string ext = braille_extension(client_name, document);
  if (ext.empty())
    return failure(415, "Cannot read " + shown + " as braille: choose an embosser file or BRF (.brf) or a PEF book (.pef)");
  if (access(cfg.brlproof.c_str(), X_OK) != 0) return failure(500, "brlproof is not installed beside qorstudio");
  PrivateFolder folder(cfg.tmp_base);
  const std::string& dir = folder.path;
  const std::string source = "braille" + ext;
  if (dir.empty() || !write_new_file(dir + "/" + source, document))
    return failure(500, std::string("Cannot make the request's private folder: ") + std::strerror(errno));
  // The print and the proof copy of the same file, side by side.
  std::vector<Task> tasks(2);
  tasks[0].args = {cfg.brlproof, "--print", "-c", s.code, "-g", std::to_string(s.grade), "./" + source, "./print.txt"};
  tasks[1].args = {cfg.brlproof, "./" + source, "./proof.txt"};
  tasks[0].dir = tasks[1].dir = dir;
  run_tasks(tasks, 2, deadline);
  for (const Task& t : tasks) {
    const Run& r = t.run;
    if (!r.started) return failure(500, "brlproof could not be started");
    if (r.timed_out)
      return failure(500, "Reading " + shown + " took longer than the time limit (" +
                              std::to_string(static_cast<int>(cfg.time_limit)) + " s) and was stopped");
    if (WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGXFSZ)
      return failure(500, "The print of " + shown + " is larger than the studio's " + mb(kFileLimit) +
                              " limit for a file and was stopped");
    if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) {
      std::string msg = r.reports.first_err_line();
      if (msg.rfind("brlproof: ", 0) == 0) msg.erase(0, 10);
      msg = replace_all(msg, "./" + source, shown);
      return failure(415, msg.empty() ? "Cannot read " + shown + " as braille" : msg);
    }
  }
  std::string print, proof;
  const Read got_print = read_file(dir + "/print.txt", print, kPagesLimit);
  const Read got_proof = read_file(dir + "/proof.txt", proof, kPagesLimit);
  if (got_print == Read::too_large || got_proof == Read::too_large)
    return failure(500, "The print of " + shown + " is more than the " + mb(kPagesLimit) +
                            " the studio shows as pages: run brlproof --print on it");
  if (got_print != Read::ok || got_proof != Read::ok) return failure(500, "brlproof wrote no print");
  Answer a;
  a.body = print_json(s, print_pages_of(print), proof_pages(proof), tasks[0].run.reports);
  a.content_type = "application/json; charset=utf-8";
  return a;
}

}  // namespace qorstudio
