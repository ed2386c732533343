#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files.h"
#include "format_codes.h"
#include "test_support.h"
#include "word_reader.h"

using qortest::capture_stdout;

namespace {

// Byte 1 is written as ^ in the tables below.
std::string fc(std::string s) {
  for (char& c : s)
    if (c == '^') c = QO_FCSTART;
  return s;
}

std::string shown(std::string s) {
  for (char& c : s)
    if (c == QO_FCSTART) c = '^';
  return s;
}

const char* kCodes =
    "test codes\n"
    "\n"
    "^NL ^NL\n"
    "^PG ^PG\n"
    "^BPn ^BPl 0 0 m 1\n"
    "^Bn ^Bl 0 10 1\n"
    "^SP ^SP\n"
    "^Mn ^Ml\n"
    "^PAR ^NL^B2^SP\n"
    "^NEXT ^Bi\n"
    "^TXT ^PGhello\n"
    "^ODD ^XX^NL\n"
    "^QUOTE ^asc^NL\n"
    "^ASC ^asc\n";

// Items as the line builder sees them: a word as itself, a code as
// <core:npar1>, an empty item as {}; $ marks the call that set EndOfText.
// The list ends with END, or FAIL for a null without the end of the text.
class Words : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string bytes = fc(kCodes);
    std::FILE* fp = qor::text_stream(fmemopen(bytes.data(), bytes.size(), "r"), false);
    ASSERT_TRUE(QO_ReadBFormatCodes(fp, "codes", 40, 25, table_));
    std::fclose(fp);
  }

  // Opens the translated file from memory in binary mode.
  std::FILE* open(const std::string& text) {
    file_ = fc(text);
    return fmemopen(file_.data(), file_.size(), "rb");
  }

  std::vector<std::string> items(const std::string& text, std::size_t limit = 1000) {
    std::FILE* fp = open(text);
    std::vector<std::string> v;
    std::int16_t end = 0;
    while (v.size() < limit) {
      char* r = next(fp, &end);
      if (r == nullptr) {
        v.push_back(end ? "END" : "FAIL");
        break;
      }
      v.push_back(item() + (end ? "$" : ""));
    }
    std::fclose(fp);
    next(nullptr, &end);
    return v;
  }

  char* next(std::FILE* fp, std::int16_t* end) {
    return QO_getword(reader_, fp, inbuffer_, Wbuffer_, FCbuffer_, &par_, table_, end);
  }

  // The items and the word number of each code, with QO_takeplainword
  // asked first for every item when plain is set, as the line builder asks.
  std::vector<std::string> numbered_items(const std::string& text, bool plain) {
    std::FILE* fp = open(text);
    std::vector<std::string> v;
    std::int16_t end = 0;
    for (;;) {
      if (plain) {
        const std::string_view w = QO_takeplainword(reader_);
        if (!w.empty()) {
          v.push_back(shown(std::string(w)));
          continue;
        }
      }
      if (next(fp, &end) == nullptr) break;
      v.push_back(item() + (FCbuffer_[0] != '\0' ? "@" + std::to_string(QO_codeorigin(reader_).wordno) : "") +
                  (end ? "$" : ""));
    }
    v.push_back(end ? "END" : "FAIL");
    std::fclose(fp);
    next(nullptr, &end);
    return v;
  }

  std::string item() const {
    if (Wbuffer_[0] != '\0') return shown(Wbuffer_);
    if (FCbuffer_[0] != '\0') return "<" + shown(FCbuffer_) + ":" + std::to_string(par_.npar1) + ">";
    return "{}";
  }

  FormatCodeTable table_;
  WordReader reader_;
  std::string file_;
  char inbuffer_[QO_INBUFSIZE] = {};
  char Wbuffer_[QO_WBUFSIZE] = {};
  char FCbuffer_[QO_FCCORESIZE] = {};
  FCparam par_{};
  qortest::KindsChecked kinds_;
};

using Items = std::vector<std::string>;

}  // namespace

TEST_F(Words, ItemsOfTheFile) {
  struct Row {
    const char* name;
    std::string file;
    Items expected;
  };
  const std::string abc63 = [] {
    std::string s;
    for (int i = 0; i < 63; ++i) s += "abc ";
    return s;
  }();
  Items words64(64, "abc");
  words64.back() = "xyz$";
  words64.push_back("END");
  Items words64b(64, "abc");
  words64b.back() = "abc$";
  words64b.push_back("END");
  const std::vector<Row> rows = {
      {"words and white space", "  ab\tcd\r\nef  ", {"ab", "cd", "ef$", "END"}},
      {"only white space", "  \r\n \t ", {"{}$", "END"}},
      {"codes back to back", "^NL^PG", {"<^NL:0>", "<^PG:0>", "END"}},
      {"a code, then --", "^B--", {"<^B:1>", "--$", "END"}},
      {"a code with a number, then --", "^B3--x", {"<^B:3>", "--x$", "END"}},
      {"byte 1 inside a word", "ab^NLcd ef", {"ab", "<^NL:0>", "ef$", "END"}},
      {"an expansion into three codes", "^PAR word",
       {"<^NL:0>", "<^B:2>", "<^SP:2>", "word$", "END"}},
      {"recognition off and back on", "^ASC ^NL ^asc ^NL x",
       {"{}", "^NL", "{}", "<^NL:0>", "x$", "END"}},
      {"a code without a record between words", "a ^ZZ b", {"a", "b$", "END"}},
      {"codes without a record at the end", "a ^ZZ ^YY", {"a", "END"}},
      {"the first expansion code without a record", "^ODD a", {"<^NL:0>", "a$", "END"}},
      {"text after an expansion core", "^TXT a", {"<^PG:0>", "hello", "a$", "END"}},
      {"the file word's letters in capitals", "^bp12", {"<^BP:12>", "END"}},
      {"M and Ml", "^M5 x", {"<^M:5>", "x$", "END"}},
      {"i in an expansion", "^B4 ^NEXT", {"<^B:4>", "<^B:5>", "END"}},
      {"text after a file code's parameter", "^B4xyz a", {"<^B:4>", "a$", "END"}},
      {"codes after the switch in an expansion", "^QUOTE ^NL ^ASC",
       {"{}", "<^NL:0>", "^NL", "{}", "END"}},
      {"a byte 0 separates words", std::string("ab\0cd", 5), {"ab", "cd$", "END"}},
      {"end-of-file mark", "ab\x1a" "cd", {"ab", "cd$", "END"}},
      {"255 characters", abc63 + "xyz", words64},
      {"256 characters", abc63 + "abc ", words64b},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string console = capture_stdout([&] { EXPECT_EQ(items(r.file), r.expected); });
    EXPECT_EQ(console, "");
  }
}

