// A ZIP container held in memory (EPUB, Word). Entry names are only looked
// up, never used as paths; entries are unpacked into memory with a cap on
// each one's size and on all that one archive unpacks, an entry read twice
// counted twice, and the archive's entry count is capped (zip bombs).
#pragma once

#include <string>
#include <string_view>

struct zip;
struct zip_source;

namespace qor::import {

class ZipArchive {
 public:
  ZipArchive() = default;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  ~ZipArchive();

  // False with a description when data is no readable ZIP archive.
  bool open(std::string_view data, std::string& error);
  bool has(std::string_view name) const;
  // The entry's bytes; false with a description when it is absent, larger
  // than the cap once unpacked, past the archive's cap, or damaged (its
  // checksum fails).
  bool read(std::string_view name, std::string& out, std::string& error);

 private:
  zip* za_ = nullptr;
  std::size_t unpacked_ = 0;
};

}  // namespace qor::import
