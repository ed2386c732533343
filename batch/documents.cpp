// The command line, the list of documents and the names their outputs get.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "batch.h"
#include "chars.h"
#include "shared.h"

namespace qorbatch {

namespace fs = std::filesystem;

const char* const kDocumentExtensions[] = {"txt",  "md",    "markdown", "htm",  "html",
                                           "xhtml", "epub", "xml",      "docx", "odt", nullptr};

const char* usage_text() {
  return "usage: qorbatch [-j N] [--out DIR] [/CSname] [/CBname] DOCUMENT-OR-FOLDER...\n"
         "  -j N, --jobs N  N documents at once (default: one per core)\n"
         "  --out DIR  folder for the outputs (default: the current one; made if missing)\n"
         "  /CSname    system settings file, /CBname braille settings file, as for QORONDEL\n"
         "  -q, --quiet, /Q  taken, as for QORONDEL (the workers always run quiet)\n"
         "  -h, --help  this text; --version  the version\n"
         "A folder stands for its files ending in .txt, .md, .markdown, .htm, .html,\n"
         ".xhtml, .epub, .xml, .docx or .odt. Exit status: 0 all converted, 1 some failed,\n"
         "2 usage error, 130 interrupted.\n";
}

namespace {

bool starts_nocase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() &&
         qor::compare_nocase(s.data(), prefix.data(), prefix.size()) == 0;
}

bool parse_jobs(std::string_view text, int& jobs) {
  if (text.empty() || text.size() > 4) return false;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n < 1 || n > 1024) return false;
  jobs = n;
  return true;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(qor::to_lower(static_cast<unsigned char>(c)));
  return out;
}

// Splits a file name at its last dot; a leading dot alone (".profile") is no
// extension.
void split_name(const std::string& name, std::string& stem, std::string& ext) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) {
    stem = name;
    ext.clear();
  } else {
    stem = name.substr(0, dot);
    ext = name.substr(dot);
  }
}

Document make_document(std::string path, const struct stat* st, std::string problem) {
  Document d;
  d.path = std::move(path);
  split_name(fs::path(d.path).filename().string(), d.stem, d.ext);
  if (st != nullptr) {
    d.bytes = st->st_size;
    d.dev = st->st_dev;
    d.ino = st->st_ino;
  }
  d.problem = std::move(problem);
  return d;
}

}  // namespace

