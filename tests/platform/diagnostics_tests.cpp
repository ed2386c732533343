// Diagnostics as records: the table of kinds, the patterns, the sink, the
// descriptor's lines and the rules for opening it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diagnostics.h"
#include "files.h"
#include "test_support.h"

using qor::Code;
using qor::Diagnostic;
using qor::Severity;

namespace {

std::string box(const std::string& function, const std::string& msg) {
  return "\n **** QOR Error Message ****\n in function " + function + "\n error : " + msg + "\n";
}

// The descriptor's channel, closed again whatever the test does.
struct ChannelGuard {
  ~ChannelGuard() { qor::close_diagnostics_channel(); }
};

// A sink installed for the life of the object.
struct Collecting {
  qor::Diagnostics sink;
  qor::Diagnostics* before = qor::collect_diagnostics(&sink);
  ~Collecting() { qor::collect_diagnostics(before); }
};

}  // namespace

TEST(DiagnosticKinds, OneRowPerCodeInTheOrderOfTheEnumeration) {
  std::set<std::string_view> codes;
  std::size_t i = 0;
  for (const qor::DiagnosticKind& k : qor::diagnostic_kinds()) {
    SCOPED_TRACE(k.code);
    EXPECT_EQ(static_cast<std::size_t>(k.id), i++);
    EXPECT_TRUE(codes.insert(k.code).second) << "code given twice";
    // family.name, lower case: what programs test stays plain to type.
    const std::size_t dot = k.code.find('.');
    ASSERT_NE(dot, std::string_view::npos);
    EXPECT_GT(dot, 0u);
    EXPECT_LT(dot + 1, k.code.size());
    for (char c : k.code) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.');
    EXPECT_FALSE(k.pattern.empty());
    EXPECT_EQ(qor::find_diagnostic_kind(k.code), &k);
    // An error always has its box, which names the function.
    if (k.severity == Severity::error) {
      EXPECT_EQ(k.form, qor::Form::box);
    }
  }
  EXPECT_EQ(qor::find_diagnostic_kind("no.such-code"), nullptr);
}

