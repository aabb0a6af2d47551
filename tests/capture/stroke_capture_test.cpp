/*
 * Tests TStrokeCapture, which turns mouse presses, moves and releases over the laid-out keyboard
 * into timed path points, and on release into key events on a TKeyOutput. Taps type a key; strokes
 * are looked up in the dictionary or handed to MatchStroke. Times come from a fake millisecond
 * clock or from stamps given with the events, and TEventTimeline widens 32-bit stamps into one
 * count. TypeKeys takes key strings directly and keeps ShiftOnce, CapsLock, LastTypedChar and the
 * text before the cursor. A held Backspace repeats only while the window's timer calls
 * RepeatBackspace at the times NextRepeatDue gives.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/KeyOutput.h"
#include "app/StrokeCapture.h"
#include "dictionary/Dictionary.h"
#include "engine/Glidra.h"
#include "tests/RecordingKeyOutput.h"
#include "tests/recognition/stroke.h"
#include "tests/testutil.h"

using namespace glidra;
using namespace std::string_literals;

namespace {

using K = TKeyEventKind;

// Time moves only when a test sets Now; nothing advances it otherwise.
class TFakeClock : public TMillisecondClock {
public:
  int64_t NowMilliseconds() override { return Now; }
  int64_t Now = 0;
};

// In the expected events a character's press carries its lower-case unit and its release the key
// string's own unit, e.g. {Press('a'), Release('A')} for the key string "A".
TKeyEvent Press(char16_t u) {
  return {K::CharPress, u};
}
TKeyEvent Release(char16_t u) {
  return {K::CharRelease, u};
}
const TKeyEvent ShiftDown{K::ShiftPress};
const TKeyEvent ShiftUp{K::ShiftRelease};

using glidra::testing::TTempFolder;

class StrokeCaptureTest : public ::testing::Test {
protected:
  StrokeCaptureTest() {
    engine->SetLayout(DefaultLayout);
    // Gives the keys the pixel centres that Tap and Draw aim at. The file names point into an
    // empty temporary folder, so any dictionary lookup fails and throws.
    engine->LayOutKeys(905, 369);
    // No dictionary file: every lookup fails, which shows whether one was made.
    engine->Dictionary->DictionaryFileName = (temp.Path / "worddict.dat").string();
    engine->Dictionary->WordListFileName = (temp.Path / "words.txt").string();
  }

  // Code points 1 and 2 name the Shift and Caps Lock keys, as the taps further down use them.
  const TGlidraKey& Key(uint32_t cp) const {
    return engine->LayoutData.Keys[static_cast<size_t>(engine->KeyIndexOf(cp))];
  }
  void Tap(uint32_t cp) {
    capture.MouseDown(TMouseButton::Left, static_cast<int32_t>(Key(cp).X),
                      static_cast<int32_t>(Key(cp).Y));
    capture.MouseUp();
  }

  TTempFolder temp;
  std::unique_ptr<TGlidra> engine = std::make_unique<TGlidra>();
  TRecordingKeyOutput output;
  TFakeClock clock;
  int repaints = 0;
  // Declared after engine, output and clock, so it is built after everything it refers to. Each
  // repaint request only counts.
  TStrokeCapture capture{*engine, output, clock, [this] { ++repaints; }};
};

// --- Capture state machine ---------------------------------------------------------------

TEST_F(StrokeCaptureTest, PressStartsStrokeAndMovesAddTimedPointsOnNewPixelsOnly) {
  clock.Now = 5000;
  capture.MouseDown(TMouseButton::Left, 10, 20);
  EXPECT_TRUE(capture.Capturing);
  EXPECT_EQ(capture.Path.Count, 1);
  EXPECT_EQ(capture.StrokeStartTick, 5000);
  EXPECT_EQ(repaints, 1);
  clock.Now = 5250;
  capture.MouseMove(10, 20); // same pixel: nothing
  EXPECT_EQ(capture.Path.Count, 1);
  EXPECT_EQ(repaints, 1);
  capture.MouseMove(-7, 400); // outside the keyboard area is fine
  EXPECT_EQ(capture.Path.Count, 2);
  EXPECT_EQ(repaints, 2);
  EXPECT_EQ(capture.LastX, -7);
  EXPECT_EQ(capture.LastY, 400);
  const TPathPoint& first = capture.Path.Points[0];
  const TPathPoint& second = capture.Path.Points[1];
  EXPECT_EQ(first.X, 10.0);
  EXPECT_EQ(first.Y, 20.0);
  EXPECT_EQ(first.Time, 0.0);
  EXPECT_EQ(second.X, -7.0);
  EXPECT_EQ(second.Y, 400.0);
  // A point's time is its milliseconds since StrokeStartTick, in seconds: 5250 - 5000 = 250 ms
  // gives 0.25.
  EXPECT_DOUBLE_EQ(second.Time, 0.25);
}

TEST_F(StrokeCaptureTest, TimesStayCorrectAcrossWhereA32BitTickCountWouldWrap) {
  const int64_t wrap = int64_t{1} << 32;
  // wrap is 2^32 ms. The expected times below are 299 ms, from wrap-300 to wrap-1, giving 0.299,
  // and 1000 ms, to wrap+700, giving 1.0.
  clock.Now = wrap - 300;
  capture.MouseDown(TMouseButton::Left, 0, 0);
  clock.Now = wrap - 1;
  capture.MouseMove(1, 0);
  clock.Now = wrap + 700;
  capture.MouseMove(2, 0);
  clock.Now = 3 * wrap + 12345; // far beyond any 32-bit reading
  // A left press while capturing restarts the stroke, so Count goes back to 1, then 2 after one
  // move.
  capture.MouseDown(TMouseButton::Left, 0, 0);
  clock.Now += 40;
  capture.MouseMove(5, 5);
  EXPECT_EQ(capture.Path.Count, 2);
  EXPECT_DOUBLE_EQ(capture.Path.Points[1].Time, 0.04);

  // The first stroke, replayed to check the times across the 2^32 ms point.
  clock.Now = wrap - 300;
  capture.MouseDown(TMouseButton::Left, 0, 0);
  clock.Now = wrap - 1;
  capture.MouseMove(1, 0);
  clock.Now = wrap + 700;
  capture.MouseMove(2, 0);
  EXPECT_DOUBLE_EQ(capture.Path.Points[1].Time, 0.299);
  EXPECT_DOUBLE_EQ(capture.Path.Points[2].Time, 1.0);
}

// Event stamps, 32-bit and wrapping, become one monotonic 64-bit count; events without a stamp
// (0) are timed by the clock.
TEST(EventTimelineTest, StampsBecomeAMonotonic64BitCount) {
  struct TStep {
    uint64_t Stamp;
    int64_t Clock;
    int64_t Expected;
  };
  const struct {
    const char* Name;
    std::vector<TStep> Steps;
  } cases[] = {
      {"steps by the stamps, whatever the clock does",
       {{1000, 5, 0}, {1010, 5, 10}, {1025, 900, 25}, {1025, 950, 25}}},
      {"the 32-bit counter wraps", {{0xFFFFFFF0, 0, 0}, {0x10, 0, 0x20}, {0x1'0000'0030, 0, 0x40}}},
      {"an older stamp takes no step, and the next is measured from it",
       {{100, 0, 0}, {90, 0, 0}, {110, 0, 20}}},
      {"a jump of more than 24 days takes no step",
       {{100, 0, 0}, {100 + 0x80000000u, 0, 0}, {110 + 0x80000000u, 0, 10}}},
      {"events without a stamp step by the clock, stamped ones go on from there",
       {{0, 500, 0}, {0, 530, 30}, {2000, 540, 40}, {0, 560, 60}, {2030, 0, 70}, {0, 10, 80}}},
      {"past 2^32 milliseconds",
       {{1, 0, 0},
        {0x70000001, 0, 0x70000000},
        {0xE0000001, 0, 0xE0000000},
        {0x50000001, 0, 0x150000000},
        {0xC0000001, 0, 0x1C0000000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TFakeClock clock;
    TEventTimeline timeline(clock);
    for (const TStep& step : c.Steps) {
      clock.Now = step.Clock;
      EXPECT_EQ(timeline.Time(step.Stamp), step.Expected) << step.Stamp;
    }
  }
}

// Given times, the capture uses them and not its clock.
TEST_F(StrokeCaptureTest, TimesGivenWithTheEventsAreUsed) {
  clock.Now = 999999;
  // An explicit time in milliseconds replaces the clock: 5040 - 5000 = 40 ms gives 0.04.
  capture.MouseDown(TMouseButton::Left, 0, 0, 5000);
  capture.MouseMove(1, 0, 5040);
  capture.MouseMove(2, 0, 5100);
  EXPECT_EQ(capture.StrokeStartTick, 5000);
  EXPECT_DOUBLE_EQ(capture.Path.Points[1].Time, 0.04);
  EXPECT_DOUBLE_EQ(capture.Path.Points[2].Time, 0.1);
}

TEST_F(StrokeCaptureTest, PathGrowsBy256AndKeepsItsRoomBetweenStrokes) {
  ASSERT_TRUE(capture.Path.Points.empty());
  capture.MouseDown(TMouseButton::Left, 0, 0);
  // The first press sizes Points to 257 entries. Adding the 257th point grows it by 256 to 513.
  // Count is the number of points in use, and a new stroke keeps the grown size.
  EXPECT_EQ(capture.Path.Points.size(), 257u);
  for (int32_t i = 1; i < 256; ++i) capture.MouseMove(i, 0);
  EXPECT_EQ(capture.Path.Count, 256);
  EXPECT_EQ(capture.Path.Points.size(), 257u);
  capture.MouseMove(256, 0); // the 257th point
  EXPECT_EQ(capture.Path.Count, 257);
  EXPECT_EQ(capture.Path.Points.size(), 513u);
  capture.MouseDown(TMouseButton::Left, 0, 0);
  EXPECT_EQ(capture.Path.Count, 1);
  EXPECT_EQ(capture.Path.Points.size(), 513u);
}

TEST_F(StrokeCaptureTest, OtherButtonAbandonsStrokeAndLaterEventsDoNothing) {
  capture.MouseDown(TMouseButton::Left, 1, 1);
  capture.MouseMove(2, 2);
  capture.MouseMove(3, 3);
  // The other button ends capturing but keeps the path, e.g. for drawing. The three repaints are
  // the press and two moves, and nothing was typed.
  capture.MouseDown(TMouseButton::Right, 50, 50);
  EXPECT_FALSE(capture.Capturing);
  EXPECT_EQ(capture.Path.Count, 3);
  EXPECT_EQ(repaints, 3);
  capture.MouseMove(9, 9);
  capture.MouseUp();
  capture.MouseUp();
  EXPECT_EQ(capture.Path.Count, 3);
  EXPECT_EQ(capture.Path.Points[2].X, 3.0);
  EXPECT_EQ(repaints, 3);
  EXPECT_TRUE(output.Events.empty());
  // The next left press starts afresh.
  capture.MouseDown(TMouseButton::Left, 7, 8);
  EXPECT_EQ(capture.Path.Count, 1);
  EXPECT_EQ(capture.Path.Points[0].X, 7.0);
}

TEST_F(StrokeCaptureTest, IdleMovesAndReleasesDoNothing) {
  capture.MouseMove(5, 5);
  capture.MouseUp();
  capture.MouseDown(TMouseButton::Middle, 5, 5);
  EXPECT_FALSE(capture.Capturing);
  EXPECT_EQ(capture.Path.Count, 0);
  EXPECT_EQ(repaints, 0);
  EXPECT_TRUE(output.Events.empty());
}

TEST_F(StrokeCaptureTest, ClearPathDropsThePointsAndRepaints) {
  capture.MouseDown(TMouseButton::Left, 1, 1);
  capture.MouseMove(2, 2);
  // Capturing goes on after ClearPath, so the next move becomes point 0. The three repaints are
  // the press, the move and the clear.
  capture.ClearPath();
  EXPECT_EQ(capture.Path.Count, 0);
  EXPECT_EQ(capture.Path.Points.size(), 257u);
  EXPECT_EQ(repaints, 3);
  capture.MouseMove(3, 3);
  EXPECT_EQ(capture.Path.Count, 1);
  EXPECT_EQ(capture.Path.Points[0].X, 3.0);
}

// --- Key strings -------------------------------------------------------------------------

struct TTypeCase {
  const char* Name;
  std::string Keys;
  bool ShiftOnce;
  bool CapsLock;
  std::vector<TKeyEvent> Events;
  // Expected LastTypedChar afterwards; 0 where nothing printable was typed.
  char16_t LastTypedChar;
};

TEST_F(StrokeCaptureTest, KeyStringsThatAreTypedWithoutLookup) {
  const TTypeCase cases[] = {
      {"letter A", "A", false, false, {Press(u'a'), Release(u'A')}, u'A'},
      {"letter with Caps Lock",
       "A",
       false,
       true,
       {ShiftDown, Press(u'A'), Release(u'A'), ShiftUp},
       u'A'},
      {"digits",
       "13",
       false,
       false,
       {Press(u'1'), Release(u'1'), Press(u'3'), Release(u'3')},
       u'3'},
      {"space key", " ", false, false, {Press(u' '), Release(u' ')}, u' '},
      {"empty", "", true, false, {}, 0},
      {"umlaut and euro sign",
       "\xC3\x84\xE2\x82\xAC",
       false,
       false,
       {Press(u'\u00E4'), Release(u'\u00C4'), Press(u'\u20AC'), Release(u'\u20AC')},
       u'\u20AC'},
      {"special keys among digits and punctuation: printable keys only",
       "\0011\002.\b\r\x7F\xC2\x85",
       false,
       false,
       {Press(u'1'), Release(u'1'), Press(u'.'), Release(u'.')},
       u'.'},
      {"special keys only", "\001\b", false, false, {}, 0},
      {"shift-once covers leading white space and the first visible character",
       " 1 2",
       true,
       false,
       {ShiftDown, Press(u' '), Release(u' '), ShiftUp, ShiftDown, Press(u'1'), Release(u'1'),
        ShiftUp, Press(u' '), Release(u' '), Press(u'2'), Release(u'2')},
       u'2'},
      {"character beyond U+FFFF, unit by unit",
       "\xF0\x9F\x98\x80",
       false,
       false,
       {Press(0xD83D), Release(0xD83D), Press(0xDE00), Release(0xDE00)},
       0xDE00},
      {"undecodable byte", "\xFF", false, false, {Press(0xFFFD), Release(0xFFFD)}, 0xFFFD},
  };
  for (const TTypeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    output.Events.clear();
    capture.ShiftOnce = c.ShiftOnce;
    capture.CapsLock = c.CapsLock;
    // Set to a letter so that a dictionary lookup would add a space first; no space in any
    // expected list shows that no lookup was made. Every case leaves ShiftOnce off.
    capture.LastTypedChar = u'x'; // a letter: a lookup would add a space
    capture.TypeKeys(c.Keys);
    EXPECT_EQ(output.Events, c.Events);
    EXPECT_EQ(capture.LastTypedChar, c.LastTypedChar);
    EXPECT_FALSE(capture.ShiftOnce);
    EXPECT_EQ(capture.CapsLock, c.CapsLock);
  }
}

TEST_F(StrokeCaptureTest, ShiftAndCapsLockKeysToggleTheirStates) {
  struct TToggle {
    std::string_view Keys;
    bool ShiftBefore, CapsBefore, ShiftAfter, CapsAfter;
  };
  const TToggle toggles[] = {
      {ShiftKeyString, false, false, true, false},   {ShiftKeyString, true, false, false, false},
      {ShiftKeyString, false, true, false, false},   {CapsLockKeyString, false, false, false, true},
      {CapsLockKeyString, true, false, false, true}, {CapsLockKeyString, false, true, false, false},
  };
  // The Shift key string flips ShiftOnce, but with CapsLock on it only turns CapsLock off. Caps
  // Lock flips CapsLock and clears ShiftOnce. Neither sends events nor changes LastTypedChar.
  for (const TToggle& t : toggles) {
    SCOPED_TRACE(::testing::Message()
                 << int(t.Keys[0]) << " from " << t.ShiftBefore << t.CapsBefore);
    capture.ShiftOnce = t.ShiftBefore;
    capture.CapsLock = t.CapsBefore;
    capture.LastTypedChar = u'x';
    capture.TypeKeys(std::string(t.Keys));
    EXPECT_EQ(capture.ShiftOnce, t.ShiftAfter);
    EXPECT_EQ(capture.CapsLock, t.CapsAfter);
    EXPECT_EQ(capture.LastTypedChar, u'x');
  }
  EXPECT_TRUE(output.Events.empty());
}

TEST_F(StrokeCaptureTest, BackspaceAndEnterAreSentAsKeysAndKeepShiftStates) {
  capture.ShiftOnce = true;
  capture.LastTypedChar = u'x';
  capture.TypeKeys("\b");
  capture.CapsLock = true;
  capture.ShiftOnce = false;
  capture.LastTypedChar = u'y';
  capture.TypeKeys("\r");
  const std::vector<TKeyEvent> expected{
      {K::BackspacePress}, {K::BackspaceRelease}, {K::EnterPress}, {K::EnterRelease}};
  EXPECT_EQ(output.Events, expected);
  // Backspace or Enter typed alone sends its key and sets LastTypedChar to 0, so no space precedes
  // a following word. CapsLock stays on.
  EXPECT_EQ(capture.LastTypedChar, 0);
  EXPECT_TRUE(capture.CapsLock);
  // Among other characters they are left out.
  output.Events.clear();
  capture.CapsLock = false;
  capture.TypeKeys("1\b");
  EXPECT_EQ(output.Events, (std::vector<TKeyEvent>{Press(u'1'), Release(u'1')}));
}

TEST_F(StrokeCaptureTest, FailedLookupSendsNothingAndChangesNothing) {
  // Two or more letters, with or without white space inside, are always looked up.
  for (const std::string& keys : {"AB"s, "A B"s, "\xC3\x84\xC3\x96"s}) {
    SCOPED_TRACE(keys);
    capture.ShiftOnce = true;
    capture.LastTypedChar = u'q';
    // Without a dictionary, the lookup throws before any event goes out, and ShiftOnce and
    // LastTypedChar stay as they were.
    EXPECT_THROW(capture.TypeKeys(keys), std::exception);
    EXPECT_TRUE(output.Events.empty());
    EXPECT_TRUE(capture.ShiftOnce);
    EXPECT_EQ(capture.LastTypedChar, u'q');
  }
}

// --- Whole releases through the recogniser ----------------------------------------------

TEST_F(StrokeCaptureTest, TapsTypeCharactersAndControlKeys) {
  Tap('A');
  EXPECT_EQ(output.Events, (std::vector<TKeyEvent>{Press(u'a'), Release(u'A')}));
  EXPECT_EQ(capture.Path.Count, 0);
  EXPECT_FALSE(capture.Capturing);
  // One repaint for the press and one for the release; the path is cleared after the tap.
  EXPECT_EQ(repaints, 2); // press and release
  // ShiftOnce then wraps Ü in Shift and is used up. Caps Lock makes 7 come wrapped in Shift as
  // well.
  Tap(1);                 // Shift
  EXPECT_TRUE(capture.ShiftOnce);
  Tap(U'\u00DC');
  Tap('\b');
  Tap(2); // Caps Lock
  Tap('\r');
  Tap('7');
  const std::vector<TKeyEvent> expected{Press(u'a'),         Release(u'A'),
                                        ShiftDown,           Press(u'\u00DC'),
                                        Release(u'\u00DC'),  ShiftUp,
                                        {K::BackspacePress}, {K::BackspaceRelease},
                                        {K::EnterPress},     {K::EnterRelease},
                                        ShiftDown,           Press(u'7'),
                                        Release(u'7'),       ShiftUp};
  EXPECT_EQ(output.Events, expected);
  EXPECT_TRUE(capture.CapsLock);
  EXPECT_FALSE(capture.ShiftOnce);
  EXPECT_EQ(capture.LastTypedChar, u'7');
}

TEST_F(StrokeCaptureTest, KnowsTheTextBeforeAndTheWordsTypedLetterByLetter) {
  std::vector<std::string> words;
  capture.WordTyped = [&](const std::string& word) { words.push_back(word); };
  const auto type = [&](std::initializer_list<const char*> keys) {
    for (const char* k : keys) capture.TypeKeys(k);
  };
  // Shift makes a capital, Backspace takes back a letter, digits and strokes end a word.
  type({"\001", "W",        "I", "X", "\b", "S", "C",        "H",
        " ",    "A",        " ", "B", "5",  " ", "\xC3\x9C", "\xF0\x9D\x90\x80",
        "\b",   "\xC3\x9F", ",", " ", "O",  "K", " "});
  // Only Wisch and ok are reported. The single letter a, b followed by a digit and the run with ü
  // are not. Wisch shows that Backspace took back the X. The text shows the four-byte character
  // between Ü and ß taken back whole.
  EXPECT_EQ(words, (std::vector<std::string>{"Wisch", "ok"}));
  EXPECT_EQ(capture.TextBefore(), "Wisch a b5 \xC3\xBC\xC3\x9F, ok ");
  // A word typed whole ends a run of letters, and is taken back character by character.
  capture.TypeWord("Haus");
  // Baum replaces Haus in the text, and the E typed next joins it into Baume. Neither the whole
  // word nor its extension is reported through WordTyped.
  EXPECT_TRUE(capture.ReplaceWord("Baum"));
  type({"E", " "});
  EXPECT_EQ(capture.TextBefore(), "Wisch a b5 \xC3\xBC\xC3\x9F, ok Baume ");
  EXPECT_EQ(words.size(), 2u);
  // Enter starts afresh; the text keeps its last 256 units.
  capture.TypeKeys("\r");
  EXPECT_EQ(capture.TextBefore(), "");
  for (int i = 0; i < 300; ++i) capture.TypeKeys(i % 2 ? "1" : "2");
  // 300 single-digit key strings leave only the last 256; being ASCII, that is 256 bytes.
  EXPECT_EQ(capture.TextBefore().size(), 256u);
}

TEST_F(StrokeCaptureTest, LookupErrorOnReleaseKeepsTheStroke) {
  clock.Now = 100;
  capture.MouseDown(TMouseButton::Left, static_cast<int32_t>(Key('A').X),
                    static_cast<int32_t>(Key('A').Y));
  clock.Now = 400;
  capture.MouseMove(static_cast<int32_t>(Key('L').X), static_cast<int32_t>(Key('L').Y));
  // The stroke from A to L covers two keys, so release needs a lookup, which fails without a
  // dictionary.
  ASSERT_EQ(engine->PathToKeys(capture.Path).size(), 2u);
  const int before = repaints;
  // Release ends capturing even when it throws, but keeps the path and requests no repaint.
  EXPECT_THROW(capture.MouseUp(), std::exception);
  EXPECT_FALSE(capture.Capturing);
  EXPECT_EQ(capture.Path.Count, 2);
  EXPECT_EQ(capture.Path.Points[1].X, static_cast<double>(static_cast<int32_t>(Key('L').X)));
  EXPECT_EQ(repaints, before);
  EXPECT_TRUE(output.Events.empty());
  capture.MouseUp(); // no longer capturing: nothing
  EXPECT_EQ(repaints, before);
}

// --- Held Backspace ----------------------------------------------------------------------

class HeldBackspaceTest : public StrokeCaptureTest {
protected:
  int32_t X() const { return static_cast<int32_t>(Key('\b').X); }
  int32_t Y() const { return static_cast<int32_t>(Key('\b').Y); }
  // The Backspace events sent, checking that nothing else was.
  size_t Backspaces() const {
    size_t presses = 0;
    for (const TKeyEvent& e : output.Events) {
      if (e.Kind == K::BackspacePress) ++presses;
      EXPECT_TRUE(e.Kind == K::BackspacePress || e.Kind == K::BackspaceRelease);
    }
    return presses;
  }
  // The window's timer: fires at every due time up to `until`.
  void RunTimerUntil(int64_t until) {
    // Fires at each due time up to until, setting the clock to that time first, then leaves the
    // clock at until. NextRepeatDue gives -1 when no repeat is pending.
    for (int64_t due = capture.NextRepeatDue(); due >= 0 && due <= until;
         due = capture.NextRepeatDue()) {
      clock.Now = due;
      capture.RepeatBackspace();
    }
    clock.Now = until;
  }
};

TEST_F(HeldBackspaceTest, RepeatsAfter500MillisecondsThenEvery50AndTheReleaseAddsNothing) {
  clock.Now = 1000;
  capture.MouseDown(TMouseButton::Left, X(), Y());
  // The first repeat is due 500 ms after the press (1000 + 500), then every 50 ms: 1500, 1550 and
  // 1600 give three by 1649.
  EXPECT_EQ(capture.NextRepeatDue(), 1500);
  clock.Now = 1200;
  capture.MouseMove(X() + 3, Y() - 2); // a trembling hand stays on the key
  RunTimerUntil(1499);
  EXPECT_EQ(Backspaces(), 0u);
  RunTimerUntil(1500);
  EXPECT_EQ(Backspaces(), 1u);
  EXPECT_EQ(capture.NextRepeatDue(), 1550);
  RunTimerUntil(1649);
  EXPECT_EQ(Backspaces(), 3u);
  // A timer that fires late sends what is due by then.
  clock.Now = 1760;
  // Due at 1650, 1700 and 1750: one call sends all three, making six. The release after repeats
  // adds none.
  capture.RepeatBackspace();
  EXPECT_EQ(Backspaces(), 6u);
  capture.MouseUp();
  EXPECT_EQ(Backspaces(), 6u);
  EXPECT_EQ(capture.NextRepeatDue(), -1);
  EXPECT_EQ(capture.Path.Count, 0);
  EXPECT_FALSE(capture.Capturing);
}

TEST_F(HeldBackspaceTest, AShortOrPausingPressIsOneTapAndALateReleaseCountsByItsOwnTime) {
  // Resting 499 ms on the key is a tap (a pause in a stroke), not a hold.
  clock.Now = 0;
  capture.MouseDown(TMouseButton::Left, X(), Y());
  RunTimerUntil(499);
  // Released at 499 ms, before any repeat: the release sends one Backspace as a tap.
  capture.MouseUp();
  EXPECT_EQ(Backspaces(), 1u);
  // A release at 620 ms handled after a busy second: the Backspaces of 500, 550 and 600 ms.
  output.Events.clear();
  clock.Now = 5000;
  capture.MouseDown(TMouseButton::Left, X(), Y(), 70000);
  clock.Now = 6000;
  // Only the stamps count (70000 to 70620), not the clock. The repeats due at 70500, 70550 and
  // 70600 make three, and the release adds none.
  capture.MouseUp(70620);
  EXPECT_EQ(Backspaces(), 3u);
}

TEST_F(HeldBackspaceTest, LeavingTheKeyMakesAStrokeOrEndsTheRepeats) {
  // Off the key before the first repeat: a stroke from Backspace, recognised on release.
  clock.Now = 0;
  capture.MouseDown(TMouseButton::Left, X(), Y());
  clock.Now = 100;
  capture.MouseMove(static_cast<int32_t>(Key('0').X), static_cast<int32_t>(Key('0').Y));
  // Leaving the key before 500 ms cancels the hold, so nothing is due.
  EXPECT_EQ(capture.NextRepeatDue(), -1);
  RunTimerUntil(2000);
  EXPECT_TRUE(output.Events.empty());
  capture.MouseUp();
  // Its key string starts with the Backspace key's character, which a stroke never sends: it
  // types its printable key only.
  EXPECT_EQ(output.Events, (std::vector<TKeyEvent>{Press(u'0'), Release(u'0')}));
  // Off the key after repeating: the repeats stop and the release types nothing.
  output.Events.clear();
  clock.Now = 10000;
  capture.MouseDown(TMouseButton::Left, X(), Y());
  RunTimerUntil(10560);
  capture.MouseMove(static_cast<int32_t>(Key('P').X), static_cast<int32_t>(Key('P').Y));
  RunTimerUntil(12000);
  capture.MouseUp();
  // Repeats at 10500 and 10550, then the move to P stops them, and the release types nothing.
  EXPECT_EQ(Backspaces(), 2u);
  // Another button abandons the stroke and with it the hold.
  output.Events.clear();
  capture.MouseDown(TMouseButton::Left, X(), Y());
  capture.MouseDown(TMouseButton::Right, X(), Y());
  RunTimerUntil(20000);
  EXPECT_TRUE(output.Events.empty());
}

// --- Dictionary words ----------------------------------------------------------------------

class StrokeCaptureWordTest : public StrokeCaptureTest {
protected:
  StrokeCaptureWordTest() {
    // A four-word list compiled in the temporary folder, so lookups of these words succeed.
    std::ofstream(engine->Dictionary->WordListFileName) << "Hallo\nWelt\nHaus\nTASTATUR\n";
    engine->Dictionary->Compile();
  }

  // pressed and text must be the same length: each press takes its unit from pressed and each
  // release from text.
  std::vector<TKeyEvent> Typed(std::u16string_view pressed, std::u16string_view text) {
    std::vector<TKeyEvent> events;
    for (size_t i = 0; i < text.size(); ++i) {
      events.push_back(Press(pressed[i]));
      events.push_back(Release(text[i]));
    }
    return events;
  }

  // Draws a stroke through the centres of the keys of word, resting on each, and releases.
  void Draw(std::string_view word) {
    std::optional<glidra::testing::TStroke> stroke;
    for (const char c : word) {
      const TGlidraKey& key = Key(static_cast<uint8_t>(c));
      if (!stroke)
        stroke.emplace(key.X, key.Y);
      else
        stroke->To(key.X, key.Y);
      // Rests 0.2 s on every key, so each key counts as one the stroke stayed on.
      stroke->Rest(0.2);
    }
    clock.Now = 1000;
    capture.MouseDown(TMouseButton::Left, static_cast<int32_t>(stroke->Points[0].X),
                      static_cast<int32_t>(stroke->Points[0].Y));
    for (const TPathPoint& p : stroke->Points) {
      // Stroke times in seconds become clock milliseconds counted from the press at 1000.
      clock.Now = 1000 + std::llround(p.Time * 1000);
      capture.MouseMove(static_cast<int32_t>(p.X), static_cast<int32_t>(p.Y));
    }
    capture.MouseUp();
  }
};

TEST_F(StrokeCaptureWordTest, WordGetsASpaceAfterALetterAndShiftOnceOnlyOnItsStart) {
  capture.ShiftOnce = true;
  capture.LastTypedChar = u'x';
  capture.TypeKeys("HALLO");
  // After a letter the word gets a leading space. ShiftOnce covers that space and the H, then the
  // remaining letters press their lower-case units.
  std::vector<TKeyEvent> expected{ShiftDown, Press(u' '), Release(u' '), ShiftUp,
                                  ShiftDown, Press(u'H'), Release(u'H'), ShiftUp};
  for (const char16_t c : std::u16string_view(u"ALLO")) {
    expected.push_back(Press(static_cast<char16_t>(c + 0x20)));
    expected.push_back(Release(c));
  }
  EXPECT_EQ(output.Events, expected);
  EXPECT_FALSE(capture.ShiftOnce);
  EXPECT_EQ(capture.LastTypedChar, u'O');
}

TEST_F(StrokeCaptureWordTest, NoSpaceAfterAnythingButALetter) {
  // No space before the word after no character, a digit, punctuation, a space or €.
  for (const char16_t before : {char16_t{0}, u'1', u'.', u' ', u'\u20AC'}) {
    output.Events.clear();
    capture.LastTypedChar = before;
    capture.TypeKeys("WELT");
    EXPECT_EQ(output.Events, Typed(u"welt", u"WELT")) << int(before);
  }
  // After a letter typed by a tap, and after a Backspace.
  output.Events.clear();
  capture.TypeKeys("\xC3\x9C"); // Ü: one letter, never looked up
  capture.TypeKeys("WELT");
  EXPECT_EQ(output.Events, Typed(u"\u00FC welt", u"\u00DC WELT"));
  output.Events.clear();
  capture.TypeKeys("\b");
  capture.TypeKeys("WELT");
  // 8 events for WELT and 2 for Backspace; events[2] being w shows no space was added after the
  // Backspace.
  EXPECT_EQ(output.Events.size(), 10u);
  EXPECT_EQ(output.Events[2], Press(u'w'));
}

TEST_F(StrokeCaptureWordTest, LettersWithSpacesAreLookedUpWordByWord) {
  capture.TypeKeys("HALLO WELT");
  EXPECT_EQ(output.Events, Typed(u"hallo welt", u"HALLO WELT"));
  output.Events.clear();
  capture.CapsLock = true;
  capture.TypeKeys("HAUS");
  // With Caps Lock, the space and each of the four letters are wrapped in Shift: 5 × 4 = 20
  // events.
  ASSERT_EQ(output.Events.size(), 20u); // a space and four letters, each wrapped in Shift
  EXPECT_EQ(output.Events[1], Press(u' '));
  EXPECT_EQ(output.Events[4], ShiftDown);
  EXPECT_EQ(output.Events[5], Press(u'H'));
  EXPECT_EQ(output.Events[6], Release(u'H'));
  EXPECT_TRUE(capture.CapsLock);
}

TEST_F(StrokeCaptureWordTest, StrokesOverSpecialKeysTypeLettersOnly) {
  // Keys by their characters: Shift, Caps Lock, Backspace, Enter, digits, punctuation.
  struct {
    const char* Name;
    std::string Keys;      // drawn through, resting on each
    std::u16string Corner; // typed when looked up in the dictionary
    // In these cases only strokes over two or more letter keys reach MatchStroke, whose word is
    // then typed instead of the corner keys.
    bool Matched;          // handed to the whole-stroke matcher
  } const cases[] = {
      {"starts on Caps Lock", "\002HALO", u"hallo", true},
      {"starts on Shift", "\001HALO", u"hallo", true},
      {"ends on Enter", "HALO\r", u"hallo", true},
      {"ends on Backspace", "WELT\b", u"welt", true},
      {"overshoots into the digit row", "HA5LO", u"ha5lo", true},
      {"crosses a punctuation key", "HA.O", u"ha.o", true},
      {"digits only", "15", u"15", false},
      {"one letter and a special key", "A\r", u"a", false},
      {"special keys only", "\001\002\r", u"", false},
  };
  const auto Upper = [](std::u16string s) {
    for (char16_t& u : s) u = u >= u'a' && u <= u'z' ? static_cast<char16_t>(u - 0x20) : u;
    return s;
  };
  for (const bool whole : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (whole ? ", whole stroke" : ", corner keys"));
      int matched = 0;
      // With no matcher, the stroke is typed from its corner keys, or from its dictionary word
      // when one is found.
      capture.MatchStroke = nullptr;
      if (whole)
        capture.MatchStroke = [&](const TGlidraPath&) {
          ++matched;
          return std::string("Versuchen");
        };
      output.Events.clear();
      capture.LastTypedChar = 0;
      capture.ShiftOnce = capture.CapsLock = false;
      Draw(c.Keys);
      for (const TKeyEvent& e : output.Events)
        EXPECT_FALSE(e.Unit < 0x20 || (e.Unit >= 0x7F && e.Unit < 0xA0)) << int(e.Unit);
      // A stroke over Shift or Caps Lock leaves both states off.
      EXPECT_FALSE(capture.ShiftOnce || capture.CapsLock);
      EXPECT_EQ(matched, whole && c.Matched ? 1 : 0);
      if (whole && c.Matched)
        EXPECT_EQ(output.Events, Typed(u"Versuchen", u"Versuchen"));
      else
        EXPECT_EQ(output.Events, Typed(c.Corner, Upper(c.Corner)));
    }
  }
}

TEST_F(StrokeCaptureWordTest, DrawnWordIsTypedAndTheStrokeCleared) {
  // WordToShape gives the keys the word's stroke passes through, which Draw rests on in turn. The
  // drawn word is then found in the dictionary and typed.
  Draw(engine->WordToShape("TASTATUR"));
  EXPECT_EQ(output.Events, Typed(u"tastatur", u"TASTATUR"));
  EXPECT_EQ(capture.Path.Count, 0);
  EXPECT_FALSE(capture.Capturing);
  EXPECT_EQ(capture.LastTypedChar, u'R');
}

} // namespace
