#include "dictionary/NewFile.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "dictionary/FileHandle_win32.h"

namespace glidra {

namespace {

HANDLE AsHandle(intptr_t h) {
  return reinterpret_cast<HANDLE>(h);
}

int LastError() {
  return static_cast<int>(::GetLastError());
}

// The new file that Ctrl-C or a closed console removes. The console's handler runs on a thread
// of its own; the guard makes creating the file and recording it (or removing or renaming it
// and forgetting it) one step for the handler, which marks the open file for deletion through
// its handle (the process's end then closes it) or, once it is closed, deletes it by name.
std::atomic<bool> ConsoleHandlerInstalled{false};
SRWLOCK ConsoleGuard = SRWLOCK_INIT;
HANDLE ConsoleFile = nullptr; // guarded
std::string ConsoleName;      // guarded; empty when there is no new file

class TConsoleGuarded {
public:
  TConsoleGuarded() { ::AcquireSRWLockExclusive(&ConsoleGuard); }
  ~TConsoleGuarded() { ::ReleaseSRWLockExclusive(&ConsoleGuard); }
  TConsoleGuarded(const TConsoleGuarded&) = delete;
  TConsoleGuarded& operator=(const TConsoleGuarded&) = delete;
};

BOOL WINAPI RemoveNewFileAndEnd(DWORD) {
  const TConsoleGuarded guarded;
  if (ConsoleFile) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    ::SetFileInformationByHandle(ConsoleFile, FileDispositionInfo, &disposition,
                                 sizeof disposition);
  } else if (!ConsoleName.empty()) {
    ::DeleteFileA(ConsoleName.c_str());
  }
  return FALSE; // the default handler ends the process
}

} // namespace

TNewFile::~TNewFile() {
  const TConsoleGuarded guarded;
  // Closed first: a file open without sharing cannot be deleted.
  if (Handle != -1) ::CloseHandle(AsHandle(Handle));
  if (!Name.empty() && !Placed) ::DeleteFileA(Name.c_str());
  if (!Name.empty() && ConsoleName == Name) {
    ConsoleFile = nullptr;
    ConsoleName.clear();
  }
}

int TNewFile::Create(const std::string& name) {
  const TConsoleGuarded guarded;
  // DELETE access lets the console handler remove the file through this handle.
  const HANDLE file = ::CreateFileA(name.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError();
  Name = name;
  Handle = reinterpret_cast<intptr_t>(file);
  if (ConsoleHandlerInstalled.load()) {
    ConsoleFile = file;
    ConsoleName = name;
  }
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
  const TConsoleGuarded guarded;
  const HANDLE file = AsHandle(Handle);
  if (ConsoleFile == file) ConsoleFile = nullptr;
  Handle = -1;
  return ::CloseHandle(file) ? 0 : LastError();
}

int TNewFile::PutInPlaceOf(const std::string& target) {
  const TConsoleGuarded guarded;
  // Refused with a sharing violation while any stream holds the old file open, since every
  // stream opens it without sharing.
  if (!::MoveFileExA(Name.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return LastError();
  Placed = true;
  if (ConsoleName == Name) ConsoleName.clear();
  return 0;
}

uint32_t CurrentProcessNumber() {
  return static_cast<uint32_t>(::GetCurrentProcessId());
}

bool ProcessRunning(uint32_t processNumber) {
  const HANDLE process =
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processNumber));
  if (!process) return ::GetLastError() != ERROR_INVALID_PARAMETER; // no such process
  DWORD code = 0;
  const bool running = !::GetExitCodeProcess(process, &code) || code == STILL_ACTIVE;
  ::CloseHandle(process);
  return running;
}

void RemoveNewFileOnSignals() {
  if (!ConsoleHandlerInstalled.exchange(true)) ::SetConsoleCtrlHandler(RemoveNewFileAndEnd, TRUE);
}

} // namespace glidra
