// The per-user working folder on Windows: made with its parents (names with ü included),
// filled from the program's folder without overwriting what the user changed, and entered.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "dictionary/MappedStreams.h"
#include "platform/WorkFolder.h"
#include "tests/testutil.h"

using namespace glidra;
using glidra::testing::TTempFolder;
using glidra::testing::WriteFile;

namespace {

class WorkFolderTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The seed folder stands for the program's folder, which EnterWorkFolder copies the listed
    // names from.
    std::filesystem::create_directory(Seed);
    WriteFile(Seed + "\\words.txt", "HALLO\n");
    WriteFile(Seed + "\\worddict.dat", "dict");
  }
  // EnterWorkFolder moves the process's current directory, so each test returns to the one in
  // Before; otherwise later tests would start in this test's folder.
  void TearDown() override { std::filesystem::current_path(Before); }
  // Set when the fixture is built, before SetUp or any call moves the current directory.
  const std::filesystem::path Before = std::filesystem::current_path();
  TTempFolder Temp;
  // Seed and Work are built from Temp, so Temp must stay declared above them, since members
  // initialise in declaration order.
  const std::string Seed = Temp / "Programs";
  // UTF-8, as the programs use every name.
  const std::string Work = Temp.Path.string() + "\\J\xC3\xBCrgen\\AppData\\Local\\Glidra";
};

TEST_F(WorkFolderTest, MadeFilledAndEntered) {
  // missing.txt is not in the seed folder, so it must be skipped without an error.
  EnterWorkFolder(Work, Seed, {"words.txt", "worddict.dat", "missing.txt"});
  EXPECT_EQ(ReadFileToString("words.txt"), "HALLO\n") << "the current directory";
  EXPECT_EQ(ReadFileToString(Work + "\\worddict.dat"), "dict") << "the full UTF-8 name";
  EXPECT_FALSE(std::filesystem::exists("missing.txt")) << "not in the seed folder either";
}

TEST_F(WorkFolderTest, KeepsWhatIsThere) {
  EnterWorkFolder(Work, Seed, {"words.txt"});
  // Stands for a user's edit, which the second call must keep.
  ReplaceFileContents("words.txt", "EIGENE\n");
  // Leave the folder so the second call enters it anew.
  std::filesystem::current_path(Before);
  EnterWorkFolder(Work, Seed, {"words.txt", "worddict.dat"});
  EXPECT_EQ(ReadFileToString("words.txt"), "EIGENE\n");
  EXPECT_EQ(ReadFileToString("worddict.dat"), "dict") << "a file missing later is copied";
}

TEST_F(WorkFolderTest, FolderThatCannotBeMadeIsAnError) {
  // A plain file at the path keeps a folder from being made there.
  WriteFile(Temp / "file", "x");
  try {
    EnterWorkFolder(Temp / "file", Seed, {"words.txt"});
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // rfind from position 0 matches only at the start, so this checks that the message begins with
    // that text.
    EXPECT_EQ(std::string(e.what()).rfind("Cannot create folder \"", 0), 0u) << e.what();
  }
}

} // namespace
