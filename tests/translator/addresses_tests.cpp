// The marks of computer text: which words are addresses and paths, and how
// "$asc" spans are marked, also when a span runs across the texts the file
// translation cuts.
#include <gtest/gtest.h>

#include <string>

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

TEST(ComputerText, MarksInGradeTwoAndGradeOne) {
  AscState asc;
  EXPECT_EQ(marked("see www.x.org.", asc), "see <1>www.x.org<3>.");
  EXPECT_EQ(marked("see www.x.org.", asc, true), "see <0>www.x.org<3>.");
  EXPECT_EQ(marked("no address here, and/or 1/2", asc), "(none)");
  // A short span: the word indicator before each word; a long one: the
  // passage indicator and its terminator.
  EXPECT_EQ(marked("$asc cd /home $asc x", asc), "$asc <1>cd <5>/home<3> $asc x");
  EXPECT_EQ(marked("$asc a b c d $asc", asc), "$asc <2>a b c d<4> $asc");
  EXPECT_EQ(marked("$asc $asc", asc), "(none)");
  EXPECT_FALSE(asc.open || asc.pending);
}

TEST(ComputerText, ASpanAcrossTexts) {
  // Cut inside the span: a passage, closed in the next text.
  AscState asc;
  EXPECT_EQ(marked("at $asc http://x.org/a", asc), "at $asc <2>http://x.org/a");
  EXPECT_TRUE(asc.open);
  EXPECT_EQ(marked("$asc , or www.y.org", asc), "<4>$asc , or <1>www.y.org<3>");
  EXPECT_FALSE(asc.open);
  // Cut right after the opening code: the span begins in the next text,
  // and its close is no opening.
  EXPECT_EQ(marked("and at $asc", asc), "(none)");
  EXPECT_TRUE(asc.pending);
  EXPECT_EQ(marked("x.org/a $asc , or $asc b $asc", asc), "<1>x.org/a<3> $asc , or $asc <1>b<3> $asc");
  EXPECT_FALSE(asc.open || asc.pending);
}
