// The Qt painter and picture on offscreen images: each drawing operation covers exactly the
// pixels the painter interface promises, pictures copy and scale, and the keyboard drawn
// through them has its faces, outlines and stroke where the key cells put them.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <memory>
#include <string>

#include "app/KeyboardRendering.h"
#include "engine/Glidra.h"
#include "qt/Painter_qt.h"

using namespace glidra;

namespace {

QGuiApplication& App() {
  static int argc = 1;
  static char arg0[] = "painter_qt_test";
  static char* argv[] = {arg0, nullptr};
  static QGuiApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QGuiApplication(argc, argv);
  }();
  return *app;
}

const QColor Black(0, 0, 0), White(255, 255, 255), Red(255, 0, 0), Blue(0, 0, 255);

class PainterQtTest : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    image.fill(Black);
  }
  // Every pixel of the image, by whether it lies inside the box and what it should be there.
  void ExpectOnlyInside(int l, int t, int r, int b) {
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        if (x < l || x >= r || y < t || y >= b) {
          ASSERT_EQ(image.pixelColor(x, y), Black) << "outside the box at " << x << "," << y;
        }
      }
  }

  QImage image{40, 40, QImage::Format_RGB32};
};

TEST_F(PainterQtTest, RectangleCoversTheBoxWithThePenInside) {
  for (const int width : {0, 1, 2, 3}) {
    image.fill(Black);
    {
      QPainter p(&image);
      TQtPainter painter(p);
      painter.SetPen({255, 0, 0}, width);
      painter.SetBrush({255, 255, 255});
      painter.Rectangle(10, 10, 20, 16);
      painter.Rectangle(30, 30, 25, 35); // empty: nothing
    }
    const int w = std::max(width, 1);
    ExpectOnlyInside(10, 10, 20, 16);
    for (int y = 10; y < 16; ++y)
      for (int x = 10; x < 20; ++x) {
        const bool rim = x < 10 + w || x >= 20 - w || y < 10 + w || y >= 16 - w;
        ASSERT_EQ(image.pixelColor(x, y), rim ? Red : White)
            << "width " << width << " at " << x << "," << y;
      }
  }
}

TEST_F(PainterQtTest, EllipseLinesAndFillsStayWhereTheyBelong) {
  {
    QPainter p(&image);
    TQtPainter painter(p);
    painter.SetPen({255, 0, 0}, 3);
    painter.SetBrush({255, 255, 255});
    painter.Ellipse(10, 12, 26, 28);
  }
  ExpectOnlyInside(10, 12, 26, 28);
  EXPECT_EQ(image.pixelColor(18, 13), Red);   // the rim at the top
  EXPECT_EQ(image.pixelColor(18, 20), White); // the fill
  EXPECT_EQ(image.pixelColor(10, 12), Black); // the box's corner lies outside the ellipse

  image.fill(Black);
  {
    QPainter p(&image);
    TQtPainter painter(p);
    painter.SetPen({0, 0, 255}, 3);
    const TPoint points[] = {{5, 20}, {30, 20}, {30, 35}};
    painter.Polyline(points);
    painter.FillRect(0, 0, 4, 2, {255, 0, 0});
  }
  // A 3-pixel line centred on its points, joined round at the corner.
  for (const auto& [y, on] :
       {std::pair{18, false}, {19, true}, {20, true}, {21, true}, {22, false}})
    EXPECT_EQ(image.pixelColor(15, y) == Blue, on) << y;
  EXPECT_EQ(image.pixelColor(30, 28), Blue);
  EXPECT_EQ(image.pixelColor(3, 1), Red);
  EXPECT_EQ(image.pixelColor(4, 1), Black);
  EXPECT_EQ(image.pixelColor(3, 2), Black);
}

TEST_F(PainterQtTest, TextLiesInItsExtentFromItsTopLeftCorner) {
  QImage big(200, 100, QImage::Format_RGB32);
  big.fill(White);
  TSize extent;
  {
    QPainter p(&big);
    TQtPainter painter(p);
    painter.SetFont(32, false, {0, 0, 0});
    extent = painter.TextExtent(u"Wq");
    painter.TextOut(50, 20, u"Wq");
  }
  // 24 points at 96 dpi in the default sans-serif face: wider than one em, one line high.
  EXPECT_GT(extent.Width, 32);
  EXPECT_LT(extent.Width, 80);
  EXPECT_GE(extent.Height, 32);
  EXPECT_LT(extent.Height, 48);
  int inked = 0;
  for (int y = 0; y < big.height(); ++y)
    for (int x = 0; x < big.width(); ++x)
      if (big.pixelColor(x, y) != White) {
        ++inked;
        EXPECT_TRUE(x >= 50 && x < 50 + extent.Width && y >= 20 && y < 20 + extent.Height)
            << x << "," << y;
      }
  EXPECT_GT(inked, 50);
}

