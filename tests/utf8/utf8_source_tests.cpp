#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "reset_all.h"
#include "test_support.h"
#include "unicode_names.h"
#include "utf8_source.h"

using qortest::capture_stdout;
using qortest::TempDir;
using qortest::write_file;

namespace {

// The alphabet test of f as utf8_alphabet.
utf8_alphabet alphabet(bool (*f)(unsigned char)) {
  utf8_alphabet a;
  for (int c = 0; c < 256; ++c) a.has[c] = f(static_cast<unsigned char>(c));
  return a;
}

bool no_latin1_test(unsigned char) { return false; }
const utf8_alphabet no_latin1_set = alphabet(no_latin1_test);
const utf8_alphabet* const no_latin1 = &no_latin1_set;

// A table that writes é, ü and the pound sign of its own.
bool british_test(unsigned char c) { return c == 0xE9 || c == 0xFC || c == 0xA3; }
const utf8_alphabet british_set = alphabet(british_test);
const utf8_alphabet* const british = &british_set;

// A character with no 8-bit form as the reader hands it on to be written
// as a transcriber's note.
std::string note(char32_t cp) {
  std::string n(1, static_cast<char>(UTF8_NOTE));
  for (int i = UTF8_NOTE_LEN - 2; i >= 0; --i) n += static_cast<char>(UTF8_NOTE_DIGIT + ((cp >> (4 * i)) & 0xF));
  return n;
}

std::string box(const std::string& msg) {
  return "\n **** QOR Error Message ****\n in function utf8_report\n error : " + msg + "\n";
}

// Reads the whole stream in chunks of the given size.
std::string read_chunks(FILE* f, std::size_t chunk) {
  // Only a read of zero bytes ends the loop, so a short read in the middle of the stream does no
  // harm. The chunk must be at least 1, since fread with a size of 0 returns 0 at once.
  std::string all;
  std::vector<char> buf(chunk);
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, chunk, f)) > 0) all.append(buf.data(), n);
  return all;
}

class Utf8Source : public ::testing::Test {
 protected:
  void SetUp() override { qor_reset_all(); }
  void TearDown() override { qor_reset_all(); }
  TempDir dir;
  qortest::KindsChecked kinds_;
};

}  // namespace

// One malformed sequence anywhere makes the whole text 8-bit, as the last case shows. Plain ASCII
// also gives 0, since it holds no multi-byte character. The refused forms include C0 AF, which
// would spell '/' in two bytes, ED A0 80, which would be the surrogate U+D800, and F4 90 80 80,
// which would be U+110000.
TEST(Utf8Detect, AcceptsOnlyWellFormedTextWithAMultiByteCharacter) {
  struct Case {
    const char* name;
    std::string text;
    int utf8;
  } cases[] = {
      {"empty", "", 0},
      {"plain ASCII", "The cat sat.\r\n", 0},
      {"two-byte letter", "caf\xC3\xA9", 1},
      {"three-byte dash", "a\xE2\x80\x94" "b", 1},
      {"four-byte emoji", "\xF0\x9F\x98\x80", 1},
      {"highest code point", "\xF4\x8F\xBF\xBF", 1},
      {"byte-order mark with ASCII", "\xEF\xBB\xBFplain", 1},
      {"Latin-1 byte", "caf\xE9", 0},
      {"lone continuation byte", "a\x80" "b", 0},
      {"overlong two-byte slash", "\xC0\xAF", 0},
      {"overlong C1 lead", "\xC1\xBF", 0},
      {"overlong three-byte", "\xE0\x80\xAF", 0},
      {"overlong four-byte", "\xF0\x8F\xBF\xBF", 0},
      {"surrogate", "\xED\xA0\x80", 0},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"lead byte F5", "\xF5\x80\x80\x80", 0},
      {"cut short at the end", "ab\xE2\x80", 0},
      {"cut short by ASCII", "\xE2\x80z", 0},
      {"valid then Latin-1", "\xC3\xA9 caf\xE9", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(utf8_detect(c.text), c.utf8);
  }
}

