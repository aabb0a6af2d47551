// The window's logic without a window system: a test window that records the services asked
// of it and paints into a recording painter, a recording key sink and a fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/KeyOutput.h"
#include "app/KeyboardController.h"
#include "app/KeyboardSettings.h"
#include "dictionary/Dictionary.h"
#include "dictionary/Errors.h"
#include "tests/RecordingKeyOutput.h"
#include "tests/RecordingPainter.h"
#include "tests/testplatform.h"
#include "tests/testutil.h"
#include "text/UTF8.h"

using namespace glidra;
using glidra::testing::SystemErrorText;
using glidra::testing::TFileError;
namespace fs = std::filesystem;

namespace {

using Op = TPaintOpKind;

class TFakeClock : public TMillisecondClock {
public:
  int64_t NowMilliseconds() override { return Now; }
  int64_t Now = 1000;
};

// Paints into a recording painter of the client area whenever the controller asks for it.
class TTestWindow : public TKeyboardWindow {
public:
  void RepaintNow() override {
    ++Repaints;
    Screen.Ops.clear();
    Controller->Paint(Screen);
    if (OnRepaint) OnRepaint();
  }
  void ProcessPendingPaints() override { ++Processed; }
  void ShowError(const std::string& message) override { Errors.push_back(message); }
  void OpenContextMenu(int32_t x, int32_t y) override { Menus.push_back({x, y}); }
  void ResizeClient(TSize size) override {
    Sizes.push_back(size);
    Screen.TargetSize = size;
    Controller->Resize(size, 1);
  }
  void StartTimer(int32_t milliseconds) override { Timers.push_back(milliseconds); }
  std::unique_ptr<TPicture> CreatePicture() override { return Pictures.CreatePicture(); }

  TKeyboardController* Controller = nullptr;
  std::vector<int32_t> Timers;
  TRecordingPictureFactory Pictures;
  TRecordingPainter Screen;
  std::function<void()> OnRepaint;
  int Repaints = 0;
  int Processed = 0;
  std::vector<std::string> Errors;
  std::vector<TPoint> Menus;
  std::vector<TSize> Sizes;
};

// Whether a text that starts with text is drawn.
bool Shows(const std::vector<TPaintOp>& ops, const std::u16string& text) {
  return std::any_of(ops.begin(), ops.end(), [&](const TPaintOp& op) {
    return op.Kind == Op::Text && op.Text.starts_with(text);
  });
}
bool ShowsErrorLine(const std::vector<TPaintOp>& ops) {
  return std::any_of(ops.begin(), ops.end(), [&](const TPaintOp& op) {
    return op.Kind == Op::SetBrush && op.Color == ErrorLineColor;
  });
}
bool ShowsPen(const std::vector<TPaintOp>& ops, TColor color) {
  return std::any_of(ops.begin(), ops.end(), [&](const TPaintOp& op) {
    return op.Kind == Op::SetPen && op.Color == color;
  });
}

class ControllerTest : public ::testing::Test {
protected:
  ControllerTest() {
    window.Controller = &controller;
    window.Screen.TargetSize = {905, 373};
    controller.Engine->Dictionary->WordListFileName = temp / "words.txt";
    controller.Engine->Dictionary->DictionaryFileName = temp / "worddict.dat";
    controller.Resize({905, 373}, 1);
    window.RepaintNow(); // the window's first paint lays the keys out
  }

  // A key's centre in client pixels.
  TPoint Centre(char32_t cp) const {
    const TGlidra& engine = *controller.Engine;
    const TGlidraKey& k = engine.LayoutData.Keys[static_cast<size_t>(engine.KeyIndexOf(cp))];
    return {static_cast<int32_t>(k.X), static_cast<int32_t>(k.Y) + controller.PaintBoxTop()};
  }
  // Events stamped 10 ms apart, handled as they happen.
  void Down(TMouseButton button, int32_t x, int32_t y) {
    Stamp += 10;
    clock.Now += 10;
    controller.PaintBoxKeyboardMouseDown(button, x, y, Stamp);
  }
  void Move(int32_t x, int32_t y) {
    Stamp += 10;
    clock.Now += 10;
    controller.PaintBoxKeyboardMouseMove(x, y, Stamp);
  }
  void Up() {
    Stamp += 10;
    clock.Now += 10;
    controller.PaintBoxKeyboardMouseUp(Stamp);
  }
  void Tap(char32_t cp) {
    const TPoint p = Centre(cp);
    Down(TMouseButton::Left, p.X, p.Y);
    Up();
  }
  // A stroke over the centres of the given keys, 20 pixels per move; drawn on the keyboard
  // shown at zoom times its size, in the window's pixels; released unless told otherwise.
  void Stroke(std::u32string_view keys, double zoom = 1, bool release = true) {
    const auto scaled = [zoom](int32_t v) { return static_cast<int32_t>(std::lround(v * zoom)); };
    TPoint p = Centre(keys[0]);
    Down(TMouseButton::Left, scaled(p.X), scaled(p.Y));
    for (size_t k = 1; k < keys.size(); ++k) {
      const TPoint to = Centre(keys[k]);
      const int steps = std::max(std::abs(to.X - p.X), std::abs(to.Y - p.Y)) / 20 + 1;
      for (int s = 1; s <= steps; ++s)
        Move(scaled(p.X + (to.X - p.X) * s / steps), scaled(p.Y + (to.Y - p.Y) * s / steps));
      Stamp += 300; // a pause on each key
      clock.Now += 300;
      p = to;
    }
    if (release) Up();
  }