TEST_F(PainterQtTest, PicturesScaleCopyAndDraw) {
  TQtPicture a, b;
  a.SetSize({10, 6}, 1.5);
  EXPECT_EQ(a.Size(), (TSize{10, 6}));
  EXPECT_EQ(a.Image().size(), QSize(15, 9));
  EXPECT_EQ(a.Image().devicePixelRatio(), 1.5);
  a.Canvas().FillRect(0, 0, 10, 6, {255, 0, 0});
  b.Assign(a);
  EXPECT_EQ(b.Size(), a.Size());
  EXPECT_EQ(b.Scale(), 1.5);
  // Drawing into the copy leaves the original as it was.
  b.Canvas().FillRect(0, 0, 10, 6, {0, 0, 255});
  EXPECT_EQ(a.Image().pixelColor(14, 8), Red);
  EXPECT_EQ(b.Image().pixelColor(14, 8), Blue);
  // Draw copies every device pixel, and the canvas goes on drawing after being read.
  a.Canvas().Draw(0, 0, b);
  EXPECT_EQ(a.Image().pixelColor(0, 0), Blue);
  a.Canvas().FillRect(0, 0, 1, 1, {255, 0, 0});
  EXPECT_EQ(a.Image().pixelColor(0, 0), Red);
  EXPECT_EQ(a.Image().pixelColor(2, 0), Blue);

  a.SetSize({0, 6}, 1);
  EXPECT_TRUE(a.Image().isNull());
  a.Canvas().FillRect(0, 0, 10, 6, {255, 0, 0}); // nothing to draw on: nothing happens
  QPainter p(&image);
  TQtPainter(p).Draw(0, 0, a);
}

// The keyboard through the Qt pictures, as the window shows it.
class QtKeyboardTest : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    engine->SetLayout(DefaultLayout);
    picture.FrameBitmap = factory.CreatePicture();
    picture.KeyboardBitmap = factory.CreatePicture();
  }
  QImage Frame(bool shiftOnce = false, bool capturing = false, double scale = 1) {
    ComposeKeyboardFrame(picture, *engine, {path, capturing, false, shiftOnce}, {905, 369}, scale);
    return static_cast<TQtPicture&>(*picture.FrameBitmap).Image();
  }
  QColor At(const QImage& f, int x, int y) { return f.pixelColor(x, y); }
  static QColor Q(TColor c) { return QColor(c.R, c.G, c.B); }

  std::unique_ptr<TGlidra> engine = std::make_unique<TGlidra>();
  TQtPictureFactory factory;
  TKeyboardPicture picture;
  TGlidraPath path;
};

// Q (key 14) spans (70, 53) to (139, 105), right and bottom exclusive: a 2-pixel outline at
// 70-71 and 137-138 (53-54 and 103-104), white face between, W's outline from 139 on.
TEST_F(QtKeyboardTest, QKeyFaceFrom70x53To139x105) {
  const QImage f = Frame();
  const QColor outline = Q(KeyOutlineColor), face = Q(KeyFaceColor);
  const struct {
    int x, y;
    QColor expected;
  } cases[] = {{70, 60, outline},  {71, 60, outline},  {72, 60, face},     {136, 60, face},
               {137, 60, outline}, {138, 60, outline}, {139, 60, outline}, {141, 60, face},
               {80, 53, outline},  {80, 54, outline},  {80, 55, face},     {80, 102, face},
               {80, 103, outline}, {80, 104, outline}, {72, 55, face},     {136, 102, face}};
  for (const auto& c : cases) EXPECT_EQ(At(f, c.x, c.y), c.expected) << c.x << "," << c.y;
  // The label is black and changes with Shift; the Shift key (39) turns dark.
  const QImage q = f.copy(70, 53, 69, 52);
  EXPECT_GT(
      std::count_if(q.constBits(), q.constBits() + q.sizeInBytes(), [](uchar b) { return b == 0; }),
      60);
  const QImage shifted = Frame(true);
  EXPECT_NE(shifted.copy(70, 53, 69, 52), q);
  EXPECT_EQ(At(shifted, 10 + RoundHalfEven(engine->LayoutData.Keys[39].Left),
               4 + RoundHalfEven(engine->LayoutData.Keys[39].Top)),
            Q(KeyOutlineColor));
}

TEST_F(QtKeyboardTest, StrokeAndItsStartCircle) {
  path.Points = {{300, 200, 0}, {420, 200, 0.1}};
  path.Count = 2;
  const QImage f = Frame(false, true);
  for (const auto& [y, on] :
       {std::pair{198, false}, {199, true}, {200, true}, {201, true}, {202, false}})
    EXPECT_EQ(At(f, 360, y) == Q(StrokeColor), on) << y;
  EXPECT_EQ(At(f, 300, 193), Q(StrokeColor));
  EXPECT_EQ(At(f, 300, 200), Q(CircleFillColor));
  const QImage abandoned = Frame(false, false);
  EXPECT_EQ(At(abandoned, 420, 193), Q(AbandonedPointColor));
}

TEST_F(QtKeyboardTest, HighDensityFrameKeepsLogicalGeometry) {
  const QImage f = Frame(false, false, 2);
  EXPECT_EQ(f.size(), QSize(1810, 738));
  EXPECT_EQ(f.devicePixelRatio(), 2);
  EXPECT_NEAR(engine->KeyWidth, 905.0 / 13, 1e-9);
  // Q's outline is 4 device pixels wide from 140, its face white from 144.
  EXPECT_EQ(At(f, 140, 120), Q(KeyOutlineColor));
  EXPECT_EQ(At(f, 143, 120), Q(KeyOutlineColor));
  EXPECT_EQ(At(f, 144, 120), Q(KeyFaceColor));
}

} // namespace
