// The portable <cfenv> fallback, built here on its own; the traps are set through glibc.
#include <gtest/gtest.h>

#include <fenv.h>
#include <limits>
#include <stdexcept>

#include "recognition/FloatingPointModes.h"

using namespace glidra;

namespace {

constexpr int Traps = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;

// The volatile read stops the compiler from working out the quotient ahead of time, so the
// division runs under the run-time settings.
double Divide(double a, double b) {
  volatile double x = a;
  return x / b;
}

// Inside the scope, traps are off and rounding is to nearest, so 1 / 0 and 0 / 0 give infinity and
// NaN without a trap. Leaving by exception brings back the caller's traps and rounding, with no
// flag raised.
TEST(FloatingPointModesGenericTest, MasksTrapsRoundsToNearestAndRestores) {
  std::fesetround(FE_DOWNWARD);
  std::feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(Traps);
  try {
    const TFloatingPointModes modes;
    EXPECT_EQ(fegetexcept(), 0);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(Divide(1, 0), std::numeric_limits<double>::infinity());
    EXPECT_NE(Divide(0, 0), Divide(0, 0));
    throw std::runtime_error("leaving");
  } catch (const std::runtime_error&) {
  }
  // These are read before the next lines reset the environment for later tests.
  const int flags = std::fetestexcept(FE_ALL_EXCEPT);
  const int traps = fegetexcept();
  const int rounding = std::fegetround();
  fedisableexcept(FE_ALL_EXCEPT);
  std::fesetround(FE_TONEAREST);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(traps, Traps);
  EXPECT_EQ(rounding, FE_DOWNWARD);
}

} // namespace
