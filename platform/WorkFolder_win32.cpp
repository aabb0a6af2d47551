/*
 * Windows side of the work folder. It converts UTF-8 to UTF-16 and back around wide Win32 calls,
 * makes, seeds and enters the folder, and finds the per-user and program folders. Every failure
 * throws std::runtime_error through ThrowError, with the system's text for the error code behind a
 * prefix that names the path.
 */
#include "platform/WorkFolder.h"

#include <stdexcept>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>

namespace glidra {

namespace {

// Converts in two passes: the first call, without a buffer, returns the needed count of UTF-16
// units, and the second fills them in. Empty input returns at once instead of passing a length of
// 0.
std::wstring Wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// The same two-pass conversion in the other direction, counting UTF-8 bytes.
std::string Narrow(const std::wstring& w) {
  if (w.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                        nullptr);
  return s;
}

// FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate text, which must therefore be freed
// with LocalFree; n is its length in wide characters. When no text comes back, the numeric code is
// used. The trailing CR/LF of system messages is trimmed so that prefix and message read as one
// line.
[[noreturn]] void ThrowError(DWORD code, const std::string& prefix) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string message =
      n && text ? Narrow(std::wstring(text, n)) : "System error " + std::to_string(code);
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  throw std::runtime_error(prefix + message);
}

} // namespace

void EnterWorkFolder(const std::string& Folder, const std::string& SeedFolder,
                     const std::initializer_list<const char*>& Files) {
  std::wstring folder = Wide(Folder);
  for (wchar_t& c : folder)
    if (c == L'/') c = L'\\';
  // Makes the missing parents too; wants a full path.
  wchar_t full[MAX_PATH * 4];
  // A relative Folder is resolved against the current directory here, before that directory
  // changes.
  if (!::GetFullPathNameW(folder.c_str(), MAX_PATH * 4, full, nullptr))
    ThrowError(::GetLastError(), "Cannot use folder \"" + Folder + "\". ");
  // Answers "exists" for a file in the way too.
  const int made = ::SHCreateDirectoryExW(nullptr, full, nullptr);
  // The attribute check decides the outcome, not the result of the create call. An existing folder
  // therefore passes, and a file of that name fails. The create call's code is reported only when
  // it is an error; otherwise ERROR_PATH_NOT_FOUND is used.
  const DWORD attributes = ::GetFileAttributesW(full);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
    ThrowError(made != ERROR_SUCCESS ? static_cast<DWORD>(made) : ERROR_PATH_NOT_FOUND,
               "Cannot create folder \"" + Folder + "\". ");
  const std::wstring seed = Wide(SeedFolder);
  for (const char* name : Files) {
    const std::wstring file = Wide(name);
    const std::wstring target = std::wstring(full) + L"\\" + file;
    // An existing target is never overwritten, and a file missing from SeedFolder is skipped
    // without error.
    if (::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) continue;
    const std::wstring source = seed + L"\\" + file;
    if (::GetFileAttributesW(source.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
    if (!::CopyFileW(source.c_str(), target.c_str(), TRUE))
      ThrowError(::GetLastError(),
                 "Cannot copy \"" + std::string(name) + "\" to \"" + Folder + "\". ");
  }
  // Entered only after copying, so the relative opens of the data files resolve in this folder.
  if (!::SetCurrentDirectoryW(full))
    ThrowError(::GetLastError(), "Cannot use folder \"" + Folder + "\". ");
}

std::string DefaultWorkFolder() {
  wchar_t* local = nullptr;
  // KF_FLAG_CREATE makes the folder when it is missing. CoTaskMemFree accepts null, so local is
  // freed whether or not the call succeeded.
  const HRESULT result =
      ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local);
  std::wstring folder = SUCCEEDED(result) && local ? std::wstring(local) : std::wstring();
  ::CoTaskMemFree(local);
  if (folder.empty())
    ThrowError(static_cast<DWORD>(result), "Cannot find the folder for local application data. ");
  return Narrow(folder + L"\\Glidra");
}

// GetModuleFileNameW truncates and returns the buffer size when the path does not fit. Only n
// below the size proves the whole path arrived; otherwise the buffer doubles (260, 520, 1040, ...)
// and the call is tried again.
std::string ProgramFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) ThrowError(::GetLastError(), "Cannot find the program's folder. ");
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  // Cuts the path at the last backslash, so C:\Apps\Glidra\glidra.exe gives C:\Apps\Glidra.
  return Narrow(path.substr(0, path.find_last_of(L'\\')));
}

} // namespace glidra
