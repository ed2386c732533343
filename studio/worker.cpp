// One request: a private folder, QORONDEL (and qorimport for a structured
// document) run there as worker processes with a time limit, the answer
// made from what they wrote, the folder removed.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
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

extern char** environ;

namespace qorstudio {

namespace {

namespace fs = std::filesystem;

double now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The request's own folder (mode 0700), removed with everything in it.
struct PrivateFolder {
  std::string path;
  explicit PrivateFolder(const std::string& base) {
    std::string tmpl = base + "/qorstudio.XXXXXX";
    if (mkdtemp(tmpl.data()) != nullptr) path = tmpl;
  }
  ~PrivateFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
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

bool read_file(const std::string& path, std::string& out) {
  out.clear();
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      return n == 0;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
}

struct Run {
  bool started = false;
  bool timed_out = false;
  int status = 0;  // waitpid's
  std::string out, err;
};

// A worker to run: the program and its arguments, the folder it runs in.
struct Task {
  std::vector<std::string> args;
  std::string dir;
  Run run;
  pid_t pid = -1;
  bool done = false;
};

// Starts args[0] with the argument vector in dir, standard input empty, its
// consoles into files there, in a process group of its own (so that a kill
// at the deadline reaches all of it).
void start_task(Task& t) {
  std::vector<char*> argv;
  for (const std::string& a : t.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string out = t.dir + "/console.out", err = t.dir + "/console.err";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addchdir_np(&fa, t.dir.c_str());
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t at;
  posix_spawnattr_init(&at);
  posix_spawnattr_setflags(&at, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&at, 0);
  sigset_t none, dfl;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&at, &none);
  sigemptyset(&dfl);
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&dfl, s);
  posix_spawnattr_setsigdefault(&at, &dfl);
  int rc = posix_spawn(&t.pid, argv[0], &fa, &at, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&at);
  t.run.started = rc == 0;
  if (!t.run.started) t.done = true;
}

void end_task(Task& t, bool kill_it) {
  if (kill_it) {
    kill(-t.pid, SIGKILL);
    kill(t.pid, SIGKILL);
    while (waitpid(t.pid, &t.run.status, 0) < 0 && errno == EINTR) {
    }
    t.run.timed_out = true;
  }
  t.done = true;
  read_file(t.dir + "/console.out", t.run.out);
  read_file(t.dir + "/console.err", t.run.err);
}

// Runs the tasks, at most `at_once` at a time, each to its end or to the
// deadline, when those still running are killed and the rest not started.
void run_tasks(std::vector<Task>& tasks, std::size_t at_once, double deadline) {
  std::size_t next = 0, running = 0;
  for (int ms = 1;;) {
    while (running < at_once && next < tasks.size() && now() < deadline) {
      start_task(tasks[next]);
      if (tasks[next++].run.started) ++running;
    }
    if (running == 0) break;
    bool late = now() >= deadline;
    bool ended = false;
    for (Task& t : tasks) {
      if (t.done || !t.run.started) continue;
      pid_t w = waitpid(t.pid, &t.run.status, WNOHANG);
      if (w == t.pid || (w < 0 && errno == ECHILD)) {
        end_task(t, false);
      } else if (late) {
        end_task(t, true);
      } else {
        continue;
      }
      --running;
      ended = true;
    }
    if (late) {
      for (; next < tasks.size(); ++next) tasks[next].run.timed_out = true;
    }
    if (ended) {
      ms = 1;
      continue;
    }
    usleep(static_cast<useconds_t>(ms) * 1000);
    ms = std::min(ms * 2, 20);
  }
}

Run run_worker(const std::vector<std::string>& args, const std::string& dir, double deadline) {
  std::vector<Task> one(1);
  one[0].args = args;
  one[0].dir = dir;
  run_tasks(one, 1, deadline);
  return one[0].run;
}

// QORONDEL's error boxes and warnings, read as qorbatch reads them.
qorbatch::WorkerReport report_of(const Run& r) {
  qorbatch::WorkerReport rep;
  const std::string* streams[] = {&r.out, &r.err};
  for (int k = 0; k < 2; ++k) {
    std::string_view s = *streams[k];
    while (!s.empty()) {
      std::size_t nl = s.find('\n');
      rep.line(s.substr(0, nl), k == 1);
      s.remove_prefix(nl == std::string_view::npos ? s.size() : nl + 1);
    }
  }
  return rep;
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

// What a QORONDEL run in dir on source, its outputs named stem, gave: the
// embosser file's bytes, or false with the answer to give.
bool qorondel_result(const Config& cfg, const Run& r, const std::string& dir, const std::string& source,
                     const std::string& stem, const std::string& shown, std::string& emb,
                     qorbatch::WorkerReport& rep, Answer& fail) {
  if (!r.started) {
    fail = failure(500, "QORONDEL could not be started");
    return false;
  }
  if (r.timed_out) {
    fail = failure(500, "The document took longer than the time limit (" +
                            std::to_string(static_cast<int>(cfg.time_limit)) + " s) and was stopped");
    return false;
  }
  rep = report_of(r);
  auto own = [&](std::string m) {
    return replace_all(replace_all(m, dir + "/" + source, shown), "./" + source, shown);
  };
  if (rep.errors() > 0) {
    fail = failure(500, own(rep.first_error()));
    return false;
  }
  if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) {
    fail = failure(500, WIFEXITED(r.status)
                            ? "QORONDEL ended with status " + std::to_string(WEXITSTATUS(r.status))
                            : "QORONDEL was stopped by signal " + std::to_string(WTERMSIG(r.status)));
    return false;
  }
  std::string names;
  read_file(dir + "/QORNAMES.FIL", names);
  names = names.substr(0, names.find_first_of("\r\n"));
  std::string name = fs::path(names).filename().string();
  if (name.rfind(stem + ".", 0) != 0 || !read_file(dir + "/" + name, emb)) {
    fail = failure(500, "QORONDEL wrote no embosser file");
    return false;
  }
  return true;
}

// Workers of one request at once: the paragraphs' runs beside the
// document's own, without one request taking every core.
constexpr std::size_t kRunsAtOnce = 4;

// At most this many units, so that the runs that place them stay within
// about 64 MB of text read, whatever the document's size.
std::size_t max_units_for(std::size_t bytes) {
  std::size_t n = (64u << 20) / (bytes + 1);
  return std::clamp<std::size_t>(n, 1, 64);
}

// The runs that place each unit on the braille pages: the text up to the
// end of each unit but the last, laid out alone in a folder of its own
// (QORONDEL writes its QORNAMES.FIL where it runs).
bool prefix_tasks(const Config& cfg, const std::string& dir, const std::string& settings,
                  const std::vector<Unit>& units, std::vector<Task>& tasks) {
  std::string prefix;
  for (std::size_t k = 0; k + 1 < units.size(); ++k) {
    prefix += units[k].source;
    Task t;
    t.dir = dir + "/p" + std::to_string(k);
    if (mkdir(t.dir.c_str(), 0700) != 0 || !write_new_file(t.dir + "/prefix.txt", prefix) ||
        !write_new_file(t.dir + "/QORBRL.LST", settings))
      return false;
    t.args = qorondel_args(cfg, "prefix.txt", "prefix");
    tasks.push_back(std::move(t));
  }
  return true;
}

// Each unit beside the pages from the end of the one before it to its own
// end, as counted in its run; a run that failed or was stopped leaves its
// unit where the one before it ends.
void place_units(const Config& cfg, const std::vector<Task>& runs, std::vector<Unit>& units, int total) {
  std::vector<int> ends(units.size(), total);
  for (std::size_t k = 0; k + 1 < units.size(); ++k) {
    int prev = k == 0 ? 1 : ends[k - 1];
    ends[k] = prev;
    std::string emb;
    qorbatch::WorkerReport rep;
    Answer fail;
    if (k < runs.size() &&
        qorondel_result(cfg, runs[k].run, runs[k].dir, "prefix.txt", "prefix", "", emb, rep, fail))
      ends[k] = std::clamp(count_pages(emb), prev, total);
  }
  for (std::size_t k = 0; k < units.size(); ++k) {
    units[k].first = k == 0 ? 1 : std::min(ends[k - 1], total);
    units[k].last = std::max(units[k].first, ends[k]);
  }
}

std::string pages_json(const Settings& s, const std::vector<std::vector<std::string>>& pages,
                       const std::vector<Unit>& units, const qorbatch::WorkerReport& rep) {
  std::string j = "{\"settings\":{\"code\":" + json_string(s.code) +
                  ",\"grade\":" + std::to_string(s.grade) + ",\"width\":" + std::to_string(s.width) +
                  ",\"length\":" + std::to_string(s.length) + ",\"header\":" + std::to_string(s.header) +
                  "},\"pages\":[";
  for (std::size_t p = 0; p < pages.size(); ++p) {
    j += p ? ",[" : "[";
    for (std::size_t l = 0; l < pages[p].size(); ++l) j += (l ? "," : "") + json_string(pages[p][l]);
    j += "]";
  }
  j += "],\"units\":[";
  for (std::size_t k = 0; k < units.size(); ++k) {
    const Unit& u = units[k];
    j += std::string(k ? "," : "") + "{\"text\":" + json_string(u.text) + ",\"print\":[";
    for (std::size_t i = 0; i < u.print.size(); ++i) j += (i ? "," : "") + json_string(u.print[i]);
    j += "],\"first\":" + std::to_string(u.first) + ",\"last\":" + std::to_string(u.last) + "}";
  }
  j += "],\"warnings\":" + std::to_string(rep.warnings()) + ",\"firstWarnings\":[";
  for (std::size_t i = 0; i < rep.first_warnings().size(); ++i)
    j += (i ? "," : "") + json_string(rep.first_warnings()[i]);
  return j + "]}";
}

}  // namespace

Answer render(const Config& cfg, std::string_view document, std::string_view client_name,
              const Settings& s, Want want) {
  const double deadline = now() + cfg.time_limit;
  const std::string shown = shown_name(client_name);
  const std::string ext = document_extension(client_name);
  if (ext.empty())
    return failure(415, "Cannot read " + shown +
                            ": choose plain text, Markdown, HTML, EPUB, DAISY XML or Word (.docx)");
  PrivateFolder folder(cfg.tmp_base);
  const std::string& dir = folder.path;
  const std::string source = "document" + ext;
  const std::string settings =
      settings_file_text(s.code == "ueb" ? cfg.base_ueb : cfg.base_seb, s, want == Want::pef);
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
    if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0) {
      std::string msg = r.err.substr(0, r.err.find('\n'));
      if (msg.rfind("qorimport: ", 0) == 0) msg.erase(0, 11);
      msg = replace_all(msg, "./" + source, shown);
      return failure(415, msg.empty() ? "Cannot read " + shown : msg);
    }
    if (want == Want::pages) read_file(dir + "/coded.txt", text);
    unlink((dir + "/coded.txt").c_str());
  } else if (want == Want::pages) {
    text = std::string(document);
  }

  // The document's run, and for the pages the runs that place its
  // paragraphs, a few at a time.
  std::vector<Task> tasks(1);
  tasks[0].args = qorondel_args(cfg, source, "document");
  tasks[0].dir = dir;
  std::vector<Unit> units;
  if (want == Want::pages) {
    units = split_units(text, max_units_for(text.size()));
    if (!prefix_tasks(cfg, dir, ext == ".txt" ? settings : coded_text_settings(settings), units, tasks))
      return cannot();
  }
  run_tasks(tasks, kRunsAtOnce, deadline);
  std::string emb;
  qorbatch::WorkerReport rep;
  Answer fail;
  if (!qorondel_result(cfg, tasks[0].run, dir, source, "document", shown, emb, rep, fail)) return fail;

  Answer a;
  if (want == Want::brf) {
    a.body = std::move(emb);
    a.content_type = "application/octet-stream";
    return a;
  }
  if (want == Want::pef) {
    if (!read_file(dir + "/document.pef", a.body)) return failure(500, "QORONDEL wrote no PEF file");
    a.content_type = "application/x-pef+xml";
    return a;
  }
  auto pages = braille_pages(emb);
  tasks.erase(tasks.begin());
  place_units(cfg, tasks, units, static_cast<int>(pages.size()));
  a.body = pages_json(s, pages, units, rep);
  a.content_type = "application/json";
  return a;
}

}  // namespace qorstudio
