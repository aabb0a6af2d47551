// The Wayland keyboard: the layer surface (TKeyboardSurface) driving the same engine, capture,
// picture and compile as the X11 window.
#pragma once

#include <memory>

#include "platform/KeyOutput.h"
#include "ui/KeyboardSurface_wayland.h"
#include "ui/UnitMain.h"

namespace glidra {

class TWaylandKeyboard {
public:
  // Throws what TKeyboardSurface throws.
  explicit TWaylandKeyboard(std::unique_ptr<TKeyOutput> output);
  ~TWaylandKeyboard();
  TWaylandKeyboard(const TWaylandKeyboard&) = delete;
  TWaylandKeyboard& operator=(const TWaylandKeyboard&) = delete;

private:
  void Paint(QPainter& painter, QSize size);
  void Compile();

  // Holds the engine, the capture, the picture and the error report; never shown.
  std::unique_ptr<TFormMain> Form;
  std::unique_ptr<TKeyboardSurface> Surface;
  bool Compiling = false;
};

} // namespace glidra
