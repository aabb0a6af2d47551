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

TRun RunTool(const std::vector<std::string>& arguments) {
  return glidra::testing::RunProgram(GLIDRA_DICT_TOOL, arguments);
}

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = s.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(s.substr(start, end - start));
  return lines;
}

TEST(GlidraDictTool, UsageAndErrors) {
  EXPECT_EQ(RunTool({}).Status, 2);
  EXPECT_EQ(RunTool({"frobnicate"}).Status, 2);
  EXPECT_EQ(RunTool({"find", "--dict"}).Status, 2);
  const TRun help = RunTool({"--help"});
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Output.find("glidra-dict compile"), std::string::npos);
  TTempFolder folder;
  const TRun missing = RunTool({"find", "--dict", folder / "worddict.dat", "AB"});
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Output.find(SystemErrorText(TFileError::Missing)), std::string::npos)
      << missing.Output;
}

TEST(GlidraDictTool, GermanWordList) {
  const std::string list = "/usr/share/dict/ngerman";
  if (!std::filesystem::exists(list)) GTEST_SKIP() << list << " is not installed";
  TTempFolder folder;
  const std::string dict = folder / "worddict.dat";

  const TRun compile = RunTool({"compile", list, dict});
  ASSERT_EQ(compile.Status, 0) << compile.Output;
  EXPECT_EQ(compile.Output.rfind("356010 words", 0), 0u) << compile.Output;

  const TRun shapes = RunTool({"shape", "Kaffee"});
  ASSERT_EQ(shapes.Status, 0);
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
  EXPECT_EQ(RunTool({"shape", found[2]}).Output, kaffee + "\n") << found[2];
  for (size_t i = 2; i < tokens.size(); ++i) {
    SCOPED_TRACE(tokens[i] + " -> " + found[i]);
    EXPECT_NE(found[i], tokens[i]);
    if (i >= 3 && i <= 5) {
      EXPECT_EQ(LevenshteinDistance(found[i], tokens[i]), 1);
    }
    // Whatever came back is itself a dictionary word.
    EXPECT_EQ(RunTool({"find", "--dict", dict, found[i]}).Output, found[i] + "\n");
  }
}

} // namespace
