// A key output that records what it is asked to send, for tests and benchmarks.
#pragma once

#include <vector>

#include "app/KeyOutput.h"

namespace glidra {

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
