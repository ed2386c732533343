#include "source_import.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "bounded.h"
#include "files.h"
#include "importers.h"
#include "shared.h"

namespace {

// In the current directory, beside the acronym pass's temporary file.
constexpr char kImported[] = "qoimport.tmp";
bool g_written = false;

void report(const std::string& what) {
  // The error box holds one screen line's worth; the file and the problem
  // come first.
  QOR_Error(what.c_str(), "import_source", -1, -1);
  errno = 0;
}

}  // namespace

int import_source(char* source, std::size_t size, bool keep_line_ends) {
  using namespace qor::import;
  const Format f = format_by_name(source);
  if (f == Format::plain && !keep_line_ends) return 1;
  // An absent source is reported by the translate phase, as for any text.
  const std::string found = qor::find_existing(source);
  if (found.empty()) return 1;
  std::string coded, error;
  if (!import_file(found, f, coded, error)) {
    report(error);
    return 0;
  }
  std::FILE* out = qor::create_private_file(kImported, false);
  if (out == nullptr) {
    report(std::string(kImported) + ": the imported text cannot be written");
    return 0;
  }
  g_written = true;
  const bool ok = std::fwrite(coded.data(), 1, coded.size(), out) == coded.size();
  if (std::fclose(out) != 0 || !ok) {
    remove_imported_source();
    report(std::string(kImported) + ": the imported text cannot be written");
    return 0;
  }
  copy_bounded(source, size, kImported);
  return 1;
}

void remove_imported_source() {
  if (g_written) qor::remove_regular_file(kImported);
  g_written = false;
}
