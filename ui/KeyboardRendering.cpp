/*
 * Draws the on-screen keyboard and the stroke over it with Qt into images, with no window
 * involved. ComposeKeyboardFrame is the entry point: it keeps a keyboard-only image in the picture
 * cache and redraws it through DrawKeyboard only when the frame's device size, pixel ratio or the
 * Shift/Caps Lock state changes. Otherwise it restores the cached keyboard into the frame, and in
 * both cases it then paints the stroke with DrawStroke. DrawKeyboard lays the keys out through the
 * engine before reading their sizes. All coordinates pass through RoundHalfEven, so pixel
 * positions do not depend on the floating-point rounding mode.
 */
#include "ui/KeyboardRendering.h"

#include <QFontMetrics>
#include <QPen>
#include <QPoint>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "text/UTF8.h"
#include "text/Unicode.h"

namespace glidra {

namespace {

// Labels are sized in points on a 96-dpi picture, whatever the screen reports, because the
// paint box keeps its pixel size on every screen.
constexpr int DotsPerMeter96Dpi = 3780;

// A symbol point as fractions of the key box, A across the width and B down the height; on a 60 x
// 60 key at (100, 40), (0.5, 0.25) lands on pixel (130, 55).
struct TSymbolPoint {
  double A;
  double B;
};
using TPolyline = std::initializer_list<TSymbolPoint>;

// Returns the polylines drawn instead of a text label for the five control keys, each polyline
// drawn separately, or nullptr for every other code point. The tables are static, so the returned
// pointer stays valid.
const std::initializer_list<TPolyline>* SymbolOf(uint32_t codePoint) {
  static const std::initializer_list<TPolyline> shift = {
      {{0.5, 0.75}, {0.5, 0.25}, {0.75, 0.5}, {0.5, 0.25}, {0.25, 0.5}}};
  static const std::initializer_list<TPolyline> capsLock = {
      {{0.5, 0.25}, {0.5, 0.75}, {0.75, 0.5}, {0.5, 0.75}, {0.25, 0.5}}};
  static const std::initializer_list<TPolyline> backspace = {
      {{0.75, 0.5}, {0.25, 0.5}, {0.5, 0.25}, {0.25, 0.5}, {0.5, 0.75}}};
  static const std::initializer_list<TPolyline> tab = {
      {{0.75, 0.25}, {0.25, 0.25}, {0.5, 0.125}, {0.25, 0.25}, {0.5, 0.375}},
      {{0.25, 0.125}, {0.25, 0.375}},
      {{0.25, 0.75}, {0.75, 0.75}, {0.5, 0.625}, {0.75, 0.75}, {0.5, 0.875}},
      {{0.75, 0.625}, {0.75, 0.875}}};
  static const std::initializer_list<TPolyline> enter = {
      {{0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}, {0.375, 0.625}, {0.25, 0.75}, {0.375, 0.875}}};
  switch (codePoint) {
  case 0x01:
    return &shift;
  case 0x02:
    return &capsLock;
  case 0x08:
    return &backspace;
  case 0x09:
    return &tab;
  case 0x0D:
    return &enter;
  default:
    return nullptr;
  }
}

// Widths below 1 are raised to 1, as in DrawRectangle; round caps and joins keep the symbol
// corners and the stroke's bends smooth.
QPen LinePen(QColor color, int32_t width) {
  return QPen(color, std::max(width, 1), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The ellipse inscribed in the box l <= x < r, t <= y < b, its outline inside the box.
void DrawEllipse(QPainter& painter, int32_t l, int32_t t, int32_t r, int32_t b, QColor pen,
                 int32_t penWidth, QColor brush) {
  // The pen is centred on the ellipse's edge, so the rectangle is inset by half its width: for l =
  // 0, r = 16 and width 2 the rect is x 1, width 14, and the outline covers 0 to 16.
  const double w = std::max(penWidth, 1);
  painter.setPen(LinePen(pen, penWidth));
  painter.setBrush(brush);
  painter.drawEllipse(
      QRectF(l + w * 0.5, t + w * 0.5, std::max(0.0, r - l - w), std::max(0.0, b - t - w)));
}

// A 16 x 16 circle centred on the path point, filled with CircleFillColor.
void DrawPointCircle(QPainter& painter, const TPathPoint& p, QColor pen, int32_t penWidth) {
  DrawEllipse(painter, RoundHalfEven(p.X - 8), RoundHalfEven(p.Y - 8), RoundHalfEven(p.X + 8),
              RoundHalfEven(p.Y + 8), pen, penWidth, CircleFillColor);
}

} // namespace

// Examples: 2.5 gives floor 2 with fraction 0.5, and 2 is even, so 2; 3.5 gives 4; -0.5 has floor
// -1, which is odd, so 0; 2.6 gives 3. Non-finite input gives 0, and values out of range saturate
// at the int32 limits.
int32_t RoundHalfEven(double v) {
  if (!std::isfinite(v)) return 0;
  const double clamped = std::clamp(v, -2147483648.0, 2147483647.0);
  double whole = std::floor(clamped);
  const double fraction = clamped - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  return static_cast<int32_t>(std::min(whole, 2147483647.0));
}

// Scales with the key size: keys 60 wide and 60 high give 120 * 0.0125 = 1.5, rounded to 2. It
// reads the engine's current key size, so it must be called after LayOutKeys.
int32_t KeyOutlineWidth(const TGlidra& engine) {
  return RoundHalfEven((engine.KeyWidth + engine.KeyHeight) * 0.0125);
}

// Twice the outline's factor: the same 60 x 60 keys give 120 * 0.025 = 3 pixels.
int32_t StrokeLineWidth(const TGlidra& engine) {
  return RoundHalfEven((engine.KeyWidth + engine.KeyHeight) * 0.025);
}

// Points become pixels through the image's dots per meter, which DrawKeyboard fixes at 96 dpi, so
// the label height does not follow the screen.
QFont KeyLabelFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(24);
  return font;
}

void DrawRectangle(QPainter& painter, int32_t l, int32_t t, int32_t r, int32_t b, QColor pen,
                   int32_t penWidth, QColor brush) {
  if (r <= l || b <= t) return;
  // Two fills instead of a stroked path: the outline then covers exactly the box's edge
  // pixels, at any pen width and with or without anti-aliasing.
  const int64_t w = std::max(penWidth, 1);
  // The whole box first takes the outline colour; the face then covers all of it but a border w
  // pixels wide.
  painter.fillRect(QRect(l, t, r - l, b - t), pen);
  // Computed in 64 bits so r - l - 2 * w cannot overflow. With l = 0, r = 10 and width 2 the face
  // is 6 pixels wide; when the border fills the box, the whole box keeps the pen colour.
  const int64_t innerWidth = int64_t{r} - l - 2 * w;
  const int64_t innerHeight = int64_t{b} - t - 2 * w;
  if (innerWidth > 0 && innerHeight > 0)
    painter.fillRect(QRect(static_cast<int>(l + w), static_cast<int>(t + w),
                           static_cast<int>(innerWidth), static_cast<int>(innerHeight)),
                     brush);
}

void DrawKeyboard(QImage& image, TGlidra& engine, bool shiftOnce, bool capsLock) {
  const QSizeF logical = image.deviceIndependentSize();
  const int32_t W = static_cast<int32_t>(std::lround(logical.width()));
  const int32_t H = static_cast<int32_t>(std::lround(logical.height()));
  image.setDotsPerMeterX(DotsPerMeter96Dpi);
  image.setDotsPerMeterY(DotsPerMeter96Dpi);

  QPainter painter(&image);
  painter.fillRect(QRectF(0, 0, logical.width(), logical.height()), KeyboardBackgroundColor);
  const QFont font = KeyLabelFont();
  painter.setFont(font);
  // Metrics are taken against the image, so they use the 96-dpi resolution set above, as the
  // painter does.
  const QFontMetrics metrics(font, &image);
  // Must run before KeyWidth, KeyHeight and the key positions are read below; they then hold the
  // layout for this W x H.
  engine.LayOutKeys(W, H);

  const double kw = engine.KeyWidth;
  const double kh = engine.KeyHeight;
  const int32_t outlineWidth = KeyOutlineWidth(engine);
  // Labels are upper case when exactly one of one-shot Shift and Caps Lock is on; with both on,
  // they cancel to lower case.
  const bool lowerCase = shiftOnce == capsLock;
  std::vector<QPoint> polyline;
  for (const std::vector<int32_t>& row : engine.LayoutData.Rows) {
    for (const int32_t index : row) {
      const TGlidraKey& key = engine.LayoutData.Keys[static_cast<size_t>(index)];
      const double x = key.Left;
      const double y = key.Top;
      QColor face = KeyFaceColor;
      QColor outline = KeyOutlineColor;
      // The active Shift or Caps Lock key is inverted by swapping the face and outline colours;
      // its symbol is drawn in the swapped outline colour too.
      if ((key.CodePoint == 0x01 && shiftOnce) || (key.CodePoint == 0x02 && capsLock)) {
        face = KeyOutlineColor;
        outline = KeyFaceColor;
      }
      DrawRectangle(painter, RoundHalfEven(x), RoundHalfEven(y), RoundHalfEven(x + kw),
                    RoundHalfEven(y + kh), outline, outlineWidth, face);

      if (const auto* symbol = SymbolOf(key.CodePoint)) {
        painter.setPen(LinePen(outline, outlineWidth));
        // One vector is reused for every polyline of every key.
        for (const TPolyline& line : *symbol) {
          polyline.clear();
          for (const TSymbolPoint& p : line)
            polyline.emplace_back(RoundHalfEven(x + p.A * kw), RoundHalfEven(y + p.B * kh));
          painter.drawPolyline(polyline.data(), static_cast<int>(polyline.size()));
        }
        continue;
      }
      // Lower case comes from UnicodeToLower; otherwise the key's own code point is shown
      // unchanged.
      const uint32_t shown = lowerCase ? UnicodeToLower(key.CodePoint) : key.CodePoint;
      const std::u16string units = CodePointToUTF16(shown);
      const QString label = QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size()));
      // Centring example: a label 20 wide and 32 high on a 60 x 60 key at (100, 40) gets its
      // top-left corner at (120, 54).
      const int cx = metrics.horizontalAdvance(label);
      const int cy = metrics.height();
      // The label's top-left corner is placed; the painter wants the baseline.
      const QPoint topLeft(RoundHalfEven(x + kw * 0.5 - cx * 0.5),
                           RoundHalfEven(y + kh * 0.5 - cy * 0.5));
      painter.setPen(KeyLabelColor);
      painter.drawText(topLeft + QPoint(0, metrics.ascent()), label);
    }
  }
}

