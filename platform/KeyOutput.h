// Synthesised key events into the focused window of another program, behind one small
// interface: X11/XTest (KeyOutput_x11.cpp), SendInput (KeyOutput_win32.cpp), and a recording
// sink for tests (below).
#pragma once

#include <memory>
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

// The platform's key output (XTest on X11, SendInput on Windows). Sending never throws; events
// the system refuses are lost. Throws std::runtime_error when the output cannot be opened:
// "Cannot open the X display" (no $DISPLAY or no server), "The X server lacks the XTEST
// extension".
//
// On X11 it has its own connection to the display named by $DISPLAY. Characters no key
// carries are bound to unused keycodes, kept bound while in use and reused least recently used
// first; destroying the output undoes every binding (watch InstallQuitOnSignals, in
// "platform/SignalQuit.h", so that SIGTERM and SIGINT reach the destructor). A UTF-16 surrogate
// pair is typed as one character when its low unit is pressed; a lone surrogate types nothing.
// A character release releases the key its press pressed, whatever unit it names. A locked
// Caps Lock is unlocked around each character and locked again after it.
std::unique_ptr<TKeyOutput> CreateSystemKeyOutput();

} // namespace glidra
