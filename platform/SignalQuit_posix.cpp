/*
 * Turns SIGTERM and SIGINT into one byte written to a non-blocking self-pipe, which the event loop
 * reads to quit in an orderly way. InstallQuitOnSignals creates the pipe once, and the handler
 * shares the write end and the Pending flag with it. A second signal that arrives before the quit
 * restores the default action and raises the signal again.
 */
#include "platform/SignalQuit.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace glidra {

namespace {

int ReadFd = -1;
int WriteFd = -1;
// Set by the first signal and never cleared, so every later signal takes the default action.
volatile std::sig_atomic_t Pending = 0;

[[noreturn]] void ThrowSystemError(const char* what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

void OnSignal(int sig) {
  if (Pending) {
    // The orderly quit has not happened; let the signal do what it does by default.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  Pending = 1;
  // errno is saved and restored because write may change it while interrupting code that reads it.
  const int saved = errno;
  const char byte = 1;
  // The write end is non-blocking, so a full pipe cannot block the handler. The result is ignored,
  // since one pending byte is enough.
  [[maybe_unused]] const ssize_t n = write(WriteFd, &byte, 1);
  errno = saved;
}

} // namespace

int InstallQuitOnSignals() {
  // Later calls return the same descriptor without installing the handlers again.
  if (ReadFd >= 0) return ReadFd;
  int fds[2];
  if (pipe(fds) != 0) ThrowSystemError("Cannot create the signal pipe");
  for (const int fd : fds) {
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) != 0) {
      const int saved = errno;
      close(fds[0]);
      close(fds[1]);
      errno = saved;
      ThrowSystemError("Cannot set up the signal pipe");
    }
  }
  ReadFd = fds[0];
  WriteFd = fds[1];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART restarts system calls that the signal interrupts, instead of letting them fail with
  // EINTR.
  action.sa_flags = SA_RESTART;
  for (const int sig : {SIGTERM, SIGINT})
    if (sigaction(sig, &action, nullptr) != 0) ThrowSystemError("Cannot install a signal handler");
  return ReadFd;
}

} // namespace glidra
