// The corner finder: reduces a stroke to the samples where it starts, bends sharply, pauses
// (neighbouring samples more than 0.25 s apart) and ends. Run it under TFloatingPointModes for
// reproducible results.
#pragma once

#include <cstdint>
#include <span>

#include "keyboard/Keyboard.h"
#include "keyboard/PathTypes.h"

namespace glidra {

// The corner points of a stroke in stroke order, each a copy of a sample of the stroke
// resampled at ResampleSpacing (X, Y and interpolated Time): its first sample, its last
// resampled sample and the corners in between, with corners closer than 3 pixels or on the same
// key of keys merged. points is not changed; a stroke whose points all coincide gives its first
// point alone and no points give no corners. Never fails; NaN and infinite coordinates give
// meaningless corners but the call still ends.
TPoints FindCorners(std::span<const TPathPoint> points, const TGlidraLayoutDataKeys& keys);

// Sum of the values added front to back, divided by their number; 0 for none.
double Mean(std::span<const double> values);

// With q = (b - a) / 4 truncated toward zero: the index k in a + q ... b - q - 1 with the
// smallest straws[k], the first on ties; 0 when that range is empty.
// REQUIRES: the range lies inside straws.
int32_t HalfwayCorner(std::span<const double> straws, int32_t a, int32_t b);

} // namespace glidra
