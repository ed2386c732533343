// Books as UK practice lays them out, from QORONDEL run as a user runs it:
// title pages from the document's metadata, a transcriber's notes page,
// contents per volume, print page indicators in the UK form of UEB, and the
// PEF book headed with the document's own names. Each golden book was
// checked by hand against the guidance once.
#include <gtest/gtest.h>

#include <string>

#include "importers.h"
#include "run_program.h"
#include "test_support.h"

namespace {

std::string shipped_settings(const char* name) {
  const std::string program = QORONDEL_PATH;
  return qortest::read_file(program.substr(0, program.rfind('/') + 1) + name);
}

struct Book {
  const char* name;
  const char* doc;
  const char* code;      // the shipped settings file
  const char* settings;  // keys after it
  const char* golden;
};

// Runs QORONDEL on doc with the settings; returns the embosser file, and the
// PEF book in *pef when asked.
std::string run_book(const Book& b, std::string* pef = nullptr) {
  qortest::TempDir dir;
  const std::string doc = b.doc;
  qortest::write_file(dir.file(doc), qortest::read_file(std::string(FIXTURES_DIR) + "/" + doc));
  qortest::write_file(dir.file("book.lst"), shipped_settings(b.code) + b.settings);
  program_run r = run_program(std::string(QORONDEL_PATH) + " " + doc + " /CBbook.lst /Q", "", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(qortest::exists(dir.file("qoimport.tmp")));
  const std::string base = doc.substr(0, doc.find('.'));
  if (pef != nullptr) *pef = qortest::read_file(dir.file(base + ".pef"));
  return qortest::read_file(dir.file(base + ".EMB"));
}

constexpr const char* kBook = "Brl_Volume_Pages 8\nBrl_Contents_Page Yes\nBrl_Producer Anytown Braille Service\n";

}  // namespace

// Whole books pinned byte for byte: the EPUB's long title whole and wrapped
// on the title page (its author, publisher, year and ISBN, the code and
// grade and the producer after it), cut at a word in the running head and
// never stray text on the first page; the contents from the headings, a
// wrapped heading listed whole with its runovers, the EPUB's own
// navigation document left out; a text of several volumes, the first with
// the whole contents and each later one its own part, print pages in the
// contents and the title pages, the print page turns centred in the UK
// form of UEB with UEB's digits in the header, and in the British code as
// before; a transcriber's notes page where a character has no sign.
TEST(BookPages, GoldenBooks) {
  const std::string volumes = "Brl_Volume_Pages 6\nBrl_Contents_Page Yes\nBrl_Print_Page_Indicators Yes\n";
  const Book books[] = {
      {"EPUB with metadata and a long title", "hall.epub", "QORUEB.LST",
       "Brl_Volume_Pages 8\nBrl_Contents_Page Yes\nBrl_Producer Anytown Braille Service\n"
       "Brl_Leave_Out_Printed_Contents Yes\n",
       "hall-ueb.EMB"},
      {"several volumes in UEB", "volumes.txt", "QORUEB.LST", volumes.c_str(), "volumes-ueb.EMB"},
      {"several volumes in the British code", "volumes.txt", "QORBRL.LST", volumes.c_str(), "volumes-brl.EMB"},
      {"a transcriber's notes page", "tn-page.txt", "QORUEB.LST", kBook, "tn-page-ueb.EMB"},
  };
  for (const Book& b : books) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(run_book(b), qortest::read_file(std::string(GOLDEN_DIR) + "/" + b.golden));
  }
}

// The document's own contents stay in the text unless the settings leave
// them out, and only a book with a contents page leaves them out.
TEST(BookPages, PrintedContentsLeftOutOnlyWhenAsked) {
  const std::string nav_entry = "#A4 ,! ,F/ ,W9T]";
  const Book kept{"kept", "hall.epub", "QORUEB.LST", kBook, ""};
  EXPECT_NE(run_book(kept).find(nav_entry), std::string::npos);
  const Book no_contents{"no contents page", "hall.epub", "QORUEB.LST",
                         "Brl_Volume_Pages 8\nBrl_Leave_Out_Printed_Contents Yes\n", ""};
  EXPECT_NE(run_book(no_contents).find(nav_entry), std::string::npos);
  const Book left_out{"left out", "hall.epub", "QORUEB.LST", "Brl_Volume_Pages 8\nBrl_Contents_Page Yes\nBrl_Leave_Out_Printed_Contents Yes\n", ""};
  EXPECT_EQ(run_book(left_out).find(nav_entry), std::string::npos);
}

// The PEF book's head names the document: its whole title, author,
// publisher, the print's identifier and language; a plain text keeps the
// embosser file's name as its title and names no author.
TEST(BookPages, PefHeadFromTheDocument) {
  std::string pef;
  run_book({"epub", "hall.epub", "QORUEB.LST", "Brl_Pef_File Yes\n", ""}, &pef);
  for (const char* element :
       {"<dc:title>The Long and Winding Account of a Village Hall and the Many Families Who Kept It Open Through "
        "Three Winters</dc:title>",
        "<dc:creator>Margaret Ellison</dc:creator>", "<dc:publisher>Fenwick Press</dc:publisher>",
        "<dc:source>978-0-14-143951-8</dc:source>", "<dc:language>en-GB</dc:language>"})
    EXPECT_NE(pef.find(element), std::string::npos) << element << " in\n" << pef.substr(0, 800);
  run_book({"text", "volumes.txt", "QORUEB.LST", "Brl_Pef_File Yes\n", ""}, &pef);
  EXPECT_NE(pef.find("<dc:title>volumes</dc:title>"), std::string::npos) << pef.substr(0, 800);
  EXPECT_EQ(pef.find("<dc:creator>"), std::string::npos);
}

// A sidebar's heading is its label ("Tip", "Note"): a line of its own, no
// heading, so that the contents do not list it; headings around it stay.
TEST(BookPages, SidebarLabelsAreNoContentsEntries) {
  const struct {
    qor::import::Format format;
    const char* doc;
  } cases[] = {
      {qor::import::Format::html,
       "<html><body><h1>Walks</h1><p>One.</p><aside><h3>Tip</h3><p>Take a map.</p></aside><h2>Two</h2></body></html>"},
      {qor::import::Format::dtbook,
       "<dtbook><book><bodymatter><level1><h1>Walks</h1><p>One.</p><sidebar><hd>Note</hd><p>Take a map.</p>"
       "</sidebar><h2>Two</h2></level1></bodymatter></book></dtbook>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doc);
    std::string coded, error;
    ASSERT_TRUE(qor::import::import_data(c.format, c.doc, coded, error)) << error;
    EXPECT_NE(coded.find("$h $cs Walks $nl"), std::string::npos) << coded;
    EXPECT_NE(coded.find("$h2 Two $nl"), std::string::npos) << coded;
    for (const char* heading : {"$h Tip", "$h2 Tip", "$h3 Tip", "$h Note", "$h2 Note", "$h3 Note"})
      EXPECT_EQ(coded.find(heading), std::string::npos) << coded;
    EXPECT_TRUE(coded.find("$p Tip\n") != std::string::npos || coded.find("$p Note\n") != std::string::npos) << coded;
  }
}
