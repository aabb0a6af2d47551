// glidra-dict against other processes and endless input: readers holding the dictionary's lock,
// refused destinations, and tokens in bounded lines. POSIX only (fork, inotify, flock).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/testplatform.h"
#include "tests/testutil.h"

using glidra::testing::TTempFolder;

namespace {

using glidra::testing::TRun;
using TArguments = std::vector<std::string>;

TRun RunTool(const TArguments& arguments) {
  return glidra::testing::RunProgram(GLIDRA_DICT_TOOL, arguments);
}

// A second process that takes the dictionary's lock as a reader does: at once, or the moment a
// new file is renamed into the dictionary's name, as a reader starting then would. It holds
// the lock until it is destroyed.
class TLockingReader {
public:
  TLockingReader(const std::string& folder, const std::string& name, bool onArrival) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) return;
    Pid = fork();
    if (Pid == 0) {
      close(ready[0]);
      close(release[1]);
      const std::string file = folder + "/" + name;
      const int watch = inotify_init();
      if (onArrival) inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO);
      (void)!write(ready[1], "r", 1);
      alignas(inotify_event) char events[4096];
      for (bool arrived = !onArrival; !arrived;) {
        const ssize_t n = read(watch, events, sizeof events);
        if (n <= 0) _exit(1);
        for (ssize_t at = 0; at < n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(events + at);
          arrived |= event->len > 0 && name == event->name;
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
      const int fd = open(file.c_str(), O_RDONLY);
      const bool locked = fd >= 0 && flock(fd, LOCK_SH | LOCK_NB) == 0;
      (void)!write(ready[1], locked ? "y" : "n", 1);
      char c;
      (void)!read(release[0], &c, 1);
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    Ready = ready[0];
    Release = release[1];
    char c;
    (void)!read(Ready, &c, 1);
  }
  ~TLockingReader() {
    close(Ready);
    close(Release);
    if (Pid > 0) waitpid(Pid, nullptr, 0);
  }
  pid_t Process() const { return Pid; }
  // Whether the reader took the lock (waits until it has tried).
  bool Locked() {
    char c = 'n';
    (void)!read(Ready, &c, 1);
    return c == 'y';
  }

private:
  pid_t Pid = -1;
  int Ready = -1, Release = -1;
};

// The count comes from the compile: a reader that opens the new dictionary the moment it is in
// place does not turn the finished compile into a failure.
TEST(GlidraDictTool, CompileSucceedsOnceTheNewDictionaryIsInPlace) {
  TTempFolder folder;
  const std::string words = folder / "words.txt", dict = folder / "worddict.dat";
  glidra::testing::WriteFile(words, "Hallo\nWasser\nBaum\nHallo\n");
  for (int round = 0; round < 3; ++round) {
    TLockingReader reader(folder.Path.string(), "worddict.dat", true);
    const TRun compile = RunTool({"compile", words, dict});
    EXPECT_EQ(compile.Status, 0) << compile.Output;
    EXPECT_EQ(compile.Output.rfind("4 words compiled into " + dict + " in ", 0), 0u)
        << compile.Output;
    EXPECT_TRUE(reader.Locked());
  }
}

// Names swapped or repeated, or a destination that is not laid out as a dictionary: the file
// stays as it was unless --force says otherwise.
TEST(GlidraDictTool, CompileRefusesToReplaceWhatIsNotADictionary) {
  TTempFolder folder;
  const std::string words = folder / "words.txt", dict = folder / "worddict.dat",
                    notes = folder / "notes.txt", list = "Hallo\nWasser\n";
  glidra::testing::WriteFile(words, list);
  glidra::testing::WriteFile(notes, "keep me\n");
  ASSERT_EQ(RunTool({"compile", words, dict}).Status, 0);
  const std::string compiled = glidra::testing::ReadFile(dict);
  const struct {
    TArguments Arguments;
    std::string Expected;
  } cases[] = {
      {{dict, words}, "\"" + words + "\" is not a dictionary ("},
      {{words, words}, "are the same file"},
      {{words, (folder.Path / "." / "words.txt").string()}, "are the same file"},
      {{"--force", words, words}, "are the same file"},
      {{words, notes},
       "\"" + notes + "\" is not a dictionary (its entry count does not fit its size)"},
  };
  for (const auto& c : cases) {
    TArguments arguments{"compile"};
    arguments.insert(arguments.end(), c.Arguments.begin(), c.Arguments.end());
    const TRun run = RunTool(arguments);
    EXPECT_EQ(run.Status, 1) << c.Expected;
    EXPECT_NE(run.Output.find(c.Expected), std::string::npos) << run.Output;
    EXPECT_EQ(glidra::testing::ReadFile(words), list);
    EXPECT_EQ(glidra::testing::ReadFile(dict), compiled);
    EXPECT_EQ(glidra::testing::ReadFile(notes), "keep me\n");
  }
  const TRun forced = RunTool({"compile", "--force", words, notes});
  EXPECT_EQ(forced.Status, 0) << forced.Output;
  EXPECT_EQ(glidra::testing::ReadFile(notes), compiled);
  // A damaged dictionary is a dictionary still: a compile is its remedy.
  glidra::testing::WriteFile(dict, compiled.substr(0, compiled.size() - 1));
  EXPECT_EQ(RunTool({"compile", words, dict}).Status, 0);
  EXPECT_EQ(glidra::testing::ReadFile(dict), compiled);
}

// Readers share the dictionary: a lookup runs beside another program reading it. A compile
// waits a moment for the readers to let go, then says which program holds the dictionary.
TEST(GlidraDictTool, DictionaryInUseIsNamed) {
  TTempFolder folder;
  const std::string words = folder / "words.txt", dict = folder / "worddict.dat";
  glidra::testing::WriteFile(words, "Hallo\nWasser\n");
  ASSERT_EQ(RunTool({"compile", words, dict}).Status, 0);
  TLockingReader reader(folder.Path.string(), "worddict.dat", false);
  ASSERT_TRUE(reader.Locked());
  const TRun find = RunTool({"find", "--dict", dict, "HALLO"});
  EXPECT_EQ(find.Status, 0) << find.Output;
  EXPECT_EQ(find.Output, "HALLO\n");
  // The test's process name, as the system gives it: at most 15 bytes.
  const std::string holder = std::string("glidra_dict_test_posix").substr(0, 15) + " (process " +
                             std::to_string(reader.Process()) + ")";
  const TRun compile = RunTool({"compile", words, dict});
  EXPECT_EQ(compile.Status, 1);
  EXPECT_EQ(compile.Output, "glidra-dict: Cannot create file \"" + dict +
                                "\". Resource temporarily unavailable (\"" + dict + "\" is busy: " +
                                holder + " has it open; try again when it is done)\n");
}

// Tokens are read line by line as they come, each line at most 4096 bytes: an endless line
// ends the command with a message instead of filling the memory.
TEST(GlidraDictTool, FindReadsTokensInBoundedLines) {
  TTempFolder folder;
  const std::string words = folder / "words.txt", dict = folder / "worddict.dat",
                    tokens = folder / "tokens.txt";
  glidra::testing::WriteFile(words, "Hallo\nWasser\n");
  ASSERT_EQ(RunTool({"compile", words, dict}).Status, 0);
  // A token with a digit comes back as it is.
  const std::string limit = "1" + std::string(4095, 'A');
  glidra::testing::WriteFile(tokens, "HALLO\r\n" + limit + "\r\nWASSER\n" + limit + "A\nHALLO\n");
  // Under a time limit, in case the line is not bounded after all.
  const TArguments find{"60", GLIDRA_DICT_TOOL, "find", "--dict", dict};
  const struct {
    TArguments Tokens;
    std::string Input, Expected;
  } cases[] = {
      {{"--tokens", "/dev/zero"},
       "",
       "glidra-dict: /dev/zero: line 1 is longer than 4096 bytes; tokens come one per line\n"},
      {{},
       tokens,
       "HALLO\n" + limit +
           "\nWASSER\nglidra-dict: standard input: line 4 is longer than 4096 "
           "bytes; tokens come one per line\n"},
  };
  for (const auto& c : cases) {
    TArguments arguments = find;
    arguments.insert(arguments.end(), c.Tokens.begin(), c.Tokens.end());
    const TRun run = glidra::testing::RunProgram("timeout", arguments, c.Input);
    EXPECT_EQ(run.Status, 1) << c.Expected;
    EXPECT_EQ(run.Output, c.Expected);
  }
}

} // namespace
