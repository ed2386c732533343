// The web server: the page's own files from memory, the form endpoints
// (three for a document, /print for braille read back), nothing else.
// No path of a request ever names a file on disk.
#include <arpa/inet.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <semaphore>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "connection.h"
#include "paths.h"
#include "studio.h"
#include "version.h"

extern const unsigned char studio_html[], studio_css[], studio_js[];
extern const std::size_t studio_html_size, studio_css_size, studio_js_size;
extern const unsigned char studio_reader_js[];
extern const std::size_t studio_reader_js_size;

namespace qorstudio {

namespace {

constexpr std::size_t kUploadLimit = 20u << 20;
// A request's bytes beyond its document: headers, the form's framing, the
// other fields, chunk sizes.
constexpr std::size_t kRequestOverhead = 1u << 20;
// Connections served at once, and requests rendered at once (each running
// up to four workers); the rest wait their turn.
constexpr std::size_t kConnections = 128;
constexpr std::ptrdiff_t kRendersAtOnce = 8;

const char* const kUsage =
    "usage: qorstudio [--port N] [--host ADDR] [--time-limit SECONDS] [--request-time SECONDS]\n"
    "Serves the braille studio at http://127.0.0.1:8040/ (port 0: any free port, printed).\n"
    "  --port N                the port (default 8040)\n"
    "  --host ADDR             the address to listen on (default 127.0.0.1)\n"
    "  --time-limit SECONDS    seconds a request may take (default 60)\n"
    "  --request-time SECONDS  seconds a client has to send a request, and to take its answer (default 30)\n"
    "  -h, --help              this text\n"
    "  --version               the version\n";

bool loopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

bool wildcard(const std::string& host) { return host.empty() || host == "0.0.0.0" || host == "::"; }

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The names a request may give in Host for the studio, each with its port:
// the address it listens on (and localhost beside 127.0.0.1). On a wildcard
// address, any address literal of the machine; never any other DNS name, so
// that a page whose name is rebound to this machine is still refused.
struct Authority {
  std::vector<std::string> names;  // "127.0.0.1:8040", "localhost:8040", "[::1]:8040"
  bool any_literal = false;
  int port = 0;

