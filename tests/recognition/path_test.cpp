/*
 * Tests the stroke geometry helpers: point distance, the resampling spacing, Densify, Resample,
 * path length, the straightness test IsLine, and KeyAt, which finds the key under a point.
 */
#include <gtest/gtest.h>

#include <vector>

#include "recognition/Path.h"

using namespace glidra;

namespace {

struct TResampleCase {
  const char* Name;
  TPoints Input;
  double Spacing;
  TPoints Expected;
};

// Compares exactly, Time included, so any rounding difference fails.
bool SamePoints(const TPoints& a, const TPoints& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].X != b[i].X || a[i].Y != b[i].Y || a[i].Time != b[i].Time) return false;
  }
  return true;
}

TEST(PathTest, PointDistanceIgnoresTime) {
  EXPECT_EQ(PointDistance({1, 2, 0}, {4, 6, 9}), 5.0);
  EXPECT_EQ(PointDistance({4, 6, 0}, {1, 2, 0}), 5.0);
}

// The bounding box runs 100..400 by 50..450, which is 300 × 400 with a diagonal of 500, and 500 /
// 40 = 12.5. A NaN coordinate leaves the box unchanged, and coinciding points give 0.
TEST(PathTest, ResampleSpacingIsDiagonalOverForty) {
  EXPECT_EQ(ResampleSpacing(TPoints{{100, 50, 0}, {250, 450, 0}, {400, 200, 0}}), 12.5);
  EXPECT_EQ(ResampleSpacing(TPoints{{7, 7, 0}, {7, 7, 1}}), 0.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(ResampleSpacing(TPoints{{0, 0, 0}, {nan, 5, 0}, {300, 400, 0}}), 12.5);
}

// A midpoint, with its time, goes between each pair of neighbours, so n points become 2n − 1. A
// single point stays as it is.
TEST(PathTest, DensifyPutsMidpointsBetweenNeighbours) {
  TPoints points{{0, 0, 0}, {10, 0, 0.1}, {10, 10, 0.2}};
  Densify(points);
  const TPoints expected{
      {0, 0, 0}, {5, 0, 0.05}, {10, 0, 0.1}, {10, 5, (0.1 + 0.2) * 0.5}, {10, 10, 0.2}};
  EXPECT_TRUE(SamePoints(points, expected));
  TPoints one{{3, 4, 0}};
  Densify(one);
  EXPECT_TRUE(SamePoints(one, {{3, 4, 0}}));
}

// Samples start at the first point and follow the path every Spacing pixels, so the end is kept
// only when it lies on a whole multiple: 10 with spacing 3 gives 0, 3, 6, 9. Across a corner the
// remaining distance carries on, 2 pixels to (2, 0) and then 1 more up to (2, 1). A spacing that
// is not positive, or longer than the stroke, keeps only the first point.
TEST(PathTest, Resample) {
  const std::vector<TResampleCase> cases = {
      {"end point dropped",
       {{0, 0, 0}, {10, 0, 0}},
       3,
       {{0, 0, 0}, {3, 0, 0}, {6, 0, 0}, {9, 0, 0}}},
      {"spacing longer than stroke", {{0, 0, 0}, {10, 0, 1}}, 11, {{0, 0, 0}}},
      {"time interpolated", {{0, 0, 0}, {0, 10, 1}}, 5, {{0, 0, 0}, {0, 5, 0.5}, {0, 10, 1}}},
      {"distance carried over a corner",
       {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}},
       3,
       {{0, 0, 0}, {2, 1, 0}, {2, 4, 0}}},
      {"coinciding points", {{5, 5, 0}, {5, 5, 1}, {5, 5, 2}}, 0, {{5, 5, 0}}},
      {"non-positive spacing", {{0, 0, 0}, {10, 0, 1}}, 0, {{0, 0, 0}}},
      {"negative spacing", {{0, 0, 0}, {10, 0, 1}}, -1, {{0, 0, 0}}},
      // A step of 1.6 pixels is lost in rounding at 1e17 (one unit there is 16).
      {"step below rounding", {{1e17, 0, 0}, {1e17 + 64, 0, 1}}, 1.6, {{1e17, 0, 0}}},
  };
  for (const TResampleCase& c : cases) {
    TPoints points = c.Input;
    Resample(points, c.Spacing);
    EXPECT_TRUE(SamePoints(points, c.Expected)) << c.Name << ": got " << points.size();
  }
}

