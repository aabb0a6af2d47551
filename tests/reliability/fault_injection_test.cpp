// Compiles that fail half way, run out of memory or are interrupted, hostile word lists, and a
// second process holding the dictionary: each must end in a clear error, leave the previous
// dictionary byte for byte as it was and leave no temporary file behind; afterwards the
// dictionary still works.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
#include <thread>
#include <vector>

#include "dictionary/Dictionary.h"
#include "dictionary/DictionaryCheck.h"
#include "dictionary/MappedStreams.h"
#include "engine/Glidra.h"
#include "tests/testutil.h"

#if defined(__SANITIZE_ADDRESS__)
#define GLIDRA_FAULTS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GLIDRA_FAULTS_ASAN 1
#endif
#endif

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

// A child process whose end shows in its exit status.
class TChild {
public:
  // Runs work in a forked child, whose exit status is work's result.
  explicit TChild(const std::function<int()>& work) {
    Pid = fork();
    if (Pid == 0) _exit(work());
  }
  ~TChild() {
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      Wait();
    }
  }
  int Wait() {
    int status = 0;
    if (Pid > 0) waitpid(Pid, &status, 0);
    Pid = -1;
    return status;
  }
  pid_t Pid = -1;
};

struct TToolRun {
  int Status = -1;    // the exit status, or -1 when a signal ended the tool
  int Signal = 0;     // the signal that ended it
  std::string Output; // standard output, then standard error
};

// Runs glidra-dict with arguments and the default handling of every signal, as from a
// terminal; meanwhile, if given, is called with its process number while it runs.
TToolRun RunTool(const std::vector<std::string>& arguments,
                 const std::function<void(pid_t)>& meanwhile = {}) {
  int output[2];
  if (pipe(output) != 0) return {};
  TChild tool([&] {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, SIG_DFL);
    dup2(output[1], 1);
    dup2(output[1], 2);
    close(output[0]);
    std::vector<char*> argv{const_cast<char*>(GLIDRA_DICT_TOOL)};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(GLIDRA_DICT_TOOL, argv.data());
    return 127;
  });
  close(output[1]);
  if (meanwhile) meanwhile(tool.Pid);
  TToolRun run;
  char buffer[4096];
  for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;)
    run.Output.append(buffer, static_cast<size_t>(n));
  close(output[0]);
  const int status = tool.Wait();
  if (WIFEXITED(status)) run.Status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.Signal = WTERMSIG(status);
  return run;
}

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

// A temporary file outlives a compile only when its process is killed outright; the next
// compile removes those of processes that are gone and no other file.
TEST_F(FaultInjection, CompilesRemoveTemporaryFilesOfProcessesThatAreGone) {
  TChild running([] {
    pause();
    return 0;
  });
  pid_t gone = 0;
  {
    TChild exited([] { return 0; });
    gone = exited.Pid;
    exited.Wait();
  }
  const std::string dead = std::to_string(gone), alive = std::to_string(running.Pid);
  const std::set<std::string> leftovers = {"worddict.dat.tmp-" + dead + "-0",
                                           "worddict.dat.tmp-" + dead + "-12"};
  const std::set<std::string> others = {"worddict.dat.tmp-" + alive + "-0", "worddict.dat.tmp-x-0",
                                        "worddict.dat.tmp-" + dead, "other.dat.tmp-" + dead + "-0",
                                        "worddict.dat.tmp-" + dead + "-0.bak"};
  for (const std::set<std::string>* names : {&leftovers, &others})
    for (const std::string& name : *names) WriteFile(Folder / name, "x");
  ASSERT_NO_THROW(Dict().Compile());
  std::set<std::string> expected = others;
  expected.insert({"words.txt", "worddict.dat"});
  EXPECT_EQ(Listing(Folder), expected);
}

