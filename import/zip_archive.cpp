#include "zip_archive.h"

#include <zip.h>

#include <new>

#include "importers.h"

namespace qor::import {

namespace {

// Memory running out inside libzip ends the run as anywhere else.
void memory_check(int code) {
  if (code == ZIP_ER_MEMORY) throw std::bad_alloc();
}

std::string archive_cap() {
  return "unpacks to more than " + std::to_string(kMaxUnpackedBytes >> 20) + " MB in all (refused)";
}

}  // namespace

ZipArchive::~ZipArchive() {
  if (za_ != nullptr) zip_discard(za_);
}

bool ZipArchive::open(std::string_view data, std::string& error) {
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_buffer_create(data.data(), data.size(), 0, &ze);
  if (src == nullptr) {
    memory_check(zip_error_code_zip(&ze));
    error = std::string("could not be read as a ZIP archive (") + zip_error_strerror(&ze) + ")";
    zip_error_fini(&ze);
    return false;
  }
  za_ = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze);
  if (za_ == nullptr) {
    zip_source_free(src);
    memory_check(zip_error_code_zip(&ze));
    error = std::string("is not a ZIP archive or is damaged (") + zip_error_strerror(&ze) + ")";
    zip_error_fini(&ze);
    return false;
  }
  zip_error_fini(&ze);
  zip_int64_t n = zip_get_num_entries(za_, 0);
  if (n < 0 || n > kMaxZipEntries) {
    error = "holds more than " + std::to_string(kMaxZipEntries) + " entries (refused)";
    return false;
  }
  return true;
}

bool ZipArchive::has(std::string_view name) const {
  return za_ != nullptr && zip_name_locate(za_, std::string(name).c_str(), 0) >= 0;
}

bool ZipArchive::read(std::string_view name, std::string& out, std::string& error) {
  const std::string n(name);
  zip_int64_t idx = za_ != nullptr ? zip_name_locate(za_, n.c_str(), 0) : -1;
  if (idx < 0) {
    error = "holds no entry " + n;
    return false;
  }
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za_, static_cast<zip_uint64_t>(idx), 0, &st) != 0) {
    error = "has a damaged entry " + n;
    return false;
  }
  if ((st.valid & ZIP_STAT_SIZE) != 0 && st.size > kMaxEntryBytes) {
    error = "has an entry " + n + " larger than " + std::to_string(kMaxEntryBytes >> 20) +
            " MB once unpacked (refused)";
    return false;
  }
  if ((st.valid & ZIP_STAT_SIZE) != 0 && st.size > kMaxUnpackedBytes - unpacked_) {
    error = archive_cap();
    return false;
  }
  zip_file_t* f = zip_fopen_index(za_, static_cast<zip_uint64_t>(idx), 0);
  if (f == nullptr) {
    memory_check(zip_error_code_zip(zip_get_error(za_)));
    error = "has an entry " + n + " that cannot be unpacked (" + zip_strerror(za_) + ")";
    return false;
  }
  // The recorded size may lie: the reading itself stops past the cap.
  out.clear();
  if ((st.valid & ZIP_STAT_SIZE) != 0) out.reserve(static_cast<std::size_t>(st.size));
  char buf[65536];
  for (;;) {
    zip_int64_t got = zip_fread(f, buf, sizeof buf);
    if (got < 0) {
      const int code = zip_error_code_zip(zip_file_get_error(f));
      if (code == ZIP_ER_MEMORY) {
        zip_fclose(f);
        throw std::bad_alloc();
      }
      error = "has a damaged entry " + n + " (" + zip_file_strerror(f) + ")";
      zip_fclose(f);
      return false;
    }
    if (got == 0) break;
    if (out.size() + static_cast<std::size_t>(got) > kMaxEntryBytes) {
      zip_fclose(f);
      error = "has an entry " + n + " larger than " + std::to_string(kMaxEntryBytes >> 20) +
              " MB once unpacked (refused)";
      return false;
    }
    if (static_cast<std::size_t>(got) > kMaxUnpackedBytes - unpacked_) {
      zip_fclose(f);
      error = archive_cap();
      return false;
    }
    unpacked_ += static_cast<std::size_t>(got);
    out.append(buf, static_cast<std::size_t>(got));
  }
  zip_fclose(f);
  return true;
}

}  // namespace qor::import
