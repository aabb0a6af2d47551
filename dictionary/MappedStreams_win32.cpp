#include "dictionary/LargeMemory.h"
#include "dictionary/MappedStreams.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX // keep std::min and std::max usable
#endif
#include <windows.h>

namespace glidra {

namespace {

constexpr int64_t MaxFileSize = std::numeric_limits<int32_t>::max();

std::string SystemMessage(DWORD err) {
  char* text = nullptr;
  const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, err, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message = n && text ? std::string(text, n) : "System error " + std::to_string(err);
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

[[noreturn]] void ThrowSystemError(DWORD err, const std::string& prefix = {}) {
  throw std::runtime_error(prefix + SystemMessage(err));
}

[[noreturn]] void ThrowLastError(const std::string& prefix = {}) {
  ThrowSystemError(::GetLastError(), prefix);
}

// Owns a handle whose "none" value is Invalid (INVALID_HANDLE_VALUE for files, null for
// mapping objects).
class TUniqueHandle {
public:
  TUniqueHandle(HANDLE h, HANDLE invalid) : Handle(h), Invalid(invalid) {}
  ~TUniqueHandle() {
    if (Handle != Invalid) ::CloseHandle(Handle);
  }
  TUniqueHandle(const TUniqueHandle&) = delete;
  TUniqueHandle& operator=(const TUniqueHandle&) = delete;
  HANDLE Get() const { return Handle; }
  bool Valid() const { return Handle != Invalid; }
  HANDLE Release() { return std::exchange(Handle, Invalid); }

private:
  HANDLE Handle;
  HANDLE Invalid;
};

HANDLE AsHandle(intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}
intptr_t FromHandle(HANDLE h) {
  return reinterpret_cast<intptr_t>(h);
}

} // namespace

int64_t TCustomMappedStream::MapView(int64_t RequestedSize) {
  if (RequestedSize == 0) RequestedSize = 1;
  if (RequestedSize < 0 || RequestedSize > MaxFileSize) ThrowSystemError(ERROR_FILE_TOO_LARGE);
  const HANDLE file = AsHandle(FileHandle);
  LARGE_INTEGER fileSize;
  if (!::GetFileSizeEx(file, &fileSize)) ThrowLastError();

  if (ReadOnly && fileSize.QuadPart < RequestedSize) {
    // A read-only mapping cannot make the file longer: the bytes go into zeroed memory.
    void* memory = ::VirtualAlloc(nullptr, static_cast<SIZE_T>(RequestedSize),
                                  MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!memory) ThrowLastError();
    DWORD got = 0;
    LARGE_INTEGER start{};
    if (fileSize.QuadPart > 0 &&
        (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) ||
         !::ReadFile(file, memory, static_cast<DWORD>(fileSize.QuadPart), &got, nullptr))) {
      const DWORD err = ::GetLastError();
      ::VirtualFree(memory, 0, MEM_RELEASE);
      ThrowSystemError(err);
    }
    Memory = memory;
    MapLength = RequestedSize;
    return RequestedSize;
  }

  TUniqueHandle mapping(::CreateFileMappingA(file, nullptr,
                                             ReadOnly ? PAGE_READONLY : PAGE_READWRITE, 0,
                                             static_cast<DWORD>(RequestedSize), nullptr),
                        nullptr);
  if (!mapping.Valid()) ThrowLastError();
  void* view = ::MapViewOfFile(mapping.Get(),
                               ReadOnly ? FILE_MAP_READ : FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
  if (!view) ThrowLastError();
  MapHandle = FromHandle(mapping.Release());
  Memory = view;
  MapLength = RequestedSize;
  return RequestedSize;
}

// Large pages need a privilege on Windows: large blocks are plain committed memory, which
// VirtualFree gives straight back.
void* AllocateLarge(size_t Bytes) {
  void* const block = ::VirtualAlloc(nullptr, Bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!block) throw std::bad_alloc();
  return block;
}

void FreeLarge(void* Address, size_t) noexcept {
  ::VirtualFree(Address, 0, MEM_RELEASE);
}

void ReleaseFreedMemory() {
  // Large blocks of the Windows heap go back to the system when they are freed.
}

void TCustomMappedStream::Prefault(int64_t Offset, int64_t Length) const {
  if (!Memory || Offset < 0 || Length <= 0 || Offset >= MapLength) return;
  WIN32_MEMORY_RANGE_ENTRY range{static_cast<char*>(Memory) + Offset,
                                 static_cast<SIZE_T>(std::min(Length, MapLength - Offset))};
  (void)::PrefetchVirtualMemory(::GetCurrentProcess(), 1, &range, 0);
}

void TCustomMappedStream::UnmapView() {
  if (Memory) {
    // Without a mapping object the view is the zeroed copy of a short read-only file.
    if (MapHandle)
      ::UnmapViewOfFile(Memory);
    else
      ::VirtualFree(Memory, 0, MEM_RELEASE);
  }
  if (MapHandle) ::CloseHandle(AsHandle(MapHandle));
  Memory = nullptr;
  MapHandle = 0;
  MapLength = 0;
}

TFileStreamEx::TFileStreamEx(const std::string& FileName, uint16_t Mode) : FileName(FileName) {
  ReadOnly = Mode == 0;
  if (Mode == 0xFFFF) Mode = 3;
  if (Mode > 4) throw std::runtime_error("Invalid stream mode");
  static constexpr DWORD Access[5] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE,
                                      GENERIC_READ | GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  static constexpr DWORD Creation[5] = {OPEN_EXISTING, OPEN_EXISTING, OPEN_EXISTING, CREATE_ALWAYS,
                                        CREATE_ALWAYS};
  static constexpr DWORD Flags[5] = {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL,
                                     FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL,
                                     FILE_FLAG_DELETE_ON_CLOSE};

  // Share mode 0: no other open of the file, in this process or another, while this one lives.
  TUniqueHandle file(::CreateFileA(FileName.c_str(), Access[Mode], 0, nullptr, Creation[Mode],
                                   Flags[Mode], nullptr),
                     INVALID_HANDLE_VALUE);
  if (!file.Valid()) ThrowLastError();
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.Get(), &size)) ThrowLastError();
  if (size.QuadPart > MaxFileSize) ThrowSystemError(ERROR_FILE_TOO_LARGE);

