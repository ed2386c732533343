// The document model: the tree the builder makes of a reader's calls (the
// title it stands in, where a page turn goes, emphasis carried across
// blocks and cells) and the coded text the writer makes of a tree.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "builder.h"
#include "coded_text_writer.h"
#include "tree_text.h"

namespace {

using qor::document::Block;
using qor::document::BlockKind;
using qor::document::Builder;
using qor::document::Document;
using qor::document::Inline;
using qor::document::InlineKind;
using qor::document::Typeform;

struct BuildCase {
  const char* name;
  std::function<void(Builder&)> calls;
  const char* tree;  // tree_text without positions
};

TEST(Builder, WhatTheCallsMake) {
  const std::vector<BuildCase> cases = {
      {"inlines of a paragraph, texts in a row joined",
       [](Builder& b) {
         b.paragraph();
         b.text("The hall ");
         b.text("opens ");
         b.emphasis_begin(Typeform::italic);
         b.text("on Monday");
         b.emphasis_end();
         b.literal("hall-2");
         b.line_break();
         b.image("The hall");
         b.end_block();
       },
       "paragraph\n  text \"The hall opens \"\n  emphasis italic\n    text \"on Monday\"\n"
       "  literal \"hall-2\"\n  line_break\n  image \"The hall\"\n"},
      {"text with no block open opens a paragraph; blanks alone open nothing",
       [](Builder& b) {
         b.text("  \n ");
         b.line_break();
         b.text("words");
       },
       "paragraph\n  text \"words\"\n"},
      {"text after a block has ended, or after codes alone, opens a paragraph",
       [](Builder& b) {
         b.paragraph();
         b.text("a");
         b.end_block();
         b.text("b");
         b.layout("pg");
         b.code("m4");
         b.text("c");
       },
       "paragraph\n  text \"a\"\nparagraph\n  text \"b\"\nlayout $pg $m4\nparagraph\n  text \"c\"\n"},
      {"blocks with nothing to write are left out, an empty table row is not",
       [](Builder& b) {
         b.heading(1);
         b.text("   ");
         b.paragraph();
         b.literal(" ");
         b.image("");
         b.list_item(0, "1.");
         b.quote_begin();
         b.quote_end();
         b.table_row();
         b.end_block();
       },
       "table_row\n"},
      {"emphasis open across blocks goes on in each, and an empty one in a block stays",
       [](Builder& b) {
         b.emphasis_begin(Typeform::bold);
         b.paragraph();
         b.text("one");
         b.paragraph();
         b.text("two");
         b.emphasis_end();
         b.emphasis_begin(Typeform::italic);
         b.emphasis_end();
         b.end_block();
       },
       "paragraph\n  emphasis bold\n    text \"one\"\nparagraph\n  emphasis bold\n    text \"two\"\n"
       "  emphasis italic\n"},
      {"cells of a row; a cell with no row open begins one",
       [](Builder& b) {
         b.table_cell();
         b.text("a");
         b.emphasis_begin(Typeform::italic);
         b.table_cell();
         b.text("b");
         b.emphasis_end();
         b.table_cell();
         b.table_row();
         b.text("c");
         b.end_block();
       },
       "table_row\n  cell\n    text \"a\"\n    emphasis italic\n  cell\n    emphasis italic\n      text \"b\"\n"
       "  cell\ntable_row\n  cell\n    text \"c\"\n"},
      {"a page turn before a block's first word stands before the block; after it, in the text",
       [](Builder& b) {
         b.page_turn("1");
         b.heading(2);
         b.line_break();
         b.page_turn("p. 2");
         b.text("Two");
         b.page_turn("3");
         b.text(" more");
         b.page_turn("--");
         b.end_block();
       },
       "page_turn \"1\"\npage_turn \"p. 2\"\nheading 2\n  line_break\n  text \"Two\"\n  page_turn \"3\"\n"
       "  text \" more\"\n"},
      {"quotations nest; a code block ends the block open",
       [](Builder& b) {
         b.quote_begin();
         b.paragraph();
         b.text("said");
         b.quote_begin();
         b.lines();
         b.text("verse");
         b.quote_end();
         b.code_block("x = 1\ny = 2");
         b.code_block("");
         b.quote_end();
         b.quote_end();
         b.item_continue(1);
         b.text("more");
       },
       "quotation\n  paragraph\n    text \"said\"\n  quotation\n    lines\n      text \"verse\"\n"
       "  code \"x = 1\\ny = 2\"\nitem_continuation 1\n  text \"more\"\n"},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    Builder b;
    c.calls(b);
    EXPECT_EQ(qor::document::tree_text(b.finish(), false), c.tree);
  }
}

TEST(Builder, TitleFromMetadataElseTheFirstMainHeading) {
  struct Case {
    const char* name;
    std::function<void(Builder&)> calls;
    const char* title;
  };
  const std::vector<Case> cases = {
      {"metadata, blanks collapsed", [](Builder& b) { b.set_title("  A\n Letter "); }, "A Letter"},
      {"a main heading's words once it ends, an address's punctuation set apart",
       [](Builder& b) {
         b.heading(1);
         b.text("See ");
         b.emphasis_begin(Typeform::bold);
         b.text("www.example.org,");
         b.emphasis_end();
         b.text(" now");
         b.line_break();
         b.literal(" a  b ");
         b.image("the hall");
         EXPECT_FALSE(b.has_title());
         b.end_block();
         EXPECT_TRUE(b.has_title());
       },
       "See www.example.org , now a b the hall"},
      {"a lower heading or an empty one gives none",
       [](Builder& b) {
         b.heading(2);
         b.text("Lower");
         b.heading(1);
         b.text(" ");
         b.end_block();
       },
       ""},
      {"the first heading, not a later one; a blank title leaves room for one",
       [](Builder& b) {
         b.set_title(" ");
         b.heading(1);
         b.text("First");
         b.heading(1);
         b.text("Second");
       },
       "First"},
      {"a title set later replaces one from a heading",
       [](Builder& b) {
         b.heading(1);
         b.text("Heading");
         b.end_block();
         b.set_title("Metadata");
       },
       "Metadata"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Builder b;
    c.calls(b);
    EXPECT_EQ(b.finish().meta.title, c.title);
  }
}

TEST(Builder, NodesTakeThePositionSetBeforeThem) {
  Builder b;
  b.at_line(3, 1);
  b.paragraph();
  b.at_line(3, 5);
  b.text("one ");
  b.at_line(4, 1);
  b.text("two");  // joins the text before
  b.emphasis_begin(Typeform::italic);
  b.at_line(4, 9);
  b.text("three");
  b.at_file(2);
  b.at_line(7);
  b.page_turn("9");
  EXPECT_EQ(qor::document::tree_text(b.finish()),
            "paragraph @3:1\n  text @3:5 \"one two\"\n  emphasis @4:1 italic\n    text @4:9 \"three\"\n"
            "    page_turn @2/7 \"9\"\n");
}

std::string coded(const Document& d) { return qor::document::write_coded_text(d); }

Document built(const std::function<void(Builder&)>& calls) {
  Builder b;
  calls(b);
  return b.finish();
}

TEST(CodedTextWriter, WhatEachNodeBecomes) {
  struct Case {
    const char* name;
    std::function<void(Builder&)> calls;
    const char* coded;
  };
  const std::vector<Case> cases = {
      {"title, main heading, paragraph",
       [](Builder& b) {
         b.heading(1);
         b.text("The Hall");
         b.paragraph();
         b.text("It $opens at $5.");
       },
       "$hd The Hall $nl\n$h $cs The Hall $nl $sl1\n$p It $\xC2\xAD" "opens at $5.\n"},
      {"emphasis of up to three words and of a longer passage",
       [](Builder& b) {
         b.paragraph();
         b.emphasis_begin(Typeform::bold);
         b.text("two words");
         b.emphasis_end();
         b.text(" and ");
         b.emphasis_begin(Typeform::underline);
         b.text("four words in all");
         b.emphasis_end();
         b.text(", ended");
       },
       "$p $ewb two $ewb words and $epu four words in $elu all$eeu, ended\n"},
      {"list items, a page turn between blocks and in the text, a table",
       [](Builder& b) {
         b.list_item(0, "");
         b.text("tea");
         b.list_item(1, "2.");
         b.text("cake");
         b.end_block();
         b.page_turn("7");
         b.table_row();
         b.table_cell();
         b.table_cell();
         b.text("Day");
         b.page_turn("8");
         b.table_cell();
       },
       "$nl $li $m2 tea\n$nl 2. $m4 cake\n$pp7\n$sl1 $m0 $ln5 $nl $m2 $tn Table written row by row: entries separated by semicolons.$te\n$m0 $nl $m2 -; Day $pp8 ; -\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(coded(built(c.calls)), c.coded);
  }
}

// Notes, wherever a reader meets them, placed after the outermost block
// that refers to them (a list or a table as a whole), in the order of their
// references; the writer lays them out in place, by chapter or at the end.
TEST(Notes, PlacedByTheirReferencesAndWrittenWithTheirMarks) {
  using qor::document::NotePlacement;
  auto book = [](Builder& b) {
    b.heading(2);
    b.text("One");
    b.note_begin("n2");  // met before its reference, its mark taken from it
    b.paragraph();
    b.text("Second note.");
    b.note_end();
    b.paragraph();
    b.text("Text");
    b.note_ref("1", "n1");
    b.text(" and more");
    b.note_ref("[2]", "n2");
    b.text(".");
    b.list_item(0, "");
    b.text("item");
    b.note_ref("*", "");
    b.list_item(0, "");
    b.text("next");
    b.note_begin("*", "*");
    b.paragraph();
    b.text("Starred.");
    b.note_end();
    b.paragraph();
    b.text("After.");
    b.note_begin("n1", "1");
    b.paragraph();
    b.text("First");
    b.note_ref("a", "inner");
    b.paragraph();
    b.text("two paragraphs.");
    b.note_end();
    b.note_begin("inner", "a");
    b.paragraph();
    b.text("Inner.");
    b.note_end();
    b.note_begin("lost", "9");  // nothing refers to it: it stays where it was met
    b.paragraph();
    b.text("Unreferred.");
    b.note_end();
    b.note_begin("empty", "3");
    b.note_end();
    b.heading(2);
    b.text("Two");
    b.paragraph();
    b.text("End");
    b.note_ref("4", "missing");
  };
  EXPECT_EQ(qor::document::tree_text(built(book), false),
            "heading 2\n  text \"One\"\n"
            "paragraph\n  text \"Text\"\n  note_ref \"1\"\n  text \" and more\"\n  note_ref \"[2]\"\n"
            "  text \".\"\n"
            "note \"1\"\n  paragraph\n    text \"First\"\n    note_ref \"a\"\n  paragraph\n"
            "    text \"two paragraphs.\"\n"
            "note \"a\"\n  paragraph\n    text \"Inner.\"\n"
            "note \"[2]\"\n  paragraph\n    text \"Second note.\"\n"
            "list_item 0 \"\"\n  text \"item\"\n  note_ref \"*\"\n"
            "list_item 0 \"\"\n  text \"next\"\n"
            "note \"*\"\n  paragraph\n    text \"Starred.\"\n"
            "paragraph\n  text \"After.\"\n"
            "note \"9\"\n  paragraph\n    text \"Unreferred.\"\n"
            "heading 2\n  text \"Two\"\n"
            "paragraph\n  text \"End\"\n  note_ref \"4\"\n");
  const struct {
    NotePlacement placement;
    const char* coded;
  } cases[] = {
      {NotePlacement::paragraph,
       "$m4 $nl $h2 One $nl\n$m0 $p Text*1 and more*2.\n$m4 $nl $b6 *1 First*a\n"
       "$nl $b6 two paragraphs.\n$nl $b6 *a Inner.\n$nl $b6 *2 Second note.\n"
       "$sl1 $m0 $nl $li $m2 item*\n$m0 $nl $li $m2 next\n$sl1 $m4 $nl $b6 * Starred.\n$m0 $p After.\n"
       "$m4 $nl $b6 *9 Unreferred.\n$sl1 $h2 Two $nl\n$m0 $p End*4\n"},
      {NotePlacement::chapter,
       "$m4 $nl $h2 One $nl\n$m0 $p Text*1 and more*2.\n$sl1 $nl $li $m2 item*\n$m0 $nl $li $m2 next\n"
       "$sl1 $m0 $p After.\n$sl1\n$m4 $nl $b6 *1 First*a\n$nl $b6 two paragraphs.\n$nl $b6 *a Inner.\n"
       "$nl $b6 *2 Second note.\n$nl $b6 * Starred.\n$nl $b6 *9 Unreferred.\n$sl1 $h2 Two $nl\n"
       "$m0 $p End*4\n"},
      {NotePlacement::end,
       "$m4 $nl $h2 One $nl\n$m0 $p Text*1 and more*2.\n$sl1 $nl $li $m2 item*\n$m0 $nl $li $m2 next\n"
       "$sl1 $m0 $p After.\n$m4 $sl1 $h2 Two $nl\n$m0 $p End*4\n$sl1\n$m4 $nl $b6 *1 First*a\n"
       "$nl $b6 two paragraphs.\n$nl $b6 *a Inner.\n$nl $b6 *2 Second note.\n$nl $b6 * Starred.\n"
       "$nl $b6 *9 Unreferred.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.placement));
    EXPECT_EQ(qor::document::write_coded_text(built(book), {c.placement}), c.coded);
  }
}

TEST(Notes, WhatWasOpenGoesOnAfterTheNote) {
  auto calls = [](Builder& b) {
    b.quote_begin();
    b.paragraph();
    b.text("quoted");
    b.note_ref("1", "q");
    b.emphasis_begin(Typeform::italic);
    b.note_begin("q");
    b.paragraph();
    b.text("plain");
    b.note_end();
    b.text(" still italic");
    b.emphasis_end();
    b.quote_end();
  };
  EXPECT_EQ(qor::document::tree_text(built(calls), false),
            "quotation\n  paragraph\n    text \"quoted\"\n    note_ref \"1\"\n    emphasis italic\n"
            "      text \" still italic\"\n"
            "note \"1\"\n  paragraph\n    text \"plain\"\n");
}

TEST(Boxes, BoxedMaterialBetweenLinesOfDots2356) {
  auto calls = [](Builder& b) {
    b.paragraph();
    b.text("Before.");
    b.box_begin();
    b.paragraph();
    b.text("In the box.");
    b.box_end();
    b.box_begin();  // an empty box is nothing
    b.box_end();
    b.paragraph();
    b.text("After.");
  };
  EXPECT_EQ(coded(built(calls)), "$p Before.\n$nl $fill747\n$p In the box.\n$nl $fill747\n$p After.\n");
}

// Kinds no importer makes yet, as the coded text writes them.
// A table goes into columns only where the bound on every cell's braille,
// the columns two blanks apart and the quotation's margin fit the line;
// else row by row. Each width is the narrowest that takes the columns.
TEST(CodedTextWriter, TableInColumnsOnlyWhereTheyFitTheLine) {
  const auto table = [](bool quoted) {
    return built([&](Builder& b) {
      if (quoted) b.quote_begin();
      b.table_row();
      b.heading_row();
      b.table_cell();
      b.text("Day");
      b.table_cell();
      b.text("Time");
      b.table_row();
      b.table_cell();
      b.text("Monday");
      b.table_cell();
      b.text("7 pm");
      b.end_block();
    });
  };
  const struct {
    bool quoted;
    int width;
    const char* coded;
  } cases[] = {
      {false, 20, "$ln3 $stb1l12\n$nl Day $#1 Time\n$nl $fill320\n$nl Monday $#1 7 pm\n"},
      {false, 19,
       "$ln5 $nl $m2 $tn Table written row by row: each entry after its column heading and a colon; entries separated "
       "by semicolons.$te\n$m0 $nl $m2 Day: Monday; Time: 7 pm\n"},
      {true, 22, "$ln3 $stb1l14\n$m2 $nl Day $#1 Time\n$nl $fill320\n$nl Monday $#1 7 pm\n"},
      {true, 21,
       "$m2 $ln5 $nl $m4 $tn Table written row by row: each entry after its column heading and a colon; entries "
       "separated by semicolons.$te\n$m2 $nl $m4 Day: Monday; Time: 7 pm\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.quoted ? " in a quotation" : ""));
    qor::document::WriteOptions o;
    o.line_width = c.width;
    EXPECT_EQ(qor::document::write_coded_text(table(c.quoted), o), c.coded);
  }
}

TEST(CodedTextWriter, TranscribersCodes) {
  Document d;
  Block layout;
  layout.kind = BlockKind::layout;
  layout.codes = {"pg", "m4"};
  d.blocks.push_back(layout);
  Block p;
  p.codes = {"cs"};
  auto inl = [](InlineKind k, const char* text) {
    Inline i;
    i.kind = k;
    i.text = text;
    return i;
  };
  p.inlines = {inl(InlineKind::text, "Take "), inl(InlineKind::fraction, "3/4"), inl(InlineKind::code, "b3"),
               inl(InlineKind::alternative, " 12 b "), inl(InlineKind::note_ref, "1")};
  d.blocks.push_back(p);
  EXPECT_EQ(coded(d), "$pg $m4\n$cs\n$p Take $f3/4 $b3 $alt 12 b $alt *1\n");
}

// The writer gathers words across texts: however a text is cut into
// pieces, the coded text is the same.
TEST(CodedTextWriter, TextCutAnywhereWritesTheSame) {
  const std::vector<std::string> words = {"the",   "hall",  "http://example.org/x.", "a@b.cd", "www.x.org",
                                          "$HOME", "$5",    "tea,",                   "x",      "mailto:q@r.s",
                                          "\t",    "  ",    "\n",                     "naïve",  "\x01"};
  std::mt19937 rnd(1811);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int n = static_cast<int>(rnd() % 40);
    for (int i = 0; i < n; ++i) text += words[rnd() % words.size()] + (rnd() % 3 != 0 ? " " : "");
    const bool emphasis = rnd() % 2 != 0;
    auto paragraph = [&](const std::vector<std::string>& pieces) {
      Document d;
      Block& b = d.blocks.emplace_back();
      std::vector<Inline>* to = &b.inlines;
      if (emphasis) {
        Inline& e = to->emplace_back();
        e.kind = InlineKind::emphasis;
        to = &e.children;
      }
      for (const std::string& piece : pieces) to->emplace_back().text = piece;
      return coded(d);
    };
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t len = 1 + rnd() % 12;
      pieces.push_back(text.substr(at, len));
      at += len;
    }
    SCOPED_TRACE(text);
    EXPECT_EQ(paragraph(pieces), paragraph({text}));
  }
}

}  // namespace