bool parse_command_line(const std::vector<std::string>& args, Options& opt, std::string& error) {
  opt = Options{};
  bool names_only = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (names_only || a.empty() || (a[0] != '-' && a[0] != '/')) {
      opt.inputs.push_back(a);
      continue;
    }
    auto value = [&](std::string_view option, std::string& out) {
      if (i + 1 >= args.size()) {
        error = std::string(option) + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    if (a == "--") {
      names_only = true;
    } else if (a == "-h" || a == "--help" || qor::equal_nocase(a.c_str(), "/h") || a == "/?") {
      opt.help = true;
    } else if (a == "--version") {
      opt.version = true;
    } else if (a == "-j" || a == "--jobs" || starts_nocase(a, "-j") || a.rfind("--jobs=", 0) == 0) {
      std::string n;
      if (a == "-j" || a == "--jobs") {
        if (!value(a, n)) return false;
      } else {
        n = a.substr(a[1] != '-' ? 2 : 7);
      }
      if (!parse_jobs(n, opt.jobs)) {
        error = "-j takes a number of workers from 1 to 1024, not '" + n + "'";
        return false;
      }
    } else if (a == "--out") {
      if (!value(a, opt.out_dir)) return false;
      if (opt.out_dir.empty()) {
        error = "--out needs a folder";
        return false;
      }
    } else if (a.rfind("--out=", 0) == 0) {
      opt.out_dir = a.substr(6);
      if (opt.out_dir.empty()) {
        error = "--out needs a folder";
        return false;
      }
    } else if (starts_nocase(a, "/CS") || starts_nocase(a, "/CB")) {
      std::string& dest = qor::to_upper(a[2]) == 'S' ? opt.sys_settings : opt.brl_settings;
      dest = a.substr(3);
      if (dest.empty()) {
        error = a + " names no settings file";
        return false;
      }
    } else if (starts_nocase(a, "/FB")) {
      error = a + ": qorbatch names each document's outputs itself";
      return false;
    } else if (qor::equal_nocase(a.c_str(), "/Q") || a == "-q" || a == "--quiet") {
      // Every worker runs quiet already.
    } else if (a[0] == '/' && a.find('/', 1) != std::string::npos) {
      opt.inputs.push_back(a);  // an absolute path, as QORONDEL tells them from switches
    } else {
      error = "unknown option " + a;
      return false;
    }
  }
  if (!opt.help && !opt.version && opt.inputs.empty()) {
    error = "no document or folder named";
    return false;
  }
  return true;
}

bool is_document_name(std::string_view name) {
  if (name.empty() || name[0] == '.') return false;
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string ext = lower(name.substr(dot + 1));
  for (const char* const* e = kDocumentExtensions; *e != nullptr; ++e)
    if (ext == *e) return true;
  return false;
}

std::vector<Document> expand_inputs(const std::vector<std::string>& inputs,
                                    std::vector<std::string>& empty_folders) {
  std::vector<Document> docs;
  std::set<std::pair<dev_t, ino_t>> seen;
  auto add = [&](std::string path, const struct stat& st) {
    if (!seen.insert({st.st_dev, st.st_ino}).second) return;
    docs.push_back(make_document(std::move(path), &st, ""));
  };
  for (const std::string& in : inputs) {
    struct stat st{};
    if (stat(in.c_str(), &st) != 0) {
      docs.push_back(make_document(in, nullptr, std::strerror(errno)));
      continue;
    }
    if (S_ISREG(st.st_mode)) {
      add(in, st);
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      docs.push_back(make_document(in, nullptr, "not a regular file"));
      continue;
    }
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(in, ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (is_document_name(name)) names.push_back(name);
    }
    if (ec) {
      docs.push_back(make_document(in, nullptr, ec.message()));
      continue;
    }
    std::sort(names.begin(), names.end());
    std::size_t before = docs.size();
    std::string prefix = in.back() == '/' ? in : in + "/";
    for (const std::string& name : names) {
      std::string path = prefix + name;
      struct stat fst{};
      // Regular files only: no links to elsewhere, no devices, no FIFOs.
      if (lstat(path.c_str(), &fst) == 0 && S_ISREG(fst.st_mode)) add(path, fst);
    }
    if (docs.size() == before) empty_folders.push_back(in);
  }
  return docs;
}

std::string name_clashes(const std::vector<Document>& docs) {
  std::string out;
  std::vector<std::pair<std::string, std::size_t>> keys;
  for (std::size_t i = 0; i < docs.size(); ++i)
    if (docs[i].problem.empty()) keys.push_back({lower(docs[i].stem), i});
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 1; i < keys.size(); ++i)
    if (keys[i].first == keys[i - 1].first)
      out += docs[keys[i - 1].second].path + " and " + docs[keys[i].second].path +
             " would both be written as " + docs[keys[i].second].stem + ".*\n";
  return out;
}

std::vector<std::string> settings_file_names(const std::string& settings_path) {
  std::vector<std::string> names;
  std::ifstream in(settings_path, std::ios::binary);
  std::string line;
  while (names.size() < 256 && std::getline(in, line)) {
    if (line.size() > 512) continue;
    std::istringstream words(line);
    std::string key, value, more;
    if (!(words >> key >> value) || (words >> more)) continue;
    if (value.find_first_of("/\\:") != std::string::npos || value == "." || value == "..")
      continue;
    names.push_back(value);
  }
  return names;
}

}  // namespace qorbatch
