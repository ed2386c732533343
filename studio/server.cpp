// The web server: the page's own files from memory, the three form
// endpoints, nothing else. No path of a request ever names a file on disk.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "paths.h"
#include "studio.h"
#include "version.h"

extern const unsigned char studio_html[], studio_css[], studio_js[];
extern const std::size_t studio_html_size, studio_css_size, studio_js_size;

namespace qorstudio {

namespace {

constexpr std::size_t kUploadLimit = 20u << 20;

const char* const kUsage =
    "usage: qorstudio [--port N] [--host ADDR] [--time-limit SECONDS]\n"
    "Serves the braille studio at http://127.0.0.1:8040/ (port 0: any free port, printed).\n"
    "  --port N              the port (default 8040)\n"
    "  --host ADDR           the address to listen on (default 127.0.0.1)\n"
    "  --time-limit SECONDS  seconds a request may take (default 60)\n"
    "  -h, --help            this text\n"
    "  --version             the version\n";

bool loopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

bool read_whole(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return true;
}

// The download's name: the client's name with the file's own extension,
// kept to letters, digits, '-' and '_' (it is a header value, never a path).
std::string download_name(const std::string& client_name, const char* ext) {
  std::string stem = client_name.substr(client_name.find_last_of("/\\") + 1);
  stem = stem.substr(0, stem.rfind('.'));
  std::string out;
  for (char c : stem.substr(0, 60))
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
      out += c;
  return (out.empty() ? "document" : out) + ext;
}

void answer(const Config& cfg, const httplib::Request& req, httplib::Response& res, Want want) {
  if (!req.is_multipart_form_data() || !req.has_file("document")) {
    res.status = 400;
    res.set_content("Bad form: send multipart/form-data with the document in the field 'document'\n",
                    "text/plain; charset=utf-8");
    return;
  }
  std::map<std::string, std::string> fields;
  for (const char* f : {"code", "grade", "width", "length", "header"})
    if (req.has_file(f)) fields[f] = req.get_file_value(f).content;
  Settings s;
  std::string error;
  if (!parse_settings(fields, s, error)) {
    res.status = 400;
    res.set_content("Bad form: " + error + "\n", "text/plain; charset=utf-8");
    return;
  }
  const httplib::MultipartFormData doc = req.get_file_value("document");
  Answer a = render(cfg, doc.content, doc.filename, s, want);
  res.status = a.status;
  if (a.status == 200 && want != Want::pages)
    res.set_header("Content-Disposition", "attachment; filename=\"" +
                                              download_name(doc.filename, want == Want::pef ? ".pef" : ".brf") +
                                              "\"");
  res.set_header("Cache-Control", "no-store");
  res.set_content(a.body, a.content_type.c_str());
}

}  // namespace

const std::vector<Asset>& assets() {
  static const std::vector<Asset> list = {
      {"/", "text/html; charset=utf-8", studio_html, studio_html_size},
      {"/studio.css", "text/css; charset=utf-8", studio_css, studio_css_size},
      {"/studio.js", "text/javascript; charset=utf-8", studio_js, studio_js_size},
  };
  return list;
}

int qorstudio_main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int port = 8040;
  double time_limit = 60;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto number = [&](double low, double high, double& v) {
      char* end = nullptr;
      v = i + 1 < argc ? std::strtod(argv[++i], &end) : -1;
      return end != nullptr && *end == '\0' && v >= low && v <= high;
    };
    double v = 0;
    if (a == "--port" && number(0, 65535, v) && v == static_cast<int>(v)) {
      port = static_cast<int>(v);
    } else if (a == "--time-limit" && number(1, 3600, v)) {
      time_limit = v;
    } else if (a == "--host" && i + 1 < argc) {
      host = argv[++i];
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--version") {
      std::puts("qorstudio (QORONDEL suite) " QOR_SUITE_VERSION);
      return 0;
    } else {
      std::fprintf(stderr, "qorstudio: bad argument %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  std::string exe;
  if (!qor::program_path(exe)) {
    std::fprintf(stderr, "qorstudio: cannot tell the program's folder\n");
    return 1;
  }
  const std::string progdir = std::filesystem::path(exe).parent_path().string();
  Config cfg;
  cfg.qorondel = progdir + "/QORONDEL";
  cfg.qorimport = progdir + "/qorimport";
  cfg.time_limit = time_limit;
  for (const std::string& p : {cfg.qorondel, cfg.qorimport})
    if (access(p.c_str(), X_OK) != 0) {
      std::fprintf(stderr, "qorstudio: %s not found beside qorstudio\n", p.c_str());
      return 1;
    }
  if (!read_whole(progdir + "/QORBRL.LST", cfg.base_seb) || !read_whole(progdir + "/QORUEB.LST", cfg.base_ueb)) {
    std::fprintf(stderr, "qorstudio: QORBRL.LST or QORUEB.LST missing in %s\n", progdir.c_str());
    return 1;
  }
  // Under TMPDIR when its name leaves room in QORONDEL's 80-character names.
  const char* t = std::getenv("TMPDIR");
  cfg.tmp_base = t != nullptr && t[0] == '/' && std::strlen(t) <= 40 ? t : "/tmp";
  while (cfg.tmp_base.size() > 1 && cfg.tmp_base.back() == '/') cfg.tmp_base.pop_back();

  signal(SIGPIPE, SIG_IGN);
  // Control-C and SIGTERM stop the server through one thread of its own, so
  // that requests in flight finish and remove their folders; every other
  // thread keeps them blocked (workers start with none blocked).
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  httplib::Server svr;
  svr.new_task_queue = [] { return new httplib::ThreadPool(16); };
  svr.set_payload_max_length(kUploadLimit);
  svr.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
  svr.set_read_timeout(30, 0);
  svr.set_write_timeout(30, 0);
  for (const Asset& as : assets())
    svr.Get(as.path, [&as](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Security-Policy",
                     "default-src 'self'; object-src 'none'; frame-ancestors 'none'");
      res.set_content(reinterpret_cast<const char*>(as.data), as.size, as.content_type);
    });
  const std::pair<const char*, Want> posts[] = {{"/brf", Want::brf}, {"/pef", Want::pef}, {"/pages", Want::pages}};
  for (const auto& [path, want] : posts) {
    Want w = want;
    svr.Post(path, [&cfg, w](const httplib::Request& req, httplib::Response& res) { answer(cfg, req, res, w); });
  }
  // A status without a body of its own gets a plain message.
  svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    const char* msg = res.status == 413   ? "The document is larger than the 20 MB limit"
                      : res.status == 404 ? "Not found"
                      : res.status == 400 ? "Bad request"
                                          : "The request could not be served";
    res.set_content(std::string(msg) + "\n", "text/plain; charset=utf-8");
  });
  if (!loopback(host))
    std::fprintf(stderr,
                 "qorstudio: warning: listening on %s, not only on this machine: anyone who can reach "
                 "it can use the studio\n",
                 host.c_str());
  int bound = port == 0 ? svr.bind_to_any_port(host) : (svr.bind_to_port(host, port) ? port : -1);
  if (bound < 0) {
    std::fprintf(stderr, "qorstudio: cannot listen on %s port %d\n", host.c_str(), port);
    return 1;
  }
  std::thread([&svr, stops] {
    int sig = 0;
    sigwait(&stops, &sig);
    svr.stop();
  }).detach();
  std::printf("qorstudio: http://%s:%d/\n", host.find(':') != std::string::npos ? ("[" + host + "]").c_str() : host.c_str(), bound);
  std::fflush(stdout);
  return svr.listen_after_bind() ? 0 : 1;
}

}  // namespace qorstudio

int main(int argc, char** argv) { return qorstudio::qorstudio_main(argc, argv); }
