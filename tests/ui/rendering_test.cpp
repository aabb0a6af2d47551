// Keyboard rendering on offscreen images: key faces and outlines where the key cells put them,
// pen widths, pressed Shift/Caps Lock and case of the labels, the stroke, and the picture cache.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "keyboard/Glidra.h"
#include "ui/KeyboardRendering.h"

using namespace glidra;

namespace {

QGuiApplication& App() {
  static int argc = 1;
  static char arg0[] = "rendering_test";
  static char* argv[] = {arg0, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  return *app;
}

QColor At(const QImage& image, int x, int y) {
  return image.pixelColor(x, y);
}

class RenderingTest : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    engine->SetLayout(DefaultLayout);
  }
  // One composed frame of the 905 x 369 paint box.
  const QImage& Frame(bool shiftOnce = false, bool capsLock = false, bool capturing = false,
                      qreal dpr = 1) {
    ComposeKeyboardFrame(picture, *engine, {path, capturing, capsLock, shiftOnce}, QSize(905, 369),
                         dpr);
    return picture.FrameBitmap;
  }
  // The pixels of key `index`'s cell.
  QImage KeyCell(const QImage& frame, int index) const {
    const TGlidraKey& k = engine->LayoutData.Keys[static_cast<size_t>(index)];
    return frame.copy(RoundHalfEven(k.Left), RoundHalfEven(k.Top), RoundHalfEven(engine->KeyWidth),
                      RoundHalfEven(engine->KeyHeight));
  }
  void AddPoint(double x, double y) {
    path.Points.push_back({x, y, 0});
    path.Count = static_cast<int32_t>(path.Points.size());
  }

  std::unique_ptr<TGlidra> engine = std::make_unique<TGlidra>();
  TKeyboardPicture picture;
  TGlidraPath path;
};

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbour) {
  const struct {
    double v;
    int32_t expected;
  } cases[] = {{0.5, 0},
               {1.5, 2},
               {2.5, 2},
               {-0.5, 0},
               {-1.5, -2},
               {-2.5, -2},
               {2.49, 2},
               {2.51, 3},
               {122.33 * 0.0125, 2},
               {122.33 * 0.025, 3},
               {1e300, std::numeric_limits<int32_t>::max()},
               {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.v), c.expected) << c.v;
}

TEST_F(RenderingTest, OutlineTwoAndStrokeThreePixelsWideInTheDefaultBox) {
  Frame();
  EXPECT_NEAR(engine->KeyWidth, 905.0 / 13, 1e-9);
  EXPECT_NEAR(engine->KeyHeight, 369.0 / 7, 1e-9);
  EXPECT_EQ(KeyOutlineWidth(*engine), 2);
  EXPECT_EQ(StrokeLineWidth(*engine), 3);
}

// Q (key 14) spans (70, 53) to (139, 105), right and bottom exclusive: a 2-pixel outline at
// 70-71 and 137-138 (53-54 and 103-104), white face between, W's outline from 139 on.
TEST_F(RenderingTest, QKeyFaceFrom70x53To139x105) {
  const QImage& f = Frame();
  const QColor outline = KeyOutlineColor, face = KeyFaceColor;
  const struct {
    int x, y;
    QColor expected;
  } cases[] = {{70, 60, outline},  {71, 60, outline},  {72, 60, face},     {136, 60, face},
               {137, 60, outline}, {138, 60, outline}, {139, 60, outline}, {141, 60, face},
               {80, 53, outline},  {80, 54, outline},  {80, 55, face},     {80, 102, face},
               {80, 103, outline}, {80, 104, outline}, {72, 55, face},     {136, 102, face}};
  for (const auto& c : cases) EXPECT_EQ(At(f, c.x, c.y), c.expected) << c.x << "," << c.y;
}

