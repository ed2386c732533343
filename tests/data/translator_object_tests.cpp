// Tables and translators as objects: translators of the British and the
// UEB table side by side in one process, and one translator shared by
// several threads (one call at a time), write what qortrans writes for the
// same lines in a process of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "binary_table.h"
#include "dollar_words.h"
#include "run_program.h"
#include "table_model.h"
#include "test_support.h"
#include "translator.h"

namespace {

// The folder of the built programs and of the tables they use.
std::string bin_dir() {
  const std::string p = QORTRANS_PATH;
  return p.substr(0, p.rfind('/') + 1);
}

// The sample document's lines, and lines of what the engine treats apart:
// capitals and passages, numbers and postcodes, UTF-8 and Latin-1 letters,
// dollar words that are codes and some that are not.
std::vector<std::string> lines() {
  std::vector<std::string> v;
  const std::string sample = qortest::read_file(std::string(EXAMPLES_DIR) + "/sample.txt");
  for (std::size_t from = 0; from < sample.size();) {
    std::size_t lf = sample.find('\n', from);
    if (lf == std::string::npos) lf = sample.size();
    v.push_back(sample.substr(from, lf - from));
    from = lf + 1;
  }
  for (const char* s : {
           "THE BIG BAD WOLF ran to the BBC and the MPs, A NEW DAY DAWNS.",
           "Postcode SW1A 1AA and the M25 and B-52 roads; 12 and 3.5 and 1,000.",
           "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9\xE2\x80\x94na\xC3\xAFve \xE2\x80\x9Cquotes\xE2\x80\x9D \xE2\x82\xAC" "5",
           "8-bit caf\xE9 and \xA3" "5",
           "Dollar words $HOME and $nl and $f3/4 and $5, the end $ev3 more",
           "said he was in the end -- and then -- nothing",
       })
    v.push_back(s);
  // A line longer than one block, cut as the file translation cuts.
  std::string longer;
  for (int i = 0; i < 40; ++i) longer += "the quick brown fox and the dog ";
  v.push_back(longer);
  return v;
}

struct Code {
  const char* option;  // qortrans -c
  const char* table;   // beside the programs
};
const Code kCodes[] = {{"seb", "QORBRL.TAB"}, {"ueb", "QORUEB.TAB"}};

// What qortrans writes for the lines, in grade, one line of braille each.
std::vector<std::string> qortrans_lines(const qortest::TempDir& dir, const std::vector<std::string>& text,
                                        const Code& code, int grade) {
  std::string in;
  for (const std::string& l : text) in += l + "\n";
  qortest::write_file(dir.file("in.txt"), in);
  const program_run r = run_program(std::string(QORTRANS_PATH) + " -c " + code.option + " -g " +
                                        std::to_string(grade),
                                    dir.file("in.txt"));
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out;
  for (std::size_t from = 0; from < r.out.size();) {
    std::size_t lf = r.out.find('\n', from);
    if (lf == std::string::npos) lf = r.out.size();
    out.push_back(r.out.substr(from, lf - from));
    from = lf + 1;
  }
  return out;
}

// A translator as qortrans sets it up: the format codes beside the program,
// their warnings not shown.
void set_up_as_qortrans(Translator& tr) {
  dollar_word_warnings(tr, nullptr);
  ASSERT_EQ(learn_format_codes(tr, (bin_dir() + "QOBEMBFC.TAB").c_str()), 1);
}

class TranslatorObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int c = 0; c < 2; ++c) {
      ASSERT_EQ(readbin(table_[c], (bin_dir() + kCodes[c].table).c_str()), 1);
      for (int grade : {1, 2}) expected_[c][grade - 1] = qortrans_lines(dir_, text_, kCodes[c], grade);
    }
  }

  qortest::TempDir dir_;
  const std::vector<std::string> text_ = lines();
  Table table_[2];
  std::vector<std::string> expected_[2][2];  // by code and grade
};

// Two translators of different tables, their calls interleaved line by line.
TEST_F(TranslatorObjects, TwoTablesInOneProcessWriteWhatSeparateRunsWrite) {
  // The codes and grades differ, so that a translator that took another's
  // table or state would show.
  ASSERT_EQ(expected_[0][1].size(), text_.size());
  EXPECT_NE(expected_[0][1], expected_[1][1]);
  EXPECT_NE(expected_[0][0], expected_[0][1]);
  for (int grade : {1, 2}) {
    SCOPED_TRACE("grade " + std::to_string(grade));
    Translator seb{table_[0]}, ueb{table_[1]};
    set_up_as_qortrans(seb);
    set_up_as_qortrans(ueb);
    for (std::size_t i = 0; i < text_.size(); ++i) {
      SCOPED_TRACE(text_[i]);
      EXPECT_EQ(seb.translate_utf8(text_[i], grade), expected_[0][grade - 1].at(i));
      EXPECT_EQ(ueb.translate_utf8(text_[i], grade), expected_[1][grade - 1].at(i));
    }
  }
}

// Both codes at once on threads of their own, each translator taken by two
// threads in turn, one call at a time and the lines in order, as a service
// holding two tables would use them.
TEST_F(TranslatorObjects, OneTranslatorOnSeveralThreadsAndBothCodesAtOnce) {
  for (int grade : {1, 2}) {
    SCOPED_TRACE("grade " + std::to_string(grade));
    struct Shared {
      std::mutex m;
      std::size_t next = 0;
      std::vector<std::string> out;
    } shared[2];
    Translator seb{table_[0]}, ueb{table_[1]};
    Translator* tr[2] = {&seb, &ueb};
    set_up_as_qortrans(seb);
    set_up_as_qortrans(ueb);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      const int c = t % 2;
      threads.emplace_back([&, c] {
        Shared& s = shared[c];
        for (;;) {
          const std::lock_guard<std::mutex> hold(s.m);
          if (s.next == text_.size()) return;
          s.out.push_back(tr[c]->translate_utf8(text_[s.next++], grade));
        }
      });
    }
    for (std::thread& th : threads) th.join();
    for (int c = 0; c < 2; ++c) {
      SCOPED_TRACE(kCodes[c].option);
      EXPECT_EQ(shared[c].out, expected_[c][grade - 1]);
    }
  }
}

// Translating does not change the table: a translator made afterwards
// begins from the table's own state, as a new run does.
TEST_F(TranslatorObjects, ATranslatorLeavesItsTableAsItFoundIt) {
  {
    Translator first{table_[1]};
    set_up_as_qortrans(first);
    // Grade 1 forces a state variable at every call; the table keeps its own.
    for (const std::string& l : text_) first.translate_utf8(l, 1);
  }
  Translator second{table_[1]};
  set_up_as_qortrans(second);
  for (std::size_t i = 0; i < text_.size(); ++i)
    EXPECT_EQ(second.translate_utf8(text_[i], 2), expected_[1][1].at(i)) << text_[i];
}

}  // namespace
