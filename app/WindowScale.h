// A window's density: the controller works in pixels at 96 dpi, a Win32 window in the device
// pixels of its monitor. Sizes round to the nearest device pixel and back again, so that the
// client area keeps its 905 x 373 pixels through the round trip at every density of 96 dpi and
// more; a mouse position lies in the pixel that holds it.
#pragma once

#include <cmath>
#include <cstdint>

namespace glidra {

struct TWindowScale {
  unsigned Dpi = 96;

  double Factor() const { return Dpi / 96.0; }
  int32_t ToDevice(int32_t length) const {
    return static_cast<int32_t>(std::lround(length * Factor()));
  }
  int32_t SizeToLogical(int32_t device) const {
    return static_cast<int32_t>(std::lround(device / Factor()));
  }
  int32_t PointToLogical(int32_t device) const {
    return static_cast<int32_t>(std::floor(device / Factor()));
  }
};

} // namespace glidra
