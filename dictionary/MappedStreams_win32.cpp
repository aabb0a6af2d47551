/*
 * Windows form of the mapped file stream and of reading a whole file. The TFileStreamEx
 * constructor opens the file, retrying while another holder refuses it, then stores the handle in
 * FileHandle and calls MapView. MapView either maps the file through a mapping object kept in
 * MapHandle or, for a read-only file shorter than asked, copies it into zeroed VirtualAlloc
 * memory. UnmapView tells the two kinds of view apart by MapHandle. SetSize unmaps, moves the end
 * of the file and maps again, and ReadFileToString reads a file into a string in a loop.
 */
#include "dictionary/MappedStreams.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "dictionary/FileHandle_win32.h"
#include "dictionary/FileHolder.h"
#include "dictionary/SystemError.h"

namespace glidra {

namespace {

// 2147483647, the largest int32_t; MapView later casts sizes to DWORD and SIZE_T, so anything
// larger is refused before that.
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

int64_t TCustomMappedStream::MapView(int64_t requestedSize) {
  // An empty file is mapped as one byte. Read-only, fileSize 0 < 1 takes the copy branch and reads
  // as one zero byte; writable, the one-byte mapping object makes the file one byte long.
  if (requestedSize == 0) requestedSize = 1;
  if (requestedSize < 0 || requestedSize > MaxFileSize) ThrowSystemError(ERROR_FILE_TOO_LARGE);
  const HANDLE file = AsHandle(FileHandle);
  LARGE_INTEGER fileSize;
  if (!::GetFileSizeEx(file, &fileSize)) ThrowLastError();

  if (ReadOnly && fileSize.QuadPart < requestedSize) {
    // A read-only mapping cannot make the file longer: the bytes go into zeroed memory.
    void* memory = ::VirtualAlloc(nullptr, static_cast<SIZE_T>(requestedSize),
                                  MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!memory) ThrowLastError();
    DWORD got = 0;
    LARGE_INTEGER start{};
    // ReadFile reads from the current file pointer, so it is moved to the start first; with
    // nothing to read the call is skipped.
    if (fileSize.QuadPart > 0 &&
        (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN) ||
         !::ReadFile(file, memory, static_cast<DWORD>(fileSize.QuadPart), &got, nullptr))) {
      const DWORD err = ::GetLastError();
      ::VirtualFree(memory, 0, MEM_RELEASE);
      ThrowSystemError(static_cast<int>(err));
    }
    Memory = memory;
    MapLength = requestedSize;
    return requestedSize;
  }

