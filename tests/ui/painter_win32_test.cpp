// The GDI painter and picture: each drawing operation covers the pixels the painter interface
// promises, pictures copy and scale, and text is measured and drawn in the current font.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "win32/Painter_win32.h"

using namespace glidra;

namespace {

constexpr COLORREF Black = RGB(0, 0, 0), White = RGB(255, 255, 255), Red = RGB(255, 0, 0);

class PainterWin32Test : public ::testing::Test {
protected:
  void SetUp() override {
    Picture.SetSize({40, 40}, 1);
    Canvas().FillRect(0, 0, 40, 40, {0, 0, 0});
  }
  TPainter& Canvas() { return Picture.Canvas(); }
  COLORREF At(int x, int y) {
    ::GdiFlush();
    return ::GetPixel(Picture.Dc(), x, y);
  }
  void ExpectOnlyInside(int l, int t, int r, int b) {
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 40; ++x)
        if (x < l || x >= r || y < t || y >= b) {
          ASSERT_EQ(At(x, y), Black) << "outside the box at " << x << "," << y;
        }
  }
  TGdiPicture Picture;
};

// Each pen width from 0 to 3 is tried, with width 0 expected to draw like width 1. The second
// rectangle has its right edge left of its left edge, so it must leave every pixel untouched.
TEST_F(PainterWin32Test, RectangleCoversTheBoxWithThePenInside) {
  for (const int width : {0, 1, 2, 3}) {
    Canvas().FillRect(0, 0, 40, 40, {0, 0, 0});
    Canvas().SetPen({255, 0, 0}, width);
    Canvas().SetBrush({255, 255, 255});
    Canvas().Rectangle(10, 10, 20, 16);
    Canvas().Rectangle(30, 30, 25, 35); // empty: nothing
    const int w = std::max(width, 1);
    ExpectOnlyInside(10, 10, 20, 16);
    for (int y = 10; y < 16; ++y)
      for (int x = 10; x < 20; ++x) {
        // The pen is drawn inside the box, not centred on its edge. For example, at width 2 the
        // rim is columns 10, 11, 18 and 19 and rows 10, 11, 14 and 15.
        const bool rim = x < 10 + w || x >= 20 - w || y < 10 + w || y >= 16 - w;
        ASSERT_EQ(At(x, y), rim ? Red : White) << "width " << width << " at " << x << "," << y;
      }
  }
}

TEST_F(PainterWin32Test, WideLinesAreSolidAndEllipsesStayInTheirBox) {
  Canvas().SetPen({255, 0, 0}, 3);
  const TPoint line[] = {{5, 20}, {35, 20}, {35, 5}};
  // The 3-pixel pen covers one pixel on each side of the path, so the horizontal leg fills rows 19
  // to 21.
  Canvas().Polyline(line);
  for (int x = 5; x <= 35; ++x)
    for (int y = 19; y <= 21; ++y) ASSERT_EQ(At(x, y), Red) << x << "," << y;
  for (int y = 5; y <= 20; ++y) ASSERT_EQ(At(35, y), Red) << "35," << y;
  EXPECT_EQ(At(20, 24), Black) << "3 pixels wide, not more";

  Canvas().FillRect(0, 0, 40, 40, {0, 0, 0});
  Canvas().SetBrush({255, 255, 255});
  // The red 3-pixel pen set above is still current, so the outline is red and the fill is the
  // white brush.
  Canvas().Ellipse(10, 12, 30, 28);
  ExpectOnlyInside(10, 12, 30, 28);
  EXPECT_EQ(At(20, 20), White);
  EXPECT_EQ(At(20, 12), Red) << "the outline touches the box";
}

