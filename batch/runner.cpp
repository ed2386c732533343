// The workers: one QORONDEL process per document, each in a private folder
// of its own, so that its outputs, its temporary files and its QORNAMES.FIL
// never meet another's; what it leaves is moved into the output folder under
// the document's name.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "batch.h"
#include "chars.h"
#include "files.h"
#include "paths.h"
#include "shared.h"
#include "version.h"

namespace qorbatch {

namespace fs = std::filesystem;

namespace {

constexpr char kDiagnosticsVariable[] = "QOR_DIAGNOSTICS_FD=";

volatile std::sig_atomic_t g_stop = 0;  // signals asking the run to stop
int g_wake[2] = {-1, -1};               // written by the handlers, polled by the loop

void on_signal(int sig) {
  int saved = errno;
  if (sig != SIGCHLD) g_stop = g_stop + 1;
  char c = 0;
  [[maybe_unused]] ssize_t n = write(g_wake[1], &c, 1);
  errno = saved;
}

// SIGINT, SIGTERM and SIGHUP ask the run to stop.
void install_stop_handlers() {
  struct sigaction sa{};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &sa, nullptr);
}

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

int cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

bool reserved_name(const std::string& name) {
  for (const char* r : {"QORSYS.LST", "QORBRL.LST", "QORNAMES.FIL", "qoacrofl.tmp", "d", "OUT"})
    if (qor::equal_nocase(name.c_str(), r)) return true;
  return qor::compare_nocase(name.c_str(), "OUT.", 4) == 0;
}

// An entry of a worker's folder: a link named name to target.
struct Link {
  std::string name;
  std::string target;
};

std::string absolute(const std::string& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  return ec ? p : a.lexically_normal().string();
}

// The settings file QORONDEL would read when started where qorbatch was:
// a name with a folder as given, a bare name in the current folder, then
// beside the program. Empty when there is none.
std::string find_settings(const std::string& given, const std::string& cwd,
                          const std::string& progdir) {
  std::string name = qor::native_path(given);
  if (name.find('/') != std::string::npos) return qor::find_existing(name);
  std::string found = qor::find_existing(cwd + "/" + name);
  if (found.empty()) found = qor::find_existing(progdir + "/" + name);
  return found;
}

// The links every worker's folder gets: the settings files in use and the
// files named in them that lie in the folder qorbatch was started in, so
// that the worker finds what QORONDEL started there would.
bool settings_links(const Options& opt, const std::string& cwd, const std::string& progdir,
                    std::vector<Link>& links, std::string& error) {
  std::vector<std::string> files;
  const std::pair<const std::string*, const char*> both[] = {{&opt.sys_settings, "QORSYS.LST"},
                                                             {&opt.brl_settings, "QORBRL.LST"}};
  for (const auto& [given, dflt] : both) {
    std::string found;
    if (!given->empty()) {
      found = find_settings(*given, cwd, progdir);
      if (found.empty()) {
        error = "settings file " + *given + " not found";
        return false;
      }
    } else {
      found = qor::find_existing(cwd + "/" + dflt);
      if (found.empty()) {
        // QORONDEL's own, beside it: read for the names it gives.
        std::string own = qor::find_existing(progdir + "/" + dflt);
        if (!own.empty()) files.push_back(own);
        continue;
      }
    }
    links.push_back({dflt, absolute(found)});
    files.push_back(found);
  }
  for (const std::string& f : files)
    for (const std::string& name : settings_file_names(f)) {
      if (reserved_name(name)) continue;
      std::string here = qor::find_existing(cwd + "/" + name);
      struct stat st{};
      if (here.empty() || stat(here.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      bool have = false;
      for (const Link& l : links) have |= l.name == name;
      if (!have) links.push_back({name, absolute(here)});
    }
  return true;
}

// The names a worker knows its document and its outputs by: the
// document's own, so that nothing QORONDEL takes from them (a PEF book's
// title, say) differs from a run on the document itself (one without
// extension as plain text); else short ones, the document's keeping its
// extension (QORONDEL chooses its reader by it), where its own would not fit
// QORONDEL's 80-character names. The document lies in a folder of its own
// in the worker's, so that no output name can be the document's.
void worker_names(const Document& d, const std::string& dir, std::string& src, std::string& out) {
  const std::string ext = d.ext.empty() ? std::string(".txt") : d.ext;
  src = "d/" + d.stem + ext;
  out = d.stem;
  // Room for an output extension of up to eight characters.
  if (dir.size() + 1 + std::max(src.size(), out.size() + 9) <= 80) return;
  src = "d/SRC" + ext;
  out = "OUT";
}

struct Job {
  const Document* doc = nullptr;
  std::string abs_path;
  std::string src;  // the document's name, from dir
  std::string out;  // its outputs' name there, without extension
  std::string dir;
  pid_t pid = -1;
  // The worker's standard output and error, read only so that it never
  // waits on them, and its diagnostics descriptor, which the report is
  // made from.
  int fd[3] = {-1, -1, -1};
  std::string partial;  // the diagnostics' line not yet ended
  WorkerReport report;
  bool reaped = false;
  int wait_status = 0;
  bool signalled_by_us = false;
};

// Each output's private copy in the output folder, made by the platform
// (a new name beside the final one, never through a link; a final name held
// by no regular file refused with its name).
struct Pending {
  std::FILE* f;
  std::string to;
};

void discard_all(std::vector<Pending>& pending) {
  for (Pending& p : pending) qor::discard_output(p.f);
  pending.clear();
}

class Batch {
 public:
  Batch(const Options& opt, std::vector<Document> docs, std::string qorondel,
        std::vector<Link> links, std::string work, std::string out)
      : opt_(opt), docs_(std::move(docs)), qorondel_(std::move(qorondel)),
        links_(std::move(links)), work_(std::move(work)), out_(std::move(out)) {}

  int run();

 private:
  bool start(std::size_t i, std::string& why);
  void read_from(Job& j, int k);
  void finish(Job& j);
  std::string collect(Job& j, long& pages);
  bool copy_output(const std::string& from, const std::string& to, const Document& doc,
                   std::vector<Pending>& pending, std::string& why);
  void stop_workers(int sig);
  void draw(bool force);

  const Options& opt_;
  std::vector<Document> docs_;
  std::string qorondel_;
  std::vector<Link> links_;
  std::string work_;
  std::string out_;
  std::vector<Result> results_;
  std::vector<Job> running_;
  bool tty_ = false;
  bool stopping_ = false;
  double started_ = 0, kill_at_ = 0, drawn_at_ = 0;
  std::size_t done_ = 0;
  long pages_ = 0;
  int failed_ = 0;
  double bytes_done_ = 0, bytes_total_ = 0;
};

bool Batch::start(std::size_t i, std::string& why) {
  Job j;
  j.doc = &docs_[i];
  j.abs_path = absolute(docs_[i].path);
  j.dir = work_ + "/" + std::to_string(i + 1);
  worker_names(docs_[i], j.dir, j.src, j.out);
  const std::string& src = j.src;
  if (mkdir(j.dir.c_str(), 0700) != 0 || mkdir((j.dir + "/d").c_str(), 0700) != 0 ||
      symlink(j.abs_path.c_str(), (j.dir + "/" + src).c_str()) != 0) {
    why = std::string("cannot prepare a worker: ") + std::strerror(errno);
    return false;
  }
  for (const Link& l : links_)
    if (symlink(l.target.c_str(), (j.dir + "/" + l.name).c_str()) != 0) {
      why = std::string("cannot prepare a worker: ") + std::strerror(errno);
      return false;
    }
  // Both outputs named in the worker's folder, whatever folders the settings
  // give, so that no two workers write the same file.
  std::string a0 = qorondel_, a1 = "./" + src, a2 = "/FBT./" + j.out, a3 = "/FBE./" + j.out,
              a4 = "/Q";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
  // QORONDEL's records come on descriptor 3, named in its environment.
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e)
    if (std::strncmp(*e, kDiagnosticsVariable, sizeof kDiagnosticsVariable - 1) != 0) envp.push_back(*e);
  char diag_env[] = "QOR_DIAGNOSTICS_FD=3";
  envp.push_back(diag_env);
  envp.push_back(nullptr);
  int out[2], err[2], diag[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    why = std::string("cannot start a worker: ") + std::strerror(errno);
    return false;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    why = std::string("cannot start a worker: ") + std::strerror(errno);
    close(out[0]);
    close(out[1]);
    return false;
  }
  if (pipe2(diag, O_CLOEXEC) != 0) {
    why = std::string("cannot start a worker: ") + std::strerror(errno);
    for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
    return false;
  }
  pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls until exec. A process group of its own:
    // the terminal's control-C reaches qorbatch alone, which stops the
    // workers itself.
    setpgid(0, 0);
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) sigaction(s, &dfl, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int nul = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (chdir(j.dir.c_str()) != 0 || nul < 0 || dup2(nul, 0) < 0 || dup2(out[1], 1) < 0 ||
        dup2(err[1], 2) < 0)
      _exit(126);
    // A descriptor already 3 keeps its close-on-exec flag through dup2.
    if (diag[1] == 3 ? fcntl(3, F_SETFD, 0) < 0 : dup2(diag[1], 3) < 0) _exit(126);
    execve(argv[0], argv, envp.data());
    const char msg[] = "qorbatch: cannot run QORONDEL\n";
    [[maybe_unused]] ssize_t n = write(2, msg, sizeof msg - 1);
    _exit(127);
  }
  int saved = errno;
  close(out[1]);
  close(err[1]);
  close(diag[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    close(diag[0]);
    why = std::string("cannot start a worker: ") + std::strerror(saved);
    return false;
  }
  setpgid(pid, pid);
  j.pid = pid;
  j.fd[0] = out[0];
  j.fd[1] = err[0];
  j.fd[2] = diag[0];
  for (int fd : j.fd) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (stopping_) {  // the signal came while it was being made
    kill(-pid, SIGKILL);
    j.signalled_by_us = true;
  }
  running_.push_back(std::move(j));
  return true;
}

void Batch::read_from(Job& j, int k) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(j.fd[k], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      if (k == 2 && !j.partial.empty()) j.report.record_line(j.partial);
      j.partial.clear();
      close(j.fd[k]);
      j.fd[k] = -1;
      return;
    }
    // The console is the user's, not the report's.
    if (k != 2) continue;
    const char* p = buf;
    std::size_t left = static_cast<std::size_t>(n);
    while (left > 0) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', left));
      std::size_t take = nl != nullptr ? static_cast<std::size_t>(nl - p) : left;
      // A line longer than any record is kept only in part.
      std::string& part = j.partial;
      if (part.size() < 4096) part.append(p, std::min(take, 4096 - part.size()));
      if (nl == nullptr) break;
      j.report.record_line(part);
      part.clear();
      p = nl + 1;
      left -= take + 1;
    }
  }
}

