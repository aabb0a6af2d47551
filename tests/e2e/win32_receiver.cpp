// The program the keyboard types into in the Wine end-to-end test: a top-level window with a
// multi-line EDIT that holds the focus. Each WM_CHAR the EDIT gets is appended to TEXT_FILE as
// UTF-8 (a surrogate pair as one character); each activation and focus change of the window is
// appended to EVENT_LOG as a line ("activate 1", "activate 0", "focus", "focus lost"), and so
// is each change of the foreground window, looked at every 20 ms ("foreground", "foreground
// lost to CLASS").
//
// usage: win32_receiver.exe TEXT_FILE EVENT_LOG
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
// After windows.h:
#include <shellapi.h>

namespace {

std::wstring TextFile, EventLog;
WNDPROC EditProc = nullptr;
HWND Edit = nullptr;
wchar_t HighSurrogate = 0;
HWND Foreground = nullptr; // as last seen
constexpr UINT_PTR ForegroundTimer = 1;

void Append(const std::wstring& file, const std::string& bytes) {
  HANDLE h = ::CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(h);
}

std::string Utf8(const wchar_t* units, int count) {
  char buffer[16];
  const int n =
      ::WideCharToMultiByte(CP_UTF8, 0, units, count, buffer, sizeof buffer, nullptr, nullptr);
  return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

LRESULT CALLBACK EditWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_CHAR) {
    const wchar_t unit = static_cast<wchar_t>(w);
    if (unit >= 0xD800 && unit < 0xDC00) {
      HighSurrogate = unit;
    } else if (unit >= 0xDC00 && unit < 0xE000 && HighSurrogate) {
      const wchar_t pair[2] = {HighSurrogate, unit};
      Append(TextFile, Utf8(pair, 2));
      HighSurrogate = 0;
    } else {
      Append(TextFile, Utf8(&unit, 1));
      HighSurrogate = 0;
    }
  } else if (message == WM_SETFOCUS) {
    Append(EventLog, "focus\n");
  } else if (message == WM_KILLFOCUS) {
    Append(EventLog, "focus lost\n");
  }
  return ::CallWindowProcW(EditProc, window, message, w, l);
}

void WatchForeground(HWND window) {
  const HWND now = ::GetForegroundWindow();
  if (now == Foreground) return;
  if (now == window) {
    Append(EventLog, "foreground\n");
  } else if (Foreground == window) {
    char name[256] = "none";
    if (now) ::GetClassNameA(now, name, sizeof name);
    Append(EventLog, std::string("foreground lost to ") + name + "\n");
  }
  Foreground = now;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
  case WM_TIMER:
    if (w == ForegroundTimer) WatchForeground(window);
    return 0;
  case WM_ACTIVATE:
    Append(EventLog, LOWORD(w) == WA_INACTIVE ? "activate 0\n" : "activate 1\n");
    break;
  case WM_SETFOCUS:
    if (Edit) ::SetFocus(Edit);
    return 0;
  case WM_SIZE:
    if (Edit) ::MoveWindow(Edit, 0, 0, LOWORD(l), HIWORD(l), TRUE);
    return 0;
  case WM_DESTROY:
    ::PostQuitMessage(0);
    return 0;
  }
  return ::DefWindowProcW(window, message, w, l);
}

} // namespace

int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argc != 3) return 2;
  TextFile = argv[1];
  EventLog = argv[2];
  Append(TextFile, "");

  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = MainWindowProc;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = L"GlidraReceiver";
  ::RegisterClassW(&windowClass);
  HWND window = ::CreateWindowExW(0, L"GlidraReceiver", L"Glidra receiver", WS_OVERLAPPEDWINDOW, 20,
                                  20, 600, 160, nullptr, nullptr, instance, nullptr);
  Edit = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL,
                           0, 0, 600, 160, window, nullptr, instance, nullptr);
  EditProc = reinterpret_cast<WNDPROC>(
      ::SetWindowLongPtrW(Edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditWindowProc)));
  ::ShowWindow(window, SW_SHOW);
  ::SetForegroundWindow(window);
  ::SetFocus(Edit);
  ::SetTimer(window, ForegroundTimer, 20, nullptr);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return 0;
}
