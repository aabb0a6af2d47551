#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "recognition/PathToKeys.h"

#include "recognition/Corners.h"
#include "recognition/FloatingPointModes.h"
#include "recognition/Path.h"
#include "text/UTF8.h"

namespace glidra {

namespace {

// Collects the keys of the simplified path, never the same key twice in a row.
class TSnapper {
public:
  explicit TSnapper(const TGlidraLayoutDataKeys& keys) : Keys(keys) {}

  // Appends the centre of the key under (X, Y), or of the key with the nearest centre when no
  // key holds the point. A point with no finite distance to any key (NaN or infinite) has no
  // nearest key and adds nothing.
  void SnapPoint(double X, double Y) {
    int32_t k = KeyAt(Keys, X, Y);
    if (k == -1) {
      const TPathPoint point{X, Y, 0};
      double best = std::numeric_limits<double>::infinity();
      for (size_t i = 0; i < Keys.size(); ++i) {
        const double distance = PointDistance(point, {Keys[i].X, Keys[i].Y, 0});
        if (distance < best) {
          best = distance;
          k = static_cast<int32_t>(i);
        }
      }
    }
    if (k == LastKey) return;
    LastKey = k;
    if (k == -1) return;
    const TGlidraKey& key = Keys[static_cast<size_t>(k)];
    Result.push_back({key.X, key.Y, 0});
  }

  TGlidraPathPoints Result;

private:
  const TGlidraLayoutDataKeys& Keys;
  int32_t LastKey = -1;
};

// The simplified points of path: the centres of the keys at its corners. The captured points
// are read where they lie.
TGlidraPathPoints Simplified(const TGlidraPath& path, const TGlidraLayoutDataKeys& keys) {
  const TFloatingPointModes modes;
  TSnapper snapper(keys);
  // A Count outside 0 ... Points.size() is taken as the nearest value inside.
  const auto count = static_cast<size_t>(
      std::clamp<int64_t>(path.Count, 0, static_cast<int64_t>(path.Points.size())));
  const std::span<const TPathPoint> captured(path.Points.data(), count);
  if (count < 3) {
    for (const TPathPoint& p : captured) snapper.SnapPoint(p.X, p.Y);
  } else {
    // The corner finder is given at least 4 points: a 3-point stroke is densified to 5.
    TPoints dense;
    if (count == 3) {
      dense.assign(captured.begin(), captured.end());
      Densify(dense);
    }
    for (const TPathPoint& corner : FindCorners(dense.empty() ? captured : dense, keys)) {
      snapper.SnapPoint(corner.X, corner.Y);
    }
  }
  return std::move(snapper.Result);
}

} // namespace

void SimplifyPath(const TGlidraKeyboard& keyboard, TGlidraPath& path) {
  // Replaced only at the end, so an exception leaves the caller's path as it was.
  path.Points = Simplified(path, keyboard.LayoutData.Keys);
  path.Count = static_cast<int32_t>(path.Points.size());
}

std::string PathToKeys(const TGlidraKeyboard& keyboard, const TGlidraPath& path) {
  // Simplified reads the path without changing it: no copy of the caller's path is needed.
  const TGlidraLayoutDataKeys& keys = keyboard.LayoutData.Keys;
  const TGlidraPathPoints simplified = Simplified(path, keys);
  std::string text;
  int32_t last = -1;
  for (const TPathPoint& p : simplified) {
    const int32_t k = KeyAt(keys, p.X, p.Y);
    if (k == last) continue;
    last = k;
    if (k >= 0) AppendCodePointUTF8(text, keys[static_cast<size_t>(k)].CodePoint);
  }
  return text;
}

} // namespace glidra
