// Geometry of a stroke: distances, the resampling spacing, midpoint densification, resampling
// at a fixed arc-length spacing, path length, the straightness test and the key hit test.
// Plain IEEE double arithmetic with a fixed order of operations; run them under
// TFloatingPointModes when the results must be reproducible to the last bit. Nothing here keeps
// state between calls or reports errors.
#pragma once

#include <cstdint>
#include <span>

#include "keyboard/Keyboard.h"
#include "keyboard/PathTypes.h"

namespace glidra {

// sqrt((b.X - a.X)^2 + (b.Y - a.Y)^2); Time is ignored.
double PointDistance(const TPathPoint& a, const TPathPoint& b);

// The diagonal of the points' bounding box divided by 40; 0 when all points coincide. NaN
// coordinates are left out of the box; 0 for no points.
double ResampleSpacing(std::span<const TPathPoint> points);

// n points become 2n - 1: the midpoint (X, Y and Time) is put between every two neighbours.
// No points stay no points.
void Densify(TPoints& points);

// Replaces points by samples every spacing pixels along the stroke, starting with its first
// point; X, Y and Time of a sample are interpolated linearly. The tail shorter than spacing,
// and with it the last point, is dropped. A spacing that is not positive leaves the first point
// alone, as do points that all coincide. Where the coordinates are so large that a step of
// spacing no longer moves a sample, the rest of that segment is skipped. Linear in the number
// of input and output points; the output has about PathLength / spacing points. No points
// stay no points.
void Resample(TPoints& points, double spacing);
// As Resample, reading the points where they lie instead of replacing them.
TPoints Resampled(std::span<const TPathPoint> points, double spacing);

// Sum of PointDistance(points[k], points[k + 1]) for k = from ... to - 1, added in that order;
// 0 when to <= from. REQUIRES: 0 <= from, to < points.size().
double PathLength(const TPoints& points, int32_t from, int32_t to);

// True when PointDistance(points[from], points[to]) / PathLength(from, to) > ratio; false for a
// path length of at most 1e-18. REQUIRES: as PathLength.
bool IsLine(const TPoints& points, int32_t from, int32_t to, double ratio);

// Index of the first key whose closed rectangle holds (x, y), or -1.
int32_t KeyAt(const TGlidraLayoutDataKeys& keys, double x, double y);

} // namespace glidra
