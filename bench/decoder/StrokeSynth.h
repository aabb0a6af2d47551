// Synthetic gesture strokes for measuring decoders.
//
// SynthesiseStroke (the first generator, kept for comparison): a polyline through noisy via
// points near the centres of a word's keys, drawn with a bell-shaped speed profile on each
// segment, slightly bowed segments, pauses at some turns, and captured as the window captures
// the mouse (whole pixels, one event every 8 to 12 ms, a point only when the pixel changes).
//
// SynthesiseHumanStroke: a model of a finger's stroke (docs/DECODER.md). Each movement from one
// letter to the next is a minimum-jerk submovement; the next one starts before the previous
// one ends, so that the superposed movement cuts the corner and never stops there. Where the
// finger lands, where it lifts (early or late along the last movement), how near it passes the
// inner letters, how fast it goes and how often it is sampled follow measured human strokes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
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

// The human model's parameters: offsets in key widths (x) and key heights (y), times in seconds.
struct THumanOptions {
  // Where the finger lands, from the first letter's centre (normal distributions).
  double StartMeanX = 0.03, StartSdX = 0.29, StartMeanY = 0.08, StartSdY = 0.15;
  // Where it lifts, from the last letter's centre: early or late along the last movement
  // (EndAlongSd, key widths; in a fraction EndLiftChance of strokes EndLiftSd), plus an offset
  // in x and y.
  double EndAlongMean = 0.0, EndAlongSd = 0.20, EndLiftChance = 0.30, EndLiftSd = 0.85;
  double EndMeanX = 0.06, EndSdX = 0.20, EndMeanY = 0.12, EndSdY = 0.14;
  // The aim point of each inner letter: near its centre, now and then further off.
  double InnerSd = 0.17, InnerWideChance = 0.20, InnerWideSd = 0.40;
  // The next submovement starts when this fraction of the current one is left (uniform).
  double MinOverlap = 0.0, MaxOverlap = 0.30;
  // Perpendicular bow of a submovement's middle, key widths (normal).
  double BowSd = 0.50;
  // Duration of a submovement: (BaseTime + PerKeyTime * distance in key widths) * tempo, the
  // tempo of a stroke log-normal around 1 with this deviation of its logarithm.
  double BaseTime = 0.17, PerKeyTime = 0.045, TempoSd = 0.55;
  // A rest at an inner letter, now and then.
  double PauseChance = 0.05, MaxPause = 0.25;
  // Sampling: one event every MinInterval to MaxInterval, each off by Jitter pixels (normal).
  double MinInterval = 0.016, MaxInterval = 0.025, Jitter = 0.7;
};

// "name value" lines, one per parameter; Parse accepts what Format writes, each parameter
// optional (the default stays), and throws std::runtime_error naming the line of a bad one.
std::string FormatHumanOptions(const THumanOptions& options);
THumanOptions ParseHumanOptions(std::string_view text);

// A human-like stroke through the pixel centres of a word's keys, on keys keyWidth x keyHeight
// pixels large.
TGlidraPath SynthesiseHumanStroke(const std::vector<TPathPoint>& centres, double keyWidth,
                                  double keyHeight, const THumanOptions& options, TRandom& random);

} // namespace glidra::synth
