// The working folder's choice and first-start set-up in temporary folders: which folder is
// used, the word list copied from the first source that exists, files already there left as
// they are, clear errors for missing sources, and a dictionary compiled outside the current
// folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/DataFolder.h"
#include "dictionary/Dictionary.h"
#include "engine/Glidra.h"
#include "tests/testutil.h"

using namespace glidra;
using glidra::testing::ReadFile;
using glidra::testing::TTempFolder;
using glidra::testing::WriteFile;
namespace fs = std::filesystem;

namespace {

// The message of the std::runtime_error that f throws, or "" when it throws none.
template <typename F> std::string ErrorOf(F&& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

std::vector<std::string> NamesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  return names;
}

TEST(DataFolderTest, AFolderWithItsOwnFilesIsUsedAsItIsAnyOtherGivesTheDataFolder) {
  const struct {
    const char* Name;
    std::vector<std::string> FilesInCurrent;
    const char* Current; // "cwd", "data" or "program"
    bool ExpectDataFolder;
  } cases[] = {
      {"empty current folder", {}, "cwd", true},
      {"word list only", {"words.txt"}, "cwd", false},
      {"dictionary only", {"worddict.dat"}, "cwd", false},
      {"unrelated files", {"notes.txt", "words.txt.part"}, "cwd", true},
      {"the data folder itself", {"words.txt", "worddict.dat"}, "data", true},
      {"the program's folder", {"words.txt", "worddict.dat"}, "program", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTempFolder temp;
    const fs::path data = temp.Path / "share" / "glidra";
    const fs::path program = temp.Path / "Programs" / "Glidra";
    fs::create_directories(data);
    fs::create_directories(program);
    const std::string current_name = c.Current;
    const fs::path current = current_name == "data"      ? data
                             : current_name == "program" ? program
                                                         : temp.Path / "cwd";
    fs::create_directories(current);
    for (const std::string& name : c.FilesInCurrent) WriteFile((current / name).string(), "x\n");
    // The data and program folders are named by other spellings of the same paths.
    const TWorkingFolder chosen =
        ChooseWorkingFolder(current, data / ".." / "glidra", program / ".." / "Glidra");
    EXPECT_EQ(chosen.IsDataFolder, c.ExpectDataFolder);
    if (!c.ExpectDataFolder) {
      EXPECT_EQ(chosen.Folder, current);
    } else {
      EXPECT_TRUE(fs::equivalent(chosen.Folder, data));
    }
  }
}

TEST(DataFolderTest, FirstStartCopiesTheFirstExistingSourceIntoANewFolder) {
  TTempFolder temp;
  WriteFile(temp / "second.txt", "HALLO\nHAUS\n");
  WriteFile(temp / "third.txt", "WRONG\n");
  fs::create_directory(temp.Path / "a-folder");
  const fs::path folder = temp.Path / "home" / ".local" / "share" / "glidra";

  const fs::path used = ProvideWordList(folder, {temp.Path / "missing.txt", temp.Path / "a-folder",
                                                 temp / "second.txt", temp / "third.txt"});

  EXPECT_EQ(used, temp.Path / "second.txt");
  EXPECT_EQ(ReadFile((folder / "words.txt").string()), "HALLO\nHAUS\n");
  EXPECT_EQ(NamesIn(folder), std::vector<std::string>{"words.txt"}); // no .part left
  EXPECT_TRUE(NeedsDictionary(folder));

  // The files shipped beside the word list come along where they exist, and only once.
  WriteFile(temp / "worddict.dat", "dict");
  EXPECT_EQ(ProvideFiles(folder, temp.Path, {"worddict.dat", "wordfreq.txt"}),
            std::vector<std::string>{"worddict.dat"});
  EXPECT_EQ(ReadFile((folder / "worddict.dat").string()), "dict");
  EXPECT_FALSE(NeedsDictionary(folder));
  WriteFile(temp / "worddict.dat", "newer");
  EXPECT_TRUE(ProvideFiles(folder, temp.Path, {"worddict.dat"}).empty());
  EXPECT_EQ(ReadFile((folder / "worddict.dat").string()), "dict");
}

TEST(DataFolderTest, FilesAlreadyThereAreKeptUntouched) {
  TTempFolder temp;
  WriteFile(temp / "source.txt", "NEW\n");
  WriteFile(temp / "words.txt", "MY OWN LIST\n");
  WriteFile(temp / "worddict.dat", "not even a dictionary");
  const auto before = fs::last_write_time(temp.Path / "words.txt");

  EXPECT_EQ(ProvideWordList(temp.Path, {temp / "source.txt"}), fs::path());
  EXPECT_EQ(ReadFile(temp / "words.txt"), "MY OWN LIST\n");
  EXPECT_EQ(fs::last_write_time(temp.Path / "words.txt"), before);
  EXPECT_FALSE(NeedsDictionary(temp.Path));
  EXPECT_EQ(ReadFile(temp / "worddict.dat"), "not even a dictionary");
}

TEST(DataFolderTest, MissingSourcesAndAnUncreatableFolderGiveClearErrors) {
  TTempFolder temp;
  const fs::path folder = temp.Path / "glidra";
  const std::string none = ErrorOf([&] {
    ProvideWordList(folder, {temp.Path / "no-such-list", temp.Path / "nor-this"});
  });
  EXPECT_NE(none.find("No word list found"), std::string::npos) << none;
  EXPECT_NE(none.find((temp.Path / "no-such-list").string()), std::string::npos) << none;
  EXPECT_NE(none.find((temp.Path / "nor-this").string()), std::string::npos) << none;
  EXPECT_NE(none.find(folder.string()), std::string::npos) << none;
  // The folder is there for the user's own list; nothing else is.
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(NamesIn(folder).empty());
  EXPECT_NE(ErrorOf([&] { ProvideWordList(folder, {}); }).find("No word list found"),
            std::string::npos);

  // A file stands where the folder should be.
  WriteFile(temp / "blocked", "");
  WriteFile(temp / "list.txt", "HALLO\n");
  const std::string blocked =
      ErrorOf([&] { ProvideWordList(temp.Path / "blocked" / "glidra", {temp / "list.txt"}); });
  EXPECT_NE(blocked.find("Cannot create the folder"), std::string::npos) << blocked;
  EXPECT_NE(blocked.find((temp.Path / "blocked" / "glidra").string()), std::string::npos)
      << blocked;
}

TEST(DataFolderTest, TheDictionaryIsCompiledInTheFolderNotTheCurrentOne) {
  TTempFolder temp;
  const fs::path folder = temp.Path / "data";
  WriteFile(temp / "list.txt", "HALLO\nHALO\nHAUS\n");
  ProvideWordList(folder, {temp / "list.txt"});
  const fs::path current = fs::current_path();

  CompileDictionary(folder);

  EXPECT_FALSE(NeedsDictionary(folder));
  EXPECT_EQ(fs::current_path(), current);
  TGlidra engine;
  engine.SetLayout(DefaultLayout);
  engine.Dictionary->DictionaryFileName = (folder / "worddict.dat").string();
  EXPECT_EQ(engine.Dictionary->FindWord("HAUS HALO"), "HAUS HALO");

  // Without a word list the compile fails, naming the list, and leaves no dictionary.
  const fs::path empty = temp.Path / "empty";
  fs::create_directory(empty);
  const std::string error = ErrorOf([&] { CompileDictionary(empty); });
  EXPECT_NE(error.find((empty / "words.txt").string()), std::string::npos) << error;
  EXPECT_TRUE(NeedsDictionary(empty));
}

} // namespace
