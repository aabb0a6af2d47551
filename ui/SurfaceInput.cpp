/*
 * Adapts pointer and touch events with fractional coordinates to press, move and release callbacks
 * in whole pixels. Button events carry no position, so the position of the last pointer motion is
 * used. Only one touch is followed at a time; others are ignored until it ends.
 */
#include "ui/SurfaceInput.h"

#include <algorithm>
#include <cmath>

namespace glidra {

namespace {

// Floors to the pixel that holds the point: 3.7 gives 3 and -0.5 gives -1; a non-finite value
// gives 0.
int32_t PixelOf(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::floor(v), -2147483648.0, 2147483647.0));
}

} // namespace

void TSurfaceInput::PointerMotion(double x, double y) {
  PointerX = x;
  PointerY = y;
  if (OnMove) OnMove(PixelOf(x), PixelOf(y));
}

void TSurfaceInput::PointerButton(TMouseButton button, bool pressed) {
  if (pressed) {
    ++ButtonsHeld;
    if (OnPress) OnPress(button, PixelOf(PointerX), PixelOf(PointerY));
    return;
  }
  // Never below zero, even for a release with no counted press.
  ButtonsHeld = std::max(ButtonsHeld - 1, 0);
  if (OnRelease) OnRelease();
}

void TSurfaceInput::PointerLeave() {
  // Forgets held buttons without a release, so a later PointerGone reports nothing.
  ButtonsHeld = 0;
}

void TSurfaceInput::PointerGone() {
  if (ButtonsHeld == 0) return;
  ButtonsHeld = 0;
  if (OnRelease) OnRelease();
}

void TSurfaceInput::TouchDown(int32_t id, double x, double y) {
  if (Touching) return;
  Touching = true;
  TouchId = id;
  if (OnPress) OnPress(TMouseButton::Left, PixelOf(x), PixelOf(y));
}

void TSurfaceInput::TouchMotion(int32_t id, double x, double y) {
  if (Touching && id == TouchId && OnMove) OnMove(PixelOf(x), PixelOf(y));
}

void TSurfaceInput::TouchUp(int32_t id) {
  if (!Touching || id != TouchId) return;
  Touching = false;
  if (OnRelease) OnRelease();
}

void TSurfaceInput::TouchCancel() {
  if (!Touching) return;
  Touching = false;
  if (OnRelease) OnRelease();
}

} // namespace glidra
