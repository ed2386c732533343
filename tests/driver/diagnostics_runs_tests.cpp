// QORONDEL's records on the descriptor its parent names: for an error box, a
// warning and a document refused, each record fits its kind, and standard
// error is exactly the console's rendering of them; a descriptor that cannot
// take them changes nothing of the run. qortrans gives its records the same way.
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diagnostics.h"
#include "test_support.h"

using qortest::TempDir;

namespace {

struct Outcome {
  int status = -1;
  std::string out, err, diag, emb;
};

// QORONDEL on doc (written into a fresh folder), with env before it and
// redirect after it (the shell's words, e.g. "3>diag").
Outcome run_qorondel(const std::string& name, const std::string& bytes, const std::string& env,
                 const std::string& redirect) {
  TempDir dir;
  qortest::write_file(dir.file(name), bytes);
  const std::string cmd = "cd '" + dir.path() + "' && " + env + " '" QORONDEL_EXE "' " + name +
                          " /Q >out 2>err " + redirect;
  Outcome r;
  const int st = std::system(cmd.c_str());
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  // The folder named as DIR, so that two runs compare.
  auto own = [&](std::string text) {
    for (std::size_t at; (at = text.find(dir.path())) != std::string::npos;) text.replace(at, dir.path().size(), "DIR");
    return text;
  };
  r.out = own(qortest::read_file(dir.file("out")));
  r.err = own(qortest::read_file(dir.file("err")));
  if (qortest::exists(dir.file("diag"))) r.diag = own(qortest::read_file(dir.file("diag")));
  const std::string stem = name.substr(0, name.find('.'));
  if (qortest::exists(dir.file(stem + ".EMB"))) r.emb = qortest::read_file(dir.file(stem + ".EMB"));
  return r;
}

std::vector<qor::Diagnostic> records_of(const std::string& diag) {
  std::vector<qor::Diagnostic> records;
  std::istringstream in(diag);
  for (std::string line; std::getline(in, line);) {
    qor::Diagnostic d;
    EXPECT_TRUE(qor::parse_diagnostic_line(line, d)) << line;
    records.push_back(d);
  }
  return records;
}

// The console's rendering of the records.
std::string rendered(const std::vector<qor::Diagnostic>& records) {
  std::string s;
  for (const qor::Diagnostic& d : records) {
    const qor::DiagnosticKind* k = qor::find_diagnostic_kind(d.code);
    if (k == nullptr) continue;
    if (k->form == qor::Form::box)
      s += "\n **** QOR Error Message ****\n in function " + d.function + "\n error : " + d.message + "\n";
    else
      s += "Warning: " + d.message + "\n";
  }
  return s;
}

struct Case {
  const char* name;
  std::string doc, bytes;
  std::vector<std::string> codes;  // in the order reported
};

const Case kCases[] = {
    {"error box", "empty.txt", "", {"format.empty"}},
    // The characters with no sign are named once, at the end of the pass.
    {"warnings", "words.txt", "Hello $zz world \xe4\xb8\xad\xe4\xb8\xad; $cs\nmore\n",
     {"text.not-a-format-code", "text.no-sign"}},
    {"document refused", "letter.docx", std::string("PK\x03\x04", 4) + "not a zip", {"import.refused"}},
    {"kind not read", "picture.txt", "%PDF-1.4\n", {"import.not-read"}},
};

}  // namespace

TEST(DiagnosticsDescriptor, RecordsAreWhatTheConsoleShows) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Outcome r = run_qorondel(c.doc, c.bytes, "QOR_DIAGNOSTICS_FD=3", "3>diag");
    const std::vector<qor::Diagnostic> records = records_of(r.diag);
    std::vector<std::string> codes;
    for (const qor::Diagnostic& d : records) {
      codes.push_back(d.code);
      const qor::DiagnosticKind* k = qor::find_diagnostic_kind(d.code);
      ASSERT_NE(k, nullptr) << d.code;
      EXPECT_EQ(d.severity, k->severity) << d.code;
      EXPECT_TRUE(qor::message_fits(k->pattern, d.message)) << d.code << ": " << d.message;
    }
    EXPECT_EQ(codes, c.codes);
    EXPECT_EQ(r.err, rendered(records));
    EXPECT_NE(r.status, -1);
  }
}

TEST(DiagnosticsDescriptor, OneThatCannotTakeThemChangesNothing) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Outcome plain = run_qorondel(c.doc, c.bytes, "", "");
    for (const char* setting : {"QOR_DIAGNOSTICS_FD=9", "QOR_DIAGNOSTICS_FD=2", "QOR_DIAGNOSTICS_FD=x3",
                                "QOR_DIAGNOSTICS_FD=3 3<err", "QOR_DIAGNOSTICS_FD="}) {
      SCOPED_TRACE(setting);
      std::string env = setting, redirect;
      if (const std::size_t sp = env.find(' '); sp != std::string::npos) {
        redirect = env.substr(sp + 1);
        env.resize(sp);
      }
      const Outcome r = run_qorondel(c.doc, c.bytes, env, redirect);
      EXPECT_EQ(r.status, plain.status);
      EXPECT_EQ(r.out, plain.out);
      EXPECT_EQ(r.err, plain.err);
      EXPECT_EQ(r.emb, plain.emb);
    }
  }
}

// qortrans gives its records on the descriptor too: a dollar word kept as
// text, as its warning line says, and standard error unchanged.
TEST(DiagnosticsDescriptor, QortransGivesItsRecordsToo) {
  TempDir dir;
  qortest::write_file(dir.file("in"), "a $HOME b\n");
  const std::string cmd = "cd '" + dir.path() + "' && QOR_DIAGNOSTICS_FD=3 '" QORTRANS_EXE
                          "' <in >out 2>err 3>diag";
  const int st = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
  const std::vector<qor::Diagnostic> records = records_of(qortest::read_file(dir.file("diag")));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].code, "text.not-a-format-code");
  EXPECT_EQ(records[0].message, "Not a format code, kept as text: $HOME");
  EXPECT_EQ(qortest::read_file(dir.file("err")), rendered(records));
}
