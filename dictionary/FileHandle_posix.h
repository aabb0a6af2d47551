// Owned file descriptors for the dictionary's POSIX files (MappedStreams_posix.cpp,
// NewFile_posix.cpp).
#pragma once

#include <cerrno>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>
#include <unistd.h>

namespace glidra {

// Closes fd, giving up its lock first when it holds one. The lock belongs to the open file,
// which outlives the descriptor while anything else still holds it (a child process forked in
// the meantime, or a tool looking into /proc for a moment); until then the next open of the
// file would be refused.
inline void CloseFile(int fd, bool locked) {
  if (fd < 0) return;
  if (locked) (void)::flock(fd, LOCK_UN);
  ::close(fd);
}

class TUniqueFd {
public:
  explicit TUniqueFd(int fd = -1) : Fd(fd) {}
  ~TUniqueFd() { CloseFile(Fd, Locked); }
  TUniqueFd(const TUniqueFd&) = delete;
  TUniqueFd& operator=(const TUniqueFd&) = delete;
  int Get() const { return Fd; }
  // Gives up the descriptor (and its lock) without closing it.
  int Release() {
    Locked = false;
    return std::exchange(Fd, -1);
  }
  // Takes over fd, which holds its lock when locked.
  void Reset(int fd, bool locked) {
    CloseFile(Fd, Locked);
    Fd = fd;
    Locked = locked;
  }
  // Takes the file's lock without waiting, exclusive or shared with other shared locks: false,
  // with errno set, while another open of the file holds a lock against it.
  bool Lock(bool shared = false) {
    Locked = ::flock(Fd, (shared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0;
    return Locked;
  }

private:
  int Fd;
  bool Locked = false;
};

// open(2) without inheritance across exec, retried when a signal interrupts it; -1 and errno
// on failure.
inline int OpenFile(const std::string& name, int flags, mode_t mode = 0) {
  int fd;
  // O_NONBLOCK keeps a FIFO planted under the name from hanging the open.
  do fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

} // namespace glidra
