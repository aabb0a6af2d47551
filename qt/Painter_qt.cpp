/*
 * Implements the app's painter and picture interfaces on Qt. TQtPainter keeps pen, brush and font
 * state itself and applies it to whatever QPainter Target() returns at each call, drawing nothing
 * when that is null. TQtPicture owns a QImage and a QPainter. Its TCanvas overrides Target to
 * begin painting on the image on first draw, and EndPainting ends it before the image is read,
 * replaced, resized or destroyed.
 */
#include "qt/Painter_qt.h"

#include <QRect>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cmath>

namespace glidra {

namespace {

QColor ToQColor(TColor c) {
  return QColor(c.R, c.G, c.B);
}

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Right and bottom are exclusive edges; a zero or negative width or height draws nothing.
bool IsEmptyBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return right <= left || bottom <= top;
}

// Takes 64-bit values so that inset edges and differences do not overflow int32. For example,
// Box(10, 20, 30, 50) gives QRect(10, 20, 20, 30).
QRect Box(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
               static_cast<int>(bottom - top));
}

} // namespace

// Default state: a black pen 1 pixel wide, a white brush and a black 16-pixel font. With no
// External, nothing is drawn.
TQtPainter::TQtPainter() {
  SetPen({0, 0, 0}, 1);
  SetBrush({255, 255, 255});
  SetFont(16, false, {0, 0, 0});
}

TQtPainter::TQtPainter(QPainter& painter) : TQtPainter() {
  External = &painter;
}

QPainter* TQtPainter::Target() {
  return External;
}

void TQtPainter::SetPen(TColor color, int32_t width) {
  // Widths below 1 become 1, so the insets in Rectangle and Ellipse are never zero or negative.
  Pen = QPen(ToQColor(color), std::max(width, 1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void TQtPainter::SetBrush(TColor color) {
  BrushColor = ToQColor(color);
}

void TQtPainter::SetFont(int32_t pixelSize, bool bold, TColor color) {
  // No such face on Linux: the style hint picks the plain sans-serif face.
  Font = QFont(QStringLiteral("MS Sans Serif"));
  Font.setStyleHint(QFont::SansSerif);
  Font.setPixelSize(std::max(pixelSize, 1));
  Font.setBold(bold);
  FontColor = ToQColor(color);
  // The cached metrics describe the old font, so they are dropped and rebuilt on the next
  // TextExtent.
  Metrics.reset();
}

void TQtPainter::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, TColor color) {
  QPainter* p = Target();
  if (!p || IsEmptyBox(left, top, right, bottom)) return;
  p->fillRect(Box(left, top, right, bottom), ToQColor(color));
}

void TQtPainter::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  QPainter* p = Target();
  if (!p || IsEmptyBox(left, top, right, bottom)) return;
  // Two fills instead of a stroked path: the outline then covers exactly the box's edge
  // pixels at any pen width.
  const int64_t w = Pen.width();
  // Example: box (0,0)-(10,6) with width 2 is filled in the pen colour, then (2,2)-(8,4) in the
  // brush colour. The inner fill needs both sides larger than twice the width; otherwise the box
  // stays solid pen colour.
  p->fillRect(Box(left, top, right, bottom), Pen.color());
  if (int64_t{right} - left > 2 * w && int64_t{bottom} - top > 2 * w)
    p->fillRect(Box(left + w, top + w, right - w, bottom - w), BrushColor);
}

void TQtPainter::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  QPainter* p = Target();
  if (!p || IsEmptyBox(left, top, right, bottom)) return;
  // A pen is centred on the path: inset by half its width, the outline stays inside the box.
  const double w = Pen.width();
  p->setPen(Pen);
  p->setBrush(BrushColor);
  // Example: box (0,0)-(20,10) with width 2 gives an ellipse at (1,1) of size 18 by 8.
  p->drawEllipse(QRectF(left + w * 0.5, top + w * 0.5, std::max(0.0, double(right) - left - w),
                        std::max(0.0, double(bottom) - top - w)));
}

void TQtPainter::Polyline(std::span<const TPoint> points) {
  QPainter* p = Target();
  if (!p || points.size() < 2) return;
  // Points is reused between calls, so the vector's storage is kept from one polyline to the next.
  Points.clear();
  for (const TPoint& point : points) Points.emplace_back(point.X, point.Y);
  p->setPen(Pen);
  p->drawPolyline(Points.data(), static_cast<int>(Points.size()));
}

