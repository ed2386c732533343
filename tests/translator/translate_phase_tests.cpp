#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "binary_table.h"
#include "bounded.h"
#include "console.h"
#include "engine_testing.h"
#include "params.h"
#include "file_translation_testing.h"
#include "reset_all.h"
#include "small_table.h"
#include "table_model.h"
#include "test_support.h"
#include "text_table.h"
#include "translate_phase.h"
#include "translator.h"

using qortest::box;
using qortest::capture_stdout;
using qortest::exists;
using qortest::read_file;
using qortest::ScopedCwd;
using qortest::read_stream;
using qortest::TempDir;
using qortest::write_file;

namespace {


FileInfo info(const char* name, const char* dir, const char* ext) {
  FileInfo fi{};
  copy_bounded(fi.Name, name);
  copy_bounded(fi.Dir, dir);
  copy_bounded(fi.Ext, ext);
  return fi;
}

int occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

class TranslatePhase : public ::testing::Test {
 protected:
  void SetUp() override {
    qor_reset_all();
    copy_bounded(current.dir, dir.path());
    Table compiled;
    ASSERT_EQ(readtext_string(compiled, qortest::small_test_table()), 1);
    ASSERT_EQ(writetobin(compiled, dir.file("QORBRL.TAB").c_str()), 0);
    write_file(dir.file("QOBACRO.TAB"), "NATO|North Atlantic Treaty Organisation\n");
    copy_bounded(BrlParam.TransTable, dir.file("QORBRL.TAB"));
    copy_bounded(BrlParam.AcronymTable, dir.file("QOBACRO.TAB"));
  }
  void TearDown() override { qor_reset_all(); }

  // A new table and translator, as a new run of QORONDEL makes them.
  void fresh() {
    t_.reset();
    table_ = std::make_unique<Table>();
    t_ = std::make_unique<Translator>(*table_);
  }

  // Runs the phase on src in dir; returns its result and what it showed.
  int run(const std::string& src, std::int16_t grade, std::string* console = nullptr) {
    ScopedCwd cwd(dir.path());
    write_file(source, src);
    int r = -1;
    std::string shown = capture_stdout([&] {
      r = braille_translate(*table_, *t_, source.c_str(), dest.c_str(), BrlParam.TransTable,
                            &BrlParam.TransInit, grade, 0);
    });
    if (console != nullptr) *console = shown;
    return r;
  }

