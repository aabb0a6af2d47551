// The Wayland surface's seat input as mouse events: which events become presses, moves and
// releases with the compositor's time stamps, and that no stroke is left hanging when a finger
// or a device goes away.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/SurfaceInput.h"

using namespace glidra;

namespace {

struct TRecorder {
  explicit TRecorder(TSurfaceInput& input) {
    input.OnPress = [this](TMouseButton b, int32_t x, int32_t y, uint32_t time) {
      Events.push_back((b == TMouseButton::Left    ? "L "
                        : b == TMouseButton::Right ? "R "
                                                   : "O ") +
                       std::to_string(x) + " " + std::to_string(y) + " @" + std::to_string(time));
    };
    input.OnMove = [this](int32_t x, int32_t y, uint32_t time) {
      Events.push_back("M " + std::to_string(x) + " " + std::to_string(y) + " @" +
                       std::to_string(time));
    };
    input.OnRelease = [this](uint32_t time) { Events.push_back("U @" + std::to_string(time)); };
  }
  std::vector<std::string> Events;
};

using TEvents = std::vector<std::string>;

TEST(SurfaceInputTest, PointerPositionsArePixelsAlsoBeyondTheSurface) {
  TSurfaceInput input;
  TRecorder r(input);
  input.PointerMotion(10.75, 20.5, 100);
  input.PointerButton(TMouseButton::Left, true, 101);
  input.PointerMotion(-0.5, -195.25, 4294967295u); // dragged above the surface
  input.PointerButton(TMouseButton::Left, false, 3);
  input.PointerButton(TMouseButton::Right, true, 4);
  EXPECT_EQ(r.Events, (TEvents{"M 10 20 @100", "L 10 20 @101", "M -1 -196 @4294967295", "U @3",
                               "R -1 -196 @4"}));
}

TEST(SurfaceInputTest, TheFirstFingerDrawsAndTheOthersAreIgnored) {
  TSurfaceInput input;
  TRecorder r(input);
  input.TouchDown(7, 100.9, 50.1, 10);
  input.TouchDown(8, 300, 300, 11); // a second finger
  input.TouchMotion(8, 310, 310, 12);
  input.TouchMotion(7, 120.2, 60.7, 13);
  input.TouchUp(8, 14);
  input.TouchUp(7, 15);
  input.TouchDown(8, 5, 6, 16); // now the second finger may start a stroke
  input.TouchUp(8, 17);
  EXPECT_EQ(r.Events, (TEvents{"L 100 50 @10", "M 120 60 @13", "U @15", "L 5 6 @16", "U @17"}));
}

TEST(SurfaceInputTest, AStrokeEndsWhenItsTouchOrPointerGoesAway) {
  TSurfaceInput input;
  TRecorder r(input);
  // Neither carries a time stamp: the release has none (0).
  input.TouchDown(1, 1, 1, 7);
  input.TouchCancel();
  input.TouchCancel(); // nothing held: nothing to end
  input.TouchUp(1, 8);
  input.PointerButton(TMouseButton::Left, true, 9);
  input.PointerGone();
  input.PointerGone();
  EXPECT_EQ(r.Events, (TEvents{"L 1 1 @7", "U @0", "L 0 0 @9", "U @0"}));
  // The menu's grab takes the pointer with the right button down; losing the device later
  // then ends nothing.
  r.Events.clear();
  input.PointerButton(TMouseButton::Right, true, 10);
  input.PointerLeave();
  input.PointerGone();
  EXPECT_EQ(r.Events, (TEvents{"R 0 0 @10"}));
}

} // namespace
