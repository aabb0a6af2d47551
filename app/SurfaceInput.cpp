/*
 * Turns a seat's pointer and touch events into the OnPress, OnMove and OnRelease callbacks, each
 * one called only when it is set. Pointer button events carry no position, so the last motion's
 * position is kept for presses. Held buttons are counted so that a lost pointer sends a release
 * only while one is down. Touch follows one finger, by its id.
 */
#include "app/SurfaceInput.h"

#include <algorithm>
#include <cmath>

namespace glidra {

namespace {

// Floors rather than truncates, so -0.5 gives -1 and 12.7 gives 12; clamping before the cast keeps
// huge values in int32 range, and NaN or infinity gives 0.
int32_t PixelOf(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::floor(v), -2147483648.0, 2147483647.0));
}

} // namespace

void TSurfaceInput::PointerMotion(double x, double y, uint32_t time) {
  PointerX = x;
  PointerY = y;
  if (OnMove) OnMove(PixelOf(x), PixelOf(y), time);
}

void TSurfaceInput::PointerButton(TMouseButton button, bool pressed, uint32_t time) {
  if (pressed) {
    ++ButtonsHeld;
    if (OnPress) OnPress(button, PixelOf(PointerX), PixelOf(PointerY), time);
    return;
  }
  // The release is still passed on when the count was already 0 (after PointerLeave); the count
  // only stays at 0 or more.
  ButtonsHeld = std::max(ButtonsHeld - 1, 0);
  if (OnRelease) OnRelease(time);
}

void TSurfaceInput::PointerLeave() {
  // Forgets the held buttons without a release, so a later PointerGone sends none.
  ButtonsHeld = 0;
}

void TSurfaceInput::PointerGone() {
  if (ButtonsHeld == 0) return;
  ButtonsHeld = 0;
  if (OnRelease) OnRelease(0);
}

void TSurfaceInput::TouchDown(int32_t id, double x, double y, uint32_t time) {
  // A second finger is ignored until the first lifts.
  if (Touching) return;
  Touching = true;
  TouchId = id;
  if (OnPress) OnPress(TMouseButton::Left, PixelOf(x), PixelOf(y), time);
}

void TSurfaceInput::TouchMotion(int32_t id, double x, double y, uint32_t time) {
  if (Touching && id == TouchId && OnMove) OnMove(PixelOf(x), PixelOf(y), time);
}

void TSurfaceInput::TouchUp(int32_t id, uint32_t time) {
  if (!Touching || id != TouchId) return;
  Touching = false;
  if (OnRelease) OnRelease(time);
}

void TSurfaceInput::TouchCancel() {
  if (!Touching) return;
  Touching = false;
  if (OnRelease) OnRelease(0);
}

} // namespace glidra
