#include "app/StrokeCapture.h"

#include <algorithm>
#include <chrono>

#include "dictionary/Dictionary.h"
#include "recognition/Path.h"
#include "text/UTF8.h"
#include "text/Unicode.h"

namespace glidra {

namespace {

// Path.Points grows by this many points whenever it is full, and keeps its room between strokes.
constexpr int32_t PathGrowth = 256;

bool IsWordKeys(std::string_view keys) {
  const int32_t end = static_cast<int32_t>(keys.size());
  for (int32_t pos = 1; pos <= end;) {
    const uint32_t c = UTF8GetCodePoint(keys, pos);
    if (!UnicodeIsLetter(c) && !UnicodeIsWhiteSpace(c)) return false;
    UTF8NextPos(keys, pos);
  }
  return true;
}

// Key strings that TypeKeys replaces by the dictionary's word.
bool IsLookupKeys(std::string_view keys) {
  return UTF8ToUTF16(keys).size() > 1 && IsWordKeys(keys);
}

bool IsPunctuation(char16_t u) {
  return u == u'.' || u == u',' || u == u';' || u == u':' || u == u'!' || u == u'?';
}

// Keeps the last two units of what was typed.
void Remember(std::u16string& recent, std::u16string_view typed) {
  recent += typed;
  if (recent.size() > 2) recent.erase(0, recent.size() - 2);
}

} // namespace

int64_t TSteadyClock::NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

TEventTimeline::TEventTimeline(TMillisecondClock& clock) : Clock(clock) {}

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
  if (button != TMouseButton::Left) {
    Capturing = false;
    return;
  }
  Capturing = true;
  Path.Count = 1;
  if (Path.Points.size() <= 1) Path.Points.resize(static_cast<size_t>(Path.Count + PathGrowth));
  StrokeStartTick = time;
  Path.Points[0] = {static_cast<double>(x), static_cast<double>(y), 0.0};
  HoldingBackspace = OnBackspaceKey(x, y);
  HoldStart = Clock.NowMilliseconds();
  Repeats = 0;
  DoRepaint();
  LastX = x;
  LastY = y;
}

void TStrokeCapture::MouseMove(int32_t x, int32_t y) {
  if (Capturing) MouseMove(x, y, Clock.NowMilliseconds());
}

void TStrokeCapture::MouseMove(int32_t x, int32_t y, int64_t time) {
  if (!Capturing) return;
  if (x == LastX && y == LastY) return;
  Path.Count = Path.Count + 1;
  if (Path.Points.size() <= static_cast<size_t>(Path.Count))
    Path.Points.resize(static_cast<size_t>(Path.Count + PathGrowth));
  // 64-bit monotonic times never wrap, so the difference is the true time since the press.
  const int64_t elapsed = time - StrokeStartTick;
  Path.Points[static_cast<size_t>(Path.Count - 1)] = {
      static_cast<double>(x), static_cast<double>(y), static_cast<double>(elapsed) * 0.001};
  // Leaving the Backspace key makes a stroke of a press not yet repeating, and stops the
  // repeats of one that is.
  if (HoldingBackspace && !OnBackspaceKey(x, y)) HoldingBackspace = false;
  DoRepaint();
  LastX = x;
  LastY = y;
}

void TStrokeCapture::MouseUp() {
  MouseUp(StrokeStartTick + (Clock.NowMilliseconds() - HoldStart));
}

void TStrokeCapture::MouseUp(int64_t time) {
  if (!Capturing) return;
  // A release handled late still ends the hold when it happened.
  RepeatWhileHeld(time - StrokeStartTick);
  Capturing = false;
  HoldingBackspace = false;
  if (Repeats > 0) {
    Path.Count = 0;
    DoRepaint();
    return;
  }
  std::string keys = Engine.PathToKeys(Path);
  std::string word;
  if (MatchStroke && IsLookupKeys(keys)) word = MatchStroke(Path);
  if (word.empty())
    TypeKeys(std::move(keys));
  else
    TypeWord(word);
  Path.Count = 0;
  DoRepaint();
}