void DrawStroke(QPainter& painter, const TGlidra& engine, const TGlidraPath& path, bool capturing) {
  // Count is clamped to the allocated points, because Points keeps spare room past Count and only
  // the first Count entries belong to the stroke.
  const int32_t count =
      std::clamp<int32_t>(path.Count, 0, static_cast<int32_t>(path.Points.size()));
  const int32_t width = StrokeLineWidth(engine);
  // A single point draws no line, only its circle.
  if (count >= 2) {
    std::vector<QPoint> points;
    points.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      const TPathPoint& p = path.Points[static_cast<size_t>(i)];
      points.emplace_back(RoundHalfEven(p.X), RoundHalfEven(p.Y));
    }
    painter.setPen(LinePen(StrokeColor, width));
    painter.drawPolyline(points.data(), count);
  }
  // While capturing, only the starting point is marked; otherwise every remaining point is circled
  // in AbandonedPointColor.
  if (capturing) {
    if (count > 0) DrawPointCircle(painter, path.Points[0], StrokeColor, width);
  } else {
    for (int32_t i = 0; i < count; ++i)
      DrawPointCircle(painter, path.Points[static_cast<size_t>(i)], AbandonedPointColor, width);
  }
}

bool ComposeKeyboardFrame(TKeyboardPicture& picture, TGlidra& engine, const TKeyboardView& view,
                          QSize size, qreal dpr) {
  // A zero-sized box or a ratio that is not positive (NaN included) gives a null frame and leaves
  // the cached states and the engine unchanged.
  if (size.isEmpty() || !(dpr > 0)) {
    picture.FrameBitmap = QImage();
    return false;
  }
  // Device pixels round up: 905 x 369 at ratio 1.25 gives 1131.25 x 461.25, so 1132 x 462.
  const QSize device(static_cast<int>(std::ceil(size.width() * dpr)),
                     static_cast<int>(std::ceil(size.height() * dpr)));
  QImage& frame = picture.FrameBitmap;
  const bool sameSize = frame.size() == device && frame.devicePixelRatio() == dpr;
  bool redrawn = false;
  if (!sameSize || picture.DrawnCapsLock != view.CapsLock ||
      picture.DrawnShiftOnce != view.ShiftOnce) {
    // The states are recorded here, so the next frame compares against what this one shows.
    picture.DrawnCapsLock = view.CapsLock;
    picture.DrawnShiftOnce = view.ShiftOnce;
    if (!sameSize) {
      frame = QImage(); // drop the old pixels before allocating the new ones
      frame = QImage(device, QImage::Format_RGB32);
      frame.setDevicePixelRatio(dpr);
    }
    DrawKeyboard(frame, engine, view.ShiftOnce, view.CapsLock);
    // The stroke-free keyboard is kept apart, so later frames restore it instead of redrawing the
    // keys.
    picture.KeyboardBitmap = frame.copy();
    redrawn = true;
  } else if (picture.KeyboardBitmap.size() == frame.size() &&
             picture.KeyboardBitmap.format() == frame.format()) {
    // When the cached keyboard matches the frame's size and format, its bytes are copied straight
    // over the previous stroke.
    std::memcpy(frame.bits(), picture.KeyboardBitmap.constBits(),
                static_cast<size_t>(frame.sizeInBytes()));
  } else {
    frame = picture.KeyboardBitmap.copy();
  }

  // The stroke is always drawn last, on top of the keyboard, whether or not the keys were redrawn.
  QPainter painter(&frame);
  DrawStroke(painter, engine, view.Path, view.Capturing);
  return redrawn;
}

} // namespace glidra
