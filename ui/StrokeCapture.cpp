/*
 * Turns mouse presses, moves and releases into a timed stroke, and the stroke into key events.
 * MouseDown starts Path with one point at time 0, and MouseMove appends each new pixel with its
 * seconds since the press. MouseUp hands Path to the engine's PathToKeys and feeds the resulting
 * string to TypeKeys. TypeKeys keeps the one-shot Shift, Caps Lock and last-typed-character state
 * that later strokes depend on. TEventTimeline separately turns event stamps into a running time.
 */
#include "ui/StrokeCapture.h"

#include <algorithm>
#include <chrono>

#include "dictionary/Dictionary.h"
#include "text/UTF8.h"
#include "text/Unicode.h"

namespace glidra {

namespace {

// Path.Points grows by this many points whenever it is full, and keeps its room between strokes.
constexpr int32_t PathGrowth = 256;

// Positions are 1-based, from 1 to the byte length; the result is true when every code point is a
// letter or white space, and also for an empty string.
bool IsWordKeys(std::string_view keys) {
  const int32_t end = static_cast<int32_t>(keys.size());
  for (int32_t pos = 1; pos <= end;) {
    const uint32_t c = UTF8GetCodePoint(keys, pos);
    if (!UnicodeIsLetter(c) && !UnicodeIsWhiteSpace(c)) return false;
    UTF8NextPos(keys, pos);
  }
  return true;
}

} // namespace

int64_t TSteadyClock::NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TEventTimeline::TEventTimeline(TMillisecondClock& clock) : Clock(clock) {}

// Only the low 32 bits of a stamp and the difference between successive stamps are used, so a
// wrapped stamp still steps forward: from 0xFFFFFFF0 to 0x10 the step is 0x20. A difference of
// 2^31 or more adds nothing. A stamp of 0, or a first stamp, steps by the clock's elapsed time,
// never negative; the first call adds nothing.
int64_t TEventTimeline::Time(uint64_t stamp) {
  const int64_t now = Clock.NowMilliseconds();
  const auto low = static_cast<uint32_t>(stamp);
  int64_t step = 0;
  if (Started) {
    if (low != 0 && HaveStamp) {
      const uint32_t difference = low - LastStamp;
      if (difference < 0x80000000u) step = difference;
    } else {
      step = std::max<int64_t>(now - LastNow, 0);
    }
  }
  Started = true;
  Current += step;
  LastNow = now;
  if (low != 0) {
    LastStamp = low;
    HaveStamp = true;
  } else {
    // A stamped event after this one is measured from here.
    LastStamp += static_cast<uint32_t>(step);
  }
  return Current;
}

TStrokeCapture::TStrokeCapture(TGlidra& engine, TKeyOutput& output, TMillisecondClock& clock,
                               std::function<void()> repaint)
    : Engine(engine), Output(output), Clock(clock), Repaint(std::move(repaint)) {}

void TStrokeCapture::DoRepaint() {
  if (Repaint) Repaint();
}

void TStrokeCapture::MouseDown(TMouseButton button, int32_t x, int32_t y) {
  MouseDown(button, x, y, Clock.NowMilliseconds());
}

void TStrokeCapture::MouseDown(TMouseButton button, int32_t x, int32_t y, int64_t time) {
  // Any other button cancels a stroke in progress without a repaint.
  if (button != TMouseButton::Left) {
    Capturing = false;
    return;
  }
  Capturing = true;
  Path.Count = 1;
  // Room for the first point plus PathGrowth; later strokes reuse whatever room earlier ones left.
  if (Path.Points.size() <= 1) Path.Points.resize(static_cast<size_t>(Path.Count + PathGrowth));
  StrokeStartTick = time;
  Path.Points[0] = {static_cast<double>(x), static_cast<double>(y), 0.0};
  DoRepaint();
  LastX = x;
  LastY = y;
}

void TStrokeCapture::MouseMove(int32_t x, int32_t y) {
  if (Capturing) MouseMove(x, y, Clock.NowMilliseconds());
}

void TStrokeCapture::MouseMove(int32_t x, int32_t y, int64_t time) {
  if (!Capturing) return;
  // Repeated events at the same pixel add no point.
  if (x == LastX && y == LastY) return;
  Path.Count = Path.Count + 1;
  // Grows only when full: with 257 entries, the point that makes Count 257 resizes Points to 513.
  if (Path.Points.size() <= static_cast<size_t>(Path.Count))
    Path.Points.resize(static_cast<size_t>(Path.Count + PathGrowth));
  // 64-bit monotonic times never wrap, so the difference is the true time since the press.
  const int64_t elapsed = time - StrokeStartTick;
  // Times are stored in seconds: a move 250 ms after the press stores 0.25.
  Path.Points[static_cast<size_t>(Path.Count - 1)] = {
      static_cast<double>(x), static_cast<double>(y), static_cast<double>(elapsed) * 0.001};
  DoRepaint();
  LastX = x;
  LastY = y;
}

void TStrokeCapture::MouseUp() {
  if (!Capturing) return;
  Capturing = false;
  TypeKeys(Engine.PathToKeys(Path));
  Path.Count = 0;
  DoRepaint();
}

void TStrokeCapture::TypeKeys(std::string keys) {
  if (keys == ShiftKeyString) {
    // Shift toggles one-shot Shift while Caps Lock is off; with Caps Lock on, it turns both off.
    ShiftOnce = !(ShiftOnce || CapsLock);
    CapsLock = false;
    return;
  }
  if (keys == CapsLockKeyString) {
    ShiftOnce = false;
    CapsLock = !CapsLock;
    return;
  }
  if (keys == BackspaceKeyString) {
    LastTypedChar = 0;
    Output.BackspacePress();
    Output.BackspaceRelease();
    return;
  }
  if (keys == EnterKeyString) {
    LastTypedChar = 0;
    Output.EnterPress();
    Output.EnterRelease();
    return;
  }

  // Multi-character strings of letters and spaces are replaced by the dictionary's word. A space
  // is put first when the last character typed was a letter, so consecutive words stay apart.
  if (UTF8ToUTF16(keys).size() > 1 && IsWordKeys(keys)) {
    keys = Engine.Dictionary->FindWord(keys);
    if (UnicodeIsLetter(LastTypedChar)) keys.insert(0, 1, ' ');
  }
  // Ends as the last UTF-16 unit typed, which the next word's leading-space rule reads.
  LastTypedChar = 0;
  for (const char16_t u : UTF8ToUTF16(keys)) {
    const bool shifted = ShiftOnce || CapsLock;
    // Shift is pressed around each character separately, and each character is also case-mapped,
    // so without Shift every letter goes out in lower case.
    if (shifted) Output.ShiftPress();
    LastTypedChar = u;
    Output.CharPress(static_cast<char16_t>(shifted ? UnicodeToUpper(u) : UnicodeToLower(u)));
    Output.CharRelease(u);
    if (shifted) Output.ShiftRelease();
    // One-shot Shift outlasts leading white space and ends with the first visible character.
    if (!UnicodeIsWhiteSpace(u)) ShiftOnce = false;
  }
  // Cleared again for an empty or all-white-space string.
  ShiftOnce = false;
}

void TStrokeCapture::ClearPath() {
  Path.Count = 0;
  DoRepaint();
}

} // namespace glidra
