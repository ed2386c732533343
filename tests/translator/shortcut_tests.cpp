// The engine's shortcuts against the plain engine: the shipped table on the
// sample documents, the fuzzing seeds, a long prose text and a text made of
// every construct the engine treats apart, translated as files in both
// grades with the shortcuts on and off, must give the same bytes and the
// same messages.
#include <gtest/gtest.h>
#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine_testing.h"
#include "file_translation_testing.h"
#include "reset_all.h"
#include "shared.h"
#include "table_model.h"
#include "table_model_testing.h"
#include "test_support.h"
#include "text_table.h"

using qortest::capture_stdout;
using qortest::read_file;
using qortest::TempDir;
using qortest::write_file;

namespace {

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Words, signs and codes that take the engine's less common paths: dashes,
// quotes, brackets, numbers, fractions, postcodes, letter-digit groups,
// codes, capitals, apostrophes, 8-bit letters, line ends and long words.
// Drawn in a fixed pseudo-random order, so the text is the same every run.
std::string mixed_text(std::size_t size) {
  static const char* const pieces[] = {
      "the",      "and",       "of",        "with",    "--",       "-",       "- ",
      "\"quote\"", "'single'", "(bracket)", "[note]",  "12",       "3.5",     "1,000",
      "$f3/4",    "$f10/3,",   "$f1/2.",    "SW1A 1AA", "M25",     "B-52",    "$p",
      "$nl",      "$cs",       "$hd Head $nl", "$asc a+b=c $asc", "$alt xy $alt", "$ev3",
      "$eb",      "$b3",       "$stb1l20",  "$#1",     "$fill=5",  "Capital", "ALL CAPS",
      "don't",    "o'clock",   "'tis",      "players'", "caf\xe9", "\xa3" "5", "\x93q\x94",
      "\n",       "\n\n",      "-\n",       "\t",      "well-known", "so-called", "p.",
      "x",        "a",         "b",         "i",       "knowledge", "someone", "therefore",
      "antidisestablishmentarianism",       "supercalifragilistic", "...", "!", "?", ";",
      ":",        ",",         "/",         "&",       "*",        "#",       "%",
      "x+y=z",    "a<b>c",     "~",         "@",       "_",        "$HOME",   "$100",
  };
  constexpr std::size_t npieces = sizeof pieces / sizeof pieces[0];
  std::string s;
  std::uint32_t r = 12345;
  while (s.size() < size) {
    r = r * 1103515245u + 12345u;
    s += pieces[(r >> 16) % npieces];
    s += (r >> 8) % 7 == 0 ? "" : " ";
  }
  return s;
}

struct Source {
  std::string name;
  std::string text;
};

std::vector<Source> sources() {
  std::vector<Source> v;
  std::string prose;
  for (const auto& f : files_in(EXAMPLES_DIR)) {
    if (f.size() < 4 || f.substr(f.size() - 4) != ".txt") continue;
    v.push_back({f, read_file(f)});
    prose += v.back().text + "\n\n";
  }
  // The fuzzing seeds of qotrans: a flag byte, then text.
  std::string seeds;
  for (const auto& f : files_in(QOTRANS_CORPUS)) {
    std::string t = read_file(f);
    if (!t.empty()) seeds += t.substr(1) + "\n";
  }
  v.push_back({"qotrans seeds", seeds});
  // Prose of some length: with the samples, the shared prose and word
  // corpus and the licence texts a Debian system ships, each when present.
  for (const char* f : {"/work/shared/tools/g2compare/corpus/dev/prose.txt",
                        "/work/shared/tools/g2compare/corpus/dev/words.txt",
                        "/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/Apache-2.0",
                        "/usr/share/common-licenses/GFDL-1.3", "/usr/share/common-licenses/MPL-2.0"}) {
    const std::string t = read_file(f);
    if (!t.empty()) prose += t + "\n\n";
  }
  while (prose.size() < 200000) prose += prose;
  v.push_back({"long prose", prose});
  v.push_back({"mixed constructs", mixed_text(60000)});
  return v;
}

struct Outcome {
  int result;
  std::string braille;
  std::string console;
};

class Shortcuts : public ::testing::Test {
 protected:
  void TearDown() override {
    qor_reset_all();
  }

  Outcome translate(const std::string& src, int grade, std::uint16_t flags, bool shortcuts) {
    qor_reset_all();
    set_engine_shortcuts(shortcuts);
    Outcome o{};
    o.console = capture_stdout([&] {
      if (readtext(ENGLISH_TXT) != 1) return;
      translat_flags |= flags;
      o.result = translatefile(src.c_str(), dir.file("out.brl").c_str(), grade, 0);
    });
    o.braille = read_file(dir.file("out.brl"));
    std::remove(dir.file("out.brl").c_str());
    return o;
  }

  TempDir dir;
};

TEST_F(Shortcuts, ThePlainEngineWritesTheSameBraille) {
  // As the table gives them, and with capital signs and kept line ends.
  const std::uint16_t flag_sets[] = {0, 0x11};
  for (const Source& s : sources()) {
    const std::string src = dir.file("src.txt");
    write_file(src, s.text);
    for (int grade : {1, 2}) {
      for (std::uint16_t flags : flag_sets) {
        SCOPED_TRACE(s.name + ", grade " + std::to_string(grade) + ", flags " +
                     std::to_string(flags));
        const Outcome fast = translate(src, grade, flags, true);
        const Outcome plain = translate(src, grade, flags, false);
        EXPECT_EQ(fast.result, 1) << fast.console.substr(0, 400);
        EXPECT_EQ(fast.result, plain.result);
        EXPECT_FALSE(fast.braille.empty());
        // The first difference, rather than two long texts.
        const auto at = std::mismatch(fast.braille.begin(), fast.braille.end(),
                                      plain.braille.begin(), plain.braille.end());
        const std::size_t pos = static_cast<std::size_t>(at.first - fast.braille.begin());
        EXPECT_EQ(fast.braille.size(), plain.braille.size());
        EXPECT_TRUE(fast.braille == plain.braille)
            << "first difference at byte " << pos << ":\n fast:  "
            << fast.braille.substr(pos > 40 ? pos - 40 : 0, 100) << "\n plain: "
            << plain.braille.substr(pos > 40 ? pos - 40 : 0, 100);
        EXPECT_TRUE(fast.console == plain.console);
      }
    }
  }
}

}  // namespace
