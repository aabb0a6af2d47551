// The painter interface of "app/Painter.h" on GDI: a painter over a device context (a window's,
// or a picture's memory DC) and an off-screen picture held in a 32-bit DIB section. On a screen
// of another density the painter draws through a world transform of the picture's scale, so
// lines and text are drawn at the device's own resolution.
#pragma once

#include <memory>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// windows.h maps TextOut to TextOutA; here it is the painter's operation (GDI's is TextOutW).
#undef TextOut

#include "app/Painter.h"

namespace glidra {

class TGdiPainter : public TPainter {
public:
  // Draws on dc, scale device pixels per pixel; dc must outlive the painter, which puts back
  // the DC's objects and transform when it ends.
  TGdiPainter(HDC dc, double scale);
  ~TGdiPainter() override;
  TGdiPainter(const TGdiPainter&) = delete;
  TGdiPainter& operator=(const TGdiPainter&) = delete;

  void SetPen(TColor color, int32_t width) override;
  void SetBrush(TColor color) override;
  void SetFont(int32_t pixelSize, bool bold, TColor color) override;
  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, TColor color) override;
  void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void Polyline(std::span<const TPoint> points) override;
  TSize TextExtent(std::u16string_view text) override;
  void TextOut(int32_t x, int32_t y, std::u16string_view text) override;
  // REQUIRES: picture is a TGdiPicture.
  void Draw(int32_t x, int32_t y, TPicture& picture) override;

  // A new scale for the same DC (a picture's canvas after SetSize).
  void SetScale(double scale);

private:
  void Select(HGDIOBJ object);

  HDC Dc;
  double Scale = 1;
  int SavedState = 0;
  TColor PenColor;
  int32_t PenWidth = 1;
  TColor BrushColor;
  TColor FontColor;
  HPEN LinePen = nullptr;  // round ends and joins
  HPEN FramePen = nullptr; // inside the box, for ellipses
  HBRUSH Brush = nullptr;
  HFONT Font = nullptr;
  std::vector<POINT> Points;
};

class TGdiPicture : public TPicture {
public:
  TGdiPicture();
  ~TGdiPicture() override;
  TGdiPicture(const TGdiPicture&) = delete;
  TGdiPicture& operator=(const TGdiPicture&) = delete;

  TSize Size() const override;
  double Scale() const override;
  void SetSize(TSize size, double scale) override;
  TPainter& Canvas() override;
  // REQUIRES: source is a TGdiPicture.
  void Assign(TPicture& source) override;

  // The memory DC with the pixels selected, and their size in device pixels.
  HDC Dc() const { return MemoryDc; }
  SIZE DeviceSize() const { return Device; }

private:
  HDC MemoryDc = nullptr;
  HBITMAP Bitmap = nullptr;
  HGDIOBJ InitialBitmap = nullptr;
  TSize LogicalSize;
  double PixelScale = 1;
  SIZE Device{0, 0};
  std::unique_ptr<TGdiPainter> CanvasPainter;
};

class TGdiPictureFactory : public TPictureFactory {
public:
  std::unique_ptr<TPicture> CreatePicture() override;
};

} // namespace glidra
