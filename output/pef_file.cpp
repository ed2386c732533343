// The PEF conversion from file to file, for brlpef and for QORONDEL.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "bounded.h"
#include "diagnostics.h"
#include "files.h"
#include "pef.h"
#include "shared.h"

namespace {

void set_err(std::string* err, std::string msg) {
  if (err != nullptr) *err = std::move(msg);
}

// Compares device and inode, so two spellings or links of one file count as the same. If either
// name can't be looked up, as with an output not yet made, the answer is false.
bool same_file(const std::string& a, const char* b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Drops the folder, then only the last extension: "a/book.v1.emb" gives "book.v1". A leading dot
// is kept, so ".emb" stays whole.
std::string base_name(std::string_view name) {
  std::size_t slash = name.find_last_of("/\\");
  std::string base(slash == std::string_view::npos ? name : name.substr(slash + 1));
  std::size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.erase(dot);
  return base;
}

}  // namespace

bool pef_convert(const char* in_name, const char* out_name, const pef_options& given, std::string* err) {
  // The date first: a day the format cannot hold writes nothing.
  pef_options opt = given;
  if (!pef_book_date(given, &opt.date, err)) return false;
  FILE* in = qor::open_file(in_name, "rb");
  if (in == nullptr) {
    // A FIFO, a device or a folder is never read; the system's text for the
    // refusal ("No such device") would not say so.
    set_err(err, errno == qor::kNotRegularFile ? std::string(in_name) + " is not a regular file; not read"
                                               : std::string("cannot open ") + in_name + ": " + std::strerror(errno));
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
  // Under a private name, renamed into place when complete; never through
  // a link or into a FIFO planted under the name.
  std::string refused;
  FILE* out = qor::create_output(out_name, false, false, &refused);
  if (out == nullptr) {
    set_err(err, refused.empty() ? std::string("cannot create ") + out_name + ": " + std::strerror(errno)
                                 : refused);
    std::fclose(in);
    return false;
  }
  bool ok = pef_write(in, book, opt, out, &why);
  std::fclose(in);
  if (!ok) {
    qor::discard_output(out);
  } else if (!qor::commit_output(out, &why)) {
    ok = false;
  }
  if (!ok) set_err(err, std::string(out_name) + ": " + why);
  return ok;
}

std::string pef_title_from_name(std::string_view name) { return base_name(name); }

int QO_WritePefBook(const char* embname, const BrailleBook& model, const pef_document_meta& meta) {
  pef_options opt;
  opt.title = meta.title.empty() ? base_name(embname) : meta.title;
  opt.creator = meta.creator;
  opt.publisher = meta.publisher;
  opt.source = meta.source;
  std::string err;
  // A language tag whose first part is a language (two or three letters);
  // anything else ("C", a locale's name) leaves the default.
  const std::size_t first = meta.language.find('-');
  const std::size_t primary = first == std::string::npos ? meta.language.size() : first;
  if (primary >= 2 && primary <= 3 && pef_check_language(meta.language, &err)) opt.language = meta.language;
  err.clear();
  opt.cols = model.width;
  opt.rows = model.length;
  const std::string out_name = pef_name_beside(embname);
  std::string refused;
  FILE* out = nullptr;
  bool ok = pef_book_date(opt, &opt.date, &err);
  if (ok) {
    out = qor::create_output(out_name.c_str(), false, false, &refused);
    if (out == nullptr) {
      err = refused.empty() ? "cannot create " + out_name + ": " + std::strerror(errno) : refused;
      ok = false;
    }
  }
  if (ok) {
    std::string why;
    ok = pef_write_book(model, opt, out, &why);
    if (!ok) {
      qor::discard_output(out);
    } else if (!qor::commit_output(out, &why)) {
      ok = false;
    }
    if (!ok) err = out_name + ": " + why;
  }
  if (ok) return 1;
  format_bounded(errmsg, sizeof errmsg, "PEF file not written: %s", err.c_str());
  qor::report(qor::Code::pef_not_written, errmsg, "QO_WritePef");
  return 0;
}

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
  qor::report(qor::Code::pef_not_written, errmsg, "QO_WritePef");
  return 0;
}
