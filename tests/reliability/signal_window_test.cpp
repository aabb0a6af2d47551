// A terminating signal that arrives at the worst moment of a file replacement: right after the
// new file has been created, before anything else runs. This program puts its own open(2) in
// front of the C library's, which sends the signal from inside the creating call, so the moment
// is hit on every run instead of now and then on a busy machine.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "dictionary/FileReplacement.h"
#include "dictionary/NewFile.h"
#include "tests/testutil.h"

namespace {

// The signal that the next creation of a temporary file sends to this process, 0 for none.
std::atomic<int> SignalOnCreate{0};

int OpenAndSignal(const char* name, int flags, mode_t mode) {
  const int fd = static_cast<int>(::syscall(SYS_openat, AT_FDCWD, name, flags, mode));
  if ((flags & O_CREAT) && std::strstr(name, ".tmp-"))
    if (const int signal = SignalOnCreate.exchange(0)) ::kill(::getpid(), signal);
  return fd;
}

} // namespace

extern "C" int open(const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
  va_end(arguments);
  return OpenAndSignal(name, flags, mode);
}

extern "C" int open64(const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
  va_end(arguments);
  return OpenAndSignal(name, flags, mode);
}

// Each signal arrives just after the temporary file is created: the process ends by it, the
// old file is kept and no temporary file is left.
TEST(SignalWindow, SignalRightAfterCreatingLeavesNoTemporaryFile) {
  const glidra::testing::TTempFolder folder("glidra-signal");
  const std::string target = folder / "worddict.dat";
  glidra::testing::WriteFile(target, "old");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    const pid_t child = fork();
    if (child == 0) {
      for (const int s : {SIGINT, SIGTERM, SIGHUP}) std::signal(s, SIG_DFL);
      glidra::RemoveNewFileOnSignals();
      SignalOnCreate = signal;
      try {
        glidra::ReplaceFileContents(target, "new");
      } catch (...) {
      }
      _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"worddict.dat"});
    EXPECT_EQ(glidra::testing::ReadFile(target), "old");
  }
}
