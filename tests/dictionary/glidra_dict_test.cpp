/*
 * Runs the glidra-dict program as a separate process and judges it only by its exit status and
 * output: 2 for usage errors, 1 for failures, 0 for success. Each test builds its files in a
 * temporary folder, compiles a word list with the tool, then runs check, shape or find against the
 * result. The German test needs the system's word list and is skipped where it is missing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/testplatform.h"
#include "tests/testutil.h"
#include "text/EditDistance.h"

using glidra::LevenshteinDistance;
using glidra::testing::SystemErrorText;
using glidra::testing::TFileError;
using glidra::testing::TRun;
using glidra::testing::TTempFolder;

namespace {

// Every call starts a fresh process of the tool named by GLIDRA_DICT_TOOL, so no state carries
// over between calls.
TRun RunTool(const std::vector<std::string>& arguments) {
  return glidra::testing::RunProgram(GLIDRA_DICT_TOOL, arguments);
}

// Only text ended by a newline counts as a line: "A\nB" gives {"A"}, and an empty string gives no
// lines.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> lines;
  size_t start = 0;
  // end is set in the loop condition, and start then moves just past each newline found.
  for (size_t end; (end = s.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(s.substr(start, end - start));
  return lines;
}

TEST(GlidraDictTool, UsageAndErrors) {
  // A missing command, an unknown one, or --dict without its value are usage errors (status 2),
  // unlike a runtime failure (status 1).
  EXPECT_EQ(RunTool({}).Status, 2);
  EXPECT_EQ(RunTool({"frobnicate"}).Status, 2);
  EXPECT_EQ(RunTool({"find", "--dict"}).Status, 2);
  const TRun help = RunTool({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Output.find("glidra-dict compile"), std::string::npos);
  TTempFolder folder;
  // The dictionary file is never created, so find must fail with the system's missing-file text.
  const TRun missing = RunTool({"find", "--dict", folder / "worddict.dat", "AB"});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Output.find(SystemErrorText(TFileError::Missing)), std::string::npos)
      << missing.Output;
}

// check: 0 for a sound dictionary, 1 naming the first damage, the open error for a missing file.
TEST(GlidraDictTool, CheckTellsSoundFromDamaged) {
  TTempFolder folder;
  const std::string words = folder / "words.txt", dict = folder / "worddict.dat";
  glidra::testing::WriteFile(words, "Hallo\nWasser\nBaum\nHallo\n");
  ASSERT_EQ(RunTool({"compile", words, dict}).Status, 0);
  const TRun sound = RunTool({"check", dict});
  EXPECT_EQ(sound.Status, 0) << sound.Output;
  // The repeated Hallo still counts, so four input lines give 4 words.
  EXPECT_EQ(sound.Output, dict + ": 4 words, no damage found\n");

  const std::string file = glidra::testing::ReadFile(dict);
  std::string badCount = file;
  // Overwrites the first byte of the entry count at offset 0.
  badCount[0] = '\x7F';
  const struct {
    const char* Damage;
    std::string Bytes;
    const char* Expected;
  } damaged[] = {
      {"cut short", file.substr(0, file.size() - 1), "glidra-dict: Dictionary offset "},
      {"entry count", badCount, "glidra-dict: Dictionary offset 0: entry count"},
      {"trailing byte", file + '\0', "bytes after the last node record"},
  };
  for (const auto& d : damaged) {
    glidra::testing::WriteFile(dict, d.Bytes);
    const TRun check = RunTool({"check", dict});
    EXPECT_EQ(check.Status, 1) << d.Damage;
    EXPECT_NE(check.Output.find(d.Expected), std::string::npos) << d.Damage << ": " << check.Output;
  }
  const TRun missing = RunTool({"check", folder / "missing.dat"});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Output.find(SystemErrorText(TFileError::Missing)), std::string::npos)
      << missing.Output;
  // check takes exactly one file; a second name is a usage error.
  EXPECT_EQ(RunTool({"check", "a", "b"}).Status, 2);
}

TEST(GlidraDictTool, GermanWordList) {
  const std::string list = "/usr/share/dict/ngerman";
  if (!std::filesystem::exists(list)) GTEST_SKIP() << list << " is not installed";
  TTempFolder folder;
  const std::string dict = folder / "worddict.dat";

  const TRun compile = RunTool({"compile", list, dict});
  ASSERT_EQ(compile.Status, 0) << compile.Output;
  // rfind with position 0 only matches at the start, so this tests that the output begins with the
  // count.
  EXPECT_EQ(compile.Output.rfind("356010 words", 0), 0u) << compile.Output;

  const TRun shapes = RunTool({"shape", "Kaffee"});
  ASSERT_EQ(shapes.Status, 0);
  // Keeps just the first output line, the corner-key string.
  const std::string kaffee = shapes.Output.substr(0, shapes.Output.find('\n'));
  EXPECT_EQ(kaffee, "KAFE");

  // Dictionary words, a corner-key string, near misses of one edit and a far-off string.
  const std::vector<std::string> tokens = {"HAUS",     "HAUS BAUM", kaffee,   "HAUSX",
                                           "KAUFHAUZ", "TISCHLERI", "QXQXQXQ"};
  std::vector<std::string> arguments = {"find", "--dict", dict};
  arguments.insert(arguments.end(), tokens.begin(), tokens.end());
  const TRun find = RunTool(arguments);
  ASSERT_EQ(find.Status, 0) << find.Output;
  const std::vector<std::string> found = Lines(find.Output);
  ASSERT_EQ(found.size(), tokens.size()) << find.Output;
  EXPECT_EQ(found[0], "HAUS");
  EXPECT_EQ(found[1], "HAUS BAUM");
  // The corner-key token must come back as some word whose own shape is that same string.
  EXPECT_EQ(RunTool({"shape", found[2]}).Output, kaffee + "\n") << found[2];
  for (size_t i = 2; i < tokens.size(); ++i) {
    SCOPED_TRACE(tokens[i] + " -> " + found[i]);
    EXPECT_NE(found[i], tokens[i]);
    // Tokens 3 to 5 are each one edit away from a dictionary word, so the answer must be exactly
    // that one edit away.
    if (i >= 3 && i <= 5) {
      EXPECT_EQ(LevenshteinDistance(found[i], tokens[i]), 1);
    }
    // Whatever came back is itself a dictionary word.
    EXPECT_EQ(RunTool({"find", "--dict", dict, found[i]}).Output, found[i] + "\n");
  }
}

} // namespace
