// QORONDEL recording where each braille line came from (QOR_LINE_SPANS): the
// embosser file byte for byte as without it, a span for every line of it, and
// each span the words the line holds.
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

using qortest::TempDir;

namespace {

struct Outcome {
  int status = -1;
  std::string err, emb, spans;
};

Outcome run_qorondel(const std::string& doc, const std::string& env) {
  TempDir dir;
  qortest::write_file(dir.file("doc.txt"), doc);
  const std::string cmd = "cd '" + dir.path() + "' && " + env + " '" QORONDEL_EXE "' doc.txt /Q >/dev/null 2>err";
  Outcome r;
  const int st = std::system(cmd.c_str());
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.err = qortest::read_file(dir.file("err"));
  if (qortest::exists(dir.file("doc.EMB"))) r.emb = qortest::read_file(dir.file("doc.EMB"));
  if (qortest::exists(dir.file("doc.spans"))) r.spans = qortest::read_file(dir.file("doc.spans"));
  return r;
}

std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The embosser file's lines, "=" after each form feed, as the spans file
// lists them.
std::vector<std::string> emb_lines(std::string emb) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < emb.size();) {
    if (emb[at] == '\f') {
      out.push_back("=");
      ++at;
      continue;
    }
    const std::size_t nl = emb.find('\n', at);
    std::string line = emb.substr(at, nl - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    at = nl == std::string::npos ? emb.size() : nl + 1;
  }
  return out;
}

std::string prose(int paragraphs) {
  std::string s;
  for (int i = 0; i < paragraphs; ++i)
    s += "The quick brown fox jumps over the lazy dog and the cat. Of the many things that were said in the "
         "house, none was as strange as this one, to be sure, with a smile.\n\n";
  return s;
}

TEST(LineSpans, EveryLineGetsItsSpanAndTheEmbosserFileStaysTheSame) {
  const std::pair<const char*, std::string> docs[] = {
      {"prose over many pages", prose(40)},
      {"codes, a turn, emphasis and UTF-8", "$hd Head $nl $pp1\n$h $cs A Title $nl $sl1\n$p Some $ewi slanted "
                                            "words \xE2\x80\x94 and a caf\xC3\xA9\xC2\xA0" "au lait, 1/2 of it.\n"
                                            "$pp2\n$nl $li $m2 an item\n" + prose(3)},
      {"a word longer than a block", prose(1) + std::string(300, 'x') + " " + std::string(256, 'y') + "\n" + prose(2)},
  };
  for (const auto& [what, doc] : docs) {
    SCOPED_TRACE(what);
    const Outcome plain = run_qorondel(doc, "");
    const Outcome recorded = run_qorondel(doc, "QOR_LINE_SPANS=doc.spans");
    ASSERT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_EQ(recorded.emb, plain.emb);
    EXPECT_EQ(recorded.err, plain.err);
    const std::vector<std::string> spans = lines_of(recorded.spans), emb = emb_lines(recorded.emb);
    ASSERT_FALSE(spans.empty());
    EXPECT_EQ(spans[0], "qorondel line spans 1");
    ASSERT_EQ(spans.size() - 1, emb.size());
    long long first = 0, last = 0;
    int with = 0;
    for (std::size_t i = 0; i < emb.size(); ++i) {
      const std::string& s = spans[i + 1];
      SCOPED_TRACE(emb[i]);
      if (emb[i] == "=") {
        EXPECT_EQ(s, "=");
      } else if (s != "-") {
        long long a = -1, b = -1;
        ASSERT_EQ(std::sscanf(s.c_str(), "%lld %lld", &a, &b), 2);
        // In order: a word divided at a line's end is on both lines.
        EXPECT_TRUE(a >= first && a >= last - 1 && b > a && b >= last) << s;
        first = a;
        last = b;
        ++with;
      }
    }
    EXPECT_GT(with, 10);
  }
}

// Checked by hand against the embosser file: each line's words, counted
// from 0 ("and the", "of the", "to be" and "with a" written as one braille
// word, the code $p a word of its own, blocks cut after 256 bytes).
TEST(LineSpans, EachSpanIsItsLinesWords) {
  const Outcome r = run_qorondel(
      "The quick brown fox jumps over the lazy dog and the cat. Of the many things that were said in the house, "
      "none was as strange as this one.\n\n$p A second paragraph with a number 1234 and more words to fill the "
      "line for the braille page.\n",
      "QOR_LINE_SPANS=doc.spans");
  EXPECT_EQ(r.spans, "qorondel line spans 1\n-\n0 11\n11 25\n25 30\n30 39\n39 48\n=\n");
  // 35 words a paragraph, each on three lines, across a page's end.
  const Outcome many = run_qorondel(prose(12), "QOR_LINE_SPANS=doc.spans");
  std::vector<std::string> want = {"qorondel line spans 1"}, got;
  for (const std::string& s : lines_of(many.spans))
    if (s != "-" && s != "=") got.push_back(s);
  for (long long p = 0; p < 12; ++p)
    for (const auto& [a, b] : {std::pair{0, 11}, std::pair{11, 25}, std::pair{25, 35}})
      want.push_back(std::to_string(35 * p + a) + " " + std::to_string(35 * p + b));
  EXPECT_EQ(got, want);
  EXPECT_NE(many.spans.find("=\n-\n"), std::string::npos);  // more than one page
}

TEST(LineSpans, AFileThatCannotBeWrittenFailsTheRun) {
  const Outcome r = run_qorondel("a few words", "mkdir doc.spans && QOR_LINE_SPANS=doc.spans");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("doc.spans"), std::string::npos) << r.err;
}

}  // namespace
