// The Wayland surface's seat input as mouse events: which events become presses, moves and
// releases, and that no stroke is left hanging when a finger or a device goes away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/SurfaceInput.h"

using namespace glidra;

namespace {

struct TRecorder {
  explicit TRecorder(TSurfaceInput& input) {
    input.OnPress = [this](TMouseButton b, int32_t x, int32_t y) {
      Events.push_back((b == TMouseButton::Left    ? "L "
                        : b == TMouseButton::Right ? "R "
                                                   : "O ") +
                       std::to_string(x) + " " + std::to_string(y));
    };
    input.OnMove = [this](int32_t x, int32_t y) {
      Events.push_back("M " + std::to_string(x) + " " + std::to_string(y));
    };
    input.OnRelease = [this] { Events.push_back("U"); };
  }
  std::vector<std::string> Events;
};

using TEvents = std::vector<std::string>;

TEST(SurfaceInputTest, PointerPositionsArePixelsAlsoBeyondTheSurface) {
  TSurfaceInput input;
  TRecorder r(input);
  input.PointerMotion(10.75, 20.5);
  input.PointerButton(TMouseButton::Left, true);
  input.PointerMotion(-0.5, -195.25); // dragged above the surface
  input.PointerButton(TMouseButton::Left, false);
  input.PointerButton(TMouseButton::Right, true);
  EXPECT_EQ(r.Events, (TEvents{"M 10 20", "L 10 20", "M -1 -196", "U", "R -1 -196"}));
}

TEST(SurfaceInputTest, TheFirstFingerDrawsAndTheOthersAreIgnored) {
  TSurfaceInput input;
  TRecorder r(input);
  input.TouchDown(7, 100.9, 50.1);
  input.TouchDown(8, 300, 300); // a second finger
  input.TouchMotion(8, 310, 310);
  input.TouchMotion(7, 120.2, 60.7);
  input.TouchUp(8);
  input.TouchUp(7);
  input.TouchDown(8, 5, 6); // now the second finger may start a stroke
  input.TouchUp(8);
  EXPECT_EQ(r.Events, (TEvents{"L 100 50", "M 120 60", "U", "L 5 6", "U"}));
}

TEST(SurfaceInputTest, AStrokeEndsWhenItsTouchOrPointerGoesAway) {
  TSurfaceInput input;
  TRecorder r(input);
  input.TouchDown(1, 1, 1);
  input.TouchCancel();
  input.TouchCancel(); // nothing held: nothing to end
  input.TouchUp(1);
  input.PointerButton(TMouseButton::Left, true);
  input.PointerGone();
  input.PointerGone();
  EXPECT_EQ(r.Events, (TEvents{"L 1 1", "U", "L 0 0", "U"}));
  // The menu's grab takes the pointer with the right button down; losing the device later
  // then ends nothing.
  r.Events.clear();
  input.PointerButton(TMouseButton::Right, true);
  input.PointerLeave();
  input.PointerGone();
  EXPECT_EQ(r.Events, (TEvents{"R 0 0"}));
}

} // namespace
