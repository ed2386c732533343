// The sample document through QORONDEL with the shipped settings: the
// embosser-formatted pages, byte for byte (40 cells, 25 lines, header line
// with the print page at the left, the running head centred and the braille
// page number at the right).
#include <gtest/gtest.h>

#include <string>

#include "run_program.h"
#include "test_support.h"

namespace {

struct Case {
  const char* name;
  const char* settings;  // a braille configuration written for the run, or null
  const char* golden;
};

TEST(SamplePages, ShippedSettings) {
  const Case cases[] = {
      {"grade 2 with the shipped QORBRL.LST", nullptr, "sample.EMB"},
      {"grade 1", "Brl_Trans_Grade 1\nBrl_Emb_Page_Length 25\n", "sample-g1.EMB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qortest::TempDir dir;
    std::string args = std::string(EXAMPLES_DIR) + "/sample.txt /Q";
    if (c.settings != nullptr) {
      qortest::write_file(dir.file("G1.LST"), c.settings);
      args += " /CB" + dir.file("G1.LST");
    }
    program_run r = run_program(std::string(QORONDEL_PATH) + " " + args, "", dir.path());
    EXPECT_EQ(r.status, 0) << r.out;
    std::string emb = dir.file("sample.EMB");  // named after the source, in the start-up directory
    ASSERT_TRUE(qortest::exists(emb)) << r.out;
    EXPECT_EQ(qortest::read_file(emb), qortest::read_file(std::string(GOLDEN_DIR) + "/" + c.golden));
    EXPECT_EQ(qortest::read_file(dir.file("QORNAMES.FIL")), emb + "\r\n");
  }
}

// The same UTF-8 document with the shipped UEB settings, as a user asks for
// them: capitals, the numeric indicator, UEB quotes, dash, pound sign and
// accented letters.
TEST(SamplePages, Utf8DocumentInUeb) {
  qortest::TempDir dir;
  program_run r = run_program(std::string(QORONDEL_PATH) + " " + EXAMPLES_DIR +
                                  "/wordprocessor.txt /CBQORUEB.LST /Q",
                              "", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("Unidentified"), std::string::npos) << r.out;
  std::string emb = dir.file("wordprocessor.EMB");
  ASSERT_TRUE(qortest::exists(emb)) << r.out;
  EXPECT_EQ(qortest::read_file(emb),
            qortest::read_file(std::string(GOLDEN_DIR) + "/wordprocessor-ueb.EMB"));
}

// A document as a word processor saves it: UTF-8 with curly quotes, an em
// dash, an ellipsis, accented letters and the pound sign. Nothing that braille
// can write is lost, and no character is reported as unknown; the proof copy
// shows the same page in Unicode braille.
TEST(SamplePages, Utf8DocumentAndItsProofCopy) {
  qortest::TempDir dir;
  program_run r = run_program(std::string(QORONDEL_PATH) + " " + EXAMPLES_DIR + "/wordprocessor.txt /Q",
                              "", dir.path());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("Unidentified"), std::string::npos) << r.out;
  std::string emb = dir.file("wordprocessor.EMB");
  ASSERT_TRUE(qortest::exists(emb)) << r.out;
  EXPECT_EQ(qortest::read_file(emb), qortest::read_file(std::string(GOLDEN_DIR) + "/wordprocessor.EMB"));

  std::string proof = dir.file("proof.txt");
  program_run p = run_program(std::string(BRLPROOF_PATH) + " --page-rule " + emb + " " + proof, "", dir.path());
  EXPECT_EQ(p.status, 0) << p.err;
  EXPECT_EQ(qortest::read_file(proof),
            qortest::read_file(std::string(GOLDEN_DIR) + "/wordprocessor-proof.txt"));
}

}  // namespace
