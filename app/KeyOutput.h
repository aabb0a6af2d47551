// Synthesised key events into the focused window of another program, behind one small
// interface that the capture logic types through. The platform implements it (XTest and
// SendInput in "platform/SystemKeyOutput.h", the Wayland virtual keyboard in
// "platform/KeyOutput_wayland.h"); tests record the events (tests/RecordingKeyOutput.h).
#pragma once

namespace glidra {

class TKeyOutput {
public:
  virtual ~TKeyOutput() = default;
  virtual void ShiftPress() = 0;
  virtual void ShiftRelease() = 0;
  // unit: one UTF-16 code unit. A press and its release may carry different units (the press
  // the case-mapped one, the release the unit of the text as it stands).
  virtual void CharPress(char16_t unit) = 0;
  virtual void CharRelease(char16_t unit) = 0;
  virtual void BackspacePress() = 0;
  virtual void BackspaceRelease() = 0;
  virtual void EnterPress() = 0;
  virtual void EnterRelease() = 0;
};

} // namespace glidra
