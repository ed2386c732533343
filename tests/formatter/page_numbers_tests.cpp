#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "page_header.h"
#include "page_numbers.h"
#include "page_state.h"
#include "test_support.h"

using qortest::capture_stdout;

namespace {

std::string str(const char* s) { return s != nullptr ? s : "(null)"; }

class Numbers : public ::testing::Test {
 protected:
  PageNumbers n_{};  // the conversions' results, fresh for each test
};

}  // namespace

TEST_F(Numbers, BrailleDigitAndRomanForms) {
  struct Row {
    int n;
    const char* digits;
    const char* roman;
  };
  const std::vector<Row> rows = {
      {1, "#A", ";I"},          {4, "#D", ";IV"},        {7, "#G", ";VII"},
      {9, "#I", ";IX"},         {10, "#AJ", ";X"},       {12, "#AB", ";XII"},
      {14, "#AD", ";XIV"},      {40, "#DJ", ";XL"},      {49, "#DI", ";XLIX"},
      {250, "#BEJ", ";CCL"},    {444, "#DDD", ";CDXLIV"}, {1994, "#AIID", ";MCMXCIV"},
      {4888, "#DHHH", ";MMMMDCCCLXXXVIII"},
      {900, "#IJJ", ";CM"},     {944, "#IDD", ";CMXLIV"}, {999, "#III", ";CMXCIX"},
      {0, "#J", "(null)"},      {-5, ";-#E", "(null)"},
      // Beyond the written ranges: the counter's full range in digits, no
      // roman form past 4999.
      {5000, "#EJJJ", "(null)"}, {-32768, ";-#CBGFH", "(null)"}, {40000, "#DJJJJ", "(null)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.n);
    EXPECT_EQ(str(IToBrl(n_, r.n)), r.digits);
    EXPECT_EQ(str(IToBRom(n_, r.n)), r.roman);
  }
  EXPECT_EQ(str(IStrToBrl(n_, "-120")), ";-#ABJ");
}

TEST_F(Numbers, RomanNumeralCase) {
  EXPECT_EQ(str(IToRom(n_, 3, 0)), "iii");
  EXPECT_EQ(str(IToRom(n_, 3, 1)), "III");
  EXPECT_EQ(str(IToRom(n_, 1994, 0)), "mcmxciv");
  EXPECT_EQ(str(IToRom(n_, 0, 1)), "(null)");
  EXPECT_EQ(str(IToRom(n_, -2, 1)), "(null)");
}

TEST_F(Numbers, SetPageNumberWithinItsLimit) {
  struct Row {
    std::int16_t value;
    int result;
    std::uint16_t stored;
  };
  const std::vector<Row> rows = {{32767, 32767, 32767}, {0, 0, 0}, {-1, -1, 9}, {101, -1, 9}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.value);
    std::uint16_t page = 9;
    std::uint16_t limit = r.value == 101 ? 100 : 32767;
    EXPECT_EQ(QO_setpageno(r.value, &page, limit), r.result);
    EXPECT_EQ(page, r.stored);
  }
}

TEST_F(Numbers, PrintPageString) {
  const std::string forty_five(45, 'a');
  struct Row {
    const char* name;
    std::string in;
    std::string out;
  };
  const std::vector<Row> rows = {
      {"letter sign added", "xiv", ";xiv"},
      {"number sign kept", "#ab", "#ab"},
      {"letter sign kept", ";xiv", ";xiv"},
      {"empty clears", "", ""},
      {"cut after the added sign", forty_five, ";" + std::string(40, 'a')},
      {"cut without a sign", "#" + forty_five, "#" + std::string(40, 'a')},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    char pp[QO_PPSIZE];
    std::memset(pp, 'z', sizeof pp);
    pp[QO_PPSIZE - 1] = '\0';
    EXPECT_EQ(QO_set_ppstr(r.in.c_str(), pp, 41), pp);
    EXPECT_EQ(std::string(pp), r.out);
  }
}

TEST_F(Numbers, NumberOnTheFirstTextLine) {
  struct Row {
    const char* name;
    std::size_t textlen;
    std::uint16_t page;
    std::int16_t roman;
    std::string tail;  // what follows the text
  };
  const std::vector<Row> rows = {
      {"fits with two blanks", 35, 12, 0, "  #AB"},
      {"one too long", 36, 12, 0, "    "},
      {"roman", 34, 12, 1, "  ;XII"},
      {"empty line", 0, 3, 0, std::string(38, ' ') + "#C"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    char line[QO_LINESIZE] = {};
    std::memset(line, 'x', r.textlen);
    EXPECT_EQ(addnumtoline(n_, line, 40, r.page, r.roman), 0);
    EXPECT_EQ(std::string(line), std::string(r.textlen, 'x') + r.tail);
  }
}

TEST_F(Numbers, NoRomanFormForPageZeroIsReported) {
  char line[QO_LINESIZE] = "abc";
  int result = 0;
  std::string out = capture_stdout([&] { result = addnumtoline(n_, line, 10, 0, 1); });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(out,
            "\n **** QOR Error Message ****\n in function addnumtoline\n error : Error attaching "
            "page-number to top line of text: page 0\n");
  EXPECT_EQ(std::string(line), "abc       ");
}

TEST_F(Numbers, WideLineStaysInItsBuffer) {
  char line[QO_LINESIZE] = "";
  EXPECT_EQ(addnumtoline(n_, line, 300, 5, 0), 0);
  EXPECT_EQ(std::strlen(line), QO_LINESIZE - 1);
  EXPECT_EQ(std::string(line + QO_LINESIZE - 3), "#E");
}
