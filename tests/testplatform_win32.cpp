/*
 * Gives the tests their Windows side: system message texts for the provoked file errors, and
 * programs started with CreateProcessW, whose standard output and error are read from one pipe and
 * whose CRLF line ends are turned into "\n". Arguments are converted from UTF-8 to UTF-16 and
 * quoted so that the child's C runtime parses each one back unchanged. Fork is reported as
 * unavailable.
 */
#include "tests/testplatform.h"

#include <stdexcept>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace glidra::testing {

namespace {

// The same text the file streams put into their errors.
std::string Message(DWORD code) {
  char* text = nullptr;
  const DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string message = n && text ? std::string(text, n) : "System error " + std::to_string(code);
  // FormatMessageA allocated the text with LocalAlloc, so it is freed here; system messages end in
  // CRLF, which is stripped so the text matches what the streams report.
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
  return message;
}

std::wstring Wide(const std::string& s) {
  // Returns early because MultiByteToWideChar rejects a length of 0.
  if (s.empty()) return {};
  // The first call only asks for the length in UTF-16 units; the second fills a string of exactly
  // that size.
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// One argument as the C runtime's command-line parser reads it back: in quotes, with the
// backslashes before a quote (or before the closing quote) doubled.
std::wstring Quote(const std::wstring& arg) {
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes before a quote are doubled and one more escapes the quote: a\"b becomes a\\\"b
    // inside the quotes. Backslashes before any other character stay as they are.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

} // namespace

std::string SystemErrorText(TFileError error) {
  switch (error) {
  case TFileError::Missing:
    return Message(ERROR_FILE_NOT_FOUND);
  case TFileError::WriteOnlyMapped:
  case TFileError::Folder:
    return Message(ERROR_ACCESS_DENIED);
  case TFileError::ReplacedWhileOpen:
  case TFileError::OpenElsewhere:
    return Message(ERROR_SHARING_VIOLATION);
  }
  return {};
}

TRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& inputFile) {
  std::string path = program;
  for (char& c : path)
    if (c == '/') c = '\\';
  std::wstring command = Quote(Wide(path));
  for (const std::string& a : arguments) command += L" " + Quote(Wide(a));

  // Inheritable, so the child gets the input file and the pipe's write end.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // This handle belongs to this process and is not closed below; only an input file opened here is
  // closed.
  HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (!inputFile.empty()) {
    input = ::CreateFileW(Wide(inputFile).c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (input == INVALID_HANDLE_VALUE) return {-1, "Cannot open " + inputFile};
  }
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    if (!inputFile.empty()) ::CloseHandle(input);
    return {-1, "CreatePipe failed"};
  }
  ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION process{};
  // CreateProcessW may change the command line in place, so it gets a writable buffer; with no
  // application name, its first quoted word names the program.
  const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
  ::CloseHandle(writeEnd);
  if (!inputFile.empty()) ::CloseHandle(input);
  if (!started) {
    ::CloseHandle(readEnd);
    return {-1, "CreateProcess failed: " + Message(::GetLastError())};
  }
  // Reading to the end before waiting keeps a child that fills the pipe from blocking forever.
  // ReadFile fails or returns 0 once every write end is closed, which needs the parent's copy
  // closed above.
  std::string output;
  char buffer[4096];
  for (DWORD n; ::ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0;)
    output.append(buffer, n);
  ::CloseHandle(readEnd);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  ::GetExitCodeProcess(process.hProcess, &status);
  ::CloseHandle(process.hProcess);
  ::CloseHandle(process.hThread);

  // Console programs write their text mode's CRLF line ends.
  std::string lines;
  // Only a CR directly before an LF is dropped: a\r\r\nb becomes a\r\nb, and a lone CR stays.
  for (size_t i = 0; i < output.size(); ++i)
    if (!(output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n')) lines += output[i];
  // The program's exit code is returned as it is.
  return {static_cast<int>(status), lines};
}

bool CanFork(std::string* whyNot) {
  if (whyNot) *whyNot = "Windows has no fork: a child process inherits no open files here";
  return false;
}

// Always throws, so callers check CanFork first and can report its reason.
std::function<void()> ForkHoldingFiles() {
  throw std::logic_error("ForkHoldingFiles needs fork");
}

} // namespace glidra::testing