  glidra::testing::TTempFolder temp;
  TTestWindow window;
  TRecordingKeyOutput output;
  TFakeClock clock;
  uint64_t Stamp = 50000;
  TKeyboardController controller{window, output, clock};
};

TEST_F(ControllerTest, FirstPaintLaysTheKeysOutAndShowsKeyboardAndStrip) {
  const TGlidra& engine = *controller.Engine;
  EXPECT_EQ(engine.LayoutData.KeyCount, 91);
  EXPECT_NEAR(engine.KeyWidth, 905.0 / 13, 1e-9);
  EXPECT_NEAR(engine.KeyHeight, 369.0 / 7, 1e-9);
  EXPECT_FALSE(controller.Capture->Capturing || controller.Capture->ShiftOnce ||
               controller.Capture->CapsLock);
  const std::vector<TPaintOp>& ops = window.Screen.Ops;
  ASSERT_GE(ops.size(), 3u);
  EXPECT_EQ(ops[0], TPaintOp::DrawAt(0, 0));
  EXPECT_EQ(ops[1], TPaintOp::Fill(0, 0, 905, 369, KeyboardBackgroundColor));
  EXPECT_EQ(ops.back(), TPaintOp::Fill(0, 369, 905, 373, controller.Colors.Face));
  EXPECT_TRUE(Shows(ops, u"q"));
  EXPECT_TRUE(window.Errors.empty());
}

TEST_F(ControllerTest, PaintBoxFollowsTheClientSizeAndScale) {
  const struct {
    TSize client;
    TSize box;
  } cases[] = {{{905, 373}, {905, 369}}, {{1358, 560}, {1358, 554}}, {{0, 0}, {0, 0}}};
  for (const auto& c : cases) {
    controller.Resize(c.client, 1);
    EXPECT_EQ(controller.PaintBoxSize(), c.box) << c.client.Width;
  }
  controller.Resize({905, 373}, 2);
  window.RepaintNow();
  EXPECT_EQ(controller.Picture.FrameBitmap->Scale(), 2);
  EXPECT_EQ(controller.Picture.FrameBitmap->Size(), (TSize{905, 369}));
}

TEST_F(ControllerTest, TapsTypeAndRepaintAndPressesOffThePaintBoxAreIgnored) {
  const int before = window.Repaints;
  Tap(U'Q');
  EXPECT_EQ(output.Events, (std::vector<TKeyEvent>{{TKeyEventKind::CharPress, u'q'},
                                                   {TKeyEventKind::CharRelease, u'Q'}}));
  EXPECT_EQ(window.Repaints, before + 2); // press and release

  // The strip below the paint box is the window's, not the keyboard's.
  Down(TMouseButton::Left, 450, 370);
  Down(TMouseButton::Right, 450, 371);
  EXPECT_FALSE(controller.Capture->Capturing);
  EXPECT_TRUE(window.Menus.empty());
  EXPECT_EQ(window.Repaints, before + 2);

  // Moves reach the stroke anywhere once it has begun.
  Down(TMouseButton::Left, 10, 20);
  Move(-5, 400);
  EXPECT_EQ(controller.Capture->Path.Count, 2);
  // A right press abandons it without a repaint and opens the menu where it was pressed.
  const int repaints = window.Repaints;
  Down(TMouseButton::Right, 30, 40);
  EXPECT_FALSE(controller.Capture->Capturing);
  EXPECT_EQ(controller.Capture->Path.Count, 2);
  EXPECT_EQ(window.Menus, (std::vector<TPoint>{{30, 40}}));
  EXPECT_EQ(window.Repaints, repaints);
  Up();
  EXPECT_EQ(output.Events.size(), 2u);

  // Button1Click drops the stroke and repaints.
  controller.Button1Click();
  EXPECT_EQ(controller.Capture->Path.Count, 0);
  EXPECT_EQ(window.Repaints, repaints + 1);
}

// A straight stroke from Q to P, its events stamped 10 ms apart. Handled late (the program
// stalls for 600 ms after the 20th event, then handles the queued events in one burst), it
// gives the key string it gives when each event is handled as it happens: the stroke is timed
// by its events' own stamps. Timed by the clock instead, the stall shows as a pause on a key.
TEST_F(ControllerTest, StrokeHandledLateIsTimedByItsEventsOwnStamps) {
  const TPoint from = Centre(U'Q'), to = Centre(U'P');
  constexpr int n = 60;
  const auto atOnce = [](int i) { return int64_t{200000} + 10 * i; };
  const auto late = [&](int i) { return i < 20 ? atOnce(i) : atOnce(std::max(i, 39)) + 600; };
  const auto keysOf = [&](auto handledAt, bool stamped) {
    for (int i = 0; i <= n; ++i) {
      clock.Now = handledAt(i);
      const uint64_t stamp = stamped ? 70000 + 10 * i : 0;
      const int32_t x = from.X + (to.X - from.X) * i / n;
      if (i == 0)
        controller.PaintBoxKeyboardMouseDown(TMouseButton::Left, x, from.Y, stamp);
      else
        controller.PaintBoxKeyboardMouseMove(x, from.Y, stamp);
    }
    return controller.Engine->PathToKeys(controller.Capture->Path);
  };
  const std::string expected = keysOf(atOnce, true);
  EXPECT_EQ(expected, "QP");
  EXPECT_EQ(keysOf(late, true), expected);
  EXPECT_EQ(keysOf(atOnce, false), expected);
  EXPECT_NE(keysOf(late, false), expected); // the fault the stamps prevent
}

TEST_F(ControllerTest, CompileShowsThePanelFirstIgnoresInputAndHidesItAfterwards) {
  std::ofstream(temp / "words.txt") << "HALLO\nHALO\nHAUS\n";
  bool panelBeforeFile = false;
  window.OnRepaint = [&] {
    if (!controller.Compiling) return;
    panelBeforeFile = Shows(window.Screen.Ops, CompilingText) && !fs::exists(temp / "worddict.dat");
    // Input while the panel shows goes nowhere.
    Tap(U'A');
  };
  controller.Compile1Click();
  EXPECT_TRUE(panelBeforeFile);
  EXPECT_TRUE(window.Errors.empty());
  EXPECT_TRUE(fs::exists(temp / "worddict.dat"));
  EXPECT_FALSE(controller.Compiling);
  EXPECT_FALSE(Shows(window.Screen.Ops, CompilingText));
  EXPECT_EQ(window.Processed, 2);
  EXPECT_TRUE(output.Events.empty());
  EXPECT_FALSE(controller.Capture->Capturing);

  // The panel: a raised face over the whole client area, its text centred in bold.
  TRecordingPainter panel;
  DrawCompilingPanel(panel, {905, 373}, controller.Colors);
  EXPECT_EQ(panel.Ops[0], TPaintOp::Fill(0, 0, 905, 373, controller.Colors.Face));
  EXPECT_EQ(panel.Ops[5], TPaintOp::Font(32, true, controller.Colors.Text));
  const TSize extent = TRecordingPainter::ExtentOf(CompilingText, 32);
  EXPECT_EQ(panel.Ops[6],
            TPaintOp::TextAt(RoundHalfEven((905 - extent.Width) / 2.0),
                             RoundHalfEven((373 - extent.Height) / 2.0), CompilingText));
}

// The panel shows how far the compile has come: repainted from the compile itself, on this
// thread, without handling other events meanwhile.
TEST_F(ControllerTest, CompilingPanelShowsTheProgress) {
  std::ofstream words(temp / "words.txt");
  for (int i = 0; i < 60000; ++i) words << "W" << i << "\n";
  words.close();
  std::vector<int32_t> shown;
  window.OnRepaint = [&] {
    if (!controller.Compiling) return;
    shown.push_back(controller.CompilePercent);
    EXPECT_TRUE(Shows(window.Screen.Ops, UTF8ToUTF16(std::to_string(shown.back()) + "%")));
  };
  controller.Compile1Click();
  EXPECT_TRUE(window.Errors.empty());
  EXPECT_GE(shown.size(), 2u); // the panel, then at least once from the compile
  EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
  EXPECT_EQ(window.Processed, 2);

  // The figure: centred under the panel's text, in its font.
  TRecordingPainter panel;
  DrawCompilingPanel(panel, {905, 373}, controller.Colors, 37);
  const TSize extent = TRecordingPainter::ExtentOf(CompilingText, 32);
  const TSize figure = TRecordingPainter::ExtentOf(u"37%", 32);
  ASSERT_EQ(panel.Ops.size(), 8u);
  EXPECT_EQ(panel.Ops[7],
            TPaintOp::TextAt(RoundHalfEven((905 - figure.Width) / 2.0),
                             RoundHalfEven((373 - extent.Height) / 2.0) + extent.Height, u"37%"));

  // A word list that the compile refuses: the panel goes, the error line says why.
  window.OnRepaint = nullptr;
  std::ofstream(temp / "words.txt") << std::string(5000, 'A');
  controller.Compile1Click();
  ASSERT_EQ(window.Errors.size(), 1u);
  EXPECT_TRUE(window.Errors[0].ends_with(
      "(" + temp / "words.txt" +
      ": line 1 is longer than 4096 bytes; a word list holds one word per line)"))
      << window.Errors[0];
  EXPECT_FALSE(controller.Compiling);
}

TEST_F(ControllerTest, FailedCompileHidesThePanelAndShowsWhatToDo) {
  controller.Compile1Click(); // there is no words.txt
  const std::string folder = temp.Path.string();
  const std::vector<std::string> expected = {
      "words.txt not found in " + folder +
      ": put the word list there (UTF-8, one word per line), then right-click the keyboard and "
      "choose Compile again (Cannot open file \"" +
      (temp / "words.txt") + "\". " + SystemErrorText(TFileError::Missing) + ")"};
  EXPECT_EQ(window.Errors, expected);
  EXPECT_FALSE(controller.Compiling);
  EXPECT_FALSE(Shows(window.Screen.Ops, CompilingText));
  EXPECT_TRUE(ShowsErrorLine(window.Screen.Ops));
  // A compile that works takes the error line away.
  std::ofstream(temp / "words.txt") << "HALLO\n";
  controller.Compile1Click();
  EXPECT_EQ(window.Errors.size(), 1u);
  EXPECT_FALSE(ShowsErrorLine(window.Screen.Ops));
}

// A stroke over two letters needs the dictionary; without one the release fails: nothing is
// typed, the error line over the keys says what to do, and the stroke's points stay as red
// circles until the next left press, which also clears the error line.
TEST_F(ControllerTest, FailedLookupShowsWhatToDoAndLeavesTheStrokeInRed) {
  Stroke(U"AS");
  EXPECT_EQ(window.Errors,
            std::vector<std::string>{"worddict.dat not found in " + temp.Path.string() +
                                     ": right-click the keyboard and choose "
                                     "Compile (" +
                                     SystemErrorText(TFileError::Missing) + ")"});
  EXPECT_TRUE(output.Events.empty());
  EXPECT_FALSE(controller.Capture->Capturing);
  EXPECT_GE(controller.Capture->Path.Count, 2);
  // Shown at once, with no window of its own.
  EXPECT_TRUE(ShowsPen(window.Screen.Ops, AbandonedPointColor));
  EXPECT_TRUE(ShowsErrorLine(window.Screen.Ops));
  EXPECT_TRUE(Shows(window.Screen.Ops, u"worddict.dat not found in"));
  // A right press (to reach Compile) leaves it; the next tap types and clears it.
  Down(TMouseButton::Right, 100, 100);
  Up();
  window.RepaintNow();
  EXPECT_TRUE(ShowsErrorLine(window.Screen.Ops));
  Tap(U'W');
  EXPECT_EQ(output.Events.size(), 2u);
  EXPECT_FALSE(ShowsPen(window.Screen.Ops, AbandonedPointColor));
  EXPECT_FALSE(ShowsErrorLine(window.Screen.Ops));
}

TEST_F(ControllerTest, DamagedDictionarySaysHowToRebuildIt) {
  std::ofstream(temp / "words.txt") << "HALLO\nWELT\n";
  controller.Compile1Click();
  fs::resize_file(temp / "worddict.dat", 12);
  Stroke(U"HALO");
  ASSERT_EQ(window.Errors.size(), 1u);
  EXPECT_EQ(window.Errors[0], "The dictionary worddict.dat in " + temp.Path.string() +
                                  " is damaged: right-click the keyboard and choose Compile to "
                                  "rebuild it from words.txt (Read error)");
  EXPECT_TRUE(output.Events.empty());
}

// What the key events type: characters by their presses, a Backspace as '\b'.
std::u16string Typed(const std::vector<TKeyEvent>& events) {
  std::u16string text;
  for (const TKeyEvent& e : events) {
    if (e.Kind == TKeyEventKind::CharPress) text += e.Unit;
    if (e.Kind == TKeyEventKind::BackspacePress) text += u'\b';
  }
  return text;
}

// A working folder without a dictionary of its own reads the one installed with the program; the
// first compile that works writes the folder's own, which is read from then on. A compile that
// fails leaves the installed one in use.
TEST_F(ControllerTest, InstalledDictionaryIsReadUntilTheFolderCompilesItsOwn) {
  TGlidraDictionary& dictionary = *controller.Engine->Dictionary;
  const fs::path installed = temp / "installed";
  fs::create_directory(installed);
  std::ofstream(installed / "words.txt") << "HALLO\n";
  dictionary.WordListFileName = (installed / "words.txt").string();
  dictionary.DictionaryFileName = (installed / "worddict.dat").string();
  controller.Compile1Click();
  dictionary.WordListFileName = temp / "words.txt";
  dictionary.DictionaryFileName = temp / "worddict.dat";
  const auto strokeTypes = [&](std::u16string_view word) {
    output.Events.clear();
    Stroke(U"HALO");
    return Typed(output.Events).ends_with(word);
  };

  controller.ReadInstalledDictionary((installed / "worddict.dat").string());
  EXPECT_TRUE(strokeTypes(u"hallo"));
  std::ofstream(temp / "words.txt") << "HALO\n" << std::string(5000, 'A') << "\n";
  controller.Compile1Click();
  EXPECT_EQ(window.Errors.size(), 1u);
  EXPECT_FALSE(fs::exists(temp / "worddict.dat"));
  EXPECT_TRUE(strokeTypes(u"hallo"));

  std::ofstream(temp / "words.txt") << "HALO\n";
  controller.Compile1Click();
  EXPECT_EQ(window.Errors.size(), 1u);
  EXPECT_TRUE(fs::exists(temp / "worddict.dat"));
  EXPECT_TRUE(strokeTypes(u"halo"));
  // Once the folder has its own, the installed one is not taken again.
  controller.ReadInstalledDictionary((installed / "worddict.dat").string());
  EXPECT_TRUE(strokeTypes(u"halo"));
}

// Whole strokes matched over a small word list with its counts; the settings file in the same
// folder.
class MatchWholeStrokeTest : public ControllerTest {
protected:
  MatchWholeStrokeTest() {
    std::ofstream(temp / "words.txt") << "Tastatur\nStraße\nstraße\nweg\nWeg\nwer\nwert\nwege\n"
                                         "Haus\nhaus\n";
    std::ofstream(temp / "wordfreq.txt") << "#tokens\t1000\nweg\t30\nWeg\t10\nwer\t20\nwert\t5\n"
                                            "Haus\t20\nhaus\t5\nstraße\t1\nStraße\t3\n";
    controller.SettingsFileName = temp / "settings.txt";
    controller.WordFrequencyFileName = temp / "wordfreq.txt";
    controller.SetMatchWholeStroke(true);
  }
  // The middle of the strip's cell i.
  void ChooseCandidate(int32_t i) {
    Down(TMouseButton::Left, 905 * (2 * i + 1) / (2 * CandidateCells), 20);
    Up();
  }
};

TEST_F(MatchWholeStrokeTest, StrokeTypesTheFrequentSpellingAndShiftOrCapsLockForceUpperCase) {
  ASSERT_TRUE(controller.Lexicon);
  ASSERT_TRUE(window.Errors.empty()) << window.Errors[0];
  const struct {
    std::u32string keys;
    bool shiftOnce, capsLock, afterLetter;
    std::u16string typed;
  } cases[] = {
      {U"TASTATUR", false, false, false, u"Tastatur"},
      {U"STRAßE", false, false, false, u"Straße"},
      {U"WEG", false, false, false, u"weg"},
      {U"WEG", false, false, true, u" weg"},
      {U"WEG", true, false, true, u" Weg"},
      {U"HAUS", false, true, false, u"HAUS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys.begin(), c.keys.end()));
    output.Events.clear();
    controller.Capture->ShiftOnce = c.shiftOnce;
    controller.Capture->CapsLock = c.capsLock;
    controller.Capture->LastTypedChar = c.afterLetter ? u'x' : u' ';
    Stroke(c.keys);
    EXPECT_EQ(Typed(output.Events), c.typed);
    EXPECT_FALSE(controller.Capture->ShiftOnce);
    EXPECT_EQ(controller.Capture->CapsLock, c.capsLock);
  }
  EXPECT_TRUE(window.Errors.empty());
}

TEST_F(MatchWholeStrokeTest, ChoosingACandidateReplacesTheWordAndATapEmptiesTheStrip) {
  for (const bool shiftOnce : {false, true}) {
    SCOPED_TRACE(shiftOnce);
    output.Events.clear();
    controller.Capture->LastTypedChar = u'x';
    controller.Capture->ShiftOnce = shiftOnce;
    Stroke(U"WEG");
    ASSERT_GE(controller.Candidates.size(), 3u);
    const std::vector<std::string> all = controller.Candidates;
    EXPECT_EQ(all[0], "weg");
    EXPECT_EQ(controller.StripWords(), std::vector<std::string>(all.begin() + 1, all.end()));
    EXPECT_TRUE(Shows(window.Screen.Ops, u"wer"));
    EXPECT_TRUE(Shows(window.Screen.Ops, u"wert"));

    // The second word of the strip: one Backspace per character typed (the space included),
    // then that word by the same rules. The strip then offers the first word back.
    ChooseCandidate(1);
    const std::u16string chosen = UTF8ToUTF16(all[2]);
    const std::u16string first = shiftOnce ? u" W" : u" w";
    EXPECT_EQ(Typed(output.Events), first + u"eg\b\b\b\b" + first + chosen.substr(1));
    EXPECT_EQ(controller.StripWords()[0], all[0]);
    EXPECT_EQ(controller.StripWords()[1], all[1]);
    ChooseCandidate(0);
    EXPECT_EQ(Typed(output.Events).substr(9 + chosen.size()),
              std::u16string(chosen.size() + 1, u'\b') + first + u"eg");

    // A tap on a key types as before and empties the strip; a press on the empty strip does
    // nothing.
    output.Events.clear();
    Tap(U'A');
    EXPECT_EQ(Typed(output.Events), u"a");
    EXPECT_TRUE(controller.StripWords().empty());
    EXPECT_FALSE(Shows(window.Screen.Ops, u"wer"));
    ChooseCandidate(0);
    EXPECT_EQ(Typed(output.Events), u"a");
  }
}

// A stroke that no word of the list fits is looked up as before: here there is no dictionary.
TEST_F(MatchWholeStrokeTest, StrokeWithoutCandidatesIsLookedUpInTheDictionary) {
  Stroke(U"QP");
  EXPECT_TRUE(controller.Candidates.empty());
  ASSERT_EQ(window.Errors.size(), 1u);
  EXPECT_TRUE(window.Errors[0].starts_with("worddict.dat not found in ")) << window.Errors[0];
  EXPECT_TRUE(output.Events.empty());
}

TEST_F(MatchWholeStrokeTest, TheStripComesAndGoesWithTheSettingAndTheWindowFollows) {
  EXPECT_EQ(window.Sizes, (std::vector<TSize>{{905, 413}}));
  EXPECT_EQ(controller.WantedClientSize(), (TSize{905, 413}));
  EXPECT_EQ(controller.PaintBoxTop(), 40);
  EXPECT_EQ(controller.PaintBoxSize(), (TSize{905, 369}));
  const std::vector<TPaintOp>& ops = window.Screen.Ops;
  EXPECT_EQ(ops[0], TPaintOp::Fill(0, 0, 905, 40, CandidateStripColor));
  EXPECT_TRUE(std::find(ops.begin(), ops.end(), TPaintOp::DrawAt(0, 40)) != ops.end());
  EXPECT_EQ(ops.back(), TPaintOp::Fill(0, 409, 905, 413, controller.Colors.Face));
  // A press on the keys is a paint box press 40 pixels higher.
  Down(TMouseButton::Left, 100, 45);
  EXPECT_EQ(controller.Capture->Path.Points[0].Y, 5);
  Up();

  controller.SetMatchWholeStroke(false);
  EXPECT_EQ(window.Sizes, (std::vector<TSize>{{905, 413}, {905, 373}}));
  EXPECT_FALSE(controller.Lexicon);
  EXPECT_EQ(window.Screen.Ops[0], TPaintOp::DrawAt(0, 0));
  EXPECT_EQ(ReadKeyboardSettings(temp / "settings.txt"), TKeyboardSettings{});
  controller.SetMatchWholeStroke(true);
  EXPECT_TRUE(ReadKeyboardSettings(temp / "settings.txt").MatchWholeStroke);
  EXPECT_TRUE(window.Errors.empty());
}

TEST_F(MatchWholeStrokeTest, CompileBuildsTheLexiconAgainFromTheNewWordList) {
  Stroke(U"BUS"); // not in the list: looked up, and there is no dictionary yet
  EXPECT_EQ(window.Errors.size(), 1u);
  std::ofstream(temp / "words.txt", std::ios::app) << "Bus\n";
  controller.Compile1Click();
  output.Events.clear();
  Stroke(U"BUS");
  EXPECT_EQ(Typed(output.Events), u"Bus");
  EXPECT_EQ(window.Errors.size(), 1u);
}

TEST_F(MatchWholeStrokeTest, ALexiconThatCannotBeBuiltSaysWhatToDoAndStrokesAreLookedUp) {
  const std::string folder = temp.Path.string();
  const struct {
    std::function<void()> damage;
    std::string message;
  } cases[] = {
      {[&] { std::ofstream(temp / "wordfreq.txt") << "weg\t1\n"; },
       "Cannot match whole strokes with words.txt and wordfreq.txt in " + folder +
           ": check both files, then right-click the keyboard and choose Compile (" +
           (temp / "wordfreq.txt") + ", line 1: a word count before the first #tokens line)"},
      {[&] { fs::remove(temp / "words.txt"); },
       "words.txt not found in " + folder +
           ": put the word list there (UTF-8, one word per line), then right-click the keyboard "
           "and choose Compile (Cannot open file \"" +
           (temp / "words.txt") + "\". No such file or directory)"},
  };
  for (const auto& c : cases) {
    controller.SetMatchWholeStroke(false);
    window.Errors.clear();
    c.damage();
    controller.SetMatchWholeStroke(true);
    EXPECT_FALSE(controller.Lexicon);
    EXPECT_EQ(window.Errors, std::vector<std::string>{c.message});
    EXPECT_TRUE(ShowsErrorLine(window.Screen.Ops));
  }
  // The choice is kept all the same.
  EXPECT_TRUE(ReadKeyboardSettings(temp / "settings.txt").MatchWholeStroke);
}

TEST(KeyboardSettingsTest, RoundTripAndAnyDamageGivesTheDefaults) {
  TKeyboardSettings shape;
  shape.MatchWholeStroke = true;
  EXPECT_EQ(ParseKeyboardSettings(FormatKeyboardSettings(shape)), shape);
  EXPECT_EQ(ParseKeyboardSettings(FormatKeyboardSettings({})), TKeyboardSettings{});
  TKeyboardSettings all{true, false, false, false, 150, TWindowPosition{-20, 1080}, true};
  EXPECT_EQ(ParseKeyboardSettings(FormatKeyboardSettings(all)), all);
  for (const char* damaged : {"size=120\n", "size=\n", "position=1\n", "position=1,x\n",
                              "position=9999999999,0\n", "sentence-capitals=yes\n", "hint=no\n"})
    EXPECT_EQ(ParseKeyboardSettings(damaged), TKeyboardSettings{}) << damaged;
  const struct {
    std::string text;
    bool shape;
  } cases[] = {
      {"decoder=shape\n", true},
      {"\xEF\xBB\xBF# comment\r\n\r\n  decoder = shape \r\n", true},
      {"colour=red\ndecoder=shape", true}, // a name of a later version
      {"decoder=corner\n", false},
      {"", false},
      {"decoder=shape\ndecoder=fast\n", false},
      {"decoder=shape\ngarbage\n", false},
      {std::string("decoder=shape\0\n", 15), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseKeyboardSettings(c.text).MatchWholeStroke, c.shape) << c.text;

  glidra::testing::TTempFolder temp;
  const std::string file = temp / "settings.txt";
  EXPECT_EQ(ReadKeyboardSettings(file), TKeyboardSettings{}); // missing
  WriteKeyboardSettings(file, shape);
  EXPECT_EQ(ReadKeyboardSettings(file), shape);
  std::ofstream(file, std::ios::app) << std::string(70000, '#'); // too large to be settings
  EXPECT_EQ(ReadKeyboardSettings(file), TKeyboardSettings{});
  EXPECT_EQ(ReadKeyboardSettings(temp.Path.string()), TKeyboardSettings{}); // a folder
}

TEST_F(ControllerTest, SettingsAreLoadedAtStartAndAFailedWriteIsReported) {
  controller.SettingsFileName = temp / "settings.txt";
  controller.WordFrequencyFileName = temp / "wordfreq.txt";
  std::ofstream(temp / "words.txt") << "Haus\nweg\n";
  std::ofstream(temp / "settings.txt") << "decoder=shape\n";
  controller.LoadSettings();
  EXPECT_TRUE(controller.MatchWholeStroke());
  EXPECT_TRUE(controller.Lexicon); // a uniform prior without wordfreq.txt
  EXPECT_EQ(window.Sizes, (std::vector<TSize>{{905, 413}}));
  Stroke(U"HAUS");
  EXPECT_EQ(Typed(output.Events), u"Haus");

  controller.SettingsFileName = (temp.Path / "no-such-folder" / "settings.txt").string();
  controller.SetMatchWholeStroke(false);
  EXPECT_FALSE(controller.MatchWholeStroke());
  ASSERT_EQ(window.Errors.size(), 1u);
  EXPECT_TRUE(window.Errors[0].starts_with("Cannot keep the choice in " +
                                           controller.SettingsFileName +
                                           ": check that the folder can be written ("))
      << window.Errors[0];
}

TEST(DictionaryErrorMessageTest, NamesTheFileTheFolderTheRemedyAndTheCause) {
  glidra::testing::TTempFolder temp;
  TGlidra engine;
  TGlidraDictionary& dictionary = *engine.Dictionary;
  dictionary.WordListFileName = temp / "words.txt";
  dictionary.DictionaryFileName = temp / "worddict.dat";
  const std::string in = " in " + temp.Path.string();
  const std::string missing =
      "worddict.dat not found" + in + ": right-click the keyboard and choose Compile";
  EXPECT_EQ(DictionaryErrorMessage(dictionary, true, {"No such file or directory"}),
            missing + " (No such file or directory)");
  std::ofstream(temp / "worddict.dat") << "x";
  std::ofstream(temp / "words.txt") << "x";
  const std::string rebuild =
      ": right-click the keyboard and choose Compile to rebuild it from words.txt";
  using TKind = TErrorCause::TKind;
  const std::string busy = "The dictionary worddict.dat" + in + " is busy: ";
  const struct {
    bool lookup;
    TErrorCause cause;
    std::string expected;
  } cases[] = {
      {true,
       {"Read error", TKind::Damaged},
       "The dictionary worddict.dat" + in + " is damaged" + rebuild + " (Read error)"},
      {true,
       {"Damaged dictionary", TKind::Damaged},
       "The dictionary worddict.dat" + in + " is damaged" + rebuild + " (Damaged dictionary)"},
      {true,
       {"Permission denied"},
       "Cannot read the dictionary worddict.dat" + in + rebuild + " (Permission denied)"},
      // The kind decides, not the text.
      {true,
       {"Read error"},
       "Cannot read the dictionary worddict.dat" + in + rebuild + " (Read error)"},
      // Busy: no advice to compile, which would fail the same way.
      {true,
       {"Resource temporarily unavailable", TKind::Busy, "glidra-dict (process 42)"},
       busy + "glidra-dict (process 42) has it open; try again when it is done (Resource "
              "temporarily unavailable)"},
      {false,
       {"Cannot create file \"x\". Resource temporarily unavailable", TKind::Busy},
       busy + "another program has it open; try again when it is done (Cannot create file "
              "\"x\". Resource temporarily unavailable)"},
      {false,
       {"Word list too large: the dictionary would reach 2 GiB"},
       "Compiling words.txt" + in +
           " into worddict.dat failed: check the word list and that the folder can be written, "
           "then choose Compile again (Word list too large: the dictionary would reach 2 GiB)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DictionaryErrorMessage(dictionary, c.lookup, c.cause), c.expected);
  // The cause of an exception is told by its type.
  const auto causeOf = [](auto error) {
    try {
      throw error;
    } catch (...) {
      return CurrentErrorCause();
    }
  };
  EXPECT_EQ(causeOf(TDamagedError("Read error")).Kind, TKind::Damaged);
  EXPECT_EQ(causeOf(TBusyError("b", "f", "h")).Holder, "h");
  EXPECT_EQ(causeOf(std::runtime_error("Read error")).Kind, TKind::Other);
  // A name without a folder lies in the working folder.
  dictionary.DictionaryFileName = "no-such-worddict.dat";
  EXPECT_EQ(DictionaryErrorMessage(dictionary, true, {"x"}),
            "no-such-worddict.dat not found in " + fs::current_path().string() +
                ": right-click the keyboard and choose Compile (x)");
}

// --- Typing flow: the rules of whole-stroke typing, the held Backspace, size, place, hint -----

// What a text field shows after the events: characters, Backspace deleting the last one, Enter
// as a line break.
std::u16string FieldText(const std::vector<TKeyEvent>& events) {
  std::u16string text;
  for (const TKeyEvent& e : events) {
    if (e.Kind == TKeyEventKind::CharPress) text += e.Unit;
    if (e.Kind == TKeyEventKind::BackspacePress && !text.empty()) text.pop_back();
    if (e.Kind == TKeyEventKind::EnterPress) text += u'\n';
  }
  return text;
}

// Sequences of taps, strokes and Backspace, in both modes and with each rule off, and what the
// text field then shows. Steps: "S:WORD" a stroke over the keys of WORD, "T:c" a tap on the key
// c, "B" a tap on Backspace, "E" on Enter, "H" on Shift, "C:n" the strip's word n.
TEST_F(MatchWholeStrokeTest, TypingRulesTable) {
  std::ofstream(temp / "words.txt", std::ios::app) << "gut\n";
  controller.Compile1Click(); // a dictionary for the key-string lookup
  controller.SetMatchWholeStroke(false);
  controller.SetMatchWholeStroke(true);
  const struct {
    bool whole;
    bool backspaceWord, capitals, space;
    std::vector<std::string> steps;
    std::u16string field;
  } cases[] = {
      // Sentence capitals after ". " "! " "? " and Enter, with the space that the word brings.
      {true, true, true, true, {"S:WEG", "T:.", "S:WER"}, u"weg. Wer"},
      {true, true, true, true, {"S:WEG", "T:!", "T: ", "S:WER"}, u"weg! Wer"},
      {true, true, true, true, {"T:?", "S:WER"}, u"? Wer"},
      {true, true, true, true, {"S:WEG", "E", "S:WER"}, u"weg\nWer"},
      {true, true, true, true, {"S:WEG", "T:,", "S:WER"}, u"weg, wer"},
      {true, true, true, true, {"S:WEG", "T:;", "S:WER", "T::", "S:WEG"}, u"weg; wer: weg"},
      {true, true, false, true, {"S:WEG", "T:.", "S:WER"}, u"weg. wer"},
      {true, true, true, false, {"S:WEG", "T:.", "S:WER"}, u"weg.wer"},
      {true, true, true, true, {"S:WEG", "T:1", "S:WER"}, u"weg1wer"},
      // Shift and Caps Lock work as before; after a Backspace nothing is known of the sentence.
      {true, true, true, true, {"H", "S:WEG", "S:WER"}, u"Weg wer"},
      {true, true, true, true, {"S:WEG", "T:.", "T: ", "T:X", "B", "S:WER"}, u"weg. wer"},
      // Backspace right after a stroked word takes it back with its space.
      {true, true, true, true, {"S:WEG", "S:WER", "B"}, u"weg"},
      {true, true, true, true, {"S:WEG", "S:WER", "B", "S:WERT"}, u"weg wert"},
      {true, true, true, true, {"S:WEG", "S:WER", "B", "B"}, u"we"},
      {true, true, true, true, {"S:WEG", "T:.", "S:WER", "B", "S:WEG"}, u"weg. Weg"},
      {true, false, true, true, {"S:WEG", "S:WER", "B"}, u"weg we"},
      {true, true, true, true, {"S:WEG", "S:WER", "H", "B"}, u"weg we"},
      {true, true, true, true, {"S:WEG", "S:WER", "T:X", "B"}, u"weg wer"},
      // ... and the strip offers the stroke's other words for its place.
      {true, true, true, true, {"S:WEG", "T:.", "S:WER", "B", "C:0"}, u"weg. Wert"},
      // Strokes no word of the lexicon fits are looked up, by the same rules.
      {true, true, true, true, {"S:WEG", "T:.", "S:GUT"}, u"weg. Gut"},
      // Without whole-stroke matching: the key-string rules only.
      {false, true, true, true, {"S:WEG", "T:.", "S:WER"}, u"weg.wer"},
      {false, true, true, true, {"S:WEG", "T:.", "T: ", "S:WER"}, u"weg. wer"},
      {false, true, true, true, {"S:WEG", "S:WER", "B"}, u"weg we"},
  };
  for (const auto& c : cases) {
    std::string trace = c.whole ? "whole" : "corner";
    for (const std::string& step : c.steps) trace += " " + step;
    SCOPED_TRACE(trace);
    controller.SetMatchWholeStroke(c.whole);
    controller.SetTypingRules(c.backspaceWord, c.capitals, c.space);
    // A fresh start: nothing known of what came before (the first may take back a word).
    controller.Capture->TypeKeys("\b");
    controller.Capture->TypeKeys("\b");
    controller.Capture->ShiftOnce = false;
    output.Events.clear();
    for (const std::string& step : c.steps) {
      const std::string arg = step.size() > 2 ? step.substr(2) : std::string();
      if (step.starts_with("S:"))
        Stroke(std::u32string(arg.begin(), arg.end()));
      else if (step.starts_with("T:"))
        Tap(static_cast<unsigned char>(arg[0]));
      else if (step.starts_with("C:"))
        ChooseCandidate(std::stoi(arg));
      else
        Tap(step == "B" ? U'\b' : step == "E" ? U'\r' : U'\001');
    }
    EXPECT_EQ(FieldText(output.Events), c.field);
  }
  EXPECT_TRUE(window.Errors.empty()) << window.Errors[0];
}

TEST_F(MatchWholeStrokeTest, HeldBackspaceRunsOnTheWindowsTimerAndKeepsTheStripForItsFirst) {
  Stroke(U"WEG");
  Stroke(U"WER");
  ASSERT_FALSE(controller.StripWords().empty());
  const TPoint p = Centre(U'\b');
  window.Timers.clear();
  Down(TMouseButton::Left, p.X, p.Y);
  EXPECT_EQ(window.Timers, std::vector<int32_t>{500});
  clock.Now += 500;
  controller.TimerTick(); // the first takes the stroked word back, and the strip stays
  EXPECT_EQ(FieldText(output.Events), u"weg");
  EXPECT_FALSE(controller.StripWords().empty());
  EXPECT_EQ(window.Timers.back(), 50);
  clock.Now += 50;
  controller.TimerTick(); // the next deletes a character, and the strip goes
  EXPECT_EQ(FieldText(output.Events), u"we");
  EXPECT_TRUE(controller.StripWords().empty());
  clock.Now += 120;
  controller.TimerTick();
  EXPECT_EQ(FieldText(output.Events), u"");
  Up();
  EXPECT_EQ(window.Timers.back(), -1);
  // "weg", " wer", 4 + 1 + 2 Backspaces: the release adds nothing.
  EXPECT_EQ(output.Events.size(), 2u * (3 + 4 + 7));
}

// The same stroke drawn at every size of the keyboard, in the window's pixels, is the same
// stroke of the keyboard at 100 %: the same points, the same key string, the same word.
TEST_F(MatchWholeStrokeTest, SizeScalesTheWindowAndAStrokeGivesTheSameKeysAtEverySize) {
  std::vector<TPathPoint> first;
  for (const int32_t percent : KeyboardSizes) {
    SCOPED_TRACE(percent);
    const double zoom = percent / 100.0;
    controller.SetSizePercent(percent);
    EXPECT_EQ(window.Sizes.back(), (TSize{static_cast<int32_t>(std::lround(905 * zoom)),
                                          static_cast<int32_t>(std::lround(413 * zoom))}));
    EXPECT_EQ(ReadKeyboardSettings(temp / "settings.txt").SizePercent, percent);
    window.RepaintNow();
    EXPECT_EQ(controller.Picture.FrameBitmap->Size(), (TSize{905, 369}));
    EXPECT_DOUBLE_EQ(controller.Picture.FrameBitmap->Scale(), zoom);
    controller.Capture->TypeKeys("\b"); // nothing typed before
    output.Events.clear();
    Stroke(U"HAUS", zoom, false);
    const TGlidraPath& path = controller.Capture->Path;
    const std::vector<TPathPoint> points(path.Points.begin(), path.Points.begin() + path.Count);
    if (first.empty()) first = points;
    ASSERT_EQ(points.size(), first.size());
    for (size_t i = 0; i < points.size(); ++i) {
      EXPECT_EQ(points[i].X, first[i].X);
      EXPECT_EQ(points[i].Y, first[i].Y);
    }
    EXPECT_EQ(controller.Engine->PathToKeys(path), "HAUS");
    Up();
    EXPECT_EQ(FieldText(output.Events), u"Haus");
    // A word of the strip is chosen where it is drawn.
    controller.Capture->TypeKeys("\b");
    output.Events.clear();
    Stroke(U"WEG", zoom);
    ASSERT_FALSE(controller.StripWords().empty());
    const std::u16string chosen = UTF8ToUTF16(controller.StripWords()[0]);
    Down(TMouseButton::Left, static_cast<int32_t>(905 * zoom / 6), static_cast<int32_t>(20 * zoom));
    Up();
    EXPECT_EQ(FieldText(output.Events), chosen);
  }
  controller.SetSizePercent(120); // not offered: ignored
  EXPECT_EQ(controller.CurrentSettings().SizePercent, 200);
}

TEST_F(ControllerTest, FirstStartHintShowsOnceAndThePositionIsKept) {
  controller.SettingsFileName = temp / "settings.txt";
  controller.LoadSettings();
  EXPECT_TRUE(Shows(window.Screen.Ops, u"Tip: right-click the keyboard"));
  EXPECT_TRUE(window.Errors.empty()); // no error report, no dialog
  Down(TMouseButton::Right, 10, 10);
  EXPECT_TRUE(controller.Hint.empty());
  controller.KeepWindowPosition({-30, 1200});

  TTestWindow second;
  TKeyboardController again{second, output, clock};
  second.Controller = &again;
  again.SettingsFileName = temp / "settings.txt";
  again.LoadSettings();
  EXPECT_TRUE(again.Hint.empty());
  EXPECT_EQ(again.CurrentSettings().Position, (TWindowPosition{-30, 1200}));

  // Kept only while its title bar can still be grabbed on some screen.
  const std::vector<TScreenArea> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  EXPECT_TRUE(PositionOnScreen({100, 700}, 905, screens));
  EXPECT_TRUE(PositionOnScreen({-800, 0}, 905, screens));
  EXPECT_TRUE(PositionOnScreen({3000, 1000}, 905, screens));
  EXPECT_FALSE(PositionOnScreen({3150, 0}, 905, screens));   // 50 units on the screen
  EXPECT_FALSE(PositionOnScreen({-30, 1200}, 905, screens)); // below both screens
  EXPECT_FALSE(PositionOnScreen({2147483000, 0}, 905, screens));
  EXPECT_FALSE(PositionOnScreen({0, 0}, 905, {}));
}

TEST_F(MatchWholeStrokeTest, TheMenuOffersTheRulesWhileWholeStrokesAreMatchedAndKeepsThem) {
  const auto labels = [&] {
    std::vector<std::string> all;
    for (const TMenuItem& item : controller.ContextMenu())
      all.push_back(item.Label + (item.Checked ? " [x]" : ""));
    return all;
  };
  EXPECT_EQ(labels(), (std::vector<std::string>{"&Compile", "&Match whole stroke [x]",
                                                "&Backspace deletes a stroked word [x]",
                                                "Sentence &capitals [x]",
                                                "S&pace after punctuation [x]", "&Size"}));
  std::vector<TMenuItem> menu = controller.ContextMenu();
  menu[3].Action();
  EXPECT_FALSE(ReadKeyboardSettings(temp / "settings.txt").SentenceCapitals);
  EXPECT_TRUE(ReadKeyboardSettings(temp / "settings.txt").BackspaceDeletesWord);
  ASSERT_EQ(menu[5].Submenu.size(), 4u);
  EXPECT_EQ(menu[5].Submenu[0].Label, "100%");
  EXPECT_TRUE(menu[5].Submenu[0].Checked);
  menu[5].Submenu[2].Action();
  EXPECT_EQ(controller.CurrentSettings().SizePercent, 150);
  menu[1].Action();
  EXPECT_EQ(labels(), (std::vector<std::string>{"&Compile", "&Match whole stroke", "&Size"}));
  EXPECT_FALSE(ReadKeyboardSettings(temp / "settings.txt").MatchWholeStroke);
}

// A painter that fails as a window system may when it runs out of memory.
class TFailingPainter : public TRecordingPainter {
public:
  void Draw(int32_t, int32_t, TPicture&) override { throw std::bad_alloc(); }
};

TEST_F(ControllerTest, FailedPaintFillsTheAreaAndReportsWithoutRepainting) {
  TFailingPainter painter;
  const int repaints = window.Repaints;
  controller.Paint(painter);
  EXPECT_EQ(painter.Ops.back(), TPaintOp::Fill(0, 0, 905, 373, KeyboardBackgroundColor));
  EXPECT_EQ(window.Errors, std::vector<std::string>{"Out of memory"});
  EXPECT_EQ(controller.Error, "Out of memory");
  EXPECT_EQ(window.Repaints, repaints);
}

} // namespace