void TStrokeCapture::TypeKeys(std::string keys) {
  if (keys == ShiftKeyString) {
    ShiftOnce = !(ShiftOnce || CapsLock);
    CapsLock = false;
    LastWord = {};
    return;
  }
  if (keys == CapsLockKeyString) {
    ShiftOnce = false;
    CapsLock = !CapsLock;
    LastWord = {};
    return;
  }
  if (keys == BackspaceKeyString) {
    if (Rules.BackspaceDeletesWord && LastWord.Characters > 0) {
      // The word and the space typed before it go; the state is as before the word, so that
      // the word put in its place (ReplaceWord) or the next one is typed as it would have been.
      for (int32_t i = 0; i < LastWord.Characters; ++i) SendBackspace();
      LastTypedChar = LastWord.LastTypedChar;
      Recent = LastWord.Recent;
      LastWord.Characters = 0;
      LastWord.Deleted = true;
      return;
    }
    LastTypedChar = 0;
    LastWord = {};
    Recent.clear();
    SendBackspace();
    return;
  }
  if (keys == EnterKeyString) {
    LastTypedChar = 0;
    LastWord = {};
    Remember(Recent, u"\r");
    Output.EnterPress();
    Output.EnterRelease();
    return;
  }

  bool capital = false;
  if (IsLookupKeys(keys)) {
    keys = Engine.Dictionary->FindWord(keys);
    if (WantsSpace()) keys.insert(0, 1, ' ');
    capital = StartsSentence(keys.starts_with(' ') ? u" " : u"");
  }
  LastWord = {};
  SendText(UTF8ToUTF16(keys), false, capital);
}

bool TStrokeCapture::WantsSpace() const {
  return UnicodeIsLetter(LastTypedChar) ||
         (Rules.SpaceAfterPunctuation && IsPunctuation(LastTypedChar));
}

bool TStrokeCapture::StartsSentence(std::u16string_view prefix) const {
  if (!Rules.SentenceCapitals) return false;
  std::u16string before = Recent;
  Remember(before, prefix);
  if (before.ends_with(u'\r')) return true;
  return before.size() == 2 && (before[0] == u'.' || before[0] == u'!' || before[0] == u'?') &&
         before[1] == u' ';
}

void TStrokeCapture::TypeWord(std::string_view word) {
  std::u16string text = UTF8ToUTF16(word);
  if (WantsSpace()) text.insert(0, 1, u' ');
  const bool capital = StartsSentence(text.starts_with(u' ') ? u" " : u"");
  TTypedWord before{0, false, LastTypedChar, ShiftOnce, Recent};
  LastWord = {};
  const int32_t sent = SendText(text, true, capital);
  LastWord = std::move(before);
  LastWord.Characters = sent;
}

bool TStrokeCapture::ReplaceWord(std::string_view word) {
  if (!HasReplaceableWord()) return false;
  for (int32_t i = 0; i < LastWord.Characters; ++i) SendBackspace();
  LastTypedChar = LastWord.LastTypedChar;
  ShiftOnce = LastWord.ShiftOnce;
  Recent = LastWord.Recent;
  TypeWord(word);
  return true;
}

void TStrokeCapture::SendBackspace() {
  Output.BackspacePress();
  Output.BackspaceRelease();
}

bool TStrokeCapture::OnBackspaceKey(int32_t x, int32_t y) const {
  const int32_t key = KeyAt(Engine.LayoutData.Keys, x, y);
  return key >= 0 && Engine.LayoutData.Keys[static_cast<size_t>(key)].CodePoint == 0x08;
}

int64_t TStrokeCapture::NextRepeatDue() const {
  if (!Capturing || !HoldingBackspace) return -1;
  return HoldStart + BackspaceRepeatDelay + BackspaceRepeatInterval * Repeats;
}

void TStrokeCapture::RepeatBackspace() {
  RepeatWhileHeld(Clock.NowMilliseconds() - HoldStart);
}

void TStrokeCapture::RepeatWhileHeld(int64_t held) {
  while (Capturing && HoldingBackspace &&
         held >= BackspaceRepeatDelay + BackspaceRepeatInterval * Repeats) {
    // The first is the Backspace that a tap would have sent; the rest delete a character each.
    ++Repeats;
    TypeKeys(std::string(BackspaceKeyString));
  }
}

int32_t TStrokeCapture::SendText(std::u16string_view text, bool keepCase, bool capital) {
  int32_t characters = 0;
  LastTypedChar = 0;
  Remember(Recent, text);
  for (const char16_t u : text) {
    const bool shifted = ShiftOnce || CapsLock;
    if (shifted) Output.ShiftPress();
    LastTypedChar = u;
    const bool upper = shifted || (capital && !UnicodeIsWhiteSpace(u));
    if (!UnicodeIsWhiteSpace(u)) capital = false;
    const uint32_t sent = upper ? UnicodeToUpper(u) : keepCase ? u : UnicodeToLower(u);
    Output.CharPress(static_cast<char16_t>(sent));
    Output.CharRelease(u);
    if (shifted) Output.ShiftRelease();
    // One-shot Shift outlasts leading white space and ends with the first visible character.
    if (!UnicodeIsWhiteSpace(u)) ShiftOnce = false;
    // A low surrogate ends a character that its high surrogate began.
    if (u < 0xDC00 || u > 0xDFFF) ++characters;
  }
  ShiftOnce = false;
  return characters;
}

void TStrokeCapture::ClearPath() {
  Path.Count = 0;
  DoRepaint();
}

} // namespace glidra
