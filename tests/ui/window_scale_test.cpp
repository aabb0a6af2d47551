// The client area at the densities Windows offers: 905 x 373 pixels scaled to whole device
// pixels, the same size again when read back (a floor there made it 904 x 372 at 125 %), and
// the first and last device pixels in the first and last pixel.
#include <gtest/gtest.h>

#include "app/WindowScale.h"

using glidra::TWindowScale;

namespace {

TEST(WindowScaleTest, ClientAreaSurvivesTheRoundTripAtEveryDensity) {
  const struct {
    unsigned Dpi;
    int32_t Width, Height; // device pixels
  } cases[] = {{96, 905, 373},   {120, 1131, 466}, {144, 1358, 560}, {168, 1584, 653},
               {192, 1810, 746}, {240, 2263, 933}, {288, 2715, 1119}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Dpi);
    const TWindowScale scale{c.Dpi};
    EXPECT_EQ(scale.ToDevice(905), c.Width);
    EXPECT_EQ(scale.ToDevice(373), c.Height);
    EXPECT_EQ(scale.SizeToLogical(c.Width), 905);
    EXPECT_EQ(scale.SizeToLogical(c.Height), 373);
    EXPECT_EQ(scale.PointToLogical(0), 0);
    EXPECT_EQ(scale.PointToLogical(c.Width - 1), 904);
    EXPECT_EQ(scale.PointToLogical(c.Height - 1), 372);
  }
}

} // namespace