TEST_F(Words, NoWordIsCutOrLost) {
  struct Row {
    const char* name;
    std::size_t before;  // characters of short words in front
    std::size_t length;  // of the long word
  };
  const std::vector<Row> rows = {
      {"200 characters behind 100", 100, 200},
      {"235 characters behind 200", 200, 235},
      {"longer than the word buffer", 0, 300},
      {"longer than the input buffer", 40, 600},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string text;
    while (text.size() < r.before) text += "ab ";
    std::string word;
    for (std::size_t i = 0; i < r.length; ++i) word += static_cast<char>('a' + i % 26);
    text += word + " tail";
    Items got = items(text);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[got.size() - 2], "tail$");
    std::string joined;
    for (std::size_t i = 0; i + 2 < got.size(); ++i) {
      if (got[i] == "ab") continue;
      EXPECT_LE(got[i].size(), QO_WBUFSIZE - 1);
      joined += got[i];
    }
    EXPECT_EQ(joined, word);
    if (r.length < QO_WBUFSIZE) {
      EXPECT_EQ(got[got.size() - 3], word);
    }
  }
}

// A plain word taken in place is the item QO_getword would have handed out,
// counted as it would have counted it; anything else is left to QO_getword.
// The words before the long one move it across the refill mark and the
// buffer's end.
TEST_F(Words, TakePlainWordHandsOutWhatGetwordWould) {
  std::vector<std::string> files = {"ab^NLcd ef^B3 gh --ij ^B2--kl",
                                    std::string("ab\0cd\x1a" "ef\tgh\r\nij"),
                                    "ab" + std::string(300, 'x') + " cd ^NL",
                                    "ab " + std::string(130, 'x') + "  "};
  for (std::size_t before = 0; before < 40; ++before) {
    std::string f;
    for (std::size_t i = 0; i < before; ++i) f += i % 7 == 0 ? "abc^NL " : "abcd ";
    for (std::size_t len : {100u, 126u, 127u, 128u, 129u, 200u, 235u, 236u, 254u, 255u, 256u})
      files.push_back(f + std::string(len, 'w') + (before % 2 ? "   " : "^NL ") + "tail ^PG");
  }
  for (const std::string& f : files) {
    SCOPED_TRACE(shown(f));
    const Items plain = numbered_items(f, true);
    EXPECT_EQ(plain, numbered_items(f, false));
  }
}

TEST_F(Words, ResetStartsTheNextRunClean) {
  std::int16_t end = 0;
  std::FILE* fp = open("^ASC ^B7 a b c");
  ASSERT_NE(next(fp, &end), nullptr);  // recognition off
  ASSERT_NE(next(fp, &end), nullptr);
  EXPECT_EQ(item(), "^B7");
  EXPECT_EQ(next(nullptr, &end), nullptr);
  std::fclose(fp);
  EXPECT_EQ(par_.npar1, 0);
  EXPECT_EQ(Wbuffer_[0], '\0');
  EXPECT_EQ(inbuffer_[0], '\0');
  EXPECT_EQ(items("^NL z"), (Items{"<^NL:0>", "z$", "END"}));
}

TEST_F(Words, NxtwordCutsAndCounts) {
  char buf[] = "  ab\x01" "cd--e \x01--f g\x1a\x1a h";
  char* p = buf;
  std::int16_t left = static_cast<std::int16_t>(std::strlen(buf));
  struct Step {
    const char* word;
    std::int16_t left;
  };
  const std::vector<Step> steps = {
      {"ab", 17}, {"\x01" "cd", 14}, {"--e", 10}, {"\x01", 9}, {"--f", 5}, {"g", 1}, {"h", 0}, {"", 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.word);
    char* w = nxtword(reader_, &p, &left);
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w, s.word);
    EXPECT_EQ(left, s.left);
  }
}

TEST_F(Words, ReadinKeepsTheUnreadText) {
  std::FILE* fp = open(std::string(300, 'x'));
  std::int16_t left = 0;
  char* p = QO_readin(fp, inbuffer_, nullptr, &left);
  ASSERT_EQ(p, inbuffer_);
  EXPECT_EQ(left, 255);
  EXPECT_EQ(std::strlen(inbuffer_), 255u);
  left = 10;
  p = QO_readin(fp, inbuffer_, inbuffer_ + 245, &left);
  ASSERT_EQ(p, inbuffer_);
  EXPECT_EQ(left, 55);
  EXPECT_EQ(std::string(inbuffer_), std::string(55, 'x'));
  std::string out = capture_stdout([&] { p = QO_readin(fp, inbuffer_, nullptr, &left); });
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(out,
            "\n **** QOR Error Message ****\n in function QO_getword.QO_readin\n error : Cannot "
            "read translated file beyond position 300\n");
  std::fclose(fp);
}
