#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pef.h"
#include "test_support.h"

using qortest::capture_stdout;
using qortest::read_file;
using qortest::TempDir;
using qortest::write_file;

namespace {

// An end-of-volume page as the formatter leaves it in grade 2 and grade 1,
// and the end-of-book page.
const char kVolumeEnd2[] = "  TEXT4\r\n              333333333333\r\n                5D ( ;V#A\r\n";
const char kVolumeEnd1[] = "  TEXT4\r\n              333333333333\r\n              END OF ;V#AB\r\n";
const char kBookEnd[] = "  TEXT4\r\n              333333333333\r\n                  ! 5D\r\n";

bool scan(const std::string& bytes, pef_book& book, std::string* err) {
  std::string copy = bytes;
  FILE* f = copy.empty() ? std::tmpfile() : fmemopen(copy.data(), copy.size(), "rb");
  EXPECT_NE(f, nullptr);
  bool ok = pef_scan(f, book, err);
  std::fclose(f);
  return ok;
}

// The whole document for bytes, or "" after a failure (err says why).
std::string document(const std::string& bytes, const pef_options& opt, std::string* err = nullptr) {
  std::string copy = bytes;
  FILE* in = copy.empty() ? std::tmpfile() : fmemopen(copy.data(), copy.size(), "rb");
  pef_book book;
  char* buf = nullptr;
  std::size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  bool ok = pef_scan(in, book, err) && pef_plan(book, opt, err) && pef_write(in, book, opt, out, err);
  std::fclose(in);
  std::fclose(out);
  std::string doc = ok ? std::string(buf, len) : "";
  std::free(buf);
  return doc;
}

pef_options dated(pef_options opt = {}) {
  opt.date = "2026-12-24";
  if (opt.title.empty()) opt.title = "Book";
  return opt;
}

std::string identifier(const std::string& doc) {
  std::size_t a = doc.find("<dc:identifier>"), b = doc.find("</dc:identifier>");
  return a == std::string::npos ? "" : doc.substr(a + 15, b - a - 15);
}

std::string schema() {
  const char* env = std::getenv("QOR_PEF_SCHEMA_DIR");
  std::string dir = env != nullptr && env[0] != '\0' ? env : std::string(QOR_SOURCE_DIR) + "/../shared/pef";
  return dir + "/pef-2008-1.rng";
}

bool can_validate() {
  return qortest::exists(schema()) && std::system("command -v xmllint >/dev/null 2>&1") == 0;
}

// Validates the PEF file at path against the schema when it and xmllint are
// there; EveryKindOfDocumentValidates says so when they are not.
void expect_valid(const std::string& path) {
  if (!can_validate()) return;
  std::string cmd = "xmllint --noout --relaxng '" + schema() + "' '" + path + "' 2>'" + path + ".err'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file(path + ".err");
  std::filesystem::remove(path + ".err");
}

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result brlpef(const TempDir& dir, const std::string& args) {
  std::string cmd = "cd '" + dir.path() + "' && '" BRLPEF_EXE "' " + args + " >stdout.txt 2>stderr.txt";
  int rc = std::system(cmd.c_str());
  return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, read_file(dir.file("stdout.txt")), read_file(dir.file("stderr.txt"))};
}

