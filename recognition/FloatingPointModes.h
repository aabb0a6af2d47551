// The floating-point settings under which recognition runs: every floating-point exception
// masked (a division by zero or an invalid operation yields an infinity or a NaN and never
// traps), round-to-nearest and, where the processor has a precision setting, 53-bit doubles.
// The settings belong to the calling thread.
#pragma once

#include <cfenv>
#include <cstdint>

namespace glidra {

// What the calling thread had on entry. Each platform file uses the fields it needs.
struct TFloatingPointState {
  std::fenv_t Environment{};
  std::fexcept_t Flags{};
  int Traps = 0;           // enabled exception traps, as FE_* bits
  int Rounding = 0;        // FE_TONEAREST, FE_UPWARD, ...
  uint16_t X87Control = 0; // x87 control word: precision and denormal trap
  uint32_t SseControl = 0; // MXCSR: denormal trap
};

// Saves the calling thread's settings into saved, then sets the recognition settings. Writes a
// setting only when it differs. Never fails.
void EnterRecognitionModes(TFloatingPointState& saved);
// Puts back exactly what EnterRecognitionModes saved: trap mask, rounding, precision and the
// sticky exception flags, so arithmetic done in between leaves no trace. Never fails.
void LeaveRecognitionModes(const TFloatingPointState& saved);

// Holds the recognition settings for its lifetime and restores the caller's on every way out,
// also when an exception passes.
class TFloatingPointModes {
public:
  TFloatingPointModes() { EnterRecognitionModes(Saved); }
  ~TFloatingPointModes() { LeaveRecognitionModes(Saved); }
  TFloatingPointModes(const TFloatingPointModes&) = delete;
  TFloatingPointModes& operator=(const TFloatingPointModes&) = delete;

private:
  TFloatingPointState Saved;
};

} // namespace glidra