  bool allows(const std::string& host_header) const {
    const std::string h = lower(host_header);
    for (const std::string& n : names)
      if (h == n || (port == 80 && h + ":80" == n)) return true;
    if (!any_literal) return false;
    const std::string suffix = ":" + std::to_string(port);
    if (h.size() <= suffix.size() || h.compare(h.size() - suffix.size(), suffix.size(), suffix) != 0) return false;
    std::string addr = h.substr(0, h.size() - suffix.size());
    unsigned char buf[16];
    if (addr.size() > 2 && addr.front() == '[' && addr.back() == ']')
      return inet_pton(AF_INET6, addr.substr(1, addr.size() - 2).c_str(), buf) == 1;
    return inet_pton(AF_INET, addr.c_str(), buf) == 1;
  }
};

Authority authority_for(const std::string& host, int port) {
  Authority a;
  a.port = port;
  const std::string p = ":" + std::to_string(port);
  const std::string h = lower(host);
  a.any_literal = wildcard(h);
  a.names.push_back((h.find(':') != std::string::npos ? "[" + h + "]" : h) + p);
  if (h == "127.0.0.1" || h == "::1" || a.any_literal) a.names.push_back("localhost" + p);
  return a;
}

// A header value as it may be shown in a message.
std::string shown_value(const std::string& v) {
  std::string out;
  for (char c : v.substr(0, 80))
    if (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F) out += c;
  return out;
}

void refuse(httplib::Response& res, int status, const std::string& message) {
  res.status = status;
  res.set_header("Connection", "close");
  res.set_content(message + "\n", "text/plain; charset=utf-8");
  if (ConnectionState* c = current_connection()) c->close = true;
}

// Only the studio's own page may use it: a request naming another host
// (a page on a name rebound to this machine) is misdirected, and a form
// from another origin is forbidden. Browsers send Origin with every POST.
httplib::Server::HandlerResponse guard(const Authority& auth, const httplib::Request& req,
                                       httplib::Response& res) {
  using R = httplib::Server::HandlerResponse;
  const std::string host = req.get_header_value("Host");
  if (req.get_header_value_count("Host") != 1 || !auth.allows(host)) {
    refuse(res, 421, "This is the braille studio at http://" + auth.names.front() +
                         "/ and answers no other name (the request was for \"" + shown_value(host) + "\")");
    return R::Handled;
  }
  if (req.method == "GET" || req.method == "HEAD") return R::Unhandled;
  const std::string origin = req.get_header_value("Origin");
  bool own = false;
  if (req.has_header("Origin")) {
    const std::string o = lower(origin);
    for (const std::string& n : auth.names) own = own || o == "http://" + n;
    own = own || (o.rfind("http://", 0) == 0 && auth.any_literal && auth.allows(o.substr(7)));
  } else {
    own = req.get_header_value("Sec-Fetch-Site") == "same-origin";
  }
  if (!own) {
    refuse(res, 403, "Forbidden: the studio takes documents only from its own page at http://" +
                         auth.names.front() + "/ (the form came from " +
                         (req.has_header("Origin") ? "\"" + shown_value(origin) + "\"" : "no named origin") + ")");
    return R::Handled;
  }
  const std::string length = req.get_header_value("Content-Length");
  if (!length.empty() && length.find_first_not_of("0123456789") == std::string::npos &&
      (length.size() > 12 || std::stoull(length) > kUploadLimit + kRequestOverhead)) {
    refuse(res, 413, "The document is larger than the 20 MB limit");
    return R::Handled;
  }
  return R::Unhandled;
}

// False only when the file cannot be opened, and out is then untouched; an empty file gives true
// and an empty string.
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
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
  std::string stem = client_name.substr(client_name.find_last_of("/\\") + 1);
  stem = stem.substr(0, stem.rfind('.'));
  std::string out;
  // The cut to 60 bytes comes before the filter, so dropped characters count towards it.
  // "C:\docs\My report.v2.docx" has the stem "My report.v2" and ends as "Myreportv2.brf".
  for (char c : stem.substr(0, 60))
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
      out += c;
  return (out.empty() ? "document" : out) + ext;
}

// Renders at once: a request waits for its turn up to the time limit.
std::counting_semaphore<> g_renders(kRendersAtOnce);

// The form's fields as they arrive, the document's bytes counted against
// the upload limit whatever the transfer's framing.
void answer(const Config& cfg, const httplib::Request& req, httplib::Response& res,
            const httplib::ContentReader& reader, Want want) {
  if (!req.is_multipart_form_data()) {
    refuse(res, 400, "Bad form: send multipart/form-data with the document in the field 'document'");
    return;
  }
  std::vector<httplib::MultipartFormData> parts;
  std::size_t total = 0;
  bool over = false;
  bool whole = reader(
      [&](const httplib::MultipartFormData& part) {
        if (parts.size() == 16) return false;
        parts.push_back(part);
        return true;
      },
      [&](const char* data, std::size_t n) {
        total += n;
        if (total > kUploadLimit) {
          over = true;
          return false;
        }
        parts.back().content.append(data, n);
        return true;
      });
  const ConnectionState* conn = current_connection();
  if (over || (conn != nullptr && conn->over_limit)) {
    refuse(res, 413, "The document is larger than the 20 MB limit");
    return;
  }
  if (conn != nullptr && conn->timed_out) {
    refuse(res, 408, "The document was not received in time");
    return;
  }
  if (!whole) {
    refuse(res, 400, "Bad form: the upload is not a whole multipart/form-data body");
    return;
  }
  auto field = [&](const char* name) -> const httplib::MultipartFormData* {
    for (const auto& p : parts)
      if (p.name == name) return &p;
    return nullptr;
  };
  const httplib::MultipartFormData* doc = field("document");
  if (doc == nullptr) {
    refuse(res, 400, "Bad form: send multipart/form-data with the document in the field 'document'");
    return;
  }
  std::map<std::string, std::string> fields;
  for (const char* f : {"code", "grade", "width", "length", "header", "coded"})
    if (const auto* p = field(f)) fields[f] = p->content;
  Settings s;
  std::string error;
  if (!parse_settings(fields, s, error)) {
    res.status = 400;
    res.set_content("Bad form: " + error + "\n", "text/plain; charset=utf-8");
    return;
  }
  if (!g_renders.try_acquire_for(std::chrono::duration<double>(cfg.time_limit))) {
    res.status = 503;
    res.set_content("The studio is busy with other documents: try again in a moment\n", "text/plain; charset=utf-8");
    return;
  }
  Answer a = want == Want::print ? render_print(cfg, doc->content, doc->filename, s)
                                 : render(cfg, doc->content, doc->filename, s, want);
  g_renders.release();
  res.status = a.status;
  res.set_header("Cache-Control", "no-store");
  if (a.status == 200 && want != Want::pages && want != Want::print)
    res.set_header("Content-Disposition", "attachment; filename=\"" +
                                              download_name(doc->filename, want == Want::pef ? ".pef" : ".brf") +
                                              "\"");
  if (a.file == nullptr) {
    res.set_content(a.body, a.content_type.c_str());
    return;
  }
  // A file answer goes out a piece at a time from its open file.
  std::shared_ptr<AnswerFile> file = a.file;
  res.set_content_provider(
      file->size, a.content_type.c_str(),
      [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        char buf[65536];
        ssize_t n = pread(file->fd, buf, std::min(length, sizeof buf), static_cast<off_t>(offset));
        return n > 0 && sink.write(buf, static_cast<std::size_t>(n));
      },
      [file](bool) mutable { file.reset(); });
}

}  // namespace

