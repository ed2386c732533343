#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "word_split.h"

namespace {

struct Split {
  const char* name;
  int grade;
  const char* word;
  unsigned short count;
  const char* line;  // null: the word is not divided
  const char* next;
};

TEST(SplitBrailleWord, DividesOnlyWhereTheRulesAllow) {
  const Split cases[] = {
      {"no hyphen", 2, "abcdefgh", 5, nullptr, nullptr},
      {"self-control, grade 1", 1, "self-control", 7, "self-", "control"},
      {"self-control, grade 2 puts con back", 2, "self-control", 7, "self-", "3trol"},
      {"three joined words", 2, "!(&", 2, "!(", "&"},
      {"joined words after opening punctuation", 2, "8!(&", 3, "8!(", "&"},
      {"joined words beyond the room", 2, "88!(&", 2, nullptr, nullptr},
      {"number range gets its number sign", 2, "#ab-cd", 5, "#ab-", "#cd"},
      {"number range that has it", 2, "#ab-#cd", 5, "#ab-", "#cd"},
      {"a lone lower sign after the hyphen", 2, "ab-4", 3, nullptr, nullptr},
      {"9 may begin the next line", 1, "ab-9", 3, "ab-", "9"},
      {"only hyphen beyond the room", 2, "abcd-ef", 3, nullptr, nullptr},
      {"only hyphen at the room's end", 2, "abc-def", 3, nullptr, nullptr},
      {"hyphen among the leading lower signs", 2, "44-ab", 4, nullptr, nullptr},
      {"all lower signs", 2, "12-34", 3, nullptr, nullptr},
      {"dash with room 5", 1, "ab--cd", 5, "ab--", "cd"},
      {"dash with room 4", 1, "ab--cd", 4, "ab--", "cd"},
      {"dash with room 3 moves whole", 1, "ab--cd", 3, "ab", "--cd"},
      {"dash after a colon", 1, "ab3--cd", 5, nullptr, nullptr},
      {"last usable of several hyphens", 1, "aa-bb-cc-dd", 7, "aa-bb-", "cc-dd"},
      {"first of several hyphens when only it fits", 1, "aa-bb-cc-dd", 4, "aa-", "bb-cc-dd"},
      {"several hyphens, the last one within the room", 1, "aa-bb-cc-dd", 9, "aa-bb-cc-", "dd"},
      {"a dash among hyphens", 1, "aa-bb--cc-dd", 8, "aa-bb--", "cc-dd"},
      {"eleven hyphens: the tenth is the last used", 1, "a-b-c-d-e-f-g-h-i-j-k-lm", 22, "a-b-c-d-e-f-g-h-i-j-", "k-lm"},
      {"eleven hyphens, room before the tenth", 1, "a-b-c-d-e-f-g-h-i-j-k-lm", 19, "a-b-c-d-e-f-g-h-i-", "j-k-lm"},
      {"was", 2, "x-was", 3, "x-", "0"},
      {"wasp", 2, "x-wasp", 3, "x-", "0p"},
      {"in stays", 2, "x-in", 3, "x-", "in"},
      {"inside", 2, "x-inside", 3, "x-", "9side"},
      {"room 0", 2, "ab-cd", 0, nullptr, nullptr},
      {"one character", 2, "a", 1, nullptr, nullptr},
  };
  for (const Split& c : cases) {
    SCOPED_TRACE(c.name);
    char word[QO_WBUFSIZE];
    std::strcpy(word, c.word);
    char rest[QO_WBUFSIZE] = "untouched";
    char* r = QO_splitbrlword(word, rest, c.count, c.grade);
    if (c.line == nullptr) {
      EXPECT_EQ(r, nullptr);
      EXPECT_STREQ(word, c.word);
      EXPECT_STREQ(rest, "untouched");
    } else {
      EXPECT_EQ(r, word);
      EXPECT_STREQ(word, c.line);
      EXPECT_STREQ(rest, c.next);
      EXPECT_LE(std::strlen(word), c.count);
    }
  }
}

TEST(SplitBrailleWord, Retranslate) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"control", "3trol"}, {"Discover", "4cover"}, {"7compute", "7-pute"}, {"bed", "2d"},
      {"be", "2"},          {"be4", "be4"},         {"in", "in"},           {"in4", "in4"},
      {"was", "0"},         {"were", "7"},          {"dis", "dis"},         {"xyz", "xyz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    char s[32];
    std::strcpy(s, c.in);
    retranslate(s);
    EXPECT_STREQ(s, c.out);
  }
}

TEST(SplitBrailleWord, CharacterSetHelpers) {
  EXPECT_EQ(islowersigns("", 1), 0);
  EXPECT_EQ(islowersigns("12", 0), 0);
  EXPECT_EQ(islowersigns("12", 3), 0);
  EXPECT_EQ(islowersigns("1a", 2), 0);
  EXPECT_EQ(islowersigns("1a", 1), 1);
  EXPECT_EQ(islowersigns("\"',-1234567890;.", 16), 1);

  struct Range {
    const char* word;
    int hyphen;
    int result;
  } ranges[] = {
      {"#ab-cd", 3, 1},    {"ab-cd", 2, 0},        {"#ab-cdx", 3, 0},
      {"#ab-cd-xy", 3, 0}, {"#ab-cd--xy", 3, 1},   {"#a-", 2, 0},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.word);
    EXPECT_EQ(issplitbarab(r.word, r.word + r.hyphen), r.result);
  }

  char dest[8] = "control";
  strcvt(dest, sizeof dest, "3", 2);
  EXPECT_STREQ(dest, "3trol");
  char small[6] = "ab";
  strcvt(small, sizeof small, "wxyzuv", 0);
  EXPECT_STREQ(small, "wxyzu");
}

}  // namespace
