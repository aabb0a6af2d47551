// The window's logic without a window system: a test window that records the services asked
// of it and paints into a recording painter, a recording key sink and a fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dictionary/Dictionary.h"
#include "platform/KeyOutput.h"
#include "tests/testutil.h"
#include "ui/KeyboardController.h"
#include "ui/RecordingPainter.h"

using namespace glidra;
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
  std::unique_ptr<TPicture> CreatePicture() override { return Pictures.CreatePicture(); }

  TKeyboardController* Controller = nullptr;
  TRecordingPictureFactory Pictures;
  TRecordingPainter Screen;
  std::function<void()> OnRepaint;
  int Repaints = 0;
  int Processed = 0;
  std::vector<std::string> Errors;
  std::vector<TPoint> Menus;
};

bool Shows(const std::vector<TPaintOp>& ops, const std::u16string& text) {
  return std::any_of(ops.begin(), ops.end(),
                     [&](const TPaintOp& op) { return op.Kind == Op::Text && op.Text == text; });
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

  TPoint Centre(char32_t cp) const {
    const TGlidra& engine = *controller.Engine;
    const TGlidraKey& k = engine.LayoutData.Keys[static_cast<size_t>(engine.KeyIndexOf(cp))];
    return {static_cast<int32_t>(k.X), static_cast<int32_t>(k.Y)};
  }
  void Tap(char32_t cp) {
    const TPoint p = Centre(cp);
    controller.PaintBoxKeyboardMouseDown(TMouseButton::Left, p.X, p.Y);
    controller.PaintBoxKeyboardMouseUp();
  }
  // A stroke over the centres of the given keys, 20 pixels per move.
  void Stroke(std::u32string_view keys) {
    TPoint p = Centre(keys[0]);
    controller.PaintBoxKeyboardMouseDown(TMouseButton::Left, p.X, p.Y);
    for (size_t k = 1; k < keys.size(); ++k) {
      const TPoint to = Centre(keys[k]);
      const int steps = std::max(std::abs(to.X - p.X), std::abs(to.Y - p.Y)) / 20 + 1;
      for (int s = 1; s <= steps; ++s) {
        clock.Now += 20;
        controller.PaintBoxKeyboardMouseMove(p.X + (to.X - p.X) * s / steps,
                                             p.Y + (to.Y - p.Y) * s / steps);
      }
      clock.Now += 300; // a pause on each key
      p = to;
    }
    controller.PaintBoxKeyboardMouseUp();
  }

  glidra::testing::TTempFolder temp;
  TTestWindow window;
  TRecordingKeyOutput output;
  TFakeClock clock;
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
  controller.PaintBoxKeyboardMouseDown(TMouseButton::Left, 450, 370);
  controller.PaintBoxKeyboardMouseDown(TMouseButton::Right, 450, 371);
  EXPECT_FALSE(controller.Capture->Capturing);
  EXPECT_TRUE(window.Menus.empty());
  EXPECT_EQ(window.Repaints, before + 2);

  // Moves reach the stroke anywhere once it has begun.
  controller.PaintBoxKeyboardMouseDown(TMouseButton::Left, 10, 20);
  controller.PaintBoxKeyboardMouseMove(-5, 400);
  EXPECT_EQ(controller.Capture->Path.Count, 2);
  // A right press abandons it without a repaint and opens the menu where it was pressed.
  const int repaints = window.Repaints;
  controller.PaintBoxKeyboardMouseDown(TMouseButton::Right, 30, 40);
  EXPECT_FALSE(controller.Capture->Capturing);
  EXPECT_EQ(controller.Capture->Path.Count, 2);
  EXPECT_EQ(window.Menus, (std::vector<TPoint>{{30, 40}}));
  EXPECT_EQ(window.Repaints, repaints);
  controller.PaintBoxKeyboardMouseUp();
  EXPECT_EQ(output.Events.size(), 2u);

  // Button1Click drops the stroke and repaints.
  controller.Button1Click();
  EXPECT_EQ(controller.Capture->Path.Count, 0);
  EXPECT_EQ(window.Repaints, repaints + 1);
}

TEST_F(ControllerTest, CompileShowsThePanelFirstIgnoresInputAndHidesItAfterwards) {
  std::ofstream(temp / "words.txt") << "HALLO\nHALO\nHAUS\n";
  bool panelBeforeFile = false;
  window.OnRepaint = [&] {
    if (!controller.Compiling) return;
    panelBeforeFile = Shows(window.Screen.Ops, CompilingText) && !fs::exists(temp / "worddict.dat");
    // Input while the panel shows goes nowhere.
    const TPoint a = Centre(U'A');
    controller.PaintBoxKeyboardMouseDown(TMouseButton::Left, a.X, a.Y);
    controller.PaintBoxKeyboardMouseUp();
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

TEST_F(ControllerTest, FailedCompileHidesThePanelAndReportsTheError) {
  controller.Compile1Click(); // there is no words.txt
  ASSERT_EQ(window.Errors.size(), 1u);
  EXPECT_FALSE(controller.Compiling);
  EXPECT_FALSE(Shows(window.Screen.Ops, CompilingText));
  EXPECT_EQ(window.Processed, 2);
}

// A stroke over two letters needs the dictionary; without one the release fails, the error is
// reported, nothing is typed, and the stroke's points stay and show as red circles.
TEST_F(ControllerTest, FailedLookupIsReportedAndLeavesTheStrokeInRed) {
  Stroke(U"AS");
  ASSERT_EQ(window.Errors.size(), 1u);
  EXPECT_TRUE(output.Events.empty());
  EXPECT_FALSE(controller.Capture->Capturing);
  EXPECT_GE(controller.Capture->Path.Count, 2);
  window.RepaintNow();
  EXPECT_TRUE(ShowsPen(window.Screen.Ops, AbandonedPointColor));
  // The keyboard goes on working: a tap types.
  Tap(U'W');
  EXPECT_EQ(output.Events.size(), 2u);
  EXPECT_FALSE(ShowsPen(window.Screen.Ops, AbandonedPointColor));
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
  EXPECT_EQ(window.Repaints, repaints);
}

} // namespace