bool Batch::copy_output(const std::string& from, const std::string& to, const Document& doc,
                        std::vector<Pending>& pending, std::string& why) {
  struct stat st{};
  if (lstat(to.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == doc.dev &&
      st.st_ino == doc.ino) {
    why = to + " is the document itself";
    return false;
  }
  // The platform's first output puts in its own handlers of SIGTERM and
  // SIGHUP, which would end qorbatch without stopping its workers: ours go
  // back at once, the signals held meanwhile. A stop discards the copies.
  sigset_t held, old;
  sigemptyset(&held);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, s);
  sigprocmask(SIG_BLOCK, &held, &old);
  std::string refused;
  std::FILE* f = qor::create_output(to.c_str(), false, false, &refused);
  const int made = errno;
  install_stop_handlers();
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (f == nullptr) {
    why = refused.empty() ? "cannot write " + to + ": " + std::strerror(made) : refused;
    return false;
  }
  pending.push_back({f, to});
  int src = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = src >= 0;
  char buf[65536];
  while (ok && !g_stop) {
    ssize_t n = read(src, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = std::fwrite(buf, 1, static_cast<std::size_t>(n), f) == static_cast<std::size_t>(n);
  }
  const int saved = errno;
  if (src >= 0) close(src);
  if (g_stop) {
    why = "interrupted";
    return false;
  }
  if (!ok) why = "cannot write " + to + ": " + std::strerror(saved);
  return ok;
}

// The outputs of a worker that finished: the embosser file named in its
// QORNAMES.FIL and whatever else it wrote under the same name. Returns the
// status.
std::string Batch::collect(Job& j, long& pages) {
  std::FILE* f = std::fopen((j.dir + "/QORNAMES.FIL").c_str(), "rb");
  std::string emb;
  if (f != nullptr) {
    char line[512];
    if (std::fgets(line, sizeof line, f) != nullptr) emb = line;
    std::fclose(f);
  }
  while (!emb.empty() && (emb.back() == '\n' || emb.back() == '\r')) emb.pop_back();
  emb = fs::path(emb).filename().string();
  struct stat st{};
  auto ours = [&j](const std::string& name) {
    return name == j.out || name.rfind(j.out + ".", 0) == 0;
  };
  if (!ours(emb) || lstat((j.dir + "/" + emb).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return "failed: no embosser file written";
  pages = count_pages(j.dir + "/" + emb);
  std::vector<std::string> outputs;
  std::error_code ec;
  for (fs::directory_iterator it(j.dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name != emb && ours(name) && it->is_regular_file() && !it->is_symlink())
      outputs.push_back(name);
  }
  outputs.push_back(emb);  // last: the embosser file appears only when the rest is in place
  // Every output is copied before any is put in place, so that a name
  // refused leaves each earlier file of the document's as it was.
  std::vector<Pending> pending;
  std::string why;
  for (const std::string& name : outputs)
    if (!copy_output(j.dir + "/" + name, out_ + "/" + j.doc->stem + name.substr(j.out.size()),
                     *j.doc, pending, why)) {
      discard_all(pending);
      pages = -1;
      return why == "interrupted" ? why : "failed: " + why;
    }
  for (std::size_t k = 0; k < pending.size(); ++k) {
    if (!qor::commit_output(pending[k].f, &why)) {
      why = "cannot write " + pending[k].to + ": " + std::strerror(errno);
      pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(k) + 1);
      discard_all(pending);
      pages = -1;
      return "failed: " + why;
    }
  }
  // Each document is a run of its own: what the platform remembers of
  // this one's files is not needed for the next, and would only grow.
  qor::forget_run_files();
  return "ok";
}

// A worker's message speaks of the document by its private name: give it
// the name the user knows.
std::string own_names(std::string msg, const Job& j) {
  for (const std::string& as : {j.dir + "/" + j.src, "./" + j.src}) {
    for (std::size_t at; (at = msg.find(as)) != std::string::npos;) msg.replace(at, as.size(), j.doc->path);
  }
  return msg;
}

void Batch::finish(Job& j) {
  Result& r = results_[static_cast<std::size_t>(j.doc - docs_.data())];
  r.warnings = j.report.warnings();
  for (const std::string& w : j.report.first_warnings()) r.first_warnings.push_back(own_names(w, j));
  const int st = j.wait_status;
  if (WIFSIGNALED(st)) {
    r.status = j.signalled_by_us ? "interrupted"
                                 : "failed: stopped by signal " + std::to_string(WTERMSIG(st)) +
                                       " (" + strsignal(WTERMSIG(st)) + ")";
  } else if (WEXITSTATUS(st) != 0) {
    r.status = "failed: " + (j.report.errors() > 0 ? own_names(j.report.first_error(), j)
                                                    : "exit status " + std::to_string(WEXITSTATUS(st)));
  } else if (j.report.errors() > 0) {
    r.status = "failed: " + own_names(j.report.first_error(), j);
  } else {
    r.status = collect(j, r.pages);
  }
  std::error_code ec;
  fs::remove_all(j.dir, ec);
  ++done_;
  bytes_done_ += static_cast<double>(j.doc->bytes) + 1;
  if (r.pages > 0) pages_ += r.pages;
  if (r.status != "ok") ++failed_;
}

void Batch::stop_workers(int sig) {
  for (Job& j : running_)
    if (!j.reaped) {
      kill(-j.pid, sig);
      j.signalled_by_us = true;
    }
}

void Batch::draw(bool force) {
  if (!tty_) return;
  double t = now();
  if (!force && t - drawn_at_ < 0.2) return;
  drawn_at_ = t;
  winsize ws{};
  int width = ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 ? ws.ws_col : 80;
  double left = bytes_done_ > 0 ? (t - started_) * (bytes_total_ - bytes_done_) / bytes_done_ : -1;
  std::string line = progress_line(done_, docs_.size(), pages_, failed_, left, width);
  std::printf("\r%s\x1b[K", line.c_str());
  std::fflush(stdout);
}

int Batch::run() {
  tty_ = isatty(STDOUT_FILENO) != 0;
  started_ = now();
  results_.resize(docs_.size());
  for (std::size_t i = 0; i < docs_.size(); ++i) {
    results_[i].document = docs_[i].path;
    results_[i].status = "not started";
    bytes_total_ += static_cast<double>(docs_[i].bytes) + 1;
  }
  std::size_t jobs = static_cast<std::size_t>(opt_.jobs > 0 ? opt_.jobs : cores());
  // Three pipes a worker: never more workers than open files allow.
  rlimit nofile{};
  if (getrlimit(RLIMIT_NOFILE, &nofile) == 0 && nofile.rlim_cur != RLIM_INFINITY)
    jobs = std::min<std::size_t>(jobs, nofile.rlim_cur > 19 ? (nofile.rlim_cur - 16) / 3 : 1);
  std::size_t next = 0;
  draw(true);
  for (;;) {
    if (g_stop && !stopping_) {
      stopping_ = true;
      stop_workers(SIGTERM);
      kill_at_ = now() + 2.0;
    }
    if (stopping_ && (g_stop > 1 || now() >= kill_at_)) stop_workers(SIGKILL);
    while (!stopping_ && running_.size() < jobs && next < docs_.size()) {
      std::size_t i = next++;
      std::string why = docs_[i].problem;
      if (why.empty() && start(i, why)) continue;
      results_[i].status = "failed: " + why;
      std::error_code ec;
      fs::remove_all(work_ + "/" + std::to_string(i + 1), ec);
      ++done_;
      ++failed_;
      bytes_done_ += static_cast<double>(docs_[i].bytes) + 1;
    }
    if (running_.empty()) break;

    std::vector<pollfd> fds{{g_wake[0], POLLIN, 0}};
    for (Job& j : running_)
      for (int fd : j.fd)
        if (fd >= 0) fds.push_back({fd, POLLIN, 0});
    int timeout = stopping_ ? 100 : tty_ ? 250 : -1;
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
    char drain[64];
    while (read(g_wake[0], drain, sizeof drain) > 0) {
    }
    for (Job& j : running_)
      for (int k = 0; k < 3; ++k)
        if (j.fd[k] >= 0) read_from(j, k);
    for (;;) {
      int st = 0;
      pid_t pid = waitpid(-1, &st, WNOHANG);
      if (pid <= 0) break;
      for (Job& j : running_)
        if (j.pid == pid) {
          j.reaped = true;
          j.wait_status = st;
        }
    }
    for (std::size_t k = 0; k < running_.size();) {
      Job& j = running_[k];
      // A worker is done when it has exited and all its streams are read out.
      if (j.reaped && j.fd[0] < 0 && j.fd[1] < 0 && j.fd[2] < 0) {
        finish(j);
        running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(k));
        draw(true);
      } else {
        ++k;
      }
    }
    draw(false);
  }
  if (tty_) std::printf("\r\x1b[K");
  std::fputs(summary_table(results_, now() - started_).c_str(), stdout);
  std::fflush(stdout);
  if (stopping_) return kInterrupted;
  for (const Result& r : results_)
    if (r.status != "ok") return kSomeFailed;
  return kAllConverted;
}

// A private folder for the workers' folders: under TMPDIR when its name is
// short enough for QORONDEL's 80-character start-up folder, else /tmp.
std::string make_work_area() {
  const char* t = std::getenv("TMPDIR");
  std::string base = t != nullptr && t[0] == '/' && std::strlen(t) <= 40 ? t : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string tmpl = base + "/qorbatch.XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) return "";
  return tmpl;
}

// Why a folder could not be made at dir: the first part of the path that is
// a link leading nowhere, or no folder, rather than the system's "File
// exists" for either.
std::string why_no_folder(const std::string& dir, const std::error_code& ec) {
  for (std::size_t end = dir.find('/', 1);; end = dir.find('/', end + 1)) {
    const std::string part = dir.substr(0, end);
    struct stat st{};
    if (!part.empty() && lstat(part.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode) && stat(part.c_str(), &st) != 0) {
        std::error_code ignored;
        const std::string target = fs::read_symlink(part, ignored).string();
        return part + " is a link to " + target + ", which does not exist";
      }
      if (stat(part.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) return part + " is not a folder";
    }
    if (end == std::string::npos) break;
  }
  return ec ? ec.message() : std::strerror(errno);
}

bool make_folder(const std::string& dir, std::string& error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  struct stat st{};
  if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    error = "cannot use " + dir + " as the output folder: " + why_no_folder(dir, ec);
    return false;
  }
  return true;
}

}  // namespace