TEST(Utf8Convert, BringsCharactersIntoTheTablesSet) {
  struct Case {
    const char* name;
    std::string in;
    std::string plain;    // table without Latin-1 letters
    std::string british;  // table with é, ü and £
  } cases[] = {
      {"curly single quotes", "\xE2\x80\x98hi\xE2\x80\x99", "'hi'", "'hi'"},
      {"curly double quotes", "\xE2\x80\x9CHi\xE2\x80\x9D", "\"Hi\"", "\"Hi\""},
      {"low and guillemet quotes", "\xE2\x80\x9E" "a\xC2\xAB" "b\xC2\xBB", "\"a\"b\"", "\"a\"b\""},
      {"apostrophe and primes", "it\xE2\x80\x99s 5\xE2\x80\xB2" "6\xE2\x80\xB3", "it's 5'6\"", "it's 5'6\""},
      {"em dash", "yes\xE2\x80\x94no", "yes--no", "yes--no"},
      {"en dash, minus, hyphen", "1\xE2\x80\x93" "2 \xE2\x88\x92" "3 a\xE2\x80\x90" "b", "1-2 -3 a-b", "1-2 -3 a-b"},
      {"ellipsis", "wait\xE2\x80\xA6", "wait...", "wait..."},
      {"no-break and other spaces", "a\xC2\xA0" "b\xE2\x80\xAF" "c\xE2\x80\x83" "d\xE3\x80\x80" "e", "a b c d e", "a b c d e"},
      {"bullet", "\xE2\x80\xA2 item", "* item", "* item"},
      {"e acute", "caf\xC3\xA9", "cafe", "caf\xE9"},
      {"E acute, table has the small letter", "\xC3\x89t\xC3\xA9", "Ete", "\xE9t\xE9"},
      {"u diaeresis", "M\xC3\xBCller", "Muller", "M\xFCller"},
      {"pound sign", "\xC2\xA3" "5", "GBP5", "\xA3" "5"},
      {"euro sign", "\xE2\x82\xAC" "5", "EUR5", "EUR5"},
      {"letters of two", "\xC3\x86on \xC5\x93uf Stra\xC3\x9F" "e", "AEon oeuf Strasse", "AEon oeuf Strasse"},
      {"letters with strokes", "\xC3\xB8l \xC5\x81\xC3\xB3" "d\xC5\xBA", "ol Lodz", "ol Lodz"},
      {"decomposed accent joins its letter", "cafe\xCC\x81", "cafe", "caf\xE9"},
      {"Vietnamese letter", "Vi\xE1\xBB\x87t", "Viet", "Viet"},
      {"ligature", "\xEF\xAC\x81nd", "find", "find"},
      {"full-width letters", "\xEF\xBC\xA1\xEF\xBC\xA2", "AB", "AB"},
      {"invisible characters", "\xEF\xBB\xBF" "a\xC2\xAD" "b\xE2\x80\x8B" "c", "abc", "abc"},
      {"no 8-bit form: a note", "a\xE2\x98\x83" "b", "a" + note(0x2603) + "b", "a" + note(0x2603) + "b"},
      {"a control character dropped", "a\xC2\x85" "b\x1B", "ab", "ab"},
      // NUL would end a string and byte 1 is the braille's format code
      // mark: neither is text; a vertical tab is white space.
      {"NUL and byte 1 among UTF-8", std::string("a\0b\x01" "c\xE2\x80\x94", 9), "abc--", "abc--"},
      {"vertical tab among UTF-8", "a\vb \xE2\x80\x94", "a b --", "a b --"},
      {"NUL, byte 1 and vertical tab in 8-bit text", std::string("a\0b\x01" "c\vd\xE9", 9), "abc de",
       "abc d\xE9"},
      // Bytes the table lacks: Latin-1 characters read alike, C1 controls dropped.
      {"not UTF-8: bytes, Latin-1 as its characters", "caf\xE9 \xE2\x80\x94\xBF", "cafe a" + note(0xBF),
       "caf\xE9 a" + note(0xBF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    utf8_tally t{};
    EXPECT_EQ(utf8_convert(c.in, no_latin1, t), c.plain);
    EXPECT_EQ(utf8_convert(c.in, british, t), c.british);
  }
}

TEST(Utf8Report, NamesEachUnknownCharacterOnceWithItsCount) {
  utf8_tally t{};
  // Control characters: those with a visible form become notes.
  utf8_convert("\xC2\x85 snow \xC2\x85\xE2\x98\x83", no_latin1, t);
  utf8_convert("\x1B\xC2\x85", no_latin1, t);
  std::string out = capture_stdout([&] { utf8_report(t); });
  EXPECT_EQ(out, box("Unidentified character U+0085 (3 times) dropped") +
                     box("Unidentified character U+001B (1 time) dropped"));
  EXPECT_EQ(capture_stdout([&] { utf8_report(t); }), "") << "the report empties the tally";

  // Past the listed characters only the occurrences are counted.
  std::string many;
  for (char32_t cp = 0x0080; cp < 0x0080 + utf8_listed + 2; ++cp) {  // C1 controls
    many += static_cast<char>(0xC0 | (cp >> 6));
    many += static_cast<char>(0x80 | (cp & 0x3F));
  }
  many += "\xC2\x80";  // a listed one again
  utf8_convert(many, no_latin1, t);
  out = capture_stdout([&] { utf8_report(t); });
  EXPECT_EQ(out.rfind(box("Unidentified character U+0080 (2 times) dropped"), 0), 0u);
  EXPECT_NE(out.find(box("Other unidentified characters (2 times) dropped")), std::string::npos);
}

TEST_F(Utf8Source, StreamNeverSplitsACharacterWhateverTheChunk) {
  // Every multi-byte character lands on every offset against the chunks.
  std::string in, expected;
  for (int i = 0; i < 300; ++i) {
    std::string pad(static_cast<std::size_t>(i % 7), 'x');
    in += pad + "\xE2\x80\x9C" "caf\xC3\xA9\xE2\x80\x9D\xE2\x80\xA6 \xF0\x9F\x98\x80|";
    expected += pad + "\"caf\xE9\"... " + note(0x1F600) + "|";
  }
  write_file(dir.file("doc.txt"), in);
  for (std::size_t chunk : {1u, 255u, 256u, 4096u}) {
    SCOPED_TRACE(chunk);
    FILE* f = utf8_open_source(dir.file("doc.txt").c_str(), british);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_chunks(f, chunk), expected);
    EXPECT_TRUE(std::feof(f));
    std::string out = capture_stdout([&] { EXPECT_EQ(std::fclose(f), 0); });
    EXPECT_EQ(out, "");
  }
}

// Runs of printable ASCII are taken in bulk; whatever ends a run, at any
// place against the words of eight and the reads of the file, the stream
// reads as the conversion of the whole text (an ASCII text: its bytes less
// the dropped) and reports the same losses.
TEST_F(Utf8Source, WhateverEndsARunOfPlainBytesComesAsTheConversionSays) {
  // The length must be given, because a string made from the bare literal would end at the NUL and
  // be empty.
  const std::string nul("\0", 1);
  const std::string utf8_ends[] = {"\xC3\xA9", "\xE2\x80\x94", "\xCC\x81", "\xF0\x9F\x98\x80", "\x02", "\x7F",
                                   "\x08", "\n", "\r\n", "\t", nul};
  const std::string ascii_ends[] = {"\x02", "\x7F", "\n", "\t", nul, "\x01", "\x1A", "~ "};
  std::vector<std::string> texts;
  std::vector<std::size_t> places;
  // The first 18 lengths put the end of the run on every place of a word of eight and just past
  // the second word. The next 20 lie around 8192: behind the three bytes of "é ", a run of 8189
  // puts the next character exactly at offset 8192.
  for (std::size_t k = 0; k < 18; ++k) places.push_back(k);
  for (std::size_t k = 8180; k < 8200; ++k) places.push_back(k);
  for (std::size_t k : places) {
    const std::string run(k, 'a');
    for (const std::string& e : utf8_ends) {
      texts.push_back("\xC3\xA9 " + run + e + "bbbbbbbbb");  // UTF-8 from its first character
      texts.push_back(run + e + "bbbbbbbbb\xC3\xA9");        // and from its last
    }
    for (const std::string& e : ascii_ends) texts.push_back(run + e + "bbbbbbbbb");
    texts.push_back(run + "\xE9" + "bbbbbbbbb");  // one Latin-1 byte: an 8-bit text
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    utf8_tally tally{};
    // The conversion of the whole text serves as the reference for both the bytes and the report,
    // so no expected result is written out for each combination.
    const std::string expected = utf8_convert(text, british, tally);
    const std::string reported = capture_stdout([&] { utf8_report(tally); });
    write_file(dir.file("doc.txt"), text);
    FILE* f = utf8_open_source(dir.file("doc.txt").c_str(), british);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_chunks(f, 256), expected);
    EXPECT_EQ(capture_stdout([&] { std::fclose(f); }), reported);
  }
  // Overstrike in an 8-bit text, where a run ends at the backspace.
  for (std::size_t k : places) {
    // The backspace takes back the underscore, which was the last byte of the plain run, and "u"
    // takes its place. The stream must therefore be able to withdraw a byte from a run it took in
    // bulk.
    write_file(dir.file("doc.txt"), std::string(k, 'a') + "_\bu" + "bbbbbbbbb");
    FILE* f = utf8_open_source(dir.file("doc.txt").c_str(), british);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_chunks(f, 256), std::string(k, 'a') + "ubbbbbbbbb");
    EXPECT_EQ(capture_stdout([&] { std::fclose(f); }), "");
  }
}

