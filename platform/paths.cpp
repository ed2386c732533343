#include "paths.h"

#include <unistd.h>

#include <climits>
#include <vector>

#include "bounded.h"
#include "chars.h"

namespace qor {

bool split_path(std::string_view path, FilePath& fp) {
  bool ok = true;
  std::string_view rest = path;
  std::string_view drv;
  if (rest.size() >= 2 && is_letter(rest[0]) && rest[1] == ':') {
    drv = rest.substr(0, 2);
    rest.remove_prefix(2);
  }
  std::size_t last_sep = std::string_view::npos;
  for (std::size_t i = 0; i < rest.size(); ++i)
    if (is_separator(rest[i])) last_sep = i;
  std::string_view dir;
  if (last_sep != std::string_view::npos) {
    dir = rest.substr(0, last_sep + 1);
    rest.remove_prefix(last_sep + 1);
  }
  std::string_view name = rest, ext;
  std::size_t dot = rest.rfind('.');
  if (dot != std::string_view::npos) {
    name = rest.substr(0, dot);
    ext = rest.substr(dot);
  }
  ok &= copy_bounded(fp.drv, drv);
  ok &= copy_bounded(fp.dir, dir);
  ok &= copy_bounded(fp.name, name);
  ok &= copy_bounded(fp.ext, ext);
  return ok;
}

bool compose_path(char* out, std::size_t cap, std::string_view drv, std::string_view dir,
                  std::string_view name, std::string_view ext) {
  std::string s;
  s.reserve(drv.size() + dir.size() + name.size() + ext.size() + 2);
  s += drv;
  s += dir;
  if (!dir.empty() && !is_separator(dir.back())) s += '/';
  s += name;
  if (!ext.empty() && ext.front() != '.') s += '.';
  s += ext;
  return copy_bounded(out, cap, s);
}

std::string native_path(std::string_view name) {
  if (name.size() >= 2 && is_letter(name[0]) && name[1] == ':') name.remove_prefix(2);
  std::string s(name);
  for (char& c : s)
    if (c == '\\') c = '/';
  return s;
}

bool current_directory(std::string& dir) {
  std::vector<char> buf(PATH_MAX + 1);
  if (getcwd(buf.data(), buf.size()) == nullptr) return false;
  dir = buf.data();
  return true;
}

bool program_path(std::string& path) {
  std::vector<char> buf(PATH_MAX + 1);
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return false;
  path.assign(buf.data(), static_cast<std::size_t>(n));
  return true;
}

}  // namespace qor
