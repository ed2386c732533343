// The golden sets of a braille code's rules, as data files hold them: a
// line "== name: options" opens a set, a row is two fields apart by a tab
// (print and braille, or braille and print: the file says which), and '|'
// lines are comments.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qortest {

struct GoldenSet {
  std::string name;
  std::string options;
  std::vector<std::pair<std::string, std::string>> rows;
};

inline std::vector<GoldenSet> read_sets(const std::string& text) {
  std::vector<GoldenSet> sets;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '|') continue;
    if (line.rfind("== ", 0) == 0) {
      const std::size_t colon = line.find(": ");
      sets.push_back({line.substr(3, colon - 3), line.substr(colon + 2), {}});
      continue;
    }
    const std::size_t tab = line.find('\t');
    if (sets.empty() || tab == std::string::npos) {
      ADD_FAILURE() << "not a row: " << line;
      continue;
    }
    sets.back().rows.emplace_back(line.substr(0, tab), line.substr(tab + 1));
  }
  return sets;
}

}  // namespace qortest
