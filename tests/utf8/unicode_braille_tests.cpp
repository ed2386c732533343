/*
 * Checks the mapping from braille ASCII to Unicode braille, first byte by byte and then for a
 * whole line. Expected cells are built by cell() from dot numbers, so the tables here can be read
 * against a braille chart instead of code points.
 */
#include <gtest/gtest.h>

#include <string>

#include "unicode_braille.h"

namespace {

// U+2800 + the dots, in UTF-8.
std::string cell(const char* dots) {
  // Dot n sets bit n-1, and the bits are spread over the last two UTF-8 bytes. "145" gives 1 + 8 +
  // 16 = 0x19, so the bytes are E2 A0 99, which is U+2819. An empty string gives the blank cell
  // U+2800. The digits must lie between 1 and 8.
  int bits = 0;
  for (const char* p = dots; *p; ++p) bits |= 1 << (*p - '1');
  return std::string{static_cast<char>(0xE2), static_cast<char>(0xA0 | (bits >> 6)),
                     static_cast<char>(0x80 | (bits & 0x3F))};
}

}  // namespace

TEST(UnicodeBraille, EveryCellOfBrailleAsciiHasItsDots) {
  struct Case {
    char ascii;
    const char* dots;
  } cases[] = {
      {' ', ""},      {'A', "1"},     {'B', "12"},    {'C', "14"},    {'D', "145"},   {'E', "15"},
      {'F', "124"},   {'G', "1245"},  {'H', "125"},   {'I', "24"},    {'J', "245"},   {'K', "13"},
      {'L', "123"},   {'M', "134"},   {'N', "1345"},  {'O', "135"},   {'P', "1234"},  {'Q', "12345"},
      {'R', "1235"},  {'S', "234"},   {'T', "2345"},  {'U', "136"},   {'V', "1236"},  {'W', "2456"},
      {'X', "1346"},  {'Y', "13456"}, {'Z', "1356"},  {'1', "2"},     {'2', "23"},    {'3', "25"},
      {'4', "256"},   {'5', "26"},    {'6', "235"},   {'7', "2356"},  {'8', "236"},   {'9', "35"},
      {'0', "356"},   {'!', "2346"},  {'"', "5"},     {'#', "3456"},  {'$', "1246"},  {'%', "146"},
      {'&', "12346"}, {'\'', "3"},    {'(', "12356"}, {')', "23456"}, {'*', "16"},    {'+', "346"},
      {',', "6"},     {'-', "36"},    {'.', "46"},    {'/', "34"},    {':', "156"},   {';', "56"},
      {'<', "126"},   {'=', "123456"}, {'>', "345"},  {'?', "1456"},  {'@', "4"},     {'[', "246"},
      {'\\', "1256"}, {']', "12456"}, {'^', "45"},    {'_', "456"},
  };
  // Six dots make 2^6 = 64 patterns, so a row left out of the table is noticed.
  ASSERT_EQ(sizeof cases / sizeof cases[0], 64u);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.ascii));
    EXPECT_EQ(ascii_to_unicode_braille(static_cast<unsigned char>(c.ascii)), cell(c.dots));
  }
}

// The characters from '`' to '~' share the cells of those 0x20 below them, as '{' does with '['.
// 0x7F would pair with '_' in this way but has no cell. An empty result means that the byte is no
// cell.
TEST(UnicodeBraille, LowerCaseFormsAndNonCells) {
  struct Case {
    unsigned char ascii;
    std::string expected;
  } cases[] = {
      {'a', cell("1")},     {'z', cell("1356")}, {'`', cell("4")},   {'{', cell("246")},
      {'|', cell("1256")},  {'}', cell("12456")}, {'~', cell("45")}, {0x00, ""},
      {'\t', ""},           {'\n', ""},          {0x1B, ""},         {0x7F, ""},
      {0x80, ""},           {0xE9, ""},          {0xFF, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ascii));
    EXPECT_EQ(ascii_to_unicode_braille(c.ascii), c.expected);
  }
}

TEST(UnicodeBraille, LineKeepsLineEndsAndMarksOtherBytes) {
  std::string out = "x";
  // The result is appended, so the "x" stays. The return value counts the bytes shown as '?', here
  // the tab and 0xE9; CR, LF and form feed pass through uncounted.
  EXPECT_EQ(unicode_braille_line("AB c\r\n\f\t\xE9", out), 2u);
  EXPECT_EQ(out, "x" + cell("1") + cell("12") + cell("") + cell("14") + "\r\n\f??");
}
