/*
 * Plain-plane geometry over stroke samples: every other function builds on PointDistance,
 * ResampleSpacing derives a spacing from the bounding box, Densify and Resampled build new point
 * lists, and PathLength, IsLine and KeyAt answer queries over an existing one. Resample hands its
 * input to Resampled and replaces it with the result.
 */
#include "recognition/Path.h"

#include <cmath>
#include <limits>

namespace glidra {

double PointDistance(const TPathPoint& a, const TPathPoint& b) {
  const double dx = b.X - a.X;
  const double dy = b.Y - a.Y;
  return std::sqrt(dx * dx + dy * dy);
}

double ResampleSpacing(std::span<const TPathPoint> points) {
  if (points.empty()) return 0;
  constexpr double infinity = std::numeric_limits<double>::infinity();
  // A NaN coordinate fails every comparison, so it never moves a bound. For points (0, 0) and (30,
  // 40) the box is 30 by 40, its diagonal 50 and the spacing 1.25.
  double minX = infinity, maxX = -infinity, minY = infinity, maxY = -infinity;
  for (const TPathPoint& p : points) {
    if (p.X < minX) minX = p.X;
    if (p.X > maxX) maxX = p.X;
    if (p.Y < minY) minY = p.Y;
    if (p.Y > maxY) maxY = p.Y;
  }
  const double width = maxX - minX;
  const double height = maxY - minY;
  return std::sqrt(width * width + height * height) / 40;
}

void Densify(TPoints& points) {
  if (points.empty()) return;
  TPoints dense;
  // The empty case has returned already, so size() * 2 - 1 cannot wrap round in size_t.
  dense.reserve(points.size() * 2 - 1);
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const TPathPoint& a = points[i];
    const TPathPoint& b = points[i + 1];
    dense.push_back(a);
    dense.push_back({(a.X + b.X) * 0.5, (a.Y + b.Y) * 0.5, (a.Time + b.Time) * 0.5});
  }
  dense.push_back(points.back());
  points = std::move(dense);
}

void Resample(TPoints& points, double spacing) {
  if (points.empty()) return;
  points = Resampled(points, spacing);
}

TPoints Resampled(std::span<const TPathPoint> points, double spacing) {
  if (points.empty()) return {};
  TPoints out;
  out.push_back(points.front());
  // Written as !(spacing > 0) so that a NaN spacing also returns the first point alone.
  if (!(spacing > 0)) return out;
  // An emitted sample becomes the start of the next segment. Rather than inserting it into a
  // working copy (quadratic), it is kept as the segment's start while i still names its end.
  TPathPoint previous = points.front();
  double travelled = 0;
  size_t i = 1;
  while (i < points.size()) {
    const TPathPoint& next = points[i];
    const double d = PointDistance(previous, next);
    // Example with spacing 10 along x from 0 to 25: t = 0.4 emits 10, then from 10 t = 10/15 emits
    // 20, then 5 < 10 is carried in travelled and previous moves to 25.
    if (travelled + d >= spacing) {
      // Dividing by a near-zero d would give a huge or infinite t. The point becomes the new start
      // instead, and the distance counted so far is dropped.
      if (d < 1e-18) {
        travelled = 0;
        previous = next;
        ++i;
        continue;
      }
      const double t = (spacing - travelled) / d;
      const TPathPoint q{previous.X + (next.X - previous.X) * t,
                         previous.Y + (next.Y - previous.Y) * t,
                         previous.Time + (next.Time - previous.Time) * t};
      if (travelled == 0 && q.X == previous.X && q.Y == previous.Y) {
        // Rounding swallowed the whole step; every further step would repeat it for ever.
        previous = next;
        ++i;
        continue;
      }
      out.push_back(q);
      previous = q;
      travelled = 0;
    } else {
      travelled = travelled + d;
      previous = next;
      ++i;
    }
  }
  return out;
}

double PathLength(const TPoints& points, int32_t from, int32_t to) {
  double length = 0;
  // When to <= from the loop does not run and the length stays 0.
  for (int32_t k = from; k < to; ++k) {
    length += PointDistance(points[static_cast<size_t>(k)], points[static_cast<size_t>(k) + 1]);
  }
  return length;
}

bool IsLine(const TPoints& points, int32_t from, int32_t to, double ratio) {
  const double length = PathLength(points, from, to);
  // Keeps the division below away from zero when all points from ... to coincide.
  if (length <= 1e-18) return false;
  return PointDistance(points[static_cast<size_t>(from)], points[static_cast<size_t>(to)]) /
             length >
         ratio;
}

int32_t KeyAt(const TGlidraLayoutDataKeys& keys, double x, double y) {
  // Edges are inclusive and the first match wins, so a point on an edge shared by two keys goes to
  // the lower index.
  for (size_t k = 0; k < keys.size(); ++k) {
    const TGlidraKey& key = keys[k];
    if (key.Left <= x && x <= key.Right && key.Top <= y && y <= key.Bottom) {
      return static_cast<int32_t>(k);
    }
  }
  return -1;
}

} // namespace glidra
