// The small text table the file translation and translate phase tests share:
// letters write themselves in upper case, blank and . , - themselves; AND
// contracts to '&' while state variable 3 is 'N', and a full stop resets it.
#pragma once

#include <cstdio>
#include <string>

namespace qortest {

inline std::string box(const std::string& msg, const std::string& fn) {
  return "\n **** QOR Error Message ****\n in function " + fn + "\n error : " + msg + "\n";
}

inline std::string count_line(const char* label, const char* hex) {
  std::string s = label;
  s.resize(17, ' ');
  return s + hex;
}

inline std::string small_test_table() {
  std::string t = "Test table v. 1.0\n";
  for (char c = 'A'; c <= 'Z'; ++c) {
    char line[32];
    std::snprintf(line, sizeof line, "%c 1 %X %X %X\n", c, c, c, c);
    t += line;
  }
  t += "  2 20 20 20\n. 3 2E 2E 2E\n, 3 2C 2C 2C\n- 3 2D 2D 2D\n# FF\n";
  t += count_line("window size", "A") + "\n" + count_line("output size", "7") + "\n" +
       count_line("input spaces", "1") + "\n";
  t += "caps 0 0\nalphanum 0 0\nformat 24\n";
  std::string rule = "AND|";
  rule.resize(12, ' ');
  rule += " 1 3";
  rule.resize(23, ' ');
  t += rule + "26\n" + std::string(13, ' ') + "FF 0\n0\n";
  t += count_line("state variables", "4") + "\n" + count_line("input classes", "3") + "\n";
  t += "---\n---\n--R\n---\n" + count_line("condition lines", "1") + "\nYGG --N-\n";
  return t;
}

}  // namespace qortest
