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

// The first fields of a set's rows, a line each: the input of one run.
inline std::string set_input(const GoldenSet& set) {
  std::string text;
  for (const auto& r : set.rows) text += r.first + "\n";
  return text;
}

// Each line of out is the second field of its row.
inline void expect_set_output(const GoldenSet& set, const std::string& out) {
  std::istringstream lines(out);
  std::string got;
  for (const auto& r : set.rows) {
    SCOPED_TRACE(r.first);
    ASSERT_TRUE(static_cast<bool>(std::getline(lines, got)));
    EXPECT_EQ(got, r.second);
  }
}

}  // namespace qortest
