#include "dictionary/MappedStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace glidra {

namespace {

constexpr int64_t MaxFileSize = std::numeric_limits<int32_t>::max();

std::string SystemMessage(int err) {
  return std::strerror(err);
}

[[noreturn]] void ThrowSystemError(int err, const std::string& prefix = {}) {
  throw std::runtime_error(prefix + SystemMessage(err));
}

// Closes fd, giving up its lock first when it holds one. The lock belongs to the open file,
// which outlives the descriptor while anything else still holds it (a child process forked in
// the meantime, or a tool looking into /proc for a moment); until then the next open of the
// file would be refused.
void CloseFile(int fd, bool locked) {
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
  int Release() { return std::exchange(Fd, -1); }
  // Takes the file's exclusive lock without waiting: false, with errno set, while another open
  // of the file holds it.
  bool Lock() {
    Locked = ::flock(Fd, LOCK_EX | LOCK_NB) == 0;
    return Locked;
  }

private:
  int Fd;
  bool Locked = false;
};

class TUniqueMapping {
public:
  TUniqueMapping(void* addr, size_t length) : Addr(addr), Length(length) {}
  ~TUniqueMapping() {
    if (Addr != MAP_FAILED) ::munmap(Addr, Length);
  }
  TUniqueMapping(const TUniqueMapping&) = delete;
  TUniqueMapping& operator=(const TUniqueMapping&) = delete;
  void* Get() const { return Addr; }
  void* Release() { return std::exchange(Addr, MAP_FAILED); }

private:
  void* Addr;
  size_t Length;
};

int OpenFile(const std::string& name, int flags, mode_t mode = 0) {
  int fd;
  // O_NONBLOCK keeps a FIFO planted under the name from hanging the open.
  do fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// Only regular files are mapped or read whole; returns 0 or the errno to report.
int CheckRegularFile(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return ENODEV;
  if (st.st_size > MaxFileSize) return EFBIG;
  return 0;
}

std::string FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

} // namespace

int64_t TCustomMappedStream::MapView(int64_t RequestedSize) {
  if (RequestedSize == 0) RequestedSize = 1;
  if (RequestedSize < 0 || RequestedSize > MaxFileSize) ThrowSystemError(EFBIG);
  const int fd = static_cast<int>(FileHandle);
  const size_t length = static_cast<size_t>(RequestedSize);
  struct stat st;
  if (::fstat(fd, &st) != 0) ThrowSystemError(errno);

  if (ReadOnly && st.st_size < RequestedSize) {
    // A read-only view cannot make the file longer, and touching a file mapping past the end
    // of the file raises SIGBUS: the bytes are copied into zeroed anonymous memory instead.
    TUniqueMapping view(
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0),
        length);
    if (view.Get() == MAP_FAILED) ThrowSystemError(errno);
    size_t done = 0;
    const size_t have = static_cast<size_t>(st.st_size);
    while (done < have) {
      const ssize_t n =
          ::pread(fd, static_cast<char*>(view.Get()) + done, have - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ThrowSystemError(errno);
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    if (::mprotect(view.Get(), length, PROT_READ) != 0) ThrowSystemError(errno);
    Memory = view.Release();
    MapLength = RequestedSize;
    return RequestedSize;
  }

  const int prot = ReadOnly ? PROT_READ : PROT_READ | PROT_WRITE;
  TUniqueMapping view(::mmap(nullptr, length, prot, MAP_SHARED, fd, 0), length);
  if (view.Get() == MAP_FAILED) ThrowSystemError(errno);
  // Mapped first, so that a refused mapping (mode 1) leaves the file untouched.
  if (st.st_size < RequestedSize && ::ftruncate(fd, static_cast<off_t>(RequestedSize)) != 0)
    ThrowSystemError(errno);
  Memory = view.Release();
  MapLength = RequestedSize;
  return RequestedSize;
}

void TCustomMappedStream::UnmapView() {
  if (Memory) ::munmap(Memory, static_cast<size_t>(MapLength));
  Memory = nullptr;
  MapLength = 0;
}

TFileStreamEx::TFileStreamEx(const std::string& FileName, uint16_t Mode) : FileName(FileName) {
  ReadOnly = Mode == 0;
  if (Mode == 0xFFFF) Mode = 3;
  static constexpr int OpenFlags[5] = {O_RDONLY, O_WRONLY, O_RDWR, O_RDWR | O_CREAT,
                                       O_RDWR | O_CREAT};
  if (Mode > 4) throw std::runtime_error("Invalid stream mode");

  // The file is emptied only once the lock is held, so a refused open destroys nothing.
  TUniqueFd fd(OpenFile(FileName, OpenFlags[Mode], 0666));
  if (fd.Get() < 0) ThrowSystemError(errno);
  if (!fd.Lock()) ThrowSystemError(errno);
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) ThrowSystemError(errno);
  if (const int err = CheckRegularFile(st)) ThrowSystemError(err);
  if (Mode >= 3) {
    if (::ftruncate(fd.Get(), 0) != 0) ThrowSystemError(errno);
    st.st_size = 0;
  }
  if (Mode == 4 && ::unlink(FileName.c_str()) != 0) ThrowSystemError(errno);

  FileHandle = fd.Get();
  Size = MapView(st.st_size);
  fd.Release();
}

TFileStreamEx::~TFileStreamEx() {
  UnmapView();
  CloseFile(static_cast<int>(FileHandle), true);
}

void TFileStreamEx::SetSize(int64_t NewSize) {
  UnmapView();
  // The file is cut at the low 32 bits taken as a signed offset; a failure here shows in the
  // re-map that follows.
  const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(NewSize));
  if (low >= 0) (void)::ftruncate(static_cast<int>(FileHandle), low);
  Size = MapView(NewSize);
}

