#include "dictionary/MappedStreams.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dictionary/FileHandle_posix.h"
#include "dictionary/FileHolder.h"
#include "dictionary/SystemError.h"
#include "dictionary/ViewGuard_posix.h"

namespace glidra {

namespace {

constexpr int64_t MaxFileSize = std::numeric_limits<int32_t>::max();

class TUniqueMapping {
public:
  TUniqueMapping(void* addr, size_t length) : Addr(addr), length(length) {}
  ~TUniqueMapping() {
    if (Addr != MAP_FAILED) ::munmap(Addr, length);
  }
  TUniqueMapping(const TUniqueMapping&) = delete;
  TUniqueMapping& operator=(const TUniqueMapping&) = delete;
  void* Get() const { return Addr; }
  void* Release() { return std::exchange(Addr, MAP_FAILED); }

private:
  void* Addr;
  size_t length;
};

// Only regular files are mapped or read whole; returns 0 or the errno to report.
int CheckRegularFile(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return ENODEV;
  if (st.st_size > MaxFileSize) return EFBIG;
  return 0;
}

} // namespace

int64_t TCustomMappedStream::MapView(int64_t requestedSize) {
  if (requestedSize == 0) requestedSize = 1;
  if (requestedSize < 0 || requestedSize > MaxFileSize) ThrowSystemError(EFBIG);
  const int fd = static_cast<int>(FileHandle);
  const size_t length = static_cast<size_t>(requestedSize);
  struct stat st;
  if (::fstat(fd, &st) != 0) ThrowSystemError(errno);

  // A read-only view of a file that is long enough is a mapping guarded against the file
  // being cut short under it. Otherwise, or when no guard is free, the bytes are copied into
  // zeroed anonymous memory: a read-only view cannot make the file longer, and touching a file
  // mapping past the end of the file raises SIGBUS.
  if (ReadOnly && st.st_size >= requestedSize) {
    TUniqueMapping view(::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0), length);
    if (view.Get() == MAP_FAILED) ThrowSystemError(errno);
    Guard = GuardView(view.Get(), length);
    if (Guard >= 0) {
      Memory = view.Release();
      MapLength = requestedSize;
      return requestedSize;
    }
  }
  if (ReadOnly) {
    TUniqueMapping view(
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0),
        length);
    if (view.Get() == MAP_FAILED) ThrowSystemError(errno);
    size_t done = 0;
    const size_t have = std::min(static_cast<size_t>(st.st_size), length);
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
    MapLength = requestedSize;
    return requestedSize;
  }

  TUniqueMapping view(::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0), length);
  if (view.Get() == MAP_FAILED) ThrowSystemError(errno);
  // Mapped first, so that a refused mapping (mode 1) leaves the file untouched.
  if (st.st_size < requestedSize && ::ftruncate(fd, static_cast<off_t>(requestedSize)) != 0)
    ThrowSystemError(errno);
  Memory = view.Release();
  MapLength = requestedSize;
  return requestedSize;
}

bool TCustomMappedStream::ViewIntact() const {
  return !ViewCutShort(Guard);
}

void TCustomMappedStream::UnmapView() {
  EndGuard(std::exchange(Guard, -1));
  if (Memory) ::munmap(Memory, static_cast<size_t>(MapLength));
  Memory = nullptr;
  MapLength = 0;
}

TFileStreamEx::TFileStreamEx(const std::string& fileName, uint16_t mode) : FileName(fileName) {
  ReadOnly = mode == 0;
  if (mode == 0xFFFF) mode = 3;
  static constexpr int OpenFlags[5] = {O_RDONLY, O_WRONLY, O_RDWR, O_RDWR | O_CREAT,
                                       O_RDWR | O_CREAT};
  if (mode > 4) throw std::runtime_error("Invalid stream mode");

  // The file is emptied only once the lock is held, so a refused open destroys nothing. An open
  // that finds the file held opens it again, as a compile may be putting a new file in place.
  TUniqueFd fd;
  for (const auto giveUp =
           std::chrono::steady_clock::now() + std::chrono::milliseconds(OpenWaitMilliseconds);
       ;) {
    TUniqueFd opened(OpenFile(FileName, OpenFlags[mode], 0666));
    if (opened.Get() < 0) throw TFileOpenError(FileName, errno);
    if (opened.Lock(ReadOnly)) {
      fd.Reset(opened.Release(), true);
      break;
    }
    const int code = errno;
    if (!IsFileInUse(code)) throw TFileOpenError(FileName, code);
    if (std::chrono::steady_clock::now() >= giveUp)
      throw TBusyError(SystemErrorText(code), FileName, FileHolder(FileName));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) throw TFileOpenError(FileName, errno);
  if (const int err = CheckRegularFile(st)) throw TFileOpenError(FileName, err);
  if (mode >= 3) {
    if (::ftruncate(fd.Get(), 0) != 0) ThrowSystemError(errno);
    st.st_size = 0;
  }
  if (mode == 4 && ::unlink(FileName.c_str()) != 0) ThrowSystemError(errno);

  FileHandle = fd.Get();
  Size = MapView(st.st_size);
  fd.Release();
}

TFileStreamEx::~TFileStreamEx() {
  UnmapView();
  CloseFile(static_cast<int>(FileHandle), true);
}

void TFileStreamEx::SetSize(int64_t newSize) {
  UnmapView();
  // The file is cut at the low 32 bits taken as a signed offset; a failure here shows in the
  // re-map that follows.
  const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(newSize));
  if (low >= 0) (void)::ftruncate(static_cast<int>(FileHandle), low);
  Size = MapView(newSize);
}

TLargeString ReadFileToString(const std::string& fileName) {
  const auto fail = [&](int code) {
    throw std::runtime_error("Cannot open file \"" + fileName + "\". " + SystemErrorText(code));
  };
  TUniqueFd fd(OpenFile(fileName, O_RDONLY));
  if (fd.Get() < 0) fail(errno);
  struct stat st;
  if (::fstat(fd.Get(), &st) != 0) fail(errno);
  if (const int err = CheckRegularFile(st)) fail(err);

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

} // namespace glidra
