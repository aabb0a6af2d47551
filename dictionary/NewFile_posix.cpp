#include "dictionary/NewFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "dictionary/FileHandle_posix.h"

namespace glidra {

namespace {

std::string FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// The new file that a terminating signal removes: its name is copied here while nothing reads
// it, and published through SignalNameSet, so that the handler needs no allocation or lock.
std::atomic<bool> SignalHandlersInstalled{false};
std::atomic<bool> SignalNameSet{false};
char SignalName[4096 + 64];

static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void RemoveNewFileAndEnd(int signal) {
  if (SignalNameSet.load(std::memory_order_acquire)) ::unlink(SignalName);
  // The handler was reset to the default on entry, so the signal raised again ends the
  // process as it would have without the handler.
  ::raise(signal);
}

void PublishForSignals(const std::string& name) {
  if (!SignalHandlersInstalled.load()) return;
  SignalNameSet.store(false, std::memory_order_release);
  if (name.size() >= sizeof SignalName) return;
  std::memcpy(SignalName, name.c_str(), name.size() + 1);
  SignalNameSet.store(true, std::memory_order_release);
}

void WithdrawForSignals() {
  SignalNameSet.store(false, std::memory_order_release);
}

// Holds back SIGINT, SIGTERM and SIGHUP on this thread for its lifetime, so that creating the
// file and publishing its name (or removing or renaming it and withdrawing the name) are one
// step for the handler: a signal in between would otherwise leave the file behind. A signal
// that arrives meanwhile is delivered when the scope ends. The tool that installs the handler
// creates its files on its only thread.
class TSignalsHeldBack {
public:
  TSignalsHeldBack() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
    ::pthread_sigmask(SIG_BLOCK, &set, &Saved);
  }
  ~TSignalsHeldBack() { ::pthread_sigmask(SIG_SETMASK, &Saved, nullptr); }
  TSignalsHeldBack(const TSignalsHeldBack&) = delete;
  TSignalsHeldBack& operator=(const TSignalsHeldBack&) = delete;

private:
  sigset_t Saved;
};

} // namespace

TNewFile::~TNewFile() {
  if (Handle >= 0) ::close(static_cast<int>(Handle));
  if (!Name.empty() && !Placed) {
    const TSignalsHeldBack heldBack;
    ::unlink(Name.c_str());
    WithdrawForSignals();
  }
}

int TNewFile::Create(const std::string& name) {
  const TSignalsHeldBack heldBack;
  const int fd = OpenFile(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return errno;
  Name = name;
  Handle = fd;
  PublishForSignals(name);
  return 0;
}

bool TNewFile::NameTaken(int code) {
  return code == EEXIST;
}

int TNewFile::Write(std::string_view data) {
  while (!data.empty()) {
    const size_t chunk = std::min<size_t>(data.size(), size_t{1} << 30);
    const ssize_t n = ::write(static_cast<int>(Handle), data.data(), chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return NothingWritten;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

int TNewFile::Close() {
  if (::fsync(static_cast<int>(Handle)) != 0) return errno;
  const int fd = static_cast<int>(Handle);
  Handle = -1;
  return ::close(fd) == 0 ? 0 : errno;
}

int TNewFile::PutInPlaceOf(const std::string& target) {
  // Held until the new file has replaced the old one: a reader or another compile that has the
  // old file open keeps it, and this replacement is refused instead.
  TUniqueFd lock(OpenFile(target, O_RDONLY));
  if (lock.Get() < 0 && errno != ENOENT) return errno;
  if (lock.Get() >= 0 && !lock.Lock()) return errno;
  {
    const TSignalsHeldBack heldBack;
    if (::rename(Name.c_str(), target.c_str()) != 0) return errno;
    Placed = true;
    WithdrawForSignals();
  }

  // Makes the rename itself durable; the new file is complete either way.
  TUniqueFd folder(OpenFile(FolderOf(target), O_RDONLY | O_DIRECTORY));
  if (folder.Get() >= 0) (void)::fsync(folder.Get());
  return 0;
}

uint32_t CurrentProcessNumber() {
  return static_cast<uint32_t>(::getpid());
}

bool ProcessRunning(uint32_t processNumber) {
  if (processNumber == 0 || processNumber > static_cast<uint32_t>(INT32_MAX)) return false;
  return ::kill(static_cast<pid_t>(processNumber), 0) == 0 || errno != ESRCH;
}

void RemoveNewFileOnSignals() {
  if (SignalHandlersInstalled.exchange(true)) return;
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    // A signal that is ignored (nohup) stays ignored.
    if (::sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
    action = {};
    action.sa_handler = RemoveNewFileAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal, &action, nullptr);
  }
}

} // namespace glidra
