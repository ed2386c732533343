// The marks of computer text: which words are addresses and paths, and how
// "$asc" spans are marked, also when a span runs across the texts the file
// translation cuts.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "addresses.h"

namespace {

// The marks as <n> (the escape and "_n"), the rest as it stands.
std::string shown(const std::string& s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) == 0x81 && i + 2 < s.size()) {
      r += '<';
      r += s[i + 2];
      r += '>';
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

std::string marked(const std::string& text, AscState& asc, bool grade1 = false) {
  std::string out;
  return mark_computer_text(text, asc, grade1, out) ? shown(out) : "(none)";
}

}  // namespace

TEST(ComputerText, AddressesAndPathsAndNotOtherWords) {
  const struct {
    const char* word;
    bool is;
  } cases[] = {
      {"www.rnib.org.uk", true},  {"http://x.org", true},    {"mailto:ann@x.org", true},
      {"ann.smith@x.co.uk", true}, {"C:\\Users\\ann", true}, {"/usr/share/doc", true},
      {"~/notes.txt", true},       {"../up/x.sh", true},     {"docs\\readme.txt", true},
      {"and/or", false},           {"1/2", false},           {"/etc", false},
      {"e.g.", false},             {"www.", false},          {"@home", false},
      {"a@b", false},              {"\\n", false},           {"http://", false},
      {"H\\RS4", false},            {"0F\\R", false},          {"Windows\\System32\\x", true},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_like_computer_text(c.word), c.is) << c.word;
  EXPECT_EQ(address_core("(<ann@x.org>),"), "ann@x.org");
}

TEST(ComputerText, AnAddressOfTheTextInGradeTwo) {
  AscState asc;
  // Its start takes no whole-word sign, a letter after / or & begins no
  // word, a shortform's letters are parted after their first unit.
  EXPECT_EQ(marked("see www.x.org/a&b.", asc), "see <7>www.x.org/<6>a&<6>b.");
  EXPECT_EQ(marked("www.about.com/children", asc), "<7>www.a<8>bout.com/<6>ch<8>ildren");
  EXPECT_EQ(marked("ann@friend.org", asc), "<7>ann@f<8>riend.org");
  EXPECT_EQ(marked("no address here, e.g. and/or 1/2", asc), "(none)");
  // Grade 1 braille has nothing to mark in it.
  EXPECT_EQ(marked("see www.x.org.", asc, true), "(none)");
  // The importers' span of one address is the address.
  EXPECT_EQ(marked("at $asc https://x.org/a $asc .", asc), "at $asc <7>https://<6>x.org/<6>a $asc .");
  EXPECT_FALSE(asc.open || asc.pending);
}

TEST(ComputerText, AscSpansInGradeOne) {
  AscState asc;
  // One or two symbols-sequences: the word indicator before each; three or
  // more: the passage indicator and its terminator.
  EXPECT_EQ(marked("$asc cd /home $asc x", asc), "$asc <1>cd <5>/home<3> $asc x");
  EXPECT_EQ(marked("$asc a b c $asc", asc), "$asc <2>a b c<4> $asc");
  EXPECT_EQ(marked("$asc a b c $asc", asc, true), "$asc <0>a b c<3> $asc");
  EXPECT_EQ(marked("$asc $asc", asc), "(none)");
  EXPECT_FALSE(asc.open || asc.pending);
}

TEST(ComputerText, ASpanAcrossTexts) {
  // Cut inside the span: a passage, closed in the next text.
  AscState asc;
  EXPECT_EQ(marked("at $asc cd x", asc), "at $asc <2>cd x");
  EXPECT_TRUE(asc.open);
  EXPECT_EQ(marked("$asc , or www.y.org", asc), "<4>$asc , or <7>www.y.org");
  EXPECT_FALSE(asc.open);
  // Cut right after the opening code: the span begins in the next text,
  // and its close is no opening.
  EXPECT_EQ(marked("and at $asc", asc), "(none)");
  EXPECT_TRUE(asc.pending);
  EXPECT_EQ(marked("cd x $asc , or $asc b $asc", asc), "<1>cd <5>x<3> $asc , or $asc <1>b<3> $asc");
  EXPECT_FALSE(asc.open || asc.pending);
}

// The shortforms that an address parts are the table's.
TEST(ComputerText, TheShortformsAreTheTables) {
  std::ifstream in(MAKE_UEB_PY);
  ASSERT_TRUE(in) << MAKE_UEB_PY;
  const std::string py((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t from = py.find("\nSHORTFORMS = [");
  ASSERT_NE(from, std::string::npos);
  const std::string list = py.substr(from, py.find("\n]", from) - from);
  std::vector<std::string> words;
  for (std::size_t q = list.find("('"); q != std::string::npos; q = list.find("('", q + 2)) {
    std::string w = list.substr(q + 2, list.find('\'', q + 2) - q - 2);
    for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    words.push_back(w);
  }
  EXPECT_EQ(words, computer_text_shortforms());
}
