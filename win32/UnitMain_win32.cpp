#include "win32/UnitMain_win32.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include <windowsx.h>

namespace glidra {

namespace {

constexpr wchar_t ClassName[] = L"GlidraKeyboard";
// Posted: the menu's commands (with the command id) and error reports run after the event that
// caused them.
constexpr UINT WM_MENUCOMMAND1 = WM_APP + 1;
constexpr UINT WM_SHOWERROR = WM_APP + 2;
constexpr UINT_PTR RepeatTimer = 1;

TColor SystemColor(int index) {
  const COLORREF c = ::GetSysColor(index);
  return {GetRValue(c), GetGValue(c), GetBValue(c)};
}

std::wstring Wide(const std::string& s) {
  if (s.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

// Adds items to menu; each command's id is its action's place in actions, plus 1.
void AppendItems(HMENU menu, const std::vector<TMenuItem>& items,
                 std::vector<std::function<void()>>& actions) {
  for (const TMenuItem& item : items) {
    const std::wstring label = Wide(item.Label);
    if (!item.Submenu.empty()) {
      const HMENU sub = ::CreatePopupMenu();
      AppendItems(sub, item.Submenu, actions);
      ::AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), label.c_str());
      continue;
    }
    actions.push_back(item.Action);
    ::AppendMenuW(menu, MF_STRING | (item.Checked ? MF_CHECKED : MF_UNCHECKED), actions.size(),
                  label.c_str());
  }
}

BOOL CALLBACK AddMonitor(HMONITOR, HDC, LPRECT area, LPARAM screens) {
  reinterpret_cast<std::vector<TScreenArea>*>(screens)->push_back(
      {area->left, area->top, area->right - area->left, area->bottom - area->top});
  return TRUE;
}

// A user32 function that older systems lack (null there).
template <typename F> F User32(const char* name) {
  return reinterpret_cast<F>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

// The window's density; 96 where the system has no per-window value.
UINT DpiOf(HWND window) {
  static const auto get = User32<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  const UINT dpi = get ? get(window) : 0;
  return dpi ? dpi : 96;
}

// Never activated by a click, above all other windows, owned by the desktop window; a fixed
// frame with the system menu and the minimise button.
constexpr DWORD Style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD ExStyle = WS_EX_NOACTIVATE | WS_EX_TOPMOST;

// WM_DPICHANGED and WM_GETDPISCALEDSIZE, which mingw's headers give for newer WINVER only.
constexpr UINT DpiChanged = 0x02E0;
constexpr UINT GetDpiScaledSize = 0x02E4;

// The current message's time stamp: GetTickCount's milliseconds when it was posted.
uint64_t MessageTime() {
  return static_cast<uint32_t>(::GetMessageTime());
}

} // namespace

TFormMain::TFormMain(std::unique_ptr<TKeyOutput> output, std::unique_ptr<TMillisecondClock> clock)
    : KeyOutput(std::move(output)), Clock(std::move(clock)) {
  if (!KeyOutput) throw std::invalid_argument("The keyboard window needs a key output");
  if (!Clock) Clock = std::make_unique<TSteadyClock>();
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.lpszClassName = ClassName;
  // No background brush: the controller paints every pixel.
  ::RegisterClassExW(&windowClass);

  Controller = std::make_unique<TKeyboardController>(static_cast<TKeyboardWindow&>(*this),
                                                     *KeyOutput, *Clock);
  Controller->Colors = {SystemColor(COLOR_BTNFACE), SystemColor(COLOR_BTNHIGHLIGHT),
                        SystemColor(COLOR_BTNSHADOW), SystemColor(COLOR_BTNTEXT)};
  // The working folder's settings may want the candidate strip and another size: the size is
  // final after this.
  Controller->LoadSettings();

  Handle = ::CreateWindowExW(ExStyle, ClassName, Caption, Style, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, CW_USEDEFAULT, ::GetDesktopWindow(), nullptr, instance,
                             this);
  if (!Handle) throw std::runtime_error("Cannot create the keyboard window");
  Density.Dpi = DpiOf(Handle);
  // Where it was, if that is still on a screen; otherwise centred in the work area of the
  // primary screen.
  const SIZE frame = FrameSize(Density.Dpi);
  RECT area{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  POINT place{area.left + (area.right - area.left - frame.cx) / 2,
              area.top + (area.bottom - area.top - frame.cy) / 2};
  std::vector<TScreenArea> screens;
  ::EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&screens));
  if (const auto kept = Controller->CurrentSettings().Position;
      kept && PositionOnScreen(*kept, frame.cx, screens))
    place = {kept->X, kept->Y};
  ::SetWindowPos(Handle, HWND_TOPMOST, place.x, place.y, frame.cx, frame.cy, SWP_NOACTIVATE);
  ::ShowWindow(Handle, SW_SHOWNOACTIVATE);
  ::UpdateWindow(Handle);
}

TFormMain::~TFormMain() {
  if (Handle) {
    ::SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
    ::DestroyWindow(Handle);
  }
  // The controller goes first: it holds references to the output and the clock.
  Controller.reset();
}

LRESULT CALLBACK TFormMain::WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<TFormMain*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
    form->Handle = window;
  }
  auto* form = reinterpret_cast<TFormMain*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!form || !form->Controller) return ::DefWindowProcW(window, message, w, l);
  return form->Message(message, w, l);
}