TEST_F(Utf8Source, SeeksBackAsTheBlockCutsDo) {
  std::string in, expected;
  for (int i = 0; i < 2000; ++i) {
    in += "w\xC3\xB6rd" + std::to_string(i) + "\xE2\x80\x94 ";
    expected += "word" + std::to_string(i) + "-- ";
  }
  write_file(dir.file("doc.txt"), in);
  // Replays from memory, and with a replay too short for the seeks, from
  // the start of the file again.
  for (std::size_t replay : {std::size_t{65536}, std::size_t{16}}) {
    SCOPED_TRACE(replay);
    FILE* f = utf8_open_source(dir.file("doc.txt").c_str(), no_latin1, replay);
    ASSERT_NE(f, nullptr);
    std::string got;
    char blk[256];
    std::size_t n;
    int k = 0;
    while ((n = std::fread(blk, 1, sizeof blk, f)) > 0) {
      std::size_t back = n == sizeof blk ? static_cast<std::size_t>(k++ % 200) : 0;
      got.append(blk, n - back);
      ASSERT_EQ(std::fseek(f, -static_cast<long>(back), SEEK_CUR), 0);
      ASSERT_EQ(static_cast<std::size_t>(std::ftell(f)), got.size());
    }
    EXPECT_EQ(got, expected);
    ASSERT_EQ(std::fseek(f, 5, SEEK_SET), 0);
    EXPECT_EQ(read_chunks(f, 100), expected.substr(5));
    ASSERT_EQ(std::fseek(f, -4, SEEK_END), 0);
    EXPECT_EQ(read_chunks(f, 1), expected.substr(expected.size() - 4));
    EXPECT_EQ(capture_stdout([&] { std::fclose(f); }), "");
  }
}

