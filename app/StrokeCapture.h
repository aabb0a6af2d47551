// The keyboard window's mouse handling without any window system: captures a stroke, hands it
// to the recogniser on release, and turns the key string into key events (Shift-once, Caps Lock,
// Backspace, Enter, dictionary words, plain characters). The Qt window only forwards its mouse
// events here and paints.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/KeyOutput.h"
#include "engine/Glidra.h"
#include "keyboard/PathTypes.h"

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

// Turns the time stamps of input events into a monotonic 64-bit millisecond count, so that a
// stroke is timed by when its events happened, not by when the program got round to them.
// Window systems stamp events with a 32-bit millisecond counter that wraps after 49.7 days (X
// server time, Wayland event time, Win32 GetMessageTime); Time uses the stamp's low 32 bits and
// steps by its difference from the last stamp. A stamp older than the last (or more than 24
// days newer) takes no step; the next is measured from it. An event without a stamp (0) is
// timed by the clock: it steps by the clock's advance since the event before.
class TEventTimeline {
public:
  // clock: not owned, must outlive the timeline.
  explicit TEventTimeline(TMillisecondClock& clock);
  // The time of the event stamped stamp; never less than the time returned before.
  int64_t Time(uint64_t stamp);

private:
  TMillisecondClock& Clock;
  bool Started = false;
  int64_t Current = 0;
  int64_t LastNow = 0;
  bool HaveStamp = false;
  uint32_t LastStamp = 0;
};

enum class TMouseButton { Left, Right, Middle, Other };

// The key strings of the four control keys.
inline constexpr std::string_view ShiftKeyString = "\001";
inline constexpr std::string_view CapsLockKeyString = "\002";
inline constexpr std::string_view BackspaceKeyString = "\b";
inline constexpr std::string_view EnterKeyString = "\r";

// A Backspace held down repeats: the first after this long, then at this interval.
inline constexpr int64_t BackspaceRepeatDelay = 500;
inline constexpr int64_t BackspaceRepeatInterval = 50;

// What whole-stroke typing adds to the key-string rules; all off, words are typed exactly as a
// looked-up key string is.
struct TTypingRules {
  // A Backspace right after a word typed by TypeWord takes back that word with the space typed
  // before it; ReplaceWord then types a word in its place.
  bool BackspaceDeletesWord = false;
  // A word typed after ". ", "! ", "? " (the space may be the word's own) or after Enter begins
  // with a capital.
  bool SentenceCapitals = false;
  // A word typed after one of . , ; : ! ? gets a space in front, as after a letter.
  bool SpaceAfterPunctuation = false;
  bool operator==(const TTypingRules&) const = default;
};

class TStrokeCapture {
public:
  // None of the references is owned; all must outlive the capture. repaint is called wherever
  // the window must repaint synchronously (it may be empty).
  TStrokeCapture(TGlidra& engine, TKeyOutput& output, TMillisecondClock& clock,
                 std::function<void()> repaint);

  // A left press starts (or restarts) a stroke with one point at time 0 and repaints; any other
  // button abandons the stroke without repainting, leaving its points in Path. time: when the
  // press happened, in milliseconds of a monotonic count (TEventTimeline); without it, the
  // clock is read. A left press on the Backspace key may become a held Backspace
  // (NextRepeatDue).
  void MouseDown(TMouseButton button, int32_t x, int32_t y, int64_t time);
  void MouseDown(TMouseButton button, int32_t x, int32_t y);
  // While capturing, a move to a new pixel appends (x, y, seconds since the press) and
  // repaints; moves to the same pixel and moves while idle do nothing. x and y may lie outside
  // the keyboard area. time: as for MouseDown.
  void MouseMove(int32_t x, int32_t y, int64_t time);
  void MouseMove(int32_t x, int32_t y);
  // Release of any button while capturing: recognises the stroke, acts on its key string
  // (TypeKeys), empties Path and repaints. A held Backspace first sends the Backspaces due by
  // the release; once it has repeated, the release does nothing more. time: when the release
  // happened, in the count of MouseDown's time; without it, by the clock. A key string that would
  // be looked up in the dictionary goes to MatchStroke first, when set: a word from there is typed
  // by TypeWord instead. Errors from the recogniser, MatchStroke or the dictionary pass out of
  // MouseUp; the state is then as the error left it (Path and Count kept, Capturing false, no
  // repaint, nothing typed).
  void MouseUp(int64_t time);
  void MouseUp();
  // Gives the word for a stroke over two or more letters in its own spelling, or an empty
  // string to look the key string up in the dictionary.
  std::function<std::string(const TGlidraPath&)> MatchStroke;

