// The data folder under the user's local application data, and the word list installed beside
// the program.
#include <cstdio>
#include <stdexcept>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <shlobj.h>

#include "app/DataFolder.h"

namespace glidra {

namespace fs = std::filesystem;

fs::path UserDataFolder() {
  wchar_t* local = nullptr;
  // KF_FLAG_CREATE makes the folder exist when the call succeeds.
  const HRESULT result =
      ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &local);
  const std::wstring folder = SUCCEEDED(result) && local ? local : L"";
  ::CoTaskMemFree(local);
  if (folder.empty()) {
    char code[16];
    // The HRESULT is printed as eight upper-case hex digits, zero-padded.
    std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(result));
    throw std::runtime_error(std::string("Cannot find the folder for local application data ") +
                             "(error 0x" + code + ")");
  }
  return fs::path(folder) / L"Glidra";
}

fs::path ProgramDataFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // A return equal to the buffer size means the name was truncated, so the buffer doubles (260,
    // 520, 1040 ...) and the call repeats.
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) throw std::runtime_error("Cannot find the program's folder");
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  // The folder of the running executable, not the current folder.
  return fs::path(path).parent_path();
}

std::vector<fs::path> WordListSources() {
  return {ProgramDataFolder() / WordListName};
}

} // namespace glidra