// Ctrl-C, a kill or a closed terminal during glidra-dict compile: the tool ends by the signal,
// and its temporary file goes with it.
TEST_F(FaultInjection, SignalledToolRemovesItsTemporaryFile) {
  std::string words;
  for (int i = 0; i < 1000000; ++i)
    words += "W" + std::to_string(int64_t{i} * 7919 % 1000000) + "\n";
  WriteFile(Folder / "words.txt", words);
  const std::set<std::string> before = Listing(Folder);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    bool seen = false;
    const TToolRun run =
        RunTool({"compile", Dict().WordListFileName, Dict().DictionaryFileName}, [&](pid_t pid) {
          const fs::path temporary = Folder / ("worddict.dat.tmp-" + std::to_string(pid) + "-0");
          const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          while (!(seen = fs::exists(temporary)) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          kill(pid, signal);
        });
    EXPECT_TRUE(seen);
    EXPECT_EQ(run.Signal, signal) << run.Output;
    EXPECT_EQ(ReadFile(Folder / "worddict.dat"), Old);
    EXPECT_EQ(Listing(Folder), before);
  }
}

// A one-line word list of 200 MB (zero bytes: sparse) is refused at once.
TEST_F(FaultInjection, ToolRefusesAWordListOfOneEndlessLine) {
  const std::string list = (Folder / "one-line.txt").string();
  WriteFile(list, "");
  fs::resize_file(list, std::uintmax_t{200} << 20);
  const TToolRun run = RunTool({"compile", list, Dict().DictionaryFileName});
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Output, "glidra-dict: " + list +
                            ": line 1 is longer than 4096 bytes; a word list holds one word per "
                            "line\n");
  EXPECT_EQ(ReadFile(Folder / "worddict.dat"), Old);
  EXPECT_EQ(Listing(Folder), (std::set<std::string>{"words.txt", "worddict.dat", "one-line.txt"}));
}

// Under an address-space limit: a list too large for any dictionary is refused before its
// arrays are built, and a compile that runs out of memory says so; the old dictionary stays.
TEST_F(FaultInjection, CompileUnderAMemoryLimitKeepsTheOldDictionary) {
#ifdef GLIDRA_FAULTS_ASAN
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
  const struct {
    int Words;
    const char* Word; // the words are Word + a number, or Word alone
    bool Numbered;
    std::string Expected;
  } cases[] = {
      {90000000, "A", false, "Word list too large: the dictionary would reach 2 GiB"},
      {2000000, "W", true, "Not enough memory to compile 2000000 words"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expected);
    {
      std::ofstream out(Folder / "words.txt", std::ios::binary | std::ios::trunc);
      std::string block;
      for (int i = 0; i < c.Words; ++i) {
        block.append(c.Word);
        if (c.Numbered) block.append(std::to_string(int64_t{i} * 7919 % c.Words));
        block += '\n';
        if (block.size() > (1 << 20)) {
          out << block;
          block.clear();
        }
      }
      out << block;
      ASSERT_TRUE(out.good());
    }
    const std::set<std::string> before = Listing(Folder);
    int message[2];
    ASSERT_EQ(pipe(message), 0);
    TChild child([&] {
      close(message[0]);
      // Room for the list and some of the arrays, not for all of them.
      long pages = 0;
      std::ifstream("/proc/self/statm") >> pages;
      const rlim_t limit = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (rlim_t{250} << 20);
      const rlimit addressSpace{limit, limit};
      if (setrlimit(RLIMIT_AS, &addressSpace) != 0) return 2;
      std::string what = "(no error)";
      try {
        Dict().Compile();
      } catch (const std::exception& e) {
        what = e.what();
      }
      (void)!write(message[1], what.data(), what.size());
      return 0;
    });
    close(message[1]);
    std::string what;
    char buffer[256];
    for (ssize_t n; (n = read(message[0], buffer, sizeof buffer)) > 0;)
      what.append(buffer, static_cast<size_t>(n));
    close(message[0]);
    const int status = child.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(what, c.Expected);
    EXPECT_EQ(ReadFile(Folder / "worddict.dat"), Old);
    EXPECT_EQ(Listing(Folder), before);
  }
}

} // namespace
