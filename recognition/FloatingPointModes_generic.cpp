// Portable settings control through <cfenv> alone: feholdexcept saves the whole environment and
// installs non-stop mode (every trap masked) where the platform has one. There is no portable
// precision setting; platforms without x87 compute doubles in double precision anyway.
#include "recognition/FloatingPointModes.h"

namespace glidra {

void EnterRecognitionModes(TFloatingPointState& saved) {
  std::feholdexcept(&saved.Environment);
  saved.Rounding = std::fegetround();
  if (saved.Rounding != FE_TONEAREST) std::fesetround(FE_TONEAREST);
}

void LeaveRecognitionModes(const TFloatingPointState& saved) {
  // fesetenv, not feupdateenv: flags raised by masked arithmetic inside must not reach the caller.
  std::fesetenv(&saved.Environment);
}

} // namespace glidra