SIZE TFormMain::FrameSize(UINT dpi) const {
  const TWindowScale scale{dpi};
  const TSize client = Controller->WantedClientSize();
  RECT frame{0, 0, scale.ToDevice(client.Width), scale.ToDevice(client.Height)};
  // The frame's own size at that density (caption, borders); the system's density before
  // Windows 10.
  static const auto adjustForDpi =
      User32<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  if (!adjustForDpi || !adjustForDpi(&frame, Style, FALSE, ExStyle, dpi))
    ::AdjustWindowRectEx(&frame, Style, FALSE, ExStyle);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

LRESULT TFormMain::Message(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
  case WM_MOUSEACTIVATE:
    // DefWindowProc would activate the window on a click (Wine ignores WS_EX_NOACTIVATE there).
    return MA_NOACTIVATE;
  case WM_ERASEBKGND:
    return 1;
  case WM_PAINT: {
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(Handle, &ps);
    Paint(dc);
    ::EndPaint(Handle, &ps);
    return 0;
  }
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN:
  case WM_MBUTTONDOWN: {
    const TMouseButton button = message == WM_LBUTTONDOWN   ? TMouseButton::Left
                                : message == WM_RBUTTONDOWN ? TMouseButton::Right
                                                            : TMouseButton::Middle;
    // Moves and the release keep coming while the button is held, also outside the window.
    if (button == TMouseButton::Left) ::SetCapture(Handle);
    Controller->PaintBoxKeyboardMouseDown(button, Density.PointToLogical(GET_X_LPARAM(l)),
                                          Density.PointToLogical(GET_Y_LPARAM(l)), MessageTime());
    return 0;
  }
  case WM_MOUSEMOVE:
    Controller->PaintBoxKeyboardMouseMove(Density.PointToLogical(GET_X_LPARAM(l)),
                                          Density.PointToLogical(GET_Y_LPARAM(l)), MessageTime());
    return 0;
  case WM_LBUTTONUP:
  case WM_RBUTTONUP:
  case WM_MBUTTONUP:
    if (::GetCapture() == Handle) ::ReleaseCapture();
    Controller->PaintBoxKeyboardMouseUp(MessageTime());
    return 0;
  case WM_MENUCOMMAND1:
    if (w >= 1 && w <= MenuActions.size() && MenuActions[w - 1]) MenuActions[w - 1]();
    return 0;
  case WM_TIMER:
    if (w != RepeatTimer) return ::DefWindowProcW(Handle, message, w, l);
    ::KillTimer(Handle, RepeatTimer);
    Controller->TimerTick();
    return 0;
  case WM_SHOWERROR: {
    // The message box takes the activation: give it back to the program being typed into.
    const std::wstring text = std::exchange(PendingError, std::wstring());
    const HWND previous = ::GetForegroundWindow();
    ::MessageBoxW(Handle, text.c_str(), L"Glidra Prototype", MB_OK | MB_ICONERROR);
    if (previous && previous != Handle) ::SetForegroundWindow(previous);
    return 0;
  }
  case GetDpiScaledSize: { // about to move to a screen of another density: the new size
    *reinterpret_cast<SIZE*>(l) = FrameSize(LOWORD(w));
    return TRUE;
  }
  case DpiChanged: { // moved there: the suggested place, the exact size
    Density.Dpi = HIWORD(w);
    const RECT* suggested = reinterpret_cast<const RECT*>(l);
    const SIZE frame = FrameSize(Density.Dpi);
    ::SetWindowPos(Handle, nullptr, suggested->left, suggested->top, frame.cx, frame.cy,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(Handle, nullptr, FALSE);
    return 0;
  }
  case WM_CLOSE:
    ::DestroyWindow(Handle);
    return 0;
  case WM_DESTROY: {
    // Where the window is, for the next start.
    RECT outer;
    if (::GetWindowRect(Handle, &outer)) Controller->KeepWindowPosition({outer.left, outer.top});
    Handle = nullptr;
    ::PostQuitMessage(0);
    return 0;
  }
  default:
    return ::DefWindowProcW(Handle, message, w, l);
  }
}

void TFormMain::Paint(HDC dc) {
  RECT client;
  ::GetClientRect(Handle, &client);
  Controller->Resize({Density.SizeToLogical(client.right), Density.SizeToLogical(client.bottom)},
                     Density.Factor());
  TGdiPainter painter(dc, Density.Factor() * Controller->Zoom());
  Controller->Paint(painter);
}

void TFormMain::RepaintNow() {
  if (!Handle) return;
  HDC dc = ::GetDC(Handle);
  if (!dc) return;
  Paint(dc);
  ::ReleaseDC(Handle, dc);
  ::ValidateRect(Handle, nullptr);
  ::GdiFlush();
}

void TFormMain::ProcessPendingPaints() {
  if (!Handle) return;
  ::UpdateWindow(Handle);
  MSG message;
  while (::PeekMessageW(&message, Handle, WM_PAINT, WM_PAINT, PM_REMOVE))
    ::DispatchMessageW(&message);
  ::GdiFlush();
}

void TFormMain::ShowError(const std::string& message) {
  // One report at a time, after the event: a modal box inside a paint or a mouse capture would
  // run a nested message loop there.
  if (!Handle || !PendingError.empty()) return;
  PendingError = Wide(message);
  if (PendingError.empty()) PendingError = L"Error";
  ::PostMessageW(Handle, WM_SHOWERROR, 0, 0);
}

void TFormMain::OpenContextMenu(int32_t x, int32_t y) {
  POINT at{Density.ToDevice(x), Density.ToDevice(y)};
  ::ClientToScreen(Handle, &at);
  MenuActions.clear();
  const HMENU menu = ::CreatePopupMenu();
  AppendItems(menu, Controller->ContextMenu(), MenuActions);
  const UINT chosen = static_cast<UINT>(
      ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, at.x,
                       at.y, 0, Handle, nullptr));
  ::DestroyMenu(menu); // and its submenus
  if (chosen != 0) ::PostMessageW(Handle, WM_MENUCOMMAND1, chosen, 0);
}

void TFormMain::StartTimer(int32_t milliseconds) {
  if (!Handle) return;
  if (milliseconds < 0)
    ::KillTimer(Handle, RepeatTimer);
  else
    ::SetTimer(Handle, RepeatTimer, static_cast<UINT>(milliseconds), nullptr);
}

void TFormMain::ResizeClient(TSize) {
  // Before the window exists its first size is taken from the controller anyway.
  if (!Handle) return;
  // The window grows or shrinks at its top, where the candidate strip is, and evenly to both
  // sides: its bottom edge stays put.
  RECT outer;
  ::GetWindowRect(Handle, &outer);
  const SIZE frame = FrameSize(Density.Dpi);
  const LONG left = outer.left - (frame.cx - (outer.right - outer.left)) / 2;
  ::SetWindowPos(Handle, nullptr, left, outer.bottom - frame.cy, frame.cx, frame.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  ::InvalidateRect(Handle, nullptr, FALSE);
}

std::unique_ptr<TPicture> TFormMain::CreatePicture() {
  return TGdiPictureFactory().CreatePicture();
}

} // namespace glidra