TEST(DiagnosticKinds, MessagesAgainstTheirPatterns) {
  struct Case {
    Code code;
    std::string message;
    bool fits;
  };
  const Case cases[] = {
      {Code::file_cannot_open, "Error while opening file: /tmp/x.txt", true},
      {Code::file_cannot_open, "Error while opening file /tmp/x.txt", false},
      {Code::file_not_found, " Cannot find file QORBRL.TAB", true},
      {Code::file_not_found, "Cannot find file QORBRL.TAB", false},
      {Code::format_empty, "Empty file .. Nothing to format!", true},
      {Code::format_empty, "Empty file .. Nothing to format", false},
      {Code::format_page_width, "Page width 48 not supported: 1 to 47 characters", true},
      {Code::format_page_width, "Page width x not supported: 1 to 47 characters", false},
      {Code::format_write_page, "Error writing to formatted file: page 3", true},
      {Code::format_write_page, "Error writing to formatted file: page 3: No space left on device", true},
      {Code::text_unidentified, "Unidentified character U+1F600 (1 time) dropped", true},
      {Code::text_unidentified, "Unidentified character U+4E2D (12 times) dropped", true},
      {Code::text_unidentified, "Unidentified character U+ (1 time) dropped", false},
      {Code::translate_unidentified,
       "Unidentified Character in file:\nCharacter     = \x07\nDecimal value = 7\nHex value     = 7\n", true},
      {Code::table_memory_state_variables, "Memory allocation error: state variables\n", true},
      {Code::table_memory_state_variables, "Memory allocation error: state variables", false},
      {Code::table_feature_missing,
       "The translation table (version 2.0+Z) needs the translator feature 'Z', which this program does not have",
       true},
      {Code::settings_line_too_long, " Parameter line 12 too long (more than 255 characters)", true},
      {Code::format_code_blank, "$tb at word 12: no tab stop there; taken as a blank", true},
      {Code::format_not_centred,
       "$cs line of 40 cells cannot be centred with 10 to spare in 40, written as it stands: page 2 line 7", true},
      {Code::name_no_source, " No source file specified for formatting ! ", true},
      {Code::import_not_read, "/tmp/a.pdf: a PDF document: not read", true},
      {Code::import_not_read, "/tmp/a.pdf: not read", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(qor::message_fits(qor::diagnostic_kind(c.code).pattern, c.message), c.fits);
  }
}

TEST(DiagnosticSink, CollectsTheRecordTheBoxShows) {
  qortest::TempDir dir;
  const std::string name = dir.file("missing.txt");
  Collecting c;
  std::string out = qortest::capture_stdout([&] { EXPECT_EQ(QOR_fopen(name.c_str(), "r"), nullptr); });
  // The console's box is unchanged, and says what the record holds.
  EXPECT_EQ(out, box("QOR_fopen", "Error while opening file: " + name));
  ASSERT_EQ(c.sink.records().size(), 1u);
  const Diagnostic& d = c.sink.records()[0];
  EXPECT_EQ(d.severity, Severity::error);
  EXPECT_EQ(d.code, "file.cannot-open");
  EXPECT_EQ(d.message, "Error while opening file: " + name);
  EXPECT_EQ(d.function, "QOR_fopen");
  EXPECT_EQ(c.sink.errors(), 1u);
  EXPECT_EQ(c.sink.warnings(), 0u);

  // A warning line: its stream, or none at all, decides only the console.
  out = qortest::capture_stdout([] {
    qor::report(Code::text_more_not_format_codes, "More words that are no format code kept as text", "", {});
    qor::report(Code::format_code_blank, "$tb at word 4: no tab; taken as a blank", "", {"", 0, 4}, nullptr);
  });
  EXPECT_EQ(out, "Warning: More words that are no format code kept as text\n");
  ASSERT_EQ(c.sink.records().size(), 3u);
  EXPECT_EQ(c.sink.records()[2].place.word, 4u);
  EXPECT_EQ(c.sink.warnings(), 2u);
}

TEST(DiagnosticLine, EscapedFieldsReadBackAsTheyWere) {
  const Diagnostic cases[] = {
      {Severity::error, "format.empty", "Empty file .. Nothing to format!", "QO_formatexec", {}},
      {Severity::warning, "text.not-a-format-code", "Not a format code, kept as text: $a\tb\\c", "", {"doc.txt", 3, 17}},
      {Severity::error, "table.read-failed", "Cannot read from file:\npos. 12\r\x01\x7f\xe9", "e_read", {}},
  };
  for (const Diagnostic& d : cases) {
    SCOPED_TRACE(d.message);
    const std::string line = qor::diagnostic_line(d);
    // One line, its seven fields split by tabs alone.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6);
    Diagnostic back;
    ASSERT_TRUE(qor::parse_diagnostic_line(line, back)) << line;
    EXPECT_EQ(back.severity, d.severity);
    EXPECT_EQ(back.code, d.code);
    EXPECT_EQ(back.message, d.message);
    EXPECT_EQ(back.function, d.function);
    EXPECT_EQ(back.place.source, d.place.source);
    EXPECT_EQ(back.place.line, d.place.line);
    EXPECT_EQ(back.place.word, d.place.word);
  }
  EXPECT_EQ(qor::diagnostic_line(cases[2]),
            "error\ttable.read-failed\te_read\t\t0\t0\tCannot read from file:\\npos. 12\\r\\x01\\x7F\xe9");
  Diagnostic d;
  for (const char* bad : {"", "error", "fatal\tx\t\t\t0\t0\tm", "error\tx\t\t\t0\t0", "error\tx\t\t\t-1\t0\tm",
                          "error\tx\t\t\t0\t0\tm\textra", "error\tx\t\t\t0\t0\tbad \\q escape",
                          "error\tx\t\t\t0\t0\tcut \\x4"})
    EXPECT_FALSE(qor::parse_diagnostic_line(bad, d)) << bad;
}

TEST(DiagnosticChannel, OnlyADescriptorOpenForWritingIsTaken) {
  ChannelGuard guard;
  qortest::TempDir dir;
  const std::string file = dir.file("f");
  qortest::write_file(file, "x");
  const int rd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(rd, 3);
  int closed = open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(closed, 3);
  close(closed);
  const std::string rd_text = std::to_string(rd), closed_text = std::to_string(closed);
  for (const char* text : {static_cast<const char*>(nullptr), "", "abc", "3x", " 5", "+5", "-1", "0", "1", "2",
                           "9999999999", rd_text.c_str(), closed_text.c_str()}) {
    SCOPED_TRACE(text != nullptr ? text : "(unset)");
    EXPECT_FALSE(qor::open_diagnostics_channel(text));
  }
  close(rd);

  int p[2];
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  ASSERT_TRUE(qor::open_diagnostics_channel(std::to_string(p[1]).c_str()));
  qortest::capture_stdout([] {
    qor::report(Code::format_empty, "Empty file .. Nothing to format!", "QO_formatexec");
    qor::report(Code::format_head_after_head, "a head right after another, left off: page 2", "", {});
  });
  EXPECT_NE(fcntl(p[1], F_GETFD) & FD_CLOEXEC, 0);
  close(p[1]);
  char buf[512];
  const ssize_t n = read(p[0], buf, sizeof buf);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)),
            "error\tformat.empty\tQO_formatexec\t\t0\t0\tEmpty file .. Nothing to format!\n"
            "warning\tformat.head-after-head\t\t\t0\t0\ta head right after another, left off: page 2\n");
  close(p[0]);

  // A reader that goes away ends the channel, not the run.
  ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
  ASSERT_TRUE(qor::open_diagnostics_channel(std::to_string(p[1]).c_str()));
  close(p[0]);
  void (*saved)(int) = std::signal(SIGPIPE, SIG_IGN);
  const std::string out =
      qortest::capture_stdout([] { qor::report(Code::format_empty, "Empty file .. Nothing to format!", "f"); });
  std::signal(SIGPIPE, saved);
  EXPECT_EQ(out, box("f", "Empty file .. Nothing to format!"));
  close(p[1]);
}