int qorbatch_main(int argc, char** argv) {
  Options opt;
  std::string error;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!parse_command_line(args, opt, error)) {
    std::fprintf(stderr, "qorbatch: %s\n%s", error.c_str(), usage_text());
    return kUsageError;
  }
  if (opt.help) {
    std::fputs(usage_text(), stdout);
    return kAllConverted;
  }
  if (opt.version) {
    std::puts("qorbatch (QORONDEL suite) " QOR_SUITE_VERSION);
    return kAllConverted;
  }
  std::string exe, cwd;
  if (!qor::program_path(exe) || !qor::current_directory(cwd)) {
    std::fprintf(stderr, "qorbatch: cannot tell the program's or the current folder\n");
    return kSomeFailed;
  }
  std::string progdir = fs::path(exe).parent_path().string();
  std::string qorondel = progdir + "/QORONDEL";
  if (access(qorondel.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "qorbatch: QORONDEL not found beside qorbatch in %s\n", progdir.c_str());
    return kUsageError;
  }
  std::vector<Link> links;
  if (!settings_links(opt, cwd, progdir, links, error)) {
    std::fprintf(stderr, "qorbatch: %s\n", error.c_str());
    return kUsageError;
  }
  std::vector<std::string> empty_folders;
  std::vector<Document> docs = expand_inputs(opt.inputs, empty_folders);
  for (const std::string& f : empty_folders)
    std::fprintf(stderr, "qorbatch: no documents in %s\n", f.c_str());
  std::string clashes = name_clashes(docs);
  if (!clashes.empty()) {
    std::fprintf(stderr, "qorbatch: %sRename one of each pair, or convert them in separate runs.\n",
                 clashes.c_str());
    return kUsageError;
  }
  if (docs.empty()) return kAllConverted;
  if (!make_folder(opt.out_dir, error)) {
    std::fprintf(stderr, "qorbatch: %s\n", error.c_str());
    return kUsageError;
  }
  std::string work = make_work_area();
  if (work.empty() || pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(stderr, "qorbatch: cannot make a private work folder: %s\n", std::strerror(errno));
    return kSomeFailed;
  }
  install_stop_handlers();
  struct sigaction sa{};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Batch batch(opt, std::move(docs), qorondel, std::move(links), work, absolute(opt.out_dir));
  int status = batch.run();
  std::error_code ec;
  fs::remove_all(work, ec);
  return status;
}

}  // namespace qorbatch
