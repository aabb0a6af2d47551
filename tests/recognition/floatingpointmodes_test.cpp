// glibc on x86 only: traps through feenableexcept, precision through the x87 control word.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fenv.h>
#include <limits>
#include <memory>
#include <new>

#include "keyboard/Keyboard.h"
#include "recognition/Corners.h"
#include "recognition/FloatingPointModes.h"
#include "recognition/PathToKeys.h"
#include "stroke.h"

// Allocations fail while FailAllocations is set, so that an exception leaves SimplifyPath.
namespace {
// Read by the replaced operator new below. TearDown clears it, so a failing test cannot leave
// allocation broken.
bool FailAllocations = false;
}

// A zero-byte request still gets a unique pointer, through malloc(1).
void* operator new(std::size_t size) {
  if (FailAllocations) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// GCC takes the malloc inside the replaced operator new for a mismatch with these.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
  // Blocks come from malloc in the operator new above, so they are returned through free.
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

using namespace glidra;
using glidra::testing::TStroke;

namespace {

constexpr int Traps = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;
// Bits 8 and 9 of the x87 control word select the precision, and the value 00 means 24-bit single
// precision.
constexpr uint16_t PrecisionField = 0x0300;
constexpr uint16_t Precision24 = 0x0000;

// fnstcw stores the x87 control word; fldcw in SetX87Control loads one.
uint16_t X87Control() {
  uint16_t control = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(control));
  return control;
}

void SetX87Control(uint16_t control) {
  __asm__ __volatile__("fldcw %0" : : "m"(control));
}

// The caller's settings for every test: traps on, rounding upward, 24-bit x87 precision.
class FloatingPointModesTest : public ::testing::Test {
protected:
  // The layout is built before traps go on, so only the code under test runs with them. The x87
  // word is saved for TearDown.
  void SetUp() override {
    keyboard->SetLayout(DefaultLayout);
    keyboard->LayOutKeys(905, 369);
    DefaultControl = X87Control();
    SetX87Control(static_cast<uint16_t>((DefaultControl & ~PrecisionField) | Precision24));
    std::fesetround(FE_UPWARD);
    std::feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(Traps);
  }

  // This undoes SetUp. FailAllocations is cleared first, so nothing after a failed check is
  // refused memory.
  void TearDown() override {
    FailAllocations = false;
    fedisableexcept(FE_ALL_EXCEPT);
    std::fesetround(FE_TONEAREST);
    SetX87Control(DefaultControl);
  }

  // Read before anything else can touch the flags.
  void ExpectCallerSettings() {
    // Every value is taken before the first EXPECT_EQ, whose own work could raise flags.
    const int flags = std::fetestexcept(FE_ALL_EXCEPT);
    const int traps = fegetexcept();
    const int rounding = std::fegetround();
    const uint16_t precision = X87Control() & PrecisionField;
    EXPECT_EQ(flags, 0) << "flags raised inside leak out";
    EXPECT_EQ(traps, Traps);
    EXPECT_EQ(rounding, FE_UPWARD);
    EXPECT_EQ(precision, Precision24);
  }

  std::unique_ptr<TGlidraKeyboard> keyboard = std::make_unique<TGlidraKeyboard>();
  uint16_t DefaultControl = 0;
};

const double Inf = std::numeric_limits<double>::infinity();
// Resampling divides infinity by infinity and squares 1e300: invalid operation and overflow.
const TPoints Overflowing{{0, 0, 0}, {Inf, 0, 0.1}, {5, 5, 0.2}, {1e300, 1, 0.3}};

// With traps off, the stroke must first raise FE_INVALID in FindCorners, or the checks below would
// prove nothing. Then, with traps on, PathToKeys and SimplifyPath must finish without a trap.
// Afterwards flags, traps, rounding and precision must be as the caller set them.
TEST_F(FloatingPointModesTest, StrokeThatWouldTrapRunsWithoutTrapping) {
  fedisableexcept(FE_ALL_EXCEPT);
  (void)FindCorners(Overflowing, keyboard->LayoutData.Keys);
  ASSERT_NE(std::fetestexcept(FE_INVALID), 0) << "the stroke no longer raises what it should";
  std::feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(Traps);

  TGlidraPath path{Overflowing, 4};
  const std::string keys = PathToKeys(*keyboard, path);
  ExpectCallerSettings();
  SimplifyPath(*keyboard, path);
  ExpectCallerSettings();
  EXPECT_LE(keys.size(), 8u);
}

// For this stroke, upward and nearest rounding give different last corners. Inside a
// TFloatingPointModes scope the result must match the nearest one bit for bit. Afterwards the
// caller's upward rounding must be back.
TEST_F(FloatingPointModesTest, RecognitionRoundsToNearestWhateverTheCaller) {
  const TPoints stroke = TStroke(0, 0).To(437, 61).To(129, 300).To(901, 13).Points;
  fedisableexcept(FE_ALL_EXCEPT);
  const TPoints upward = FindCorners(stroke, {});
  std::fesetround(FE_TONEAREST);
  const TPoints nearest = FindCorners(stroke, {});
  std::fesetround(FE_UPWARD);
  ASSERT_NE(upward.back().Y, nearest.back().Y) << "the stroke does not show the rounding";

  std::feclearexcept(FE_ALL_EXCEPT);
  feenableexcept(Traps);
  TPoints guarded;
  {
    const TFloatingPointModes modes;
    guarded = FindCorners(stroke, {});
  }
  ExpectCallerSettings();
  ASSERT_EQ(guarded.size(), nearest.size());
  for (size_t i = 0; i < guarded.size(); ++i) {
    EXPECT_EQ(guarded[i].X, nearest[i].X);
    EXPECT_EQ(guarded[i].Y, nearest[i].Y);
    EXPECT_EQ(guarded[i].Time, nearest[i].Time);
  }
}

// This runs for a long stroke and for a one-point path. While allocation fails, SimplifyPath
// throws. The caller's settings must still come back, and the path must keep its Count, its number
// of points and its last point.
TEST_F(FloatingPointModesTest, ExceptionLeavingSimplifyPathRestoresSettingsAndPath) {
  for (const TGlidraPath& captured :
       {TStroke(100, 100).To(500, 200).Path(), TGlidraPath{{{100, 100, 0}}, 1}}) {
    TGlidraPath path = captured;
    std::feclearexcept(FE_ALL_EXCEPT); // building the stroke was inexact
    FailAllocations = true;
    EXPECT_THROW(SimplifyPath(*keyboard, path), std::bad_alloc);
    FailAllocations = false;
    ExpectCallerSettings();
    ASSERT_EQ(path.Count, captured.Count);
    ASSERT_EQ(path.Points.size(), captured.Points.size());
    EXPECT_EQ(path.Points.back().X, captured.Points.back().X);
  }
}

} // namespace
