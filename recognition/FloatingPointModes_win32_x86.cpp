// Windows on x86 (mingw-w64): its <cfenv> neither masks the SSE traps in feholdexcept nor puts
// the SSE flags back in fesetenv, so both control registers are saved and set directly. Doubles
// are computed in SSE; the x87 unit is set up alike for long doubles.
#include "recognition/FloatingPointModes.h"

#include <xmmintrin.h>

#include <cstring>

namespace glidra {

namespace {

constexpr uint16_t X87Masks = 0x003F;       // every exception, the denormal one included
constexpr uint16_t X87ModeFields = 0x0F00;  // precision and rounding
constexpr uint16_t X87Precision53 = 0x0200; // round to nearest: rounding field 0
constexpr uint32_t SseFlags = 0x003F;
constexpr uint32_t SseMasks = 0x1F80;    // every exception, the denormal one included
constexpr uint32_t SseRounding = 0x6000; // round to nearest: 0

static_assert(sizeof(std::fenv_t) >= 28, "room for the x87 environment");

} // namespace

void EnterRecognitionModes(TFloatingPointState& saved) {
  saved.SseControl = _mm_getcsr();
  // Stores control, status and tag words, and masks every x87 exception.
  __asm__ __volatile__("fnstenv %0" : "=m"(saved.Environment) : : "memory");
  std::memcpy(&saved.X87Control, &saved.Environment, sizeof saved.X87Control);
  const uint16_t x87 =
      static_cast<uint16_t>((saved.X87Control & ~X87ModeFields) | X87Masks | X87Precision53);
  __asm__ __volatile__("fldcw %0" : : "m"(x87) : "memory");
  _mm_setcsr(((saved.SseControl | SseMasks) & ~SseRounding) & ~SseFlags);
}

void LeaveRecognitionModes(const TFloatingPointState& saved) {
  // The saved words whole: modes, traps and the caller's flags; those raised inside are gone.
  _mm_setcsr(saved.SseControl);
  __asm__ __volatile__("fldenv %0" : : "m"(saved.Environment) : "memory");
}

} // namespace glidra