TLargeString ReadFileToString(const std::string& FileName) {
  const std::string prefix = "Cannot open file \"" + FileName + "\". ";
  TUniqueFd fd(OpenFile(FileName, O_RDONLY));
  if (fd.Get() < 0) ThrowSystemError(errno, prefix);
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) ThrowSystemError(errno, prefix);
  if (const int err = CheckRegularFile(st)) ThrowSystemError(err, prefix);

  TLargeString data(static_cast<size_t>(st.st_size), '\0');
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::read(fd.Get(), data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done != data.size()) throw std::runtime_error("Read error");
  return data;
}

void ReplaceFileContents(const std::string& FileName,
                         const std::function<void(const TByteSink&)>& produce) {
  const std::string prefix = "Cannot create file \"" + FileName + "\". ";

  std::string tempName;
  int created = -1;
  for (int attempt = 0; created < 0; ++attempt) {
    tempName = FileName + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    created = OpenFile(tempName, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (created < 0 && (errno != EEXIST || attempt >= 100)) ThrowSystemError(errno, prefix);
  }
  TUniqueFd out(created);
  struct TRemoveOnFailure {
    const std::string& Name;
    bool Armed = true;
    ~TRemoveOnFailure() {
      if (Armed) ::unlink(Name.c_str());
    }
  } removeTemp{tempName};

  produce([&](std::string_view data) {
    while (!data.empty()) {
      const size_t chunk = std::min<size_t>(data.size(), size_t{1} << 30);
      const ssize_t n = ::write(out.Get(), data.data(), chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ThrowSystemError(errno, prefix);
      if (n == 0) throw std::runtime_error("Write error");
      data.remove_prefix(static_cast<size_t>(n));
    }
  });
  if (::fsync(out.Get()) != 0) ThrowSystemError(errno, prefix);
  if (::close(out.Release()) != 0) ThrowSystemError(errno, prefix);

  // Held until the new file has replaced the old one: a reader or another compile that has the
  // old file open keeps it, and this replacement is refused instead.
  TUniqueFd lock(OpenFile(FileName, O_RDONLY));
  if (lock.Get() < 0 && errno != ENOENT) ThrowSystemError(errno, prefix);
  if (lock.Get() >= 0 && !lock.Lock()) ThrowSystemError(errno, prefix);
  if (::rename(tempName.c_str(), FileName.c_str()) != 0) ThrowSystemError(errno, prefix);
  removeTemp.Armed = false;

  // Makes the rename itself durable; the new file is complete either way.
  TUniqueFd folder(OpenFile(FolderOf(FileName), O_RDONLY | O_DIRECTORY));
  if (folder.Get() >= 0) (void)::fsync(folder.Get());
}

} // namespace glidra
