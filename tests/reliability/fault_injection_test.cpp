// Compiles that fail half way, and a second process holding the dictionary: each must end in a
// clear error, leave the previous dictionary byte for byte as it was and leave no temporary
// file behind; afterwards the dictionary still works.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

#include "dictionary/Dictionary.h"
#include "dictionary/DictionaryCheck.h"
#include "dictionary/MappedStreams.h"
#include "keyboard/Glidra.h"
#include "tests/testutil.h"

namespace fs = std::filesystem;
using namespace glidra;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << data;
  ASSERT_TRUE(out.good()) << path;
}

std::set<std::string> Listing(const fs::path& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder))
    names.insert(e.path().filename().string());
  return names;
}

// Lowers the soft file size limit for its lifetime; writes beyond it fail with EFBIG instead
// of raising SIGXFSZ. Applies to root as well.
class TFileSizeLimit {
public:
  explicit TFileSizeLimit(rlim_t bytes) {
    OldHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &Saved);
    rlimit limit = Saved;
    limit.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &Saved);
    std::signal(SIGXFSZ, OldHandler);
  }

private:
  rlimit Saved{};
  void (*OldHandler)(int) = SIG_DFL;
};

// A child process that holds the dictionary open through the dictionary's own stream until it
// is told to let go.
class THoldingProcess {
public:
  explicit THoldingProcess(const std::string& fileName) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe failed");
    Pid = fork();
    if (Pid == 0) {
      char status = 'n';
      try {
        TFileStreamEx stream(fileName, 0);
        status = 'y';
        (void)!write(ready[1], &status, 1);
        (void)!read(release[0], &status, 1);
      } catch (...) {
        (void)!write(ready[1], &status, 1);
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    ReleaseFd = release[1];
    char status = 0;
    Holding = read(ready[0], &status, 1) == 1 && status == 'y';
    close(ready[0]);
  }
  ~THoldingProcess() { Release(); }

  void Release() {
    if (Pid <= 0) return;
    (void)!write(ReleaseFd, "x", 1);
    close(ReleaseFd);
    int status = 0;
    waitpid(Pid, &status, 0);
    Pid = -1;
  }

  bool Holding = false;

private:
  pid_t Pid = -1;
  int ReleaseFd = -1;
};

class FaultInjection : public ::testing::Test {
protected:
  void SetUp() override {
    Temp = std::make_unique<glidra::testing::TTempFolder>("glidra-faults");
    Folder = Temp->Path;
    Engine = std::make_unique<TGlidra>();
    Engine->SetLayout(DefaultLayout);
    Dict().WordListFileName = (Folder / "words.txt").string();
    Dict().DictionaryFileName = (Folder / "worddict.dat").string();

    // A dictionary of some 30 KiB, and a changed word list that a compile would turn into
    // another one.
    std::string words = "Hallo\nHalo\nWasser\nStraße\n";
    for (int i = 0; i < 2000; ++i) words += "Wort" + std::string(1, char('a' + i % 26)) + "x\n";
    WriteFile(Folder / "words.txt", words);
    Dict().Compile();
    Old = ReadFile(Folder / "worddict.dat");
    ASSERT_GT(Old.size(), 16000u);
    WriteFile(Folder / "words.txt", words + "Neu\n");
  }
  TGlidraDictionary& Dict() { return *Engine->Dictionary; }

  // The compile fails with a message holding `expected`, and the folder is as it was.
  void ExpectCleanFailure(const std::string& expected) {
    const std::set<std::string> before = Listing(Folder);
    try {
      Dict().Compile();
      ADD_FAILURE() << "Compile succeeded";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
    }
    EXPECT_EQ(ReadFile(Folder / "worddict.dat"), Old);
    EXPECT_EQ(Listing(Folder), before);
  }

  // The dictionary in place works, and a compile now succeeds with the new word list.
  void ExpectWorkingAfterwards() {
    EXPECT_EQ(Dict().FindWord("HALLO WASSER"), "HALLO WASSER");
    ASSERT_NO_THROW(Dict().Compile());
    EXPECT_EQ(Dict().FindWord("NEU"), "NEU");
    EXPECT_NO_THROW(CheckDictionaryFile(ReadFile(Folder / "worddict.dat")));
    EXPECT_EQ(Listing(Folder), (std::set<std::string>{"words.txt", "worddict.dat"}));
  }

  std::unique_ptr<glidra::testing::TTempFolder> Temp;
  fs::path Folder;
  std::unique_ptr<TGlidra> Engine;
  std::string Old;
};

TEST_F(FaultInjection, CompileFailingHalfWayKeepsTheOldDictionary) {
  {
    // The new file is cut off by the size limit while it is written.
    const TFileSizeLimit limit(4096);
    ExpectCleanFailure("Cannot create file \"" + Dict().DictionaryFileName + "\". File too large");
  }
  ExpectWorkingAfterwards();
}

TEST_F(FaultInjection, UnreadableWordListKeepsTheOldDictionary) {
  const std::string words = ReadFile(Folder / "words.txt");
  struct TCase {
    const char* Name;
    std::function<void()> Break;
  };
  const TCase cases[] = {
      {"missing", [&] { fs::remove(Folder / "words.txt"); }},
      {"a folder",
       [&] {
         fs::remove(Folder / "words.txt");
         fs::create_directory(Folder / "words.txt");
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Break();
    ExpectCleanFailure("Cannot open file \"" + Dict().WordListFileName + "\"");
    fs::remove_all(Folder / "words.txt");
    WriteFile(Folder / "words.txt", words);
  }
  ExpectWorkingAfterwards();
}

TEST_F(FaultInjection, DictionaryPathThroughAFileIsRefused) {
  // Creating a file below a regular file fails for root too.
  WriteFile(Folder / "blocker", "keep");
  Dict().DictionaryFileName = (Folder / "blocker" / "worddict.dat").string();
  ExpectCleanFailure("Cannot create file \"" + Dict().DictionaryFileName + "\". Not a directory");
  EXPECT_EQ(ReadFile(Folder / "blocker"), "keep");
}

TEST_F(FaultInjection, SecondProcessHoldingTheDictionaryRefusesTheCompile) {
  THoldingProcess holder(Dict().DictionaryFileName);
  ASSERT_TRUE(holder.Holding);
  ExpectCleanFailure("Cannot create file \"" + Dict().DictionaryFileName +
                     "\". Resource temporarily unavailable");
  // Searching is refused as well while the other process holds the file.
  try {
    Dict().FindWord("HALLO");
    ADD_FAILURE() << "FindWord succeeded while the file is held";
  } catch (const std::exception& e) {
    EXPECT_STRNE(e.what(), "");
  }
  holder.Release();
  EXPECT_EQ(ReadFile(Folder / "worddict.dat"), Old);
  EXPECT_NO_THROW(CheckDictionaryFile(Old));
  ExpectWorkingAfterwards();
}

} // namespace