std::vector<std::string> names_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(PefScan, PagesAndTheirSizes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<pef_page> pages;  // offset, rows, longest, blank, ends_volume
  };
  const std::vector<Case> cases = {
      {"two pages as the formatter writes them", "          #A\r\n\r\n  ,XY\r\n\f(_/\r\n\f",
       {{0, 3, 12, false, false}, {24, 1, 3, false, false}}},
      {"a bare line feed ends a line too", "AB\nC\n\f", {{0, 2, 2, false, false}}},
      {"a last page without its form feed", "AB\r\n\fCD\r\nE", {{0, 1, 2, false, false}, {5, 2, 2, false, false}}},
      {"no page in an empty file", "", {}},
      {"form feeds in a row make empty pages", "\f\f", {{0, 0, 0, true, false}, {1, 0, 0, true, false}}},
      {"a page of blank lines is blank", "    \r\n\r\n\f", {{0, 2, 4, true, false}}},
      {"the end-of-volume text in grade 2 ends a volume", std::string(kVolumeEnd2) + "\f",
       {{0, 3, 26, false, true}}},
      {"and in grade 1, with blank lines after it", std::string(kVolumeEnd1) + "\r\n\r\n\f",
       {{0, 5, 26, false, true}}},
      {"the end of the book ends none", std::string(kBookEnd) + "\f", {{0, 3, 26, false, false}}},
      {"nor the end-of-volume text with a line after it", std::string(kVolumeEnd2) + "  MORE\r\n\f",
       {{0, 4, 26, false, false}}},
      {"nor a rule of eleven cells", "33333333333\r\n;V#A\r\n\f",
       {{0, 2, 11, false, false}}},
      {"nor a number sign alone", "333333333333\r\nEND #\r\n\f", {{0, 2, 12, false, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pef_book book;
    std::string err;
    ASSERT_TRUE(scan(c.bytes, book, &err)) << err;
    ASSERT_EQ(book.pages.size(), c.pages.size());
    for (std::size_t i = 0; i < c.pages.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(book.pages[i].offset, c.pages[i].offset);
      EXPECT_EQ(book.pages[i].rows, c.pages[i].rows);
      EXPECT_EQ(book.pages[i].longest, c.pages[i].longest);
      EXPECT_EQ(book.pages[i].blank, c.pages[i].blank);
      EXPECT_EQ(book.pages[i].ends_volume, c.pages[i].ends_volume);
    }
  }
}

TEST(PefScan, BytesThatAreNoCellStopIt) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* err;
  };
  const std::vector<Case> cases = {
      {"a tab", "AB\r\n\fCD\r\nE\tF\r\n\f", "byte 0x09 on page 2, line 2 is no braille cell"},
      {"an 8-bit byte", "\xE9", "byte 0xE9 on page 1, line 1 is no braille cell"},
      {"DEL", "A\x7F", "byte 0x7F on page 1, line 1 is no braille cell"},
      {"Ctrl-Z", "A\r\n\f\x1A", "byte 0x1A on page 2, line 1 is no braille cell"},
      {"a carriage return without its line feed", "AB\r\nC\rD\r\n",
       "a carriage return without its line feed on page 1, line 2"},
      {"and at the end of the file", "AB\r", "a carriage return without its line feed on page 1, line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pef_book book;
    std::string err;
    EXPECT_FALSE(scan(c.bytes, book, &err));
    EXPECT_EQ(err, c.err);
  }
}

TEST(PefPlan, Volumes) {
  struct Case {
    const char* name;
    const char* pages;  // a letter a page: . text, E ends a volume, B blank
    bool duplex;
    unsigned long volume_pages;
    std::vector<std::size_t> starts;
  };
  const std::vector<Case> cases = {
      {"one volume without end-of-volume text", "....", false, 0, {0}},
      {"a volume ends after its end-of-volume page", "..E...E..", false, 0, {0, 3, 7}},
      {"no empty volume after a last page that ends one", "..E", false, 0, {0}},
      {"at most N pages a volume", ".....", false, 2, {0, 2, 4}},
      {"the limit counts from each volume's start", ".E.....", false, 3, {0, 2, 5}},
      {"duplex: a blank side after an odd volume is its last sheet's back", "EB..E.B.", true, 0, {0, 2, 5}},
      {"but not after an even one", ".EB..", true, 0, {0, 2}},
      {"nor single sided", ".EB.", false, 0, {0, 2}},
      {"no empty volume after such a back", "EB", true, 0, {0}},
      {"and after a page limit", "...B..", true, 3, {0, 4}},
      {"no page at all", "", false, 0, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pef_book book;
    for (const char* p = c.pages; *p != '\0'; ++p) book.pages.push_back({0, 1, 1, *p == 'B', *p == 'E'});
    pef_options opt;
    opt.duplex = c.duplex;
    opt.volume_pages = c.volume_pages;
    std::string err;
    ASSERT_TRUE(pef_plan(book, opt, &err)) << err;
    EXPECT_EQ(book.volume_starts, c.starts);
  }
}

TEST(PefPlan, PageSize) {
  struct Case {
    const char* name;
    unsigned long longest, fullest, cols, rows;  // the file's, then asked (0: none)
    unsigned long want_cols, want_rows;
    const char* err;
  };
  const std::vector<Case> cases = {
      {"a small file gets the shipped page", 12, 3, 0, 0, 40, 25, ""},
      {"a larger file its own size", 42, 30, 0, 0, 42, 30, ""},
      {"the size asked for", 32, 20, 32, 20, 32, 20, ""},
      {"a line too long for it", 33, 20, 32, 0, 0, 0, "page 2 has a line of 33 cells, more than the 32 of the page"},
      {"a page too long for it", 30, 26, 0, 25, 0, 0, "page 2 has 26 lines, more than the 25 of the page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pef_book book;
    book.pages = {{0, 1, 1, false, false}, {0, c.fullest, c.longest, false, false}};
    pef_options opt;
    opt.cols = c.cols;
    opt.rows = c.rows;
    std::string err;
    EXPECT_EQ(pef_plan(book, opt, &err), c.err[0] == '\0');
    EXPECT_EQ(err, c.err);
    if (c.err[0] != '\0') continue;
    EXPECT_EQ(book.cols, c.want_cols);
    EXPECT_EQ(book.rows, c.want_rows);
  }
}

TEST(PefWrite, TheWholeDocument) {
  pef_options opt = dated();
  opt.title = "Tom & Jerry <1>";
  opt.duplex = true;
  // A volume of one page and a blank back, then one of a page with a blank
  // line, trailing blanks, a lower-case letter and an unended last line.
  std::string bytes = std::string(kVolumeEnd2) + "\f\r\n\f" + "AB  \r\n\r\nz#\f" + "C";
  std::string doc = document(bytes, opt);
  EXPECT_EQ(doc,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<pef version=\"2008-1\" xmlns=\"http://www.daisy.org/ns/2008/pef\">\n"
            "  <head>\n"
            "    <meta xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
            "      <dc:format>application/x-pef+xml</dc:format>\n"
            "      <dc:identifier>" + identifier(doc) + "</dc:identifier>\n"
            "      <dc:title>Tom &amp; Jerry &lt;1&gt;</dc:title>\n"
            "      <dc:date>2026-12-24</dc:date>\n"
            "      <dc:language>en-GB</dc:language>\n"
            "    </meta>\n"
            "  </head>\n"
            "  <body>\n"
            "    <volume cols=\"40\" rows=\"25\" rowgap=\"0\" duplex=\"true\">\n"
            "      <section>\n"
            "        <page>\n"
            "          <row>⠀⠀⠞⠑⠭⠞⠲</row>\n"
            "          <row>⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠒⠒⠒⠒⠒⠒⠒⠒⠒⠒⠒⠒</row>\n"
            "          <row>⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠢⠙⠀⠷⠀⠰⠧⠼⠁</row>\n"
            "        </page>\n"
            "        <page>\n"
            "          <row/>\n"
            "        </page>\n"
            "      </section>\n"
            "    </volume>\n"
            "    <volume cols=\"40\" rows=\"25\" rowgap=\"0\" duplex=\"true\">\n"
            "      <section>\n"
            "        <page>\n"
            "          <row>⠁⠃⠀⠀</row>\n"
            "          <row/>\n"
            "          <row>⠵⠼</row>\n"
            "        </page>\n"
            "        <page>\n"
            "          <row>⠉</row>\n"
            "        </page>\n"
            "      </section>\n"
            "    </volume>\n"
            "  </body>\n"
            "</pef>\n");
  EXPECT_EQ(identifier(doc).size(), 25u);
}

TEST(PefWrite, TheIdentifierFollowsTheBody) {
  const std::string base = "AB\r\nCD\r\n\fEF\r\n\f";
  const std::string id = identifier(document(base, dated()));
  pef_options other_head = dated();
  other_head.title = "Another";
  other_head.date = "1999-01-01";
  other_head.language = "en";
  pef_options duplex = dated(), split = dated(), wide = dated();
  duplex.duplex = true;
  split.volume_pages = 1;
  wide.cols = 41;
  struct Case {
    const char* name;
    std::string bytes;
    pef_options opt;
    bool same;
  };
  const std::vector<Case> cases = {
      {"another title, date and language", base, other_head, true},
      {"bare line feeds and lower case", "ab\nCD\n\fef\n\f", dated(), true},
      {"no form feed after the last page", "AB\r\nCD\r\n\fEF\r\n", dated(), true},
      {"one cell changed", "AB\r\nCE\r\n\fEF\r\n\f", dated(), false},
      {"a line moved to the next page", "AB\r\n\fCD\r\nEF\r\n\f", dated(), false},
      {"a blank at a line's end", "AB \r\nCD\r\n\fEF\r\n\f", dated(), false},
      {"both sides", base, duplex, false},
      {"two volumes", base, split, false},
      {"a wider page", base, wide, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(identifier(document(c.bytes, c.opt)) == id, c.same);
  }
}

TEST(PefWrite, EveryKindOfDocumentValidates) {
  if (!qortest::exists(schema())) GTEST_SKIP() << "no PEF schema at " << schema() << " (set QOR_PEF_SCHEMA_DIR)";
  if (!can_validate()) GTEST_SKIP() << "no xmllint (libxml2-utils)";
  pef_options awkward = dated();
  awkward.title = "Caf\xE9 \x01 \"quoted\" & <tagged> \xE2\x80\x94 \xEF\xBF\xBF";
  awkward.language = "x-private-tag";
  pef_options duplex = dated();
  duplex.duplex = true;
  pef_options split = dated();
  split.volume_pages = 1;
  struct Case {
    const char* name;
    std::string bytes;
    pef_options opt;
  };
  const std::vector<Case> cases = {
      {"an empty file", "", dated()},
      {"empty pages and lines", "\f\r\n\f", dated()},
      {"a title of Latin-1, controls and markup", "AB\r\n\f", awkward},
      {"volumes at the end-of-volume text, both sides", std::string(kVolumeEnd1) + "\f\fXY\r\n\f", duplex},
      {"a volume a page", "A\r\n\fB\r\n\fC", split},
      {"every cell", " A1B'K2L@CIF/MSP\"E3H9O6R^DJG>NTQ,*5<-U8V.%[$+X!&;:4\\0Z7(_?W]#Y)=\r\n\f", dated()},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    std::string doc = document(c.bytes, c.opt, &err);
    ASSERT_FALSE(doc.empty()) << err;
    write_file(dir.file("t.pef"), doc);
    expect_valid(dir.file("t.pef"));
  }
}

// A page model that kept its pages is written without an embosser file:
// the same document as from the file the model stands for, in the model's
// volumes and sides; a byte that is no cell is named with its place.
TEST(PefWrite, FromAPageModel) {
  auto page = [](bool header, std::vector<std::string> lines, bool ff) {
    BookPage p;
    p.has_header = header;
    p.header = header ? "  HEAD   #A" : "";
    for (std::string& l : lines) p.lines.push_back({std::move(l), {}});
    p.form_feed = ff;
    return p;
  };
  BrailleBook model;
  model.keep_pages = true;
  model.duplex = true;
  // Volume 1: a page, and one written in two parts without a form feed
  // between; volume 2: a page with a blank line and nothing at its end.
  model.volumes.resize(2);
  model.volumes[0].pages = {page(true, {"AB C", ""}, true), page(false, {"D"}, false), page(false, {}, false),
                            page(false, {"E"}, true)};
  model.volumes[0].page_count = 2;
  model.volumes[1].pages = {page(true, {"", "F"}, false)};
  model.volumes[1].page_count = 1;
  const std::string file = "  HEAD   #A\r\nAB C\r\n\r\n\fD\r\nE\r\n\f  HEAD   #A\r\n\r\nF\r\n";

  pef_options opt = dated();
  char* buf = nullptr;
  std::size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  std::string err;
  EXPECT_TRUE(pef_write_book(model, opt, out, &err)) << err;
  std::fclose(out);
  const std::string doc(buf, len);
  std::free(buf);
  opt.duplex = true;
  opt.volumes = {2, 1};
  EXPECT_EQ(doc, document(file, opt, &err)) << err;
  EXPECT_GT(std::count(doc.begin(), doc.end(), '\n'), 10);
  EXPECT_NE(doc.find("duplex=\"true\""), std::string::npos);

  model.volumes[1].pages[0].lines[1].text = "F\tG";
  out = open_memstream(&buf, &len);
  EXPECT_FALSE(pef_write_book(model, dated(), out, &err));
  std::fclose(out);
  std::free(buf);
  EXPECT_EQ(err, "byte 0x09 on page 3, line 3 is no braille cell");
}

TEST(PefText, HeadValuesAndNames) {
  struct Text {
    std::string in, out;
  };
  for (const Text& t : std::vector<Text>{
           {"plain", "plain"},
           {"a & b < c > d \"e\" 'f'", "a &amp; b &lt; c &gt; d \"e\" 'f'"},
           {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\x96", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x93\x96"},
           {"caf\xE9", "caf\xC3\xA9"},                      // not UTF-8: read as Latin-1
           {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                // an overlong form is no UTF-8
           {"a\x01" "b\tc\x1F", "a b\tc "},                 // controls XML does not allow
           {"\xEF\xBF\xBE|\xEF\xBF\xBF", " | "},            // nor U+FFFE, U+FFFF
       }) {
    SCOPED_TRACE(t.in);
    EXPECT_EQ(pef_xml_text(t.in), t.out);
  }
  std::string err;
  for (const char* ok : {"en", "en-GB", "sv", "x-klingon-1", "abcdefgh-12345678"}) EXPECT_TRUE(pef_check_language(ok, &err)) << ok;
  for (const char* bad : {"", "en_GB", "en-", "-en", "e1", "abcdefghi", "en--GB", "en GB", "en-GB<"})
    EXPECT_FALSE(pef_check_language(bad, &err)) << bad;
  EXPECT_EQ(err, "language \"en-GB<\" is no language tag such as en-GB");
  for (const char* ok : {"2026-12-24", "1999-01-31"}) EXPECT_TRUE(pef_check_date(ok, &err)) << ok;
  for (const char* bad : {"", "2026-1-24", "2026/12/24", "2026-13-01", "2026-00-10", "2026-12-32", "20261224xx"})
    EXPECT_FALSE(pef_check_date(bad, &err)) << bad;
  EXPECT_EQ(err, "date \"20261224xx\" is not of the form YYYY-MM-DD");

  struct Name {
    const char* in;
    const char* beside;
    const char* title;
  };
  for (const Name& n : std::vector<Name>{{"book.EMB", "book.pef", "book"},
                                         {"/d/x.y/book.brf", "/d/x.y/book.pef", "book"},
                                         {"dir.d/book", "dir.d/book.pef", "book"},
                                         {"a\\b.c\\BOOK.EMB", "a\\b.c\\BOOK.pef", "BOOK"},
                                         {".emb", ".emb.pef", ".emb"},
                                         {"my.book.EMB", "my.book.pef", "my.book"}}) {
    SCOPED_TRACE(n.in);
    EXPECT_EQ(pef_name_beside(n.in), n.beside);
    EXPECT_EQ(pef_title_from_name(n.in), n.title);
  }
}

// The schema's dc:date is YYYY-MM-DD: a day past 9999-12-31 (from
// SOURCE_DATE_EPOCH, or the clock) is refused, nothing written.
TEST(PefDate, TheDayFitsTheSchemasForm) {
  const char* saved = std::getenv("SOURCE_DATE_EPOCH");
  const std::string kept = saved != nullptr ? saved : "";
  struct Case {
    const char* epoch;
    const char* date;  // nullptr: refused
  };
  for (const Case& c : std::vector<Case>{{"0", "1970-01-01"},
                                         {"1766534400", "2025-12-24"},
                                         {"253402300799", "9999-12-31"},
                                         {"253402300800", nullptr},
                                         {"999999999999", nullptr},
                                         {"99999999999999999999", nullptr}}) {
    SCOPED_TRACE(c.epoch);
    setenv("SOURCE_DATE_EPOCH", c.epoch, 1);
    std::string date, err;
    EXPECT_EQ(pef_book_date(pef_options{}, &date, &err), c.date != nullptr);
    if (c.date != nullptr) {
      EXPECT_EQ(date, c.date);
    } else {
      EXPECT_EQ(err, "SOURCE_DATE_EPOCH " + std::string(c.epoch).substr(0, 20) +
                         " is past 9999-12-31, the last date a PEF file holds");
    }
    // A date given is the book's whatever the clock says.
    EXPECT_TRUE(pef_book_date(dated(), &date, &err));
    EXPECT_EQ(date, "2026-12-24");
  }
  if (saved != nullptr)
    setenv("SOURCE_DATE_EPOCH", kept.c_str(), 1);
  else
    unsetenv("SOURCE_DATE_EPOCH");

  TempDir dir;
  write_file(dir.file("BOOK.EMB"), "AB\r\n\f");
  std::string cmd = "cd '" + dir.path() + "' && SOURCE_DATE_EPOCH=999999999999 '" BRLPEF_EXE "' BOOK.EMB 2>err.txt";
  int rc = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 1);
  EXPECT_EQ(read_file(dir.file("err.txt")),
            "brlpef: SOURCE_DATE_EPOCH 999999999999 is past 9999-12-31, the last date a PEF file holds\n");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"BOOK.EMB", "err.txt"}));
}

TEST(Brlpef, ProgramArgumentsAndFiles) {
  const std::string good = "          #A\r\n,AB\r\n\f";
  struct Case {
    const char* name;
    std::string args;
    int status;
    std::string err;  // the first line of standard error
    std::vector<std::string> files;  // in the folder afterwards
    std::string pef;  // the file that must begin with the PEF declaration, if any
  };
  const std::vector<Case> cases = {
      {"beside the input by default", "--date 2026-12-24 BOOK.EMB", 0, "", {"BOOK.EMB", "BOOK.pef"}, "BOOK.pef"},
      {"found case-blind, to a named file", "--duplex --title=T book.emb out.xml", 0, "", {"BOOK.EMB", "out.xml"},
       "out.xml"},
      {"to standard output", "BOOK.EMB -", 0, "", {"BOOK.EMB"}, ""},
      {"no input", "--duplex", 2, "Usage: brlpef [options] EMBOSSER-FILE [OUTPUT.pef]", {"BOOK.EMB"}, ""},
      {"unknown option", "--simplex BOOK.EMB", 2, "brlpef: unknown option --simplex", {"BOOK.EMB"}, ""},
      {"value missing", "BOOK.EMB --title", 2, "brlpef: --title needs a value", {"BOOK.EMB"}, ""},
      {"bad number", "--cols 0 BOOK.EMB", 2, "brlpef: --cols needs a number from 1 to 100000", {"BOOK.EMB"}, ""},
      {"bad language", "--language=en_GB BOOK.EMB", 2,
       "brlpef: language \"en_GB\" is no language tag such as en-GB", {"BOOK.EMB"}, ""},
      {"bad date", "--date 24.12.2026 BOOK.EMB", 2, "brlpef: date \"24.12.2026\" is not of the form YYYY-MM-DD",
       {"BOOK.EMB"}, ""},
      {"three names", "BOOK.EMB a b", 2, "brlpef: too many file names", {"BOOK.EMB"}, ""},
      {"missing input", "NONE.EMB", 1, "brlpef: cannot open NONE.EMB: No such file or directory", {"BOOK.EMB"}, ""},
      {"input as output", "book.emb ./BOOK.EMB", 1, "brlpef: ./BOOK.EMB is the embosser file; name another output",
       {"BOOK.EMB"}, ""},
      {"page too narrow", "--cols 3 BOOK.EMB", 1,
       "brlpef: BOOK.EMB: page 1 has a line of 12 cells, more than the 3 of the page", {"BOOK.EMB"}, ""},
      {"output folder missing", "BOOK.EMB no/out.pef", 1, "brlpef: cannot create no/out.pef: No such file or directory",
       {"BOOK.EMB"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file("BOOK.EMB"), good);
    Result r = brlpef(dir, c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
    std::vector<std::string> files = c.files;
    files.insert(files.end(), {"stderr.txt", "stdout.txt"});
    std::sort(files.begin(), files.end());
    EXPECT_EQ(names_in(dir), files);
    if (!c.pef.empty()) {
      EXPECT_EQ(read_file(dir.file(c.pef)).rfind("<?xml version=\"1.0\"", 0), 0u);
      expect_valid(dir.file(c.pef));
    }
    if (c.args == "BOOK.EMB -") {
      EXPECT_NE(r.out.find("<row>⠀⠀⠀⠀⠀⠀⠀⠀⠀⠀⠼⠁</row>"), std::string::npos);
    }
  }
}

TEST(Brlpef, AFailureLeavesTheOldOutputAsItWas) {
  TempDir dir;
  write_file(dir.file("BOOK.EMB"), "AB\r\n\fC\tD\r\n\f");
  write_file(dir.file("BOOK.pef"), "old");
  Result r = brlpef(dir, "BOOK.EMB");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "brlpef: BOOK.EMB: byte 0x09 on page 2, line 1 is no braille cell\n");
  EXPECT_EQ(read_file(dir.file("BOOK.pef")), "old");
  // A full disk (a file-size limit): the half-written temporary file goes,
  // the old one stays.
  std::string page;
  for (int i = 0; i < 25; ++i) page += std::string(40, 'A') + "\r\n";
  write_file(dir.file("BOOK.EMB"), page + "\f");
  std::string cmd = "cd '" + dir.path() + "' && (trap '' XFSZ; ulimit -f 2; exec '" BRLPEF_EXE "' BOOK.EMB) 2>err.txt";
  EXPECT_NE(std::system(cmd.c_str()), 0);
  EXPECT_EQ(read_file(dir.file("err.txt")), "brlpef: BOOK.pef: write error: File too large\n");
  EXPECT_EQ(read_file(dir.file("BOOK.pef")), "old");
  std::filesystem::remove(dir.file("err.txt"));
  // Replaced whole on success; a link in its place is refused, neither
  // followed nor replaced.
  EXPECT_EQ(brlpef(dir, "BOOK.EMB").status, 0);
  expect_valid(dir.file("BOOK.pef"));
  write_file(dir.file("target"), "kept");
  std::filesystem::remove(dir.file("BOOK.pef"));
  std::filesystem::create_symlink(dir.file("target"), dir.file("BOOK.pef"));
  r = brlpef(dir, "BOOK.EMB");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "brlpef: Not a regular file, not written: BOOK.pef\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("BOOK.pef")));
  EXPECT_EQ(read_file(dir.file("target")), "kept");
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"BOOK.EMB", "BOOK.pef", "stderr.txt", "stdout.txt", "target"}));
}

