// qorbatch's pieces: the command line, the documents a folder stands for,
// clashing output names, what a worker's console says, pages, the tables.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch.h"
#include "test_support.h"

using namespace qorbatch;

namespace {

struct ParseCase {
  std::vector<std::string> args;
  bool ok;
  int jobs;
  std::string out, cs, cb;
  std::vector<std::string> inputs;
  std::string error;  // part of the message on a usage error
};

TEST(BatchCommandLine, OptionsSwitchesAndUsageErrors) {
  const ParseCase cases[] = {
      {{"books"}, true, 0, ".", "", "", {"books"}, ""},
      {{"-j", "4", "--out", "o", "a.txt", "b"}, true, 4, "o", "", "", {"a.txt", "b"}, ""},
      {{"-j8", "--out=o", "a"}, true, 8, "o", "", "", {"a"}, ""},
      {{"--jobs=2", "a"}, true, 2, ".", "", "", {"a"}, ""},
      {{"/cbmy.lst", "a", "/CSsys.lst", "/q"}, true, 0, ".", "sys.lst", "my.lst", {"a"}, ""},
      {{"/home/u/a.txt"}, true, 0, ".", "", "", {"/home/u/a.txt"}, ""},
      {{"--", "-j", "/CBx"}, true, 0, ".", "", "", {"-j", "/CBx"}, ""},
      {{}, false, 0, "", "", "", {}, "no document"},
      {{"-j", "0", "a"}, false, 0, "", "", "", {}, "-j takes"},
      {{"-j", "x", "a"}, false, 0, "", "", "", {}, "-j takes"},
      {{"-j"}, false, 0, "", "", "", {}, "needs a value"},
      {{"--out"}, false, 0, "", "", "", {}, "needs a value"},
      {{"--out=", "a"}, false, 0, "", "", "", {}, "needs a folder"},
      {{"/CB", "a"}, false, 0, "", "", "", {}, "names no settings"},
      {{"/FBEx", "a"}, false, 0, "", "", "", {}, "names each document's outputs"},
      {{"/X", "a"}, false, 0, "", "", "", {}, "unknown option /X"},
      {{"--fast", "a"}, false, 0, "", "", "", {}, "unknown option --fast"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Options opt;
    std::string error;
    ASSERT_EQ(parse_command_line(c.args, opt, error), c.ok) << error;
    if (!c.ok) {
      EXPECT_NE(error.find(c.error), std::string::npos) << error;
      continue;
    }
    EXPECT_EQ(opt.jobs, c.jobs);
    EXPECT_EQ(opt.out_dir, c.out);
    EXPECT_EQ(opt.sys_settings, c.cs);
    EXPECT_EQ(opt.brl_settings, c.cb);
    EXPECT_EQ(opt.inputs, c.inputs);
  }
  Options opt;
  std::string error;
  for (const char* h : {"-h", "--help", "/h", "/?"}) {
    ASSERT_TRUE(parse_command_line({h}, opt, error)) << h;
    EXPECT_TRUE(opt.help) << h;
  }
}

TEST(BatchDocuments, FolderExtensionsCount) {
  for (const char* yes : {"a.txt", "A.TXT", "b.md", "c.markdown", "d.htm", "e.html", "f.xhtml",
                          "g.epub", "h.xml", "i.docx", "j.odt", "J.ODT", "two.dots.txt"})
    EXPECT_TRUE(is_document_name(yes)) << yes;
  for (const char* no : {"notes", ".hidden.txt", "a.EMB", "a.BRL", "a.txt~", "a.doc", "a.", ".txt"})
    EXPECT_FALSE(is_document_name(no)) << no;
}

TEST(BatchDocuments, FolderExpandsToItsRegularDocumentsSorted) {
  qortest::TempDir t;
  std::string d = t.file("books");
  mkdir(d.c_str(), 0755);
  for (const char* f : {"b.md", "a.txt", "C.TXT", "notes", ".hidden.txt", "x.EMB"})
    qortest::write_file(d + "/" + f, "text\n");
  mkdir((d + "/sub.txt").c_str(), 0755);
  ASSERT_EQ(symlink("a.txt", (d + "/link.txt").c_str()), 0);
  ASSERT_EQ(mkfifo((d + "/pipe.txt").c_str(), 0644), 0);
  mkdir(t.file("none").c_str(), 0755);
  qortest::write_file(t.file("plain"), "0123456789");

  std::vector<std::string> empty;
  // The folder; a file in it again (taken once); a file without extension
  // named directly; a missing one; a FIFO named directly; a folder with none.
  auto docs = expand_inputs({d + "/", d + "/a.txt", t.file("plain"), t.file("gone.txt"),
                             d + "/pipe.txt", t.file("none")},
                            empty);
  std::vector<std::string> paths, stems, problems;
  for (const Document& doc : docs) {
    paths.push_back(doc.path);
    stems.push_back(doc.stem + "|" + doc.ext);
    problems.push_back(doc.problem);
  }
  EXPECT_EQ(paths, (std::vector<std::string>{d + "/C.TXT", d + "/a.txt", d + "/b.md",
                                             t.file("plain"), t.file("gone.txt"),
                                             d + "/pipe.txt"}));
  EXPECT_EQ(stems, (std::vector<std::string>{"C|.TXT", "a|.txt", "b|.md", "plain|", "gone|.txt",
                                             "pipe|.txt"}));
  EXPECT_EQ(problems, (std::vector<std::string>{"", "", "", "", "No such file or directory",
                                                "not a regular file"}));
  EXPECT_EQ(docs[3].bytes, 10);
  EXPECT_EQ(empty, std::vector<std::string>{t.file("none")});
}

TEST(BatchDocuments, OutputNamesThatWouldClash) {
  auto doc = [](std::string path, std::string stem, std::string problem = "") {
    Document d;
    d.path = std::move(path);
    d.stem = std::move(stem);
    d.problem = std::move(problem);
    return d;
  };
  EXPECT_EQ(name_clashes({doc("a/ch1.txt", "ch1"), doc("b/ch2.txt", "ch2")}), "");
  EXPECT_EQ(name_clashes({doc("a/ch1.txt", "ch1"), doc("c/x.txt", "x"), doc("b/ch1.txt", "ch1")}),
            "a/ch1.txt and b/ch1.txt would both be written as ch1.*\n");
  EXPECT_EQ(name_clashes({doc("Book.txt", "Book"), doc("book.md", "book")}),
            "Book.txt and book.md would both be written as book.*\n");
  // A name that cannot be run writes nothing, so it clashes with nothing.
  EXPECT_EQ(name_clashes({doc("a/ch1.txt", "ch1"), doc("b/ch1.txt", "ch1", "missing")}), "");
}

TEST(BatchWorkerReport, RecordsFromTheDescriptor) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    int warnings, errors;
    std::string first_error;
    std::vector<std::string> first_warnings;
  };
  const Case cases[] = {
      {"warnings as the console shows them",
       {"warning\ttext.unidentified-character\tutf8_report\t\t0\t0\tUnidentified character U+2603 (1 time) dropped",
        "warning\tformat.head-after-head\t\t\t0\t0\ta head right after another, left off: page 2"},
       2, 0, "",
       {"Unidentified character U+2603 (1 time) dropped", "Warning: a head right after another, left off: page 2"}},
      {"an error's first line, the first error kept",
       {"error\tformat.cannot-read\tQO_bembline\t\t0\t0\tError: cannot read any further in input "
        "file\\nfile position = 5",
        "error\tformat.empty\tQO_formatexec\t\t0\t0\tEmpty file .. Nothing to format!"},
       0, 2, "Error: cannot read any further in input file", {}},
      {"an error without text names its function", {"error\tfile.output-refused\tQOR_fclose\t\t0\t0\t\\x01"}, 0, 1,
       "error in QOR_fclose", {}},
      {"the first three warnings kept, without control bytes",
       {"warning\tx.y\t\t\t0\t0\tone \\x01#9", "warning\tx.y\t\t\t0\t0\ttwo",
        "warning\tx.y\t\t\t0\t0\tthree", "warning\tx.y\t\t\t0\t0\tfour"},
       4, 0, "", {"one #9", "two", "three"}},
      {"lines of another shape count for nothing",
       {"Warning: console text", " **** QOR Error Message ****", "error\tx\t\t\t0\t0", ""}, 0, 0, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerReport r;
    for (const std::string& l : c.lines) r.record_line(l);
    EXPECT_EQ(r.warnings(), c.warnings);
    EXPECT_EQ(r.errors(), c.errors);
    EXPECT_EQ(r.first_error(), c.first_error);
    EXPECT_EQ(r.first_warnings(), c.first_warnings);
  }
}

TEST(BatchPages, FormFeedsAndALastPageCounted) {
  qortest::TempDir t;
  std::string big(200000, 'x');
  for (std::size_t i = 0; i < big.size(); i += 1000) big[i] = '\f';  // across read blocks
  // A form feed ending one read block, only line ends in the next.
  const std::string edge = std::string(65535, 'x') + "\f\r\n";
  const std::pair<std::string, long> cases[] = {
      {"", 0},          {"\r\n\r\n", 0},           {"text\r\n", 1}, {"a\fb\f", 2},
      {"a\fb\f\r\n", 2}, {"a\r\n\fb\r\n", 2}, {big, 201},        {big + "\f", 201},
      {edge, 1}};
  for (const auto& [bytes, pages] : cases) {
    qortest::write_file(t.file("x.EMB"), bytes);
    EXPECT_EQ(count_pages(t.file("x.EMB")), pages) << bytes.size();
    EXPECT_EQ(count_pages_in(bytes), pages) << bytes.size();
  }
  EXPECT_EQ(count_pages(t.file("missing.EMB")), -1);
}

TEST(BatchSettings, ValuesThatNameFiles) {
  qortest::TempDir t;
  qortest::write_file(t.file("s.lst"),
                      "Brl_Trans_Table MY.TAB\r\nBrl_Emb_Page_Width 40\nBrl_Acronym_Table ../x.tab\n"
                      "Brl_Emb_Format_Codes fc.tab\nBrl_Trans_Dir /tmp/\nLonely\nA b c\n");
  EXPECT_EQ(settings_file_names(t.file("s.lst")),
            (std::vector<std::string>{"MY.TAB", "40", "fc.tab"}));
  EXPECT_TRUE(settings_file_names(t.file("none.lst")).empty());
}

TEST(BatchTables, SummaryAndProgressLine) {
  std::vector<Result> rows = {{"books/a.txt", 12, 0, "ok", {}},
                              {"books/empty.txt", -1, 1, "failed: Empty file", {"Warning: w"}},
                              {std::string(60, 'n') + ".txt", 3, 5, "ok", {"x", "y", "z"}}};
  std::string s = summary_table(rows, 2.25);
  EXPECT_EQ(s.substr(0, s.find('\n')),
            "document                                           pages  warnings  status");
  EXPECT_NE(s.find("\nbooks/a.txt                                           12         0  ok\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("\nbooks/empty.txt                                        -         1  failed: "
                   "Empty file\n"),
            std::string::npos)
      << s;
  EXPECT_NE(s.find("\n..." + std::string(41, 'n') + ".txt       3"), std::string::npos) << s;
  const std::string n = std::string(60, 'n') + ".txt: ";
  EXPECT_NE(s.find("\n3 documents: 2 converted, 1 not; 15 pages in 2.2 s\n\nwarnings:\n"
                   "books/empty.txt: Warning: w\n" + n + "x\n" + n + "y\n" + n + "z\n" + n +
                   "(2 more)\n"),
            std::string::npos)
      << s;

  EXPECT_EQ(progress_line(3, 10, 57, 0, 75, 80),
            "[############............................] 3/10 documents  57 pages  1:15 left");
  EXPECT_EQ(progress_line(0, 4, 0, 0, -1, 50), "[............] 0/4 documents  0 pages  --:-- left");
  EXPECT_EQ(progress_line(4, 4, 9, 1, 0, 30).size(), 29u);
}

}  // namespace
