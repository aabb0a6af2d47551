// The types that carry a drawn stroke: pixel positions in the keyboard area (x right, y down)
// and seconds since the stroke began.
#pragma once

#include <cstdint>
#include <vector>

namespace glidra {

struct TPathPoint {
  double X = 0;
  double Y = 0;
  double Time = 0;
};

using TGlidraPathPoints = std::vector<TPathPoint>;

// A captured stroke. Only the first Count elements of Points are in use; the rest is spare
// capacity kept between strokes. INVARIANT: 0 <= Count <= Points.size(). Copies own their points.
struct TGlidraPath {
  TGlidraPathPoints Points;
  int32_t Count = 0;
};

// The recogniser's working array; its size is always exactly its number of points.
using TPoints = std::vector<TPathPoint>;

} // namespace glidra
