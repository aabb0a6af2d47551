// The keyboard window on Wayland: the layer surface of TKeyboardSurface forwarding its input to
// the platform-free TKeyboardController, which also paints it; errors go to a Qt message box on
// Qt's Wayland platform.
#pragma once

#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/KeyOutput.h"
#include "app/KeyboardController.h"
#include "app/StrokeCapture.h"
#include "wayland/KeyboardSurface_wayland.h"

namespace glidra {

class TWaylandKeyboard : private TKeyboardWindow {
public:
  // output receives the typed keys and is owned by the window; clock times the strokes (the
  // steady clock when null). Throws what TKeyboardSurface throws.
  explicit TWaylandKeyboard(std::unique_ptr<TKeyOutput> output,
                            std::unique_ptr<TMillisecondClock> clock = nullptr);
  ~TWaylandKeyboard() override;
  TWaylandKeyboard(const TWaylandKeyboard&) = delete;
  TWaylandKeyboard& operator=(const TWaylandKeyboard&) = delete;

private:
  // Every repaint the controller asks for, a stroke's included, is drawn when the compositor
  // is ready for the next frame: one frame per display refresh however fast the pointer moves.
  void RepaintNow() override;
  void ProcessPendingPaints() override;
  void ShowError(const std::string& message) override;
  void OpenContextMenu(int32_t x, int32_t y) override;
  void ResizeClient(TSize size) override;
  void StartTimer(int32_t milliseconds) override;
  std::unique_ptr<TPicture> CreatePicture() override;

  std::unique_ptr<TKeyOutput> KeyOutput;
  std::unique_ptr<TMillisecondClock> Clock;
  std::unique_ptr<TKeyboardSurface> Surface;
  std::unique_ptr<TKeyboardController> Controller;
  bool ErrorQueued = false;
  // The actions of the menu last opened, in the order of its items (submenus flattened).
  std::vector<std::function<void()>> MenuActions;
  QTimer RepeatTimer;
};

} // namespace glidra