// With a row shorter than the longest, the background shows beside it: the key's right edge
// is exclusive.
TEST_F(RenderingTest, RectangleRightEdgeIsExclusiveAgainstTheBackground) {
  engine->SetLayout({"t", "t", std::string("AB\0Q", 4)});
  ComposeKeyboardFrame(picture, *engine, {path, false, false, false}, QSize(200, 100), 1);
  const QImage& f = picture.FrameBitmap;
  // Row 1: one key of width 100 centred, covering x = 50 .. 149.
  EXPECT_EQ(At(f, 49, 75), KeyboardBackgroundColor);
  EXPECT_EQ(At(f, 50, 75), KeyOutlineColor);
  EXPECT_EQ(At(f, 149, 75), KeyOutlineColor);
  EXPECT_EQ(At(f, 150, 75), KeyboardBackgroundColor);
}

TEST_F(RenderingTest, DrawRectangleCoversTheBoxWithThePenInside) {
  for (const int width : {0, 1, 2, 3}) {
    QImage image(30, 30, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
      QPainter p(&image);
      DrawRectangle(p, 10, 10, 20, 16, Qt::red, width, Qt::white);
    }
    const int w = std::max(width, 1);
    for (int y = 9; y <= 16; ++y)
      for (int x = 9; x <= 20; ++x) {
        QColor expected = Qt::black;
        if (x >= 10 && x < 20 && y >= 10 && y < 16)
          expected = (x < 10 + w || x >= 20 - w || y < 10 + w || y >= 16 - w) ? QColor(Qt::red)
                                                                              : QColor(Qt::white);
        ASSERT_EQ(At(image, x, y), expected) << "width " << width << " at " << x << "," << y;
      }
  }
}

TEST_F(RenderingTest, ShiftAndCapsLockKeysDarkAndLettersUpperCase) {
  const QImage plain = Frame(false, false).copy();
  const QImage shifted = Frame(true, false).copy();
  const QImage locked = Frame(false, true).copy();
  const int shiftKey = 39, capsKey = 26;

  // Face and outline colours of the two keys: (10, 4) inside the cell lies on no symbol line.
  const auto face = [&](const QImage& f, int key) { return At(KeyCell(f, key), 10, 4); };
  const auto rim = [&](const QImage& f, int key) { return At(KeyCell(f, key), 0, 10); };
  EXPECT_EQ(face(plain, shiftKey), KeyFaceColor);
  EXPECT_EQ(rim(plain, shiftKey), KeyOutlineColor);
  EXPECT_EQ(face(shifted, shiftKey), KeyOutlineColor);
  EXPECT_EQ(rim(shifted, shiftKey), KeyFaceColor);
  EXPECT_EQ(face(shifted, capsKey), KeyFaceColor);
  EXPECT_EQ(face(locked, capsKey), KeyOutlineColor);
  EXPECT_EQ(rim(locked, capsKey), KeyFaceColor);
  EXPECT_EQ(face(locked, shiftKey), KeyFaceColor);

  // Letters change case (q/Q, ü/Ü); ß, digits, symbols and € look the same in every state.
  const struct {
    int key;
    bool changes;
  } labels[] = {{14, true}, {24, true},  {27, true}, {11, false},
                {1, false}, {90, false}, {64, false}};
  for (const auto& l : labels) {
    EXPECT_EQ(KeyCell(plain, l.key) != KeyCell(shifted, l.key), l.changes) << "key " << l.key;
    EXPECT_EQ(KeyCell(shifted, l.key), KeyCell(locked, l.key)) << "key " << l.key;
  }
  // A label is drawn in black, and nowhere near the key's outline.
  const QImage q = KeyCell(plain, 14);
  int black = 0;
  for (int y = 0; y < q.height(); ++y)
    for (int x = 0; x < q.width(); ++x) black += At(q, x, y) == QColor(0, 0, 0);
  EXPECT_GT(black, 20);
}

