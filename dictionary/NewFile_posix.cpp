#include "dictionary/NewFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "dictionary/FileHandle_posix.h"

namespace glidra {

namespace {

std::string FolderOf(const std::string& name) {
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

} // namespace

TNewFile::~TNewFile() {
  if (Handle >= 0) ::close(static_cast<int>(Handle));
  if (!Name.empty() && !Placed) ::unlink(Name.c_str());
}

int TNewFile::Create(const std::string& name) {
  const int fd = OpenFile(name, O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return errno;
  Name = name;
  Handle = fd;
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
  if (::rename(Name.c_str(), target.c_str()) != 0) return errno;
  Placed = true;

  // Makes the rename itself durable; the new file is complete either way.
  TUniqueFd folder(OpenFile(FolderOf(target), O_RDONLY | O_DIRECTORY));
  if (folder.Get() >= 0) (void)::fsync(folder.Get());
  return 0;
}

uint32_t CurrentProcessNumber() {
  return static_cast<uint32_t>(::getpid());
}

} // namespace glidra