  // Acts on one key string as a release does, without touching Path or repainting: the Shift
  // and Caps Lock keys alone toggle ShiftOnce / CapsLock, Backspace and Enter alone are sent as
  // those keys, a string of two or more UTF-16 units made of letters and white space is replaced
  // by the dictionary's word (with a space in front after a typed letter), and the text is sent
  // unit by unit. Throws what FindWord throws, before anything is sent or changed. Rules may
  // add: a Backspace right after a TypeWord sends one Backspace per character of that word
  // instead of one; a looked-up word may get a space after punctuation and a sentence capital.
  void TypeKeys(std::string keys);

  // Types word as a looked-up word is typed (a space in front after a typed letter, and what
  // Rules add), but in its own spelling: Shift-once, Caps Lock and a sentence start force
  // upper case, nothing forces lower case.
  void TypeWord(std::string_view word);
  // Takes back what the last TypeWord typed, one Backspace per character (unless a Backspace
  // already took it back), and types word in its place as that TypeWord would have (the same
  // space and capital rules and Shift-once). Does nothing unless HasReplaceableWord; returns
  // whether it replaced.
  bool ReplaceWord(std::string_view word);

  // Drops the stroke's points (Count 0) and repaints. A stroke being drawn goes on from there.
  void ClearPath();

  // A held Backspace: a left press on the Backspace key whose points all stay on that key. It
  // sends a Backspace when held for BackspaceRepeatDelay ms (acting as a tap on Backspace does,
  // see TypeKeys), then one every BackspaceRepeatInterval ms; once it has repeated, its release
  // is no stroke. NextRepeatDue is the clock reading (TMillisecondClock) at which the next
  // Backspace is due, or -1 when none is: the window calls RepeatBackspace then, which sends
  // every Backspace due by the clock's reading.
  int64_t NextRepeatDue() const;
  void RepeatBackspace();

  // Whether ReplaceWord would replace: the last thing typed was a word from TypeWord, or such a
  // word was just taken back by Backspace and nothing came after.
  bool HasReplaceableWord() const { return LastWord.Characters > 0 || LastWord.Deleted; }

  // Additions of whole-stroke typing, set by the window's settings.
  TTypingRules Rules;

  TGlidraPath Path;
  int32_t LastX = 0;
  int32_t LastY = 0;
  bool Capturing = false;
  bool CapsLock = false;
  bool ShiftOnce = false;
  int64_t StrokeStartTick = 0;
  char16_t LastTypedChar = 0;

private:
  void DoRepaint();
  // Sends text unit by unit, upper-cased while Shift-once or Caps Lock holds, otherwise
  // lower-cased unless keepCase; with capital, the first unit that is not white space is
  // upper-cased too. Returns the number of characters (code points) sent.
  int32_t SendText(std::u16string_view text, bool keepCase, bool capital = false);
  void SendBackspace();
  // Whether a word typed now gets a space in front.
  bool WantsSpace() const;
  // Whether a word typed now, after prefix (its own leading space), begins a sentence.
  bool StartsSentence(std::u16string_view prefix) const;
  // The key of the Backspace key holds the point (x, y).
  bool OnBackspaceKey(int32_t x, int32_t y) const;
  // Sends the held Backspace's repeats due after it has been held this many milliseconds.
  void RepeatWhileHeld(int64_t held);

  // The last TypeWord: the characters it sent, and the state it started from. Characters is 0
  // once anything else was typed; Deleted while the word has been taken back by a Backspace and
  // nothing came after.
  struct TTypedWord {
    int32_t Characters = 0;
    bool Deleted = false;
    char16_t LastTypedChar = 0;
    bool ShiftOnce = false;
    std::u16string Recent;
  };
  TTypedWord LastWord;
  // The last two units typed (Enter as "\r"), for sentence starts; emptied by Backspace.
  std::u16string Recent;

  // The held Backspace of the current press: the clock at the press, and how many it has sent.
  bool HoldingBackspace = false;
  int64_t HoldStart = 0;
  int32_t Repeats = 0;

  TGlidra& Engine;
  TKeyOutput& Output;
  TMillisecondClock& Clock;
  std::function<void()> Repaint;
};

} // namespace glidra
