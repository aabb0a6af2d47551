/*
 * InstallQuitOnSignals turns SIGTERM into a byte on a non-blocking pipe whose read end it returns,
 * the same descriptor on a repeated call. The test raises the signal, reads the one byte, and
 * finds the pipe empty again.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <unistd.h>

#include "platform/SignalQuit.h"

using namespace glidra;

namespace {

bool Readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN) != 0;
}

TEST(SignalQuitTest, TerminationSignalMakesThePipeReadableInsteadOfEndingTheProcess) {
  const int fd = InstallQuitOnSignals();
  ASSERT_GE(fd, 0);
  EXPECT_EQ(InstallQuitOnSignals(), fd);
  EXPECT_FALSE(Readable(fd, 0));
  ASSERT_EQ(raise(SIGTERM), 0);
  ASSERT_TRUE(Readable(fd, 5000));
  char byte = 0;
  EXPECT_EQ(read(fd, &byte, 1), 1);
  EXPECT_FALSE(Readable(fd, 0)); // non-blocking and drained
  EXPECT_EQ(read(fd, &byte, 1), -1);
}

} // namespace