const std::vector<Asset>& assets() {
  static const std::vector<Asset> list = {
      {"/", "text/html; charset=utf-8", studio_html, studio_html_size},
      {"/studio.css", "text/css; charset=utf-8", studio_css, studio_css_size},
      {"/studio.js", "text/javascript; charset=utf-8", studio_js, studio_js_size},
      {"/reader.js", "text/javascript; charset=utf-8", studio_reader_js, studio_reader_js_size},
  };
  return list;
}

int qorstudio_main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  int port = 8040;
  double time_limit = 60;
  double request_time = 30;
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
    } else if (a == "--request-time" && number(1, 3600, v)) {
      request_time = v;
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
  cfg.brlproof = progdir + "/brlproof";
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
  // The format codes, by which the print beside the braille is read.
  if (!read_whole(progdir + "/QOBEMBFC.TAB", cfg.format_codes)) {
    std::fprintf(stderr, "qorstudio: QOBEMBFC.TAB missing in %s\n", progdir.c_str());
    return 1;
  }
  // Under TMPDIR when its name leaves room in QORONDEL's 80-character names.
  const char* t = std::getenv("TMPDIR");
  cfg.tmp_base = t != nullptr && t[0] == '/' && std::strlen(t) <= 40 ? t : "/tmp";
  while (cfg.tmp_base.size() > 1 && cfg.tmp_base.back() == '/') cfg.tmp_base.pop_back();
  // What a studio killed outright left there.
  remove_stale_folders(cfg.tmp_base);

  signal(SIGPIPE, SIG_IGN);
  // Control-C and SIGTERM stop the server through one thread of its own, so
  // that requests in flight finish and remove their folders; every other
  // thread keeps them blocked (workers start with none blocked).
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
  ConnectionLimits limits;
  limits.request_time = std::chrono::milliseconds(static_cast<long long>(request_time * 1000));
  limits.idle = std::min(limits.idle, limits.request_time);
  limits.request_bytes = kUploadLimit + kRequestOverhead;
  StudioServer svr(limits);
  svr.new_task_queue = [] { return new ConnectionThreads(kConnections); };
  svr.set_payload_max_length(kUploadLimit + kRequestOverhead);
  svr.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
  Authority auth;
  svr.set_pre_routing_handler(
      [&auth](const httplib::Request& req, httplib::Response& res) { return guard(auth, req, res); });
  for (const Asset& as : assets())
    svr.Get(as.path, [&as](const httplib::Request&, httplib::Response& res) {
      res.set_header("Content-Security-Policy",
                     "default-src 'self'; object-src 'none'; frame-ancestors 'none'");
      res.set_content(reinterpret_cast<const char*>(as.data), as.size, as.content_type);
    });
  const std::pair<const char*, Want> posts[] = {{"/brf", Want::brf}, {"/pef", Want::pef}, {"/pages", Want::pages},
                                           {"/print", Want::print}};
  for (const auto& [path, want] : posts) {
    Want w = want;
    svr.Post(path, [&cfg, w](const httplib::Request& req, httplib::Response& res,
                             const httplib::ContentReader& reader) { answer(cfg, req, res, reader, w); });
  }
  // A status without a body of its own gets a plain message.
  svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty()) return;
    // A request cut off at its deadline, whatever part of it was missing.
    if (const ConnectionState* c = current_connection(); c != nullptr && (c->timed_out || c->over_limit))
      res.status = c->over_limit ? 413 : 408;
    const char* msg = res.status == 413   ? "The document is larger than the 20 MB limit"
                      : res.status == 404 ? "Not found"
                      : res.status == 400 ? "Bad request"
                      : res.status == 408 ? "The request was not received in time"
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
  auth = authority_for(host, bound);
  std::thread([&svr, stops] {
    int sig = 0;
    sigwait(&stops, &sig);
    // A stop asked for before the listening has begun would do nothing.
    while (!svr.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    svr.stop_now();
  }).detach();
  std::printf("qorstudio: http://%s:%d/\n", host.find(':') != std::string::npos ? ("[" + host + "]").c_str() : host.c_str(), bound);
  std::fflush(stdout);
  return svr.listen_after_bind() ? 0 : 1;
}

}  // namespace qorstudio

int main(int argc, char** argv) { return qorstudio::qorstudio_main(argc, argv); }
