// glibc on x86: the trap mask through glibc's fe*except extensions, rounding through <cfenv>,
// and the parts glibc leaves out (x87 precision, the denormal-operand trap on x87 and SSE)
// through the control registers themselves.
#include "recognition/FloatingPointModes.h"

#include <fenv.h>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace glidra {

namespace {

constexpr uint16_t X87DenormalMask = 0x0002;
constexpr uint16_t X87PrecisionField = 0x0300;
constexpr uint16_t X87Precision53 = 0x0200;
constexpr uint32_t SseDenormalMask = 0x0100;

uint16_t ReadX87Control() {
  uint16_t control = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(control) : : "memory");
  return control;
}

void WriteX87Control(uint16_t control) {
  __asm__ __volatile__("fldcw %0" : : "m"(control) : "memory");
}

uint32_t ReadSseControl() {
#if defined(__SSE__)
  return _mm_getcsr();
#else
  return 0;
#endif
}

void WriteSseControl([[maybe_unused]] uint32_t control) {
#if defined(__SSE__)
  _mm_setcsr(control);
#endif
}

} // namespace

void EnterRecognitionModes(TFloatingPointState& saved) {
  std::fegetexceptflag(&saved.Flags, FE_ALL_EXCEPT);
  saved.Traps = fegetexcept();
  saved.Rounding = std::fegetround();
  saved.X87Control = ReadX87Control();
  saved.SseControl = ReadSseControl();

  if (saved.Traps != 0) fedisableexcept(FE_ALL_EXCEPT);
  if (saved.Rounding != FE_TONEAREST) std::fesetround(FE_TONEAREST);
  const uint16_t x87 = ReadX87Control();
  const uint16_t wanted =
      static_cast<uint16_t>((x87 & ~X87PrecisionField) | X87Precision53 | X87DenormalMask);
  if (wanted != x87) WriteX87Control(wanted);
  const uint32_t sse = ReadSseControl();
  if ((sse | SseDenormalMask) != sse) WriteSseControl(sse | SseDenormalMask);
}

void LeaveRecognitionModes(const TFloatingPointState& saved) {
  // Flags first: an x87 trap unmasked while its flag is pending would fire at once.
  std::fesetexceptflag(&saved.Flags, FE_ALL_EXCEPT);
  if (std::fegetround() != saved.Rounding) std::fesetround(saved.Rounding);
  const uint16_t x87Bits = X87PrecisionField | X87DenormalMask;
  const uint16_t x87 = ReadX87Control();
  if ((x87 & x87Bits) != (saved.X87Control & x87Bits))
    WriteX87Control(static_cast<uint16_t>((x87 & ~x87Bits) | (saved.X87Control & x87Bits)));
  const uint32_t sse = ReadSseControl();
  if ((sse & SseDenormalMask) != (saved.SseControl & SseDenormalMask))
    WriteSseControl((sse & ~SseDenormalMask) | (saved.SseControl & SseDenormalMask));
  if (fegetexcept() != saved.Traps) {
    fedisableexcept(FE_ALL_EXCEPT);
    feenableexcept(saved.Traps);
  }
}

} // namespace glidra