TEST_F(RenderingTest, PaintHittingTheCacheDrawsNoKeyAndLeavesTheEngineAlone) {
  EXPECT_TRUE(ComposeKeyboardFrame(picture, *engine, {path, false, false, false}, {905, 369}, 1));
  const QImage first = picture.FrameBitmap.copy();
  const TGlidraKey original = engine->LayoutData.Keys[14];

  // Scribbled geometry survives paints of the same size and state.
  engine->LayoutData.Keys[14].X = -1;
  engine->KeyWidth = 7;
  EXPECT_FALSE(ComposeKeyboardFrame(picture, *engine, {path, false, false, false}, {905, 369}, 1));
  EXPECT_EQ(engine->LayoutData.Keys[14].X, -1);
  EXPECT_EQ(engine->KeyWidth, 7);
  EXPECT_EQ(picture.FrameBitmap, first);

  // A changed Shift state lays the keys out again, at the same places.
  EXPECT_TRUE(ComposeKeyboardFrame(picture, *engine, {path, false, false, true}, {905, 369}, 1));
  EXPECT_TRUE(picture.DrawnShiftOnce);
  EXPECT_EQ(engine->LayoutData.Keys[14].X, original.X);
  EXPECT_EQ(engine->LayoutData.Keys[14].Left, original.Left);
  EXPECT_EQ(engine->LayoutData.Keys[14].Bottom, original.Bottom);
  // So do a new size and a new pixel ratio.
  EXPECT_TRUE(ComposeKeyboardFrame(picture, *engine, {path, false, false, true}, {900, 369}, 1));
  EXPECT_TRUE(ComposeKeyboardFrame(picture, *engine, {path, false, false, true}, {900, 369}, 2));
  EXPECT_FALSE(ComposeKeyboardFrame(picture, *engine, {path, false, false, true}, {900, 369}, 2));
}

TEST_F(RenderingTest, StrokeLineStartCircleAndRedCirclesOfAnAbandonedStroke) {
  AddPoint(300, 200);
  AddPoint(420, 200);
  const QImage capturing = Frame(false, false, true).copy();
  // A 3-pixel line, centred on the points' row.
  for (const auto& [y, expected] :
       {std::pair{198, false}, {199, true}, {200, true}, {201, true}, {202, false}})
    EXPECT_EQ(At(capturing, 360, y) == StrokeColor, expected) << y;
  // The start circle: box (292, 192)-(308, 208), a blue rim and a white inside over the line.
  EXPECT_EQ(At(capturing, 300, 193), StrokeColor);
  EXPECT_EQ(At(capturing, 300, 200), CircleFillColor);
  EXPECT_NE(At(capturing, 420, 193), StrokeColor); // no circle at the end

  const QImage abandoned = Frame(false, false, false).copy();
  for (const int x : {300, 420}) {
    EXPECT_EQ(At(abandoned, x, 193), AbandonedPointColor) << x;
    EXPECT_EQ(At(abandoned, x, 200), CircleFillColor) << x;
  }

  // A press without movement shows the start circle only; an emptied path shows nothing.
  path.Count = 1;
  const QImage press = Frame(false, false, true).copy();
  EXPECT_EQ(At(press, 300, 193), StrokeColor);
  EXPECT_NE(At(press, 360, 200), StrokeColor);
  path.Count = 0;
  const QImage bare = Frame(false, false, false).copy();
  const QImage keyboardOnly = picture.KeyboardBitmap;
  EXPECT_EQ(bare, keyboardOnly);
  // A count beyond the points held draws only what is there.
  path.Count = 1000;
  EXPECT_EQ(Frame(false, false, false), abandoned);
}

TEST_F(RenderingTest, HighDensityFrameKeepsLogicalGeometry) {
  const QImage& f = Frame(false, false, false, 2);
  EXPECT_EQ(f.size(), QSize(1810, 738));
  EXPECT_EQ(f.devicePixelRatio(), 2);
  EXPECT_NEAR(engine->KeyWidth, 905.0 / 13, 1e-9);
  EXPECT_EQ(KeyOutlineWidth(*engine), 2);
  // Q's outline is 4 device pixels wide from 140, its face white from 144.
  EXPECT_EQ(At(f, 140, 120), KeyOutlineColor);
  EXPECT_EQ(At(f, 143, 120), KeyOutlineColor);
  EXPECT_EQ(At(f, 144, 120), KeyFaceColor);
}

} // namespace