TEST(QoWritePef, BesideTheEmbosserFileOrAnErrorBox) {
  TempDir dir;
  write_file(dir.file("doc.BRF"), "A\r\n\f");
  int r = -1;
  EXPECT_EQ(capture_stdout([&] { r = QO_WritePef(dir.file("doc.BRF").c_str(), 40, 25); }), "");
  EXPECT_EQ(r, 1);
  std::string doc = read_file(dir.file("doc.pef"));
  EXPECT_NE(doc.find("<dc:title>doc</dc:title>"), std::string::npos);
  EXPECT_NE(doc.find("<volume cols=\"40\" rows=\"25\" rowgap=\"0\" duplex=\"false\">"), std::string::npos);
  expect_valid(dir.file("doc.pef"));

  write_file(dir.file("long.BRF"), std::string(41, 'A') + "\r\n\f");
  std::string out = capture_stdout([&] { r = QO_WritePef(dir.file("long.BRF").c_str(), 40, 25); });
  EXPECT_EQ(r, 0);
  std::string msg = "PEF file not written: " + dir.file("long.BRF") + ": page 1 has a line of 41 cells, more than the 40 of the page";
  EXPECT_EQ(out, "\n **** QOR Error Message ****\n in function QO_WritePef\n error : " + msg.substr(0, 127) + "\n");
  EXPECT_FALSE(qortest::exists(dir.file("long.pef")));
}