TSize TQtPainter::TextExtent(std::u16string_view text) {
  // Metrics are made for the target's paint device when there is one, so measurements follow its
  // resolution. Metrics made without a device stay in use until SetFont, even if a target appears
  // later.
  if (!Metrics) {
    QPainter* p = Target();
    if (p && p->device())
      Metrics.emplace(Font, p->device());
    else
      Metrics.emplace(Font);
  }
  const QString s = ToQString(text);
  return {Metrics->horizontalAdvance(s), Metrics->height()};
}

void TQtPainter::TextOut(int32_t x, int32_t y, std::u16string_view text) {
  QPainter* p = Target();
  if (!p) return;
  p->setFont(Font);
  p->setPen(FontColor);
  // The painter places text by its baseline.
  p->drawText(QPoint(x, y + p->fontMetrics().ascent()), ToQString(text));
}

void TQtPainter::Draw(int32_t x, int32_t y, TPicture& picture) {
  QPainter* p = Target();
  if (!p) return;
  // The dynamic_cast throws std::bad_cast for any other picture type. Image() ends that picture's
  // painting so all its drawing is included.
  const QImage& image = dynamic_cast<TQtPicture&>(picture).Image();
  if (!image.isNull()) p->drawImage(QPoint(x, y), image);
}

class TQtPicture::TCanvas : public TQtPainter {
public:
  explicit TCanvas(TQtPicture& owner) : Owner(owner) {}

protected:
  // Reuses the active painter. Otherwise it begins one on Pixels, or returns null for an empty
  // image, so drawing on an unsized picture does nothing.
  QPainter* Target() override {
    if (Owner.Painting.isActive()) return &Owner.Painting;
    if (Owner.Pixels.isNull()) return nullptr;
    // Writing makes the image's pixels its own, should another image share them (Assign).
    Owner.Pixels.bits();
    if (!Owner.Painting.begin(&Owner.Pixels)) return nullptr;
    return &Owner.Painting;
  }

private:
  TQtPicture& Owner;
};

// The canvas is made once and keeps a reference back to this picture.
TQtPicture::TQtPicture() : CanvasPainter(std::make_unique<TCanvas>(*this)) {}

TQtPicture::~TQtPicture() {
  EndPainting();
}

void TQtPicture::EndPainting() {
  if (Painting.isActive()) Painting.end();
}

TSize TQtPicture::Size() const {
  return LogicalSize;
}

double TQtPicture::Scale() const {
  return PixelScale;
}

// A size below 1, or a scale that is zero, negative, NaN or infinite, leaves an empty picture with
// scale 1. Example: 101 by 40 at scale 1.5 allocates ceil(151.5) = 152 by 60 device pixels.
void TQtPicture::SetSize(TSize size, double scale) {
  EndPainting();
  Pixels = QImage(); // drop the old pixels before allocating the new ones
  if (size.Width < 1 || size.Height < 1 || !(scale > 0) || !std::isfinite(scale)) {
    LogicalSize = {};
    PixelScale = 1;
    return;
  }
  LogicalSize = size;
  PixelScale = scale;
  Pixels = QImage(static_cast<int>(std::ceil(size.Width * scale)),
                  static_cast<int>(std::ceil(size.Height * scale)), QImage::Format_RGB32);
  // With this ratio set, the canvas draws in logical coordinates.
  Pixels.setDevicePixelRatio(scale);
}

TPainter& TQtPicture::Canvas() {
  return *CanvasPainter;
}

void TQtPicture::Assign(TPicture& source) {
  auto& other = dynamic_cast<TQtPicture&>(source);
  if (&other == this) return;
  // Ends this picture's own painting first, so its painter no longer targets the image being
  // replaced.
  EndPainting();
  Pixels = other.Image(); // shared until either side draws
  LogicalSize = other.LogicalSize;
  PixelScale = other.PixelScale;
}

// Ends painting so that every draw so far is in the pixels; the canvas begins a new painter on its
// next draw.
const QImage& TQtPicture::Image() {
  EndPainting();
  return Pixels;
}

std::unique_ptr<TPicture> TQtPictureFactory::CreatePicture() {
  return std::make_unique<TQtPicture>();
}

} // namespace glidra
