// The PEF conversion from file to file, for brlpef and for QORONDEL.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "bounded.h"
#include "files.h"
#include "pef.h"
#include "shared.h"

namespace {

void set_err(std::string* err, std::string msg) {
  if (err != nullptr) *err = std::move(msg);
}

bool same_file(const std::string& a, const char* b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A new file beside name that nobody else holds: created exclusively, so an
// entry planted under the temporary name (a link among them) is never
// written through.
FILE* create_beside(const std::string& name, std::string& tmp) {
  for (int n = 0; n < 100; ++n) {
    tmp = name + ".tmp" + std::to_string(static_cast<long>(getpid())) + "-" + std::to_string(n);
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      FILE* f = fdopen(fd, "wb");
      if (f == nullptr) {
        int e = errno;
        close(fd);
        unlink(tmp.c_str());
        errno = e;
      }
      return f;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

std::string base_name(std::string_view name) {
  std::size_t slash = name.find_last_of("/\\");
  std::string base(slash == std::string_view::npos ? name : name.substr(slash + 1));
  std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base;
}

}  // namespace

bool pef_convert(const char* in_name, const char* out_name, const pef_options& opt, std::string* err) {
  FILE* in = qor::open_file(in_name, "rb");
  if (in == nullptr) {
    set_err(err, std::string("cannot open ") + in_name + ": " + std::strerror(errno));
    return false;
  }
  const bool to_stdout = std::strcmp(out_name, "-") == 0;
  if (!to_stdout && same_file(qor::find_existing(in_name), out_name)) {
    std::fclose(in);
    set_err(err, std::string(out_name) + " is the embosser file; name another output");
    return false;
  }
  pef_book book;
  std::string why;
  if (!pef_scan(in, book, &why) || !pef_plan(book, opt, &why)) {
    std::fclose(in);
    set_err(err, std::string(in_name) + ": " + why);
    return false;
  }
  if (to_stdout) {
    bool ok = pef_write(in, book, opt, stdout, &why);
    std::fclose(in);
    if (!ok) set_err(err, why);
    return ok;
  }
  std::string tmp;
  FILE* out = create_beside(out_name, tmp);
  if (out == nullptr) {
    set_err(err, std::string("cannot create ") + out_name + ": " + std::strerror(errno));
    std::fclose(in);
    return false;
  }
  bool ok = pef_write(in, book, opt, out, &why);
  std::fclose(in);
  if (std::fclose(out) != 0 && ok) {
    ok = false;
    why = std::string("write error: ") + std::strerror(errno);
  }
  if (ok && std::rename(tmp.c_str(), out_name) != 0) {
    ok = false;
    why = std::string("cannot rename into place: ") + std::strerror(errno);
  }
  if (!ok) {
    unlink(tmp.c_str());
    set_err(err, std::string(out_name) + ": " + why);
  }
  return ok;
}

std::string pef_title_from_name(std::string_view name) { return base_name(name); }

int QO_WritePef(const char* embname, unsigned width, unsigned length, bool duplex,
                const std::vector<std::size_t>& volumes) {
  pef_options opt;
  opt.duplex = duplex;
  opt.volumes = volumes;
  opt.title = base_name(embname);
  opt.cols = width;
  opt.rows = length;
  std::string err;
  if (pef_convert(embname, pef_name_beside(embname).c_str(), opt, &err)) return 1;
  format_bounded(errmsg, sizeof errmsg, "PEF file not written: %s", err.c_str());
  QOR_Error(errmsg, "QO_WritePef", -1, -1);
  return 0;
}