  // The high size DWORD is 0 and the low one is requestedSize, which fits because of the
  // MaxFileSize check. A read-write mapping object larger than the file grows the file to that
  // size.
  TUniqueHandle mapping(::CreateFileMappingA(file, nullptr,
                                             ReadOnly ? PAGE_READONLY : PAGE_READWRITE, 0,
                                             static_cast<DWORD>(requestedSize), nullptr),
                        nullptr);
  if (!mapping.Valid()) ThrowLastError();
  // A length of 0 maps the whole mapping object, requestedSize bytes.
  void* view = ::MapViewOfFile(mapping.Get(),
                               ReadOnly ? FILE_MAP_READ : FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
  if (!view) ThrowLastError();
  // MapHandle becomes nonzero only once the view exists, which is how UnmapView knows this is not
  // VirtualAlloc memory.
  MapHandle = FromHandle(mapping.Release());
  Memory = view;
  MapLength = requestedSize;
  return requestedSize;
}

// A file that a stream maps cannot be cut short by another program on Windows.
bool TCustomMappedStream::ViewIntact() const {
  return true;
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

TFileStreamEx::TFileStreamEx(const std::string& fileName, uint16_t mode) : FileName(fileName) {
  // ReadOnly is decided before 0xFFFF becomes 3, so 0xFFFF opens read-write.
  ReadOnly = mode == 0;
  if (mode == 0xFFFF) mode = 3;
  if (mode > 4) throw std::runtime_error("Invalid stream mode");
  // These tables are indexed by mode, 0 to 4. CREATE_ALWAYS creates the file or empties it, and
  // mode 4's FILE_FLAG_DELETE_ON_CLOSE removes the file when its handle closes.
  static constexpr DWORD Access[5] = {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE,
                                      GENERIC_READ | GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE};
  static constexpr DWORD Creation[5] = {OPEN_EXISTING, OPEN_EXISTING, OPEN_EXISTING, CREATE_ALWAYS,
                                        CREATE_ALWAYS};
  static constexpr DWORD Flags[5] = {FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL,
                                     FILE_ATTRIBUTE_NORMAL, FILE_ATTRIBUTE_NORMAL,
                                     FILE_FLAG_DELETE_ON_CLOSE};

  // A read-only open shares the file with other read-only opens; any other holds it alone, in
  // this process or another, while it lives. An open that finds the file held tries again for a
  // while, as a compile may be putting a new file in place.
  TUniqueHandle file(INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE);
  for (const auto giveUp =
           std::chrono::steady_clock::now() + std::chrono::milliseconds(OpenWaitMilliseconds);
       ;) {
    // The share mode FILE_SHARE_READ lets read-only opens coexist; 0 makes any other open
    // exclusive.
    TUniqueHandle opened(::CreateFileA(FileName.c_str(), Access[mode],
                                       ReadOnly ? FILE_SHARE_READ : 0, nullptr, Creation[mode],
                                       Flags[mode], nullptr),
                         INVALID_HANDLE_VALUE);
    if (opened.Valid()) {
      file.Reset(opened.Release());
      break;
    }
    const int code = static_cast<int>(::GetLastError());
    if (!IsFileInUse(code)) throw TFileOpenError(FileName, code);
    // Each retry waits 2 ms; after OpenWaitMilliseconds the last code is reported as TBusyError.
    if (std::chrono::steady_clock::now() >= giveUp)
      throw TBusyError(SystemErrorText(code), FileName, FileHolder(FileName));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.Get(), &size))
    throw TFileOpenError(FileName, static_cast<int>(::GetLastError()));
  if (size.QuadPart > MaxFileSize) throw TFileOpenError(FileName, ERROR_FILE_TOO_LARGE);

  // MapView reads FileHandle, so it is set first; file gives up the handle only after MapView
  // returns.
  FileHandle = FromHandle(file.Get());
  Size = MapView(size.QuadPart);
  file.Release();
}

TFileStreamEx::~TFileStreamEx() {
  UnmapView();
  if (FileHandle != -1) ::CloseHandle(AsHandle(FileHandle));
}

// For example, SetSize(100) unmaps, moves the file pointer to 100, cuts or extends the file there
// and maps 100 bytes; Position is left as it was.
void TFileStreamEx::SetSize(int64_t newSize) {
  UnmapView();
  // Failures here show in the re-map that follows.
  ::SetFilePointer(AsHandle(FileHandle), static_cast<LONG>(static_cast<uint32_t>(newSize)), nullptr,
                   FILE_BEGIN);
  ::SetEndOfFile(AsHandle(FileHandle));
  Size = MapView(newSize);
}

TLargeString ReadFileToString(const std::string& fileName) {
  const auto fail = [&](int code) {
    throw std::runtime_error("Cannot open file \"" + fileName + "\". " + SystemErrorText(code));
  };
  // A share mode of 0 makes this open fail while any other handle has the file open.
  TUniqueHandle file(::CreateFileA(fileName.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr),
                     INVALID_HANDLE_VALUE);
  if (!file.Valid()) fail(static_cast<int>(::GetLastError()));
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.Get(), &size)) fail(static_cast<int>(::GetLastError()));
  if (size.QuadPart > MaxFileSize) fail(ERROR_FILE_TOO_LARGE);

  TLargeString data(static_cast<size_t>(size.QuadPart), '\0');
  size_t done = 0;
  // ReadFile may return fewer bytes than asked, so the loop continues until all are read, an error
  // occurs or no byte comes back.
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
