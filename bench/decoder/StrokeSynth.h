// Synthetic gesture strokes for measuring decoders: a polyline through noisy via points near
// the centres of a word's keys, drawn with a bell-shaped speed profile on each segment, slightly
// bowed segments, pauses at some turns, and captured as the window captures the mouse (whole
// pixels, one event every 8 to 12 ms, a point only when the pixel changes).
#pragma once

#include <cstdint>
#include <vector>

#include "keyboard/PathTypes.h"

namespace glidra::synth {

// A small, fast generator that gives the same numbers on every platform.
class TRandom {
public:
  explicit TRandom(uint64_t seed);
  uint64_t Next();
  double Uniform(); // [0, 1)
  double Uniform(double from, double to) { return from + (to - from) * Uniform(); }
  double Normal(); // mean 0, deviation 1

private:
  uint64_t State[4];
};

struct TSynthOptions {
  double Noise = 0;      // deviation of each via point from its key centre, in key widths
  double Bow = 0.5;      // deviation of a segment's midpoint from the chord, times Noise
  double MinSpeed = 500; // mean speed of a segment in pixels per second, drawn between these
  double MaxSpeed = 1400;
  double PauseChance = 0.25; // at each inner via point
  double MinPause = 0.05;    // seconds
  double MaxPause = 0.35;
};

// A stroke through points (pixel centres of the keys, in order), keyWidth pixels wide keys.
TGlidraPath SynthesiseStroke(const std::vector<TPathPoint>& centres, double keyWidth,
                             const TSynthOptions& options, TRandom& random);

} // namespace glidra::synth