// An 8-bit file comes as its bytes, but for those the table does not know,
// which are dropped and reported once for each value, as in UTF-8.
TEST_F(Utf8Source, OtherFilesComeAsTheirBytes) {
  auto dropped = [](const char* code, int n) {
    return box(std::string("Unidentified character U+") + code + " (" + std::to_string(n) +
               (n == 1 ? " time" : " times") + ") dropped");
  };
  struct Case {
    const char* name;
    std::string in;
    std::string out;
    std::string console;
  } cases[] = {
      {"plain ASCII with DOS line ends", "one\r\ntwo\x1A", "one\r\ntwo\x1A", ""},
      {"Latin-1 text", "caf\xE9 \xA3" "5", "caf\xE9 \xA3" "5", ""},
      {"UTF-8 spoilt by one Latin-1 byte", "\xE2\x80\x9Chi\xE2\x80\x9D caf\xE9", "ahia caf\xE9",
       dropped("0080", 2) + dropped("009C", 1) + dropped("009D", 1)},
      {"byte-order mark then 8-bit text", "\xEF\xBB\xBF" "caf\xE9", "i\"" + note(0xBF) + "caf\xE9", ""},
      {"control bytes", "a\x02" "b\x7F\x02", "ab", dropped("0002", 2) + dropped("007F", 1)},
      {"NUL and byte 1, each once with its count", std::string("and\0more\x01\x01\x01 t\0ext", 17),
       "andmore text", dropped("0000", 2) + dropped("0001", 3)},
      {"vertical tabs are blanks", "one\vtwo\v\vthree", "one two  three", ""},
      {"NUL among UTF-8", std::string("caf\xC3\xA9\0s", 7), "caf\xE9s", dropped("0000", 1)},
      {"byte-order mark then ASCII", "\xEF\xBB\xBFplain\r\n", "plain\r\n", ""},
      // overstrike, as manual pages and fortune files make bold and underline
      {"bold by overstrike", "b\bbo\bol\bld\bd.", "bold.", ""},
      {"underline by overstrike", "_\bu_\bn x\b_", "un x", ""},
      {"underline of a run", "*__\b\bUN*lucky", "*UN*lucky", ""},
      {"backspaces with nothing to strike", "\bstart x\b\ny\b", "start x\ny",
       dropped("0008", 3)},
      {"more backspaces than bytes before", "ab\b\b\bXYZ", "XYZ", dropped("0008", 1)},
      {"empty file", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir.file("doc.txt"), c.in);
    FILE* f = utf8_open_source(dir.file("doc.txt").c_str(), british);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_chunks(f, 256), c.out);
    EXPECT_EQ(capture_stdout([&] { std::fclose(f); }), c.console);
  }
}

