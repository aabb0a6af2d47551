// The keyboard window's mouse handling without any window system: captures a stroke, hands it
// to the recogniser on release, and turns the key string into key events (Shift-once, Caps Lock,
// Backspace, Enter, dictionary words, plain characters). The Qt window only forwards its mouse
// events here and paints.
#pragma once

#include <cstdint>
#include <functional>

#include "keyboard/Glidra.h"
#include "platform/KeyOutput.h"
#include "recognition/PathTypes.h"

namespace glidra {

// A monotonic millisecond clock (64-bit: it never wraps in practice).
class TMillisecondClock {
public:
  virtual ~TMillisecondClock() = default;
  virtual int64_t NowMilliseconds() = 0;
};

// std::chrono::steady_clock in milliseconds.
class TSteadyClock : public TMillisecondClock {
public:
  int64_t NowMilliseconds() override;
};

enum class TMouseButton { Left, Right, Middle, Other };

class TStrokeCapture {
public:
  // None of the references is owned; all must outlive the capture. repaint is called wherever
  // the window must repaint synchronously.
  TStrokeCapture(TGlidra& engine, TKeyOutput& output, TMillisecondClock& clock,
                 std::function<void()> repaint);

  // Errors from the recogniser or the dictionary pass out of MouseUp; the state is then as the
  // error left it (Path and Count kept, Capturing false, no repaint).
  void MouseDown(TMouseButton button, int32_t x, int32_t y);
  void MouseMove(int32_t x, int32_t y);
  void MouseUp();

  // Drops the stroke and repaints.
  void ClearPath();

  TGlidraPath Path;
  int32_t LastX = 0;
  int32_t LastY = 0;
  bool Capturing = false;
  bool CapsLock = false;
  bool ShiftOnce = false;
  int64_t StrokeStartTick = 0;
  char16_t LastTypedChar = 0;

private:
  TGlidra& Engine;
  TKeyOutput& Output;
  TMillisecondClock& Clock;
  std::function<void()> Repaint;
};

} // namespace glidra
