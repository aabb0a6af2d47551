/*
 * Tests corner finding on strokes. Mean averages a list, and HalfwayCorner picks an index from a
 * list of straw values. FindCorners returns the stroke's first sample, its bends and pauses, and
 * its last resampled point, all in time order. The Corners helper runs FindCorners inside a
 * TFloatingPointModes scope; when it is given keys, corners that fall inside one key can merge.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "recognition/Corners.h"
#include "recognition/FloatingPointModes.h"
#include "recognition/Path.h"
#include "stroke.h"

using namespace glidra;
using glidra::testing::TStroke;

namespace {

// The modes object lives for the whole call, so FindCorners runs under the settings that object
// sets rather than the test process's. An empty key list gives no merging.
TPoints Corners(const TPoints& points, const TGlidraLayoutDataKeys& keys = {}) {
  const TFloatingPointModes modes;
  return FindCorners(points, keys);
}

TEST(CornersTest, MeanAddsFrontToBack) {
  // The mean of an empty list is 0, not a division by zero.
  EXPECT_EQ(Mean({}), 0.0);
  EXPECT_EQ(Mean(std::vector<double>{1, 2, 3, 4}), 2.5);
  // 1e16 + 1 + 1 loses both ones front to back; back to front would keep them.
  EXPECT_EQ(Mean(std::vector<double>{1e16, 1, 1}), 1e16 / 3);
}

// The search covers indices from A + q up to, but not including, B − q, where q = (B − A) / 4
// rounded down. It returns the index of the smallest straw, the first of equal ones, and returns 0
// when A ≥ B. For (0, 8), straws[6] = 0.5 lies outside the range, so it loses to the 1 at index 3.
TEST(CornersTest, HalfwayCornerSearchesTheMiddleHalf) {
  const std::vector<double> straws{0, 9, 3, 1, 1, 2, 0.5, 7, 0};
  struct {
    int32_t A, B, Expected;
  } const cases[] = {
      {0, 8, 3}, // q = 2: 2 ... 5, the first of two equal minima
      {0, 4, 2}, // q = 1: 1 ... 2
      {2, 3, 2}, // q = 0: 2 ... 2
      {5, 5, 0}, // empty range
      {6, 5, 0}, // empty range
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HalfwayCorner(straws, c.A, c.B), c.Expected) << c.A << ", " << c.B;
  }
}

// The first corner is the first sample exactly. The last corner is a resampled point, which can
// stop up to one spacing short of the end, hence the tolerance.
TEST(CornersTest, StraightStrokeGivesItsEnds) {
  for (const TPoints& stroke :
       {TStroke(0, 0).To(300, 0).Points, TStroke(10, 20).To(300, 150, 300).Points}) {
    const TPoints corners = Corners(stroke);
    ASSERT_EQ(corners.size(), 2u);
    EXPECT_EQ(corners[0].X, stroke.front().X);
    EXPECT_EQ(corners[0].Y, stroke.front().Y);
    EXPECT_NEAR(corners[1].X, stroke.back().X, 12);
    EXPECT_NEAR(corners[1].Y, stroke.back().Y, 12);
  }
}

TEST(CornersTest, LShapeGivesStartBendAndLastSample) {
  const TPoints corners = Corners(TStroke(0, 0).To(200, 0).To(200, 200).Points);
  ASSERT_EQ(corners.size(), 3u);
  EXPECT_EQ(corners[0].X, 0);
  EXPECT_EQ(corners[0].Y, 0);
  EXPECT_NEAR(corners[1].X, 200, 4);
  EXPECT_NEAR(corners[1].Y, 0, 4);
  // Spacing 282.8 / 40 = 7.07: the last whole multiple lies 4 pixels short of the end.
  EXPECT_EQ(corners[2].X, 200);
  EXPECT_NEAR(corners[2].Y, 196, 0.1);
}

TEST(CornersTest, PauseOnStraightStrokeStaysACornerInStrokeOrder) {
  const TPoints corners = Corners(TStroke(0, 0).To(100, 0).Rest(0.5).To(200, 0).Points);
  // The samples on both sides of the rest are pause corners; found after the end sample, they
  // are sorted into place.
  ASSERT_EQ(corners.size(), 4u);
  EXPECT_EQ(corners[1].X, 100);
  EXPECT_EQ(corners[2].X, 105);
  for (size_t i = 1; i < corners.size(); ++i) EXPECT_LT(corners[i - 1].Time, corners[i].Time);

  // A rest of 0.2 is too short to count as a pause, leaving only the two ends.
  EXPECT_EQ(Corners(TStroke(0, 0).To(100, 0).Rest(0.2).To(200, 0).Points).size(), 2u);
}

// The wiggle from (125, 0) through (110, 6) to (125, 12) lies inside key 0's rectangle. Without
// keys it gives two middle corners; with the key it gives one, which lies in key 0.
TEST(CornersTest, WiggleInsideOneKeyMergesIntoOneCorner) {
  TGlidraLayoutDataKeys keys(1);
  keys[0].Left = 100, keys[0].Right = 140, keys[0].Top = -20, keys[0].Bottom = 20;
  const TPoints stroke = TStroke(0, 0).To(125, 0).To(110, 6).To(125, 12).To(250, 12).Points;
  EXPECT_EQ(Corners(stroke).size(), 4u);
  const TPoints merged = Corners(stroke, keys);
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(KeyAt(keys, merged[1].X, merged[1].Y), 0);
}

// Coinciding samples give one corner, a single sample gives one, and no samples give none.
// Infinite, NaN and huge coordinates only have to give a bounded result without failing.
TEST(CornersTest, DegenerateStrokes) {
  const TPoints same = Corners({{5, 6, 0}, {5, 6, 0.1}, {5, 6, 0.2}, {5, 6, 0.3}});
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(same[0].X, 5);
  EXPECT_EQ(Corners({{1, 2, 0}}).size(), 1u);
  EXPECT_TRUE(Corners({}).empty());

  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const TPoints& damaged : std::vector<TPoints>{
           {{0, 0, 0}, {inf, 0, 0.1}, {5, 5, 0.2}, {9, 1, 0.3}},
           {{nan, 0, 0}, {1, nan, 0.1}, {5, 5, nan}, {9, 1, 0.3}},
           {{-1e300, 1e300, 0}, {1e300, -1e300, 1e300}, {0, 0, -1e300}, {1e-300, 0, 0.3}},
           {{1e17, 0, 0}, {1e17 + 64, 0, 0.1}, {1e17, 32, 0.2}, {1e17 + 1, 0, 0.3}}}) {
    const TPoints corners = Corners(damaged);
    EXPECT_LE(corners.size(), 200u);
  }
}

} // namespace