  TempDir dir;
  std::string source = dir.file("LETTER.TXT");
  std::string dest = dir.file("LETTER.BRL");
  std::unique_ptr<Table> table_ = std::make_unique<Table>();
  std::unique_ptr<Translator> t_ = std::make_unique<Translator>(*table_);
  qortest::KindsChecked kinds_;
};

TEST_F(TranslatePhase, ConfirmVitalTransSettlesBothNames) {
  struct Case {
    const char* name;
    FileInfo src, trans;
    std::string tempsource, tempdest, stored_trans;
  } cases[] = {
      {"translated file named after the source", info("C:\\DOCS\\LETTER.TXT", "", "TXT"),
       info("", "/out/", "BRL"), "C:\\DOCS\\LETTER.TXT", "/out/LETTER.BRL", "LETTER"},
      {"explicit translated name", info("doc", "/docs", "txt"), info("result", "/out", "BRL"),
       "/docs/doc.txt", "/out/result.BRL", "result"},
      {"start-up directory without a Trans directory", info("doc", "/docs", "txt"),
       info("", "", "BRL"), "/docs/doc.txt", dir.path() + "/doc.BRL", dir.path() + "/doc"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    char tempsource[81] = "old", tempdest[81] = "old";
    int r = 0;
    EXPECT_EQ(capture_stdout([&] { r = ConfirmVitalTrans(tempsource, tempdest, &c.src, &c.trans); }), "");
    EXPECT_EQ(r, 1);
    EXPECT_EQ(std::string(tempsource), c.tempsource);
    EXPECT_EQ(std::string(tempdest), c.tempdest);
    EXPECT_EQ(std::string(c.trans.Name), c.stored_trans);
  }
}

TEST_F(TranslatePhase, ConfirmVitalTransRefusesAMissingSourceName) {
  const char* names[] = {"", "    ", "/docs/", "  .txt"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    FileInfo src = info(name, "/docs", "txt"), trans = info("", "/out", "BRL");
    char tempsource[81] = "old", tempdest[81] = "old";
    int r = -1;
    std::string out = capture_stdout([&] { r = ConfirmVitalTrans(tempsource, tempdest, &src, &trans); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(out, box(" No source file specified for translation ! ", "ConfirmVitalTrans"));
    EXPECT_STREQ(tempsource, "");
    EXPECT_STREQ(tempdest, "");
  }
}

// A full name cut to 80 characters would name another file.
TEST_F(TranslatePhase, ConfirmVitalTransRefusesANameTooLongToWiden) {
  const std::string name(60, 'n');
  FileInfo src = info(name.c_str(), "/a/directory/of/thirty/characters", "txt"), trans = info("", "/out", "BRL");
  char tempsource[81], tempdest[81];
  int r = -1;
  std::string out = capture_stdout([&] { r = ConfirmVitalTrans(tempsource, tempdest, &src, &trans); });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(out, box("File name too long: " + name, "ConfirmVitalTrans"));
}

TEST_F(TranslatePhase, TranslatesThroughTheAcronymPassAndCleansUp) {
  std::string console;
  ASSERT_EQ(run("the NATO summit and sea", 2, &console), 1);
  EXPECT_EQ(read_file(dest), "THE NORTH ATLANTIC TREATY ORGANISATION SUMMIT & SEA");
  EXPECT_EQ(console, "\n\nQOR Translate Process   Version 1.8\nTranslating the following source file: " +
                         source + "\nTo the following destination file: qoacrofl.tmp\n");
  EXPECT_FALSE(exists(dir.file("qoacrofl.tmp")));
  EXPECT_EQ(BrlParam.TransInit, 1);
  EXPECT_FALSE(table_loaded(*table_));  // released after the pass

  // A second run with the same records prepares the translator again.
  ASSERT_EQ(run("NATO", 2), 1);
  EXPECT_EQ(read_file(dest), "NORTH ATLANTIC TREATY ORGANISATION");
  EXPECT_FALSE(exists(dir.file("qoacrofl.tmp")));
}

TEST_F(TranslatePhase, GradeOneForcesItsStateAtEveryBlock) {
  std::string src;
  for (int i = 0; i < 120; ++i) src += "and. ";  // three blocks
  struct Case {
    std::int16_t grade;
    int full_words;
    std::int16_t getgrade;
  } cases[] = {{1, 3, 1}, {2, 0, 2}, {0, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grade);
    fresh();
    BrlParam.TransInit = 0;
    ASSERT_EQ(run(src, c.grade), 1);
    std::string out = read_file(dest);
    EXPECT_EQ(occurrences(out, "AND."), c.full_words);
    EXPECT_EQ(occurrences(out, "&.") + c.full_words, 120);
    EXPECT_EQ(getgrade(*t_), c.getgrade);
  }
}

TEST_F(TranslatePhase, MissingFilesStopThePhaseBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::string table, acronyms;
    bool source;
    std::string console;
  } cases[] = {
      {"source", dir.file("QORBRL.TAB"), dir.file("QOBACRO.TAB"), false,
       box("File " + dir.file("LETTER.TXT") + " does not exist", "braille_translate")},
      {"translation table", dir.file("none.tab"), dir.file("QOBACRO.TAB"), true,
       box(" Cannot find file " + dir.file("none.tab"), "LocateFile")},
      {"acronym table", dir.file("QORBRL.TAB"), dir.file("none.tab"), true,
       box(" Cannot find file " + dir.file("none.tab"), "LocateFile")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(source.c_str());
    copy_bounded(BrlParam.TransTable, c.table);
    copy_bounded(BrlParam.AcronymTable, c.acronyms);
    ScopedCwd cwd(dir.path());
    if (c.source) write_file(source, "sea");
    int r = -1;
    errno = 0;
    std::string out = capture_stdout([&] {
      r = braille_translate(*table_, *t_, source.c_str(), dest.c_str(), BrlParam.TransTable,
                            &BrlParam.TransInit, 2, 1);
    });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(out, c.console);
    EXPECT_EQ(BrlParam.TransInit, 0);
    EXPECT_FALSE(exists(dest));
    EXPECT_FALSE(exists(dir.file("qoacrofl.tmp")));
  }
}

// The table is read before the acronym pass (its alphabet decides how a
// UTF-8 source is brought in), so an unreadable table stops the phase before
// anything is written.
TEST_F(TranslatePhase, UnreadableTranslationTableStopsBeforeTheAcronymPass) {
  write_file(dir.file("QORBRL.TAB"), "not a table");
  std::string console;
  EXPECT_EQ(run("sea", 2, &console), 0);
  EXPECT_NE(console.find("\n **** QOR Error Message ****\n in function readfrombin"), std::string::npos);
  EXPECT_EQ(BrlParam.TransInit, 0);
  EXPECT_FALSE(exists(dir.file("qoacrofl.tmp")));
  EXPECT_FALSE(exists(dest));
}

TEST_F(TranslatePhase, Utf8SourceIsBroughtIntoTheTablesCharacterSet) {
  // A non-breaking space becomes a blank; the accented letter, which the
  // test table lacks, its base letter; the byte-order mark goes.
  std::string console;
  ASSERT_EQ(run("\xef\xbb\xbfsea\xc2\xa0" "caf\xc3\xa9", 2, &console), 1);
  EXPECT_EQ(read_file(dest), "SEA CAFE");
  EXPECT_EQ(console.find("Unidentified"), std::string::npos);
  // The same letter in 8-bit text is its Latin-1 character, read alike.
  ASSERT_EQ(run("caf\xe9 \xe9", 2, &console), 1);
  EXPECT_EQ(read_file(dest), "CAFE E");
  EXPECT_EQ(console.find("Unidentified"), std::string::npos);
}

TEST_F(TranslatePhase, QoinitWithoutAcronymTableCopiesTheSource) {
  ScopedCwd cwd(dir.path());
  write_file(source, "NATO and");
  int r = -1;
  capture_stdout([&] { r = qoinit(*table_, *t_, BrlParam.TransTable, nullptr, source.c_str()); });
  EXPECT_EQ(r, 1);
  EXPECT_TRUE(table_loaded(*table_));
  EXPECT_EQ(read_stream(acronym_text_file(*t_)), "NATO and");
  EXPECT_FALSE(exists(dir.file("qoacrofl.tmp")));
}

}  // namespace