TEST_F(PainterWin32Test, TextIsMeasuredAndDrawnInTheCurrentFont) {
  // The W is measured at a 32-pixel em, and the second font must give a narrower W.
  Canvas().SetFont(32, false, {255, 255, 255});
  const TSize w = Canvas().TextExtent(u"W");
  EXPECT_GT(w.Width, 16);
  EXPECT_GE(w.Height, 32) << "ascent + descent of a 32-pixel em";
  EXPECT_EQ(Canvas().TextExtent(u"WW").Width, 2 * w.Width);
  Canvas().SetFont(16, false, {255, 255, 255});
  EXPECT_LT(Canvas().TextExtent(u"W").Width, w.Width);

  // The Ü is drawn in the current 16-pixel font. Only the count of lit pixels is checked, since a
  // glyph's exact pixels vary by font.
  Canvas().TextOut(2, 2, u"\u00dc");
  int lit = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) lit += At(x, y) != Black;
  EXPECT_GT(lit, 20) << "the glyph is drawn";
}

TEST_F(PainterWin32Test, PicturesCopyAndScale) {
  Canvas().FillRect(10, 10, 20, 20, {255, 0, 0});
  TGdiPicture copy;
  copy.Assign(Picture);
  EXPECT_EQ(copy.Size(), (TSize{40, 40}));
  ::GdiFlush();
  EXPECT_EQ(::GetPixel(copy.Dc(), 15, 15), Red);
  EXPECT_EQ(::GetPixel(copy.Dc(), 25, 25), Black);

  TGdiPicture large;
  // At scale 2 the 40 x 40 logical size becomes 80 x 80 device pixels, and fills are given in
  // logical units.
  large.SetSize({40, 40}, 2);
  EXPECT_EQ(large.DeviceSize().cx, 80);
  large.Canvas().FillRect(0, 0, 40, 40, {0, 0, 0});
  large.Canvas().FillRect(10, 10, 20, 20, {255, 0, 0});
  // The 40 x 40 device pixels of the copy land at device (60, 60) to (99, 99). Its red square at
  // device 10 to 19 therefore ends up at device 70 to 79, which is logical 35 to 39.
  large.Canvas().Draw(30, 30, copy); // pixel for pixel at device (60, 60)
  // GetPixel reads through the canvas's transform: (x, y) is device pixel (2x, 2y).
  ::GdiFlush();
  // The red fill covers logical 10 to 19, which is device 20 to 39. Logical 21 reads device 42,
  // outside the fill.
  EXPECT_EQ(::GetPixel(large.Dc(), 10, 10), Red) << "drawn at twice the size";
  EXPECT_EQ(::GetPixel(large.Dc(), 19, 19), Red);
  EXPECT_EQ(::GetPixel(large.Dc(), 21, 21), Black);
  EXPECT_EQ(::GetPixel(large.Dc(), 36, 36), Red) << "copied pixel for pixel, not scaled";
  EXPECT_EQ(::GetPixel(large.Dc(), 31, 31), Black);

  // A scaled picture is copied and drawn pixel for pixel too (GetPixel: logical pixels).
  TGdiPicture largeCopy, target;
  // The copy and the drawn picture must both keep the source's device pixels. If the source's
  // scale were applied again, the red square would move and shrink towards the origin.
  largeCopy.Assign(large);
  target.SetSize({40, 40}, 2);
  target.Canvas().FillRect(0, 0, 40, 40, {0, 0, 0});
  target.Canvas().Draw(0, 0, large);
  ::GdiFlush();
  for (TGdiPicture* picture : {&largeCopy, &target}) {
    EXPECT_EQ(::GetPixel(picture->Dc(), 19, 19), Red);
    EXPECT_EQ(::GetPixel(picture->Dc(), 8, 8), Black) << "not shrunk by the source's scale";
    EXPECT_EQ(::GetPixel(picture->Dc(), 36, 36), Red);
  }

  // A zero width leaves the picture empty even though the height is 5. Drawing on the empty canvas
  // must then do nothing rather than fail.
  large.SetSize({0, 5}, 2);
  EXPECT_EQ(large.Size(), (TSize{}));
  large.Canvas().FillRect(0, 0, 10, 10, {255, 0, 0}); // on nothing: no crash
}

} // namespace
