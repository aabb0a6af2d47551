// Builds strokes the way the keyboard window captures them: whole pixels, one mouse event
// every few milliseconds, a point only when the pixel changes, times in seconds.
#pragma once

#include <cmath>

#include "keyboard/PathTypes.h"

namespace glidra::testing {

class TStroke {
public:
  // interval: seconds between mouse events.
  TStroke(double x, double y, double interval = 0.01) : Interval(interval) { Add(x, y); }

  // Moves straight to (x, y) at speed pixels per second.
  TStroke& To(double x, double y, double speed = 600) {
    const double length = std::hypot(x - X, y - Y);
    const int steps = std::max(1, static_cast<int>(std::ceil(length / (speed * Interval))));
    const double fromX = X, fromY = Y;
    for (int i = 1; i <= steps; ++i) {
      Time += Interval;
      Add(fromX + (x - fromX) * i / steps, fromY + (y - fromY) * i / steps);
    }
    return *this;
  }

  // The pointer rests: no events, only time passes.
  TStroke& Rest(double seconds) {
    Time += seconds;
    return *this;
  }

  // As captured: spare capacity beyond Count, as the window keeps it.
  TGlidraPath Path() const {
    TGlidraPath path{Points, static_cast<int32_t>(Points.size())};
    path.Points.resize(Points.size() + 17, TPathPoint{-1, -1, -1});
    return path;
  }

  TPoints Points;

private:
  void Add(double x, double y) {
    X = x;
    Y = y;
    const TPathPoint p{std::round(x), std::round(y), Time};
    if (!Points.empty() && Points.back().X == p.X && Points.back().Y == p.Y) return;
    Points.push_back(p);
  }

  double Interval;
  double Time = 0;
  double X = 0;
  double Y = 0;
};

} // namespace glidra::testing
