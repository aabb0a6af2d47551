// The keyboard window on Win32 and GDI: a never-activated, always-on-top window of fixed size
// whose events go to the platform-free TKeyboardController, which also paints its whole client
// area. The window adds only what is the window system's: the window, the mouse capture, the
// context menu of the controller, the message box for errors, the timer, and the screen's
// density.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/KeyOutput.h"
#include "app/KeyboardController.h"
#include "app/StrokeCapture.h"
#include "app/WindowScale.h"
#include "win32/Painter_win32.h"

namespace glidra {

class TFormMain : private TKeyboardWindow {
public:
  static constexpr const wchar_t* Caption = L"Glidra Prototype - gesture typing keyboard";

  // Creates and shows the window where it was at its last close, or else centred in the work
  // area of the primary screen. output receives the typed keys and is
  // owned by the window; clock times the strokes (the steady clock when null).
  explicit TFormMain(std::unique_ptr<TKeyOutput> output,
                     std::unique_ptr<TMillisecondClock> clock = nullptr);
  ~TFormMain() override;
  TFormMain(const TFormMain&) = delete;
  TFormMain& operator=(const TFormMain&) = delete;

  HWND Handle = nullptr;
  std::unique_ptr<TKeyOutput> KeyOutput;
  std::unique_ptr<TMillisecondClock> Clock;
  std::unique_ptr<TKeyboardController> Controller;

private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT Message(UINT message, WPARAM w, LPARAM l);
  void Paint(HDC dc);
  // The outer size that gives the client area the controller's wanted size (905 x 373 logical
  // pixels, more with the candidate strip) at dpi.
  SIZE FrameSize(UINT dpi) const;

  void RepaintNow() override;
  void ProcessPendingPaints() override;
  void ShowError(const std::string& message) override;
  void OpenContextMenu(int32_t x, int32_t y) override;
  void ResizeClient(TSize size) override;
  void StartTimer(int32_t milliseconds) override;
  std::unique_ptr<TPicture> CreatePicture() override;

  // The actions of the menu last opened, by command id - 1.
  std::vector<std::function<void()>> MenuActions;
  TWindowScale Density;
  std::wstring PendingError;
};

} // namespace glidra