// A byte-order mark of UTF-16 or UTF-32 in either order: the text is read as
// UTF-8 would be; a unit that is no character is reported as U+FFFD.
TEST_F(Utf8Source, Utf16AndUtf32WithAByteOrderMarkAreDecoded) {
  auto wide = [](const std::u32string& text, int unit, bool big) {
    std::string out;
    auto put = [&](unsigned long v) {
      for (int i = 0; i < unit; ++i) {
        int shift = 8 * (big ? unit - 1 - i : i);
        out += static_cast<char>((v >> shift) & 0xFF);
      }
    };
    put(0xFEFF);
    for (char32_t c : text) {
      if (unit == 2 && c >= 0x10000) {
        put(0xD800 + ((c - 0x10000) >> 10));
        put(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        put(c);
      }
    }
    return out;
  };
  const std::u32string text = U"caf\u00e9 \u201chi\u201d \U0001F600 \u00a35\r\n";
  for (int unit : {2, 4})
    for (bool big : {false, true}) {
      SCOPED_TRACE(std::to_string(unit) + (big ? " big" : " little"));
      write_file(dir.file("doc.txt"), wide(text, unit, big));
      FILE* f = utf8_open_source(dir.file("doc.txt").c_str(), british);
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(read_chunks(f, 7), "caf\xE9 \"hi\" " + note(0x1F600) + " \xA3" "5\r\n");
      EXPECT_EQ(capture_stdout([&] { std::fclose(f); }), "");
    }
  // A lone surrogate and a cut last unit.
  write_file(dir.file("doc.txt"), std::string("\xFF\xFE" "a\0\x00\xD8" "b\0" "c", 9));
  FILE* f = utf8_open_source(dir.file("doc.txt").c_str(), british);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_chunks(f, 256), "a" + note(0xFFFD) + "b" + note(0xFFFD));
  EXPECT_EQ(capture_stdout([&] { std::fclose(f); }), "");
}

TEST_F(Utf8Source, RereadingCountsUnknownCharactersOnce) {
  write_file(dir.file("doc.txt"), "a\xC2\x85" "b\xC2\x85");
  FILE* f = utf8_open_source(dir.file("doc.txt").c_str(), no_latin1);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(read_chunks(f, 1), "ab");
  std::rewind(f);
  EXPECT_EQ(read_chunks(f, 256), "ab");
  EXPECT_EQ(capture_stdout([&] { std::fclose(f); }), box("Unidentified character U+0085 (2 times) dropped"));
}

// The failure is reported under the name QOR_fopen and gives a null pointer, so there is no stream
// to close.
TEST_F(Utf8Source, MissingFileIsReportedAsAnyOpenFailure) {
  std::string name = dir.file("absent.txt");
  FILE* f = nullptr;
  std::string out = capture_stdout([&] { f = utf8_open_source(name.c_str(), no_latin1); });
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(out, "\n **** QOR Error Message ****\n in function QOR_fopen\n error : Error while opening file: " +
                     name + "\n");
}

// The names the transcriber's notes give: listed ones, those made of a
// prefix and the code, Hangul syllables from their jamo; none for control
// and unassigned code points; a name longer than the room is cut.
TEST(UnicodeName, NamesEveryKindOfCharacter) {
  struct Case {
    char32_t code;
    const char* name;  // null: no name
  } cases[] = {
      {0x0021, "EXCLAMATION MARK"},
      {0x00E9, "LATIN SMALL LETTER E WITH ACUTE"},
      {0x2603, "SNOWMAN"},
      {0x1F600, "GRINNING FACE"},
      {0x10FFFD, nullptr},
      {0x4E00, "CJK UNIFIED IDEOGRAPH-4E00"},
      {0x2A6DF, "CJK UNIFIED IDEOGRAPH-2A6DF"},
      {0xAC00, "HANGUL SYLLABLE GA"},
      {0xD7A3, "HANGUL SYLLABLE HIH"},
      {0x0007, nullptr},
      {0x0378, nullptr},
      {0xE000, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned long>(c.code));
    char out[100];
    EXPECT_EQ(unicode_name(c.code, out, sizeof out), c.name != nullptr);
    EXPECT_STREQ(out, c.name != nullptr ? c.name : "");
  }
  char small[8];
  EXPECT_TRUE(unicode_name(0x2603, small, sizeof small));
  EXPECT_STREQ(small, "SNOWMAN");
  char smaller[5];
  EXPECT_TRUE(unicode_name(0x2603, smaller, sizeof smaller));
  EXPECT_STREQ(smaller, "SNOW");
}
