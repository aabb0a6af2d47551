// A Wayland seat's pointer and touch events on the keyboard's surface, turned into the presses,
// moves and releases of a mouse: pointer buttons as they are; the first finger down as the left
// button, other fingers ignored until it lifts; a cancelled touch, or a device that goes away
// while held, ends its stroke as a release would, so that no stroke is left hanging.
// Positions are surface pixels, possibly fractional; the callbacks get the pixel that holds them.
// time is the event's millisecond stamp from the compositor, passed on as it is; events that
// carry none (leaving, cancelling, a lost device) pass 0, which the controller times itself.
#pragma once

#include <cstdint>
#include <functional>

#include "app/StrokeCapture.h"

namespace glidra {

class TSurfaceInput {
public:
  std::function<void(TMouseButton, int32_t, int32_t, uint32_t)> OnPress;
  std::function<void(int32_t, int32_t, uint32_t)> OnMove;
  std::function<void(uint32_t)> OnRelease;

  // Pointer events of the keyboard's surface (the compositor keeps sending them, with positions
  // beyond the surface, while a button is held after a press on it).
  void PointerMotion(double x, double y, uint32_t time);
  void PointerButton(TMouseButton button, bool pressed, uint32_t time);
  // The pointer left the surface: during a drag it never does, but a menu's grab takes it away
  // with the button that opened the menu still down.
  void PointerLeave();
  // The seat lost its pointer.
  void PointerGone();

  void TouchDown(int32_t id, double x, double y, uint32_t time);
  void TouchMotion(int32_t id, double x, double y, uint32_t time);
  void TouchUp(int32_t id, uint32_t time);
  // The compositor took the touch sequence over, or the seat lost its touch device.
  void TouchCancel();

private:
  double PointerX = 0, PointerY = 0;
  int ButtonsHeld = 0;
  bool Touching = false;
  int32_t TouchId = 0;
};

} // namespace glidra