  FileHandle = FromHandle(file.Get());
  Size = MapView(size.QuadPart);
  file.Release();
}

TFileStreamEx::~TFileStreamEx() {
  UnmapView();
  if (FileHandle != -1) ::CloseHandle(AsHandle(FileHandle));
}

void TFileStreamEx::SetSize(int64_t NewSize) {
  UnmapView();
  // Failures here show in the re-map that follows.
  ::SetFilePointer(AsHandle(FileHandle), static_cast<LONG>(static_cast<uint32_t>(NewSize)), nullptr,
                   FILE_BEGIN);
  ::SetEndOfFile(AsHandle(FileHandle));
  Size = MapView(NewSize);
}

TLargeString ReadFileToString(const std::string& FileName) {
  const std::string prefix = "Cannot open file \"" + FileName + "\". ";
  TUniqueHandle file(::CreateFileA(FileName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr),
                     INVALID_HANDLE_VALUE);
  if (!file.Valid()) ThrowLastError(prefix);
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.Get(), &size)) ThrowLastError(prefix);
  if (size.QuadPart > MaxFileSize) ThrowSystemError(ERROR_FILE_TOO_LARGE, prefix);

  TLargeString data(static_cast<size_t>(size.QuadPart), '\0');
  size_t done = 0;
  while (done < data.size()) {
    DWORD got = 0;
    if (!::ReadFile(file.Get(), data.data() + done, static_cast<DWORD>(data.size() - done), &got,
                    nullptr) ||
        got == 0)
      break;
    done += got;
  }
  if (done != data.size()) throw std::runtime_error("Read error");
  return data;
}

void ReplaceFileContents(const std::string& FileName,
                         const std::function<void(const TByteSink&)>& produce) {
  const std::string prefix = "Cannot create file \"" + FileName + "\". ";

  std::string tempName;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; created == INVALID_HANDLE_VALUE; ++attempt) {
    tempName = FileName + ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-" +
               std::to_string(attempt);
    created = ::CreateFileA(tempName.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE &&
        (::GetLastError() != ERROR_FILE_EXISTS || attempt >= 100))
      ThrowLastError(prefix);
  }
  TUniqueHandle out(created, INVALID_HANDLE_VALUE);
  // The file must be closed before it can be deleted: it is open without sharing.
  struct TRemoveOnFailure {
    const std::string& Name;
    TUniqueHandle& File;
    bool Armed = true;
    ~TRemoveOnFailure() {
      if (!Armed) return;
      if (File.Valid()) ::CloseHandle(File.Release());
      ::DeleteFileA(Name.c_str());
    }
  } removeTemp{tempName, out};

  produce([&](std::string_view data) {
    while (!data.empty()) {
      const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), size_t{1} << 30));
      DWORD put = 0;
      if (!::WriteFile(out.Get(), data.data(), chunk, &put, nullptr)) ThrowLastError(prefix);
      if (put == 0) throw std::runtime_error("Write error");
      data.remove_prefix(put);
    }
  });
  if (!::FlushFileBuffers(out.Get())) ThrowLastError(prefix);
  if (!::CloseHandle(out.Release())) ThrowLastError(prefix);
  // Replacing fails with a sharing violation while any stream holds the old file open, since
  // every stream opens it without sharing.
  if (!::MoveFileExA(tempName.c_str(), FileName.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    ThrowLastError(prefix);
  removeTemp.Armed = false;
}

} // namespace glidra
