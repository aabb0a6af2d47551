// Synthesised key events into the focused window of another program, behind one small
// interface that the capture logic types through. The platform implements it (XTest and
// SendInput in "platform/SystemKeyOutput.h", the Wayland virtual keyboard in
// "platform/KeyOutput_wayland.h"); a recording sink for tests is below.
#pragma once

#include <vector>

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

enum class TKeyEventKind {
  ShiftPress,
  ShiftRelease,
  CharPress,
  CharRelease,
  BackspacePress,
  BackspaceRelease,
  EnterPress,
  EnterRelease
};

struct TKeyEvent {
  TKeyEventKind Kind;
  char16_t Unit = 0; // for CharPress and CharRelease
  bool operator==(const TKeyEvent&) const = default;
};

// Records every event in order; for tests and benchmarks.
class TRecordingKeyOutput : public TKeyOutput {
public:
  void ShiftPress() override { Events.push_back({TKeyEventKind::ShiftPress}); }
  void ShiftRelease() override { Events.push_back({TKeyEventKind::ShiftRelease}); }
  void CharPress(char16_t unit) override { Events.push_back({TKeyEventKind::CharPress, unit}); }
  void CharRelease(char16_t unit) override { Events.push_back({TKeyEventKind::CharRelease, unit}); }
  void BackspacePress() override { Events.push_back({TKeyEventKind::BackspacePress}); }
  void BackspaceRelease() override { Events.push_back({TKeyEventKind::BackspaceRelease}); }
  void EnterPress() override { Events.push_back({TKeyEventKind::EnterPress}); }
  void EnterRelease() override { Events.push_back({TKeyEventKind::EnterRelease}); }
  std::vector<TKeyEvent> Events;
};

} // namespace glidra
