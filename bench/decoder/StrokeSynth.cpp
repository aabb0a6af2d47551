#include "bench/decoder/StrokeSynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace glidra::synth {

namespace {

uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t Rotate(uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

} // namespace

TRandom::TRandom(uint64_t seed) {
  for (uint64_t& s : State) s = SplitMix(seed);
}

uint64_t TRandom::Next() { // xoshiro256**
  const uint64_t result = Rotate(State[1] * 5, 7) * 9;
  const uint64_t t = State[1] << 17;
  State[2] ^= State[0];
  State[3] ^= State[1];
  State[1] ^= State[2];
  State[0] ^= State[3];
  State[2] ^= t;
  State[3] = Rotate(State[3], 45);
  return result;
}

double TRandom::Uniform() {
  return static_cast<double>(Next() >> 11) * 0x1.0p-53;
}

double TRandom::Normal() { // Box-Muller
  const double u = 1 - Uniform();
  const double v = Uniform();
  return std::sqrt(-2 * std::log(u)) * std::cos(2 * std::numbers::pi * v);
}

TGlidraPath SynthesiseStroke(const std::vector<TPathPoint>& centres, double keyWidth,
                             const TSynthOptions& options, TRandom& random) {
  TGlidraPath path;
  if (centres.empty()) return path;
  const double spread = options.Noise * keyWidth;
  std::vector<TPathPoint> via;
  for (const TPathPoint& c : centres)
    via.push_back({c.X + spread * random.Normal(), c.Y + spread * random.Normal(), 0});

  double time = 0;
  const auto add = [&](double x, double y) {
    const TPathPoint p{std::round(x), std::round(y), time};
    if (!path.Points.empty() && path.Points.back().X == p.X && path.Points.back().Y == p.Y) return;
    path.Points.push_back(p);
  };
  add(via[0].X, via[0].Y);
  double nextEvent = random.Uniform(0.008, 0.012);
  for (size_t i = 1; i < via.size(); ++i) {
    const TPathPoint a = via[i - 1], b = via[i];
    const double dx = b.X - a.X, dy = b.Y - a.Y;
    const double chord = std::hypot(dx, dy);
    // The control point of a quadratic curve whose midpoint lies `bow` off the chord.
    const double bow = options.Bow * spread * random.Normal();
    const double nx = chord > 0 ? -dy / chord : 0, ny = chord > 0 ? dx / chord : 0;
    const TPathPoint control{(a.X + b.X) / 2 + 2 * bow * nx, (a.Y + b.Y) / 2 + 2 * bow * ny, 0};
    const double duration =
        std::max(0.02, chord / random.Uniform(options.MinSpeed, options.MaxSpeed));
    const double start = time;
    for (; nextEvent <= start + duration; nextEvent += random.Uniform(0.008, 0.012)) {
      // Minimum-jerk progress: slow at the via points, fastest in between.
      const double tau = (nextEvent - start) / duration;
      const double u = tau * tau * tau * (10 - 15 * tau + 6 * tau * tau);
      time = nextEvent;
      add((1 - u) * (1 - u) * a.X + 2 * u * (1 - u) * control.X + u * u * b.X,
          (1 - u) * (1 - u) * a.Y + 2 * u * (1 - u) * control.Y + u * u * b.Y);
    }
    time = start + duration;
    add(b.X, b.Y);
    if (i + 1 < via.size() && random.Uniform() < options.PauseChance) {
      time += random.Uniform(options.MinPause, options.MaxPause);
      nextEvent = time + random.Uniform(0.008, 0.012);
    }
  }
  path.Count = static_cast<int32_t>(path.Points.size());
  return path;
}

} // namespace glidra::synth
