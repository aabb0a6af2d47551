// The drawing operations the keyboard needs from a window system, behind two small interfaces:
// a painter (solid pen and brush, one font, rectangles, lines, ellipses and text) and an
// off-screen picture that a painter draws into and that can be copied. The keyboard's drawing
// code (KeyboardRendering.h) uses nothing else, so each window system supplies one painter and
// one picture class (qt/Painter_qt.h, win32/Painter_win32.h; a recording pair for tests in
// tests/RecordingPainter.h).
//
// Coordinates are integer pixels of the target, origin top-left, x right, y down. A box
// (left, top, right, bottom) covers the pixels left <= x < right, top <= y < bottom; a box
// with right <= left or bottom <= top is empty and draws nothing. Drawing is not anti-aliased.
// Painters never throw, except std::bad_alloc.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace glidra {

struct TColor {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  bool operator==(const TColor&) const = default;
};

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  bool operator==(const TPoint&) const = default;
};

struct TSize {
  int32_t Width = 0;
  int32_t Height = 0;
  bool operator==(const TSize&) const = default;
};

class TPicture;

// A painter holds a current pen, brush and font, set by the three Set calls; until they are
// called the pen is black and 1 pixel wide, the brush white, and the font 16 pixels, regular,
// black.
class TPainter {
public:
  virtual ~TPainter() = default;

  // Solid pen for outlines and lines; a width below 1 draws 1 pixel. Lines have round ends and
  // round joins (GDI: a geometric PS_SOLID pen, which also suits the inside-frame outlines).
  virtual void SetPen(TColor color, int32_t width) = 0;
  // Solid brush for the inside of rectangles and ellipses.
  virtual void SetBrush(TColor color) = 0;
  // The window system's plain sans-serif face. pixelSize is the em height in pixels (GDI:
  // CreateFont with height -pixelSize; 24 points at 96 dpi is 32 pixels). Text is drawn in
  // color without a background.
  virtual void SetFont(int32_t pixelSize, bool bold, TColor color) = 0;

  // Fills the box with color; pen and brush are neither used nor changed.
  virtual void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, TColor color) = 0;
  // The box filled with the brush, its outline drawn with the pen inside the box: the outer
  // pen-width rings of pixels of the box have the pen's colour.
  virtual void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  // The ellipse inscribed in the box, filled with the brush, its outline drawn with the pen
  // inside the box (GDI: Ellipse with a PS_INSIDEFRAME pen).
  virtual void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  // Lines with the pen from each point to the next (GDI: MoveTo the first point, LineTo each
  // following one). Fewer than two points draw nothing.
  virtual void Polyline(std::span<const TPoint> points) = 0;

  // The advance width and the line height (ascent + descent) of text in the current font.
  virtual TSize TextExtent(std::u16string_view text) = 0;
  // Draws text in the current font with the top-left corner of its line box at (x, y).
  virtual void TextOut(int32_t x, int32_t y, std::u16string_view text) = 0;

  // Copies every pixel of picture with its top-left corner at (x, y). REQUIRES: picture was
  // made by the same window system as this painter and is not the one this painter draws
  // into.
  virtual void Draw(int32_t x, int32_t y, TPicture& picture) = 0;
};

// An off-screen picture. Its pixels are addressed in picture pixels; scale is the number of
// device pixels per picture pixel (1 where the window system does not scale), so that a picture
// for a high-density screen keeps the coordinates of a 96-dpi one.
class TPicture {
public:
  virtual ~TPicture() = default;

  virtual TSize Size() const = 0;
  virtual double Scale() const = 0;
  // Gives the picture a new size and scale, dropping the old pixels first; the new pixels are
  // undefined until drawn. A width or height below 1 makes an empty picture.
  virtual void SetSize(TSize size, double scale) = 0;
  // The painter that draws into this picture; it lives as long as the picture and keeps its
  // pen, brush and font across SetSize and Assign.
  virtual TPainter& Canvas() = 0;
  // Becomes a copy of source: size, scale and pixels. REQUIRES: source was made by the same
  // window system.
  virtual void Assign(TPicture& source) = 0;
};

// Makes the off-screen pictures of one window system.
class TPictureFactory {
public:
  virtual ~TPictureFactory() = default;
  virtual std::unique_ptr<TPicture> CreatePicture() = 0;
};

} // namespace glidra
