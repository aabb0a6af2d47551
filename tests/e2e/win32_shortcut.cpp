// Reads a shortcut (.lnk) through the shell, as Explorer and the Start menu do, and prints its
// target, working folder and arguments, one a line, in UTF-8; exit status 1 when it cannot.
//
// usage: win32_shortcut.exe LINK
#include <cstdio>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h:
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

namespace {

void PrintLine(const wchar_t* text) {
  char buffer[4 * MAX_PATH];
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr, nullptr);
  std::printf("%s\n", n > 0 ? buffer : "");
}

} // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argc != 2) return 2;
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  IShellLinkW* link = nullptr;
  IPersistFile* file = nullptr;
  wchar_t target[MAX_PATH] = {}, folder[MAX_PATH] = {}, arguments[MAX_PATH] = {};
  const bool read =
      SUCCEEDED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
      SUCCEEDED(file->Load(argv[1], STGM_READ)) &&
      SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
      SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH)) &&
      SUCCEEDED(link->GetArguments(arguments, MAX_PATH));
  if (file) file->Release();
  if (link) link->Release();
  ::CoUninitialize();
  if (!read) {
    std::fprintf(stderr, "Cannot read the shortcut\n");
    return 1;
  }
  PrintLine(target);
  PrintLine(folder);
  PrintLine(arguments);
  return 0;
}
