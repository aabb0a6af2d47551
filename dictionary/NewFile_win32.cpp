#include "dictionary/NewFile.h"

#include <algorithm>

#include "dictionary/FileHandle_win32.h"

namespace glidra {

namespace {

HANDLE AsHandle(intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}

int LastError() {
  return static_cast<int>(::GetLastError());
}

} // namespace

TNewFile::~TNewFile() {
  // Closed first: a file open without sharing cannot be deleted.
  if (Handle != -1) ::CloseHandle(AsHandle(Handle));
  if (!Name.empty() && !Placed) ::DeleteFileA(Name.c_str());
}

int TNewFile::Create(const std::string& name) {
  const HANDLE file = ::CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  Name = name;
  Handle = reinterpret_cast<intptr_t>(file);
  return 0;
}

bool TNewFile::NameTaken(int code) {
  return code == ERROR_FILE_EXISTS;
}

int TNewFile::Write(std::string_view data) {
  while (!data.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(data.size(), size_t{1} << 30));
    DWORD put = 0;
    if (!::WriteFile(AsHandle(Handle), data.data(), chunk, &put, nullptr)) return LastError();
    if (put == 0) return NothingWritten;
    data.remove_prefix(put);
  }
  return 0;
}

int TNewFile::Close() {
  if (!::FlushFileBuffers(AsHandle(Handle))) return LastError();
  const HANDLE file = AsHandle(Handle);
  Handle = -1;
  return ::CloseHandle(file) ? 0 : LastError();
}

int TNewFile::PutInPlaceOf(const std::string& target) {
  // Refused with a sharing violation while any stream holds the old file open, since every
  // stream opens it without sharing.
  if (!::MoveFileExA(Name.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return LastError();
  Placed = true;
  return 0;
}

uint32_t CurrentProcessNumber() {
  return static_cast<uint32_t>(::GetCurrentProcessId());
}

} // namespace glidra
