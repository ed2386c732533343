// A small text table, line by line, for the table tests.
#pragma once

#include <string>
#include <vector>

#include "table_model.h"

namespace tabletest {

// A count line: the 17-character label, a blank, the hexadecimal value.
std::string count_line(const std::string& label, const std::string& hex);

// A contraction line: group letter, rest of the input and '|', the
// right-context name at 12, "class shift" at 13, output pairs from 23.
std::string entry_line(char letter, const std::string& rest, char rcc, const std::string& classes,
                       const std::string& out);

// The base table: blank, A, B, C and a terminating '~'; groups for all four;
// one right-context class L; 2 state variables, 3 input classes, 2 lines.
std::vector<std::string> base_lines();

std::string join(const std::vector<std::string>& lines);

// Line numbers (0-based) of the sections in base_lines().
enum BaseLine {
  kHeader = 0,
  kAlphaFirst = 1,
  kTerminator = 5,
  kBufSize = 6,
  kOutSize = 7,
  kInpSpaces = 8,
  kCaps = 9,
  kAlnum = 10,
  kFormat = 11,
  kFirstEntry = 12,
  kEntryEnd = 18,
  kNnt = 19,
  kRcLine = 20,
  kNsv = 21,
  kNic = 22,
  kTrans1 = 23,
  kNdtc = 25,
  kDecis1 = 26,
  kDecis2 = 27,
};

// The whole model as text, field by field, for comparisons.
std::string dump_model(const Table& t, bool with_version = true);

// The error box of QORONDEL around msg.
std::string box(const std::string& function, const std::string& msg);

}  // namespace tabletest
