// The painter interface of "app/Painter.h" on Qt: a painter over a QPainter (a widget's paint
// event, or an image) and an off-screen picture held in a QImage.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>

#include <memory>
#include <optional>
#include <vector>

#include "app/Painter.h"

namespace glidra {

class TQtPainter : public TPainter {
public:
  // Draws with painter, which must stay active while this painter is used.
  explicit TQtPainter(QPainter& painter);

  void SetPen(TColor color, int32_t width) override;
  void SetBrush(TColor color) override;
  void SetFont(int32_t pixelSize, bool bold, TColor color) override;
  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, TColor color) override;
  void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void Polyline(std::span<const TPoint> points) override;
  TSize TextExtent(std::u16string_view text) override;
  void TextOut(int32_t x, int32_t y, std::u16string_view text) override;
  // REQUIRES: picture is a TQtPicture.
  void Draw(int32_t x, int32_t y, TPicture& picture) override;

protected:
  TQtPainter();
  // The QPainter to draw with, or null when there is nothing to draw on.
  virtual QPainter* Target();

private:
  QPainter* External = nullptr;
  QPen Pen;
  QColor BrushColor;
  QFont Font;
  QColor FontColor;
  std::optional<QFontMetrics> Metrics; // of Font, made on first use
  std::vector<QPoint> Points;
};

// A QImage of Format_RGB32 with Size() * Scale() device pixels (rounded up) and that device
// pixel ratio. Its canvas starts a QPainter on the image when it first draws and ends it when
// the image is read, copied or resized.
class TQtPicture : public TPicture {
public:
  TQtPicture();
  ~TQtPicture() override;
  TQtPicture(const TQtPicture&) = delete;
  TQtPicture& operator=(const TQtPicture&) = delete;

  TSize Size() const override;
  double Scale() const override;
  void SetSize(TSize size, double scale) override;
  TPainter& Canvas() override;
  // REQUIRES: source is a TQtPicture.
  void Assign(TPicture& source) override;

  // The pixels, with all drawing so far finished.
  const QImage& Image();

private:
  class TCanvas;
  void EndPainting();

  QImage Pixels;
  TSize LogicalSize;
  double PixelScale = 1;
  QPainter Painting;
  std::unique_ptr<TCanvas> CanvasPainter;
};

class TQtPictureFactory : public TPictureFactory {
public:
  std::unique_ptr<TPicture> CreatePicture() override;
};

} // namespace glidra
