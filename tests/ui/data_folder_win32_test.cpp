// The Windows working folder: the data folder under %LOCALAPPDATA%, the program's folder as the
// source of the shipped files and never a working folder itself, and names outside ASCII (a
// user named Jürgen) through every step, error texts included.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/DataFolder.h"
#include "tests/testutil.h"

using namespace glidra;
using glidra::testing::ReadFile;
using glidra::testing::TTempFolder;
using glidra::testing::WriteFile;
namespace fs = std::filesystem;

namespace {

TEST(DataFolderWin32Test, TheDataFolderIsLocalAppDataAndTheSourceIsTheProgramsFolder) {
  const fs::path data = UserDataFolder();
  EXPECT_EQ(data.filename(), "Glidra");
  EXPECT_EQ(data.parent_path().filename(), "Local") << data;
  const fs::path program = ProgramDataFolder();
  EXPECT_TRUE(fs::exists(program / "data_folder_win32_test.exe")) << program;
  EXPECT_EQ(WordListSources(), std::vector<fs::path>{program / "words.txt"});
}

TEST(DataFolderWin32Test, FirstStartFromTheProgramsFolderFillsADataFolderWithAnUmlaut) {
  TTempFolder temp;
  const fs::path program = temp.Path / "Programme" / "Glidra";
  fs::create_directories(program);
  WriteFile((program / "words.txt").string(), "HALLO\n");
  WriteFile((program / "worddict.dat").string(), "dict");
  WriteFile((program / "wordfreq.txt").string(), "#tokens\t1\n");
  const fs::path data = temp.Path / fs::path(u8"J\u00fcrgen") / "AppData" / "Local" / "Glidra";

  // Started in its own folder (a Start-menu entry does that), the program still works in the
  // data folder.
  const TWorkingFolder choice = ChooseWorkingFolder(program, data, program);
  ASSERT_TRUE(choice.IsDataFolder);
  EXPECT_EQ(ProvideWordList(choice.Folder, {program / "words.txt"}), program / "words.txt");
  EXPECT_EQ(ProvideFiles(choice.Folder, program, {"worddict.dat", "wordfreq.txt", "extra.txt"}),
            (std::vector<std::string>{"worddict.dat", "wordfreq.txt"}));
  const fs::path before = fs::current_path();
  fs::current_path(choice.Folder);
  EXPECT_EQ(ReadFile("words.txt"), "HALLO\n");
  EXPECT_EQ(ReadFile("worddict.dat"), "dict");
  fs::current_path(before);
  EXPECT_FALSE(NeedsDictionary(data));

  // What the user changed stays; the next start copies nothing.
  WriteFile((data / "words.txt").string(), "EIGENE\n");
  EXPECT_EQ(ProvideWordList(data, {program / "words.txt"}), fs::path());
  EXPECT_TRUE(ProvideFiles(data, program, {"worddict.dat", "wordfreq.txt"}).empty());
  EXPECT_EQ(ReadFile((data / "words.txt").string()), "EIGENE\n");

  // Error texts carry the name in UTF-8.
  WriteFile((temp.Path / "blocked").string(), "");
  try {
    ProvideWordList(temp.Path / "blocked" / fs::path(u8"J\u00fcrgen"), {program / "words.txt"});
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("\\blocked\\J\xC3\xBCrgen\""), std::string::npos)
        << e.what();
  }
}

} // namespace
