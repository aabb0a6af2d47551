// The fault injection and the soak need what Windows lacks; they are listed here as skipped.
#include <gtest/gtest.h>

TEST(FaultInjectionTest, NeedsPosix) {
  GTEST_SKIP() << "fault injection forks children and cuts their file size with setrlimit: POSIX "
                  "only";
}

TEST(SoakTest, NeedsLinux) {
  GTEST_SKIP() << "the soak reads the process's memory from /proc/self/status: Linux only";
}