TEST(PathTest, ResampleKeepsEmittedPointAsNextSegmentStart) {
  // Spacing 4 along (0, 0) -> (10, 0) -> (10, 10): a sample every 4 pixels of the stroke,
  // across the corner, up to the end point, which lies on a whole multiple.
  TPoints points{{0, 0, 0}, {10, 0, 1}, {10, 10, 2}};
  // The fourth sample lies 12 pixels along the path, 10 to the corner and 2 up, at time 1 + 2 / 10
  // = 1.2.
  Resample(points, 4);
  ASSERT_EQ(points.size(), 6u);
  EXPECT_EQ(points[2].X, 8);
  EXPECT_EQ(points[3].X, 10);
  EXPECT_DOUBLE_EQ(points[3].Y, 2);
  EXPECT_DOUBLE_EQ(points[3].Time, 1.2);
  EXPECT_DOUBLE_EQ(points[4].Y, 6);
  EXPECT_DOUBLE_EQ(points[5].Y, 10);
}

// PathLength sums the segments from the first index to the second and gives 0 when they are
// reversed. IsLine holds when the straight distance between the ends, divided by that length,
// reaches the ratio. A straight run passes every ratio, while a single index or a zero length
// fails.
TEST(PathTest, PathLengthAndIsLine) {
  const TPoints line{{0, 0, 0}, {3, 4, 0}, {6, 8, 0}, {9, 12, 0}};
  EXPECT_EQ(PathLength(line, 0, 3), 15.0);
  EXPECT_EQ(PathLength(line, 2, 1), 0.0);
  for (const double ratio : {0.95, 0.974, 0.98, 0.985}) EXPECT_TRUE(IsLine(line, 0, 3, ratio));
  EXPECT_FALSE(IsLine(line, 1, 1, 0.5));
  EXPECT_FALSE(IsLine({{2, 2, 0}, {2, 2, 1}}, 0, 1, 0.5));
  const TPoints ell{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  EXPECT_FALSE(IsLine(ell, 0, 2, 0.95)); // sqrt(200) / 20 = 0.707
  EXPECT_TRUE(IsLine(ell, 0, 2, 0.7));
}

// Bounds are inclusive on every side. Where rectangles overlap, as at (7, 5), the lower index
// wins. A point outside all keys, a NaN coordinate or an empty key list gives −1.
TEST(PathTest, KeyAtOnBoundsAndOverlaps) {
  TGlidraLayoutDataKeys keys(2);
  keys[0].Left = 0, keys[0].Top = 0, keys[0].Right = 10, keys[0].Bottom = 10;
  keys[1].Left = 5, keys[1].Top = 0, keys[1].Right = 20, keys[1].Bottom = 10;
  struct {
    double X, Y;
    int32_t Key;
  } const cases[] = {{10, 10, 0}, {0, 0, 0},      {7, 5, 0},      {10.5, 5, 1},
                     {20, 10, 1}, {20.01, 5, -1}, {5, -0.01, -1}, {5, 10.01, -1}};
  for (const auto& c : cases) EXPECT_EQ(KeyAt(keys, c.X, c.Y), c.Key) << c.X << "," << c.Y;
  EXPECT_EQ(KeyAt({}, 0, 0), -1);
  EXPECT_EQ(KeyAt(keys, std::numeric_limits<double>::quiet_NaN(), 5), -1);
}

} // namespace
