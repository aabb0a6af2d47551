#include "dictionary/LargeMemory.h"
#include "dictionary/MappedStreams.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "dictionary/FileHandle_win32.h"
#include "dictionary/SystemError.h"

namespace glidra {

namespace {

constexpr int64_t MaxFileSize = std::numeric_limits<int32_t>::max();

[[noreturn]] void ThrowLastError() {
  ThrowSystemError(static_cast<int>(::GetLastError()));
}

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
      ThrowSystemError(static_cast<int>(err));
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
  const auto fail = [&](int code) {
    throw std::runtime_error("Cannot open file \"" + FileName + "\". " + SystemErrorText(code));
  };
  TUniqueHandle file(::CreateFileA(FileName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr),
                     INVALID_HANDLE_VALUE);
  if (!file.Valid()) fail(static_cast<int>(::GetLastError()));
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.Get(), &size)) fail(static_cast<int>(::GetLastError()));
  if (size.QuadPart > MaxFileSize) fail(ERROR_FILE_TOO_LARGE);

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

} // namespace glidra
