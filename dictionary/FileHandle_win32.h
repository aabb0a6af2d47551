// Owned handles for the dictionary's Windows files (MappedStreams_win32.cpp, NewFile_win32.cpp).
#pragma once

#include <utility>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX // keep std::min and std::max usable
#endif
#include <windows.h>

namespace glidra {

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
  void Reset(HANDLE h) {
    if (Handle != Invalid) ::CloseHandle(Handle);
    Handle = h;
  }

private:
  HANDLE Handle;
  HANDLE Invalid;
};

} // namespace glidra
