// Drawing of the keyboard picture and the stroke, on Qt images and painters only, so that it
// runs without a window. Coordinates are the paint box's own (logical) pixels; the images may
// carry a device pixel ratio, in which case they hold W*dpr x H*dpr device pixels.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSize>

#include <cstdint>

#include "keyboard/Glidra.h"
#include "recognition/PathTypes.h"

namespace glidra {

inline const QColor KeyboardBackgroundColor{69, 69, 69};
inline const QColor KeyFaceColor{255, 255, 255};
inline const QColor KeyOutlineColor{32, 32, 32};
inline const QColor KeyLabelColor{0, 0, 0};
inline const QColor StrokeColor{64, 64, 255};
inline const QColor AbandonedPointColor{255, 64, 64};
inline const QColor CircleFillColor{255, 255, 255};

// What the picture shows besides the keys.
struct TKeyboardView {
  const TGlidraPath& Path;
  bool Capturing;
  bool CapsLock;
  bool ShiftOnce;
};

// Round half to even, independent of the current rounding mode.
int32_t RoundHalfEven(double v);

// round((KeyWidth + KeyHeight) * 0.0125) and round((KeyWidth + KeyHeight) * 0.025).
int32_t KeyOutlineWidth(const TGlidra& engine);
int32_t StrokeLineWidth(const TGlidra& engine);

// The face for key labels: "MS Sans Serif" where present, else the plain sans-serif face, at
// 24 points on a 96-dpi image (32 pixels).
QFont KeyLabelFont();

// An outlined, filled rectangle covering the pixels l <= x < r, t <= y < b; the outline is
// penWidth pixels wide inside that box (a width below 1 draws 1). Nothing for an empty box.
void DrawRectangle(QPainter& painter, int32_t l, int32_t t, int32_t r, int32_t b, QColor pen,
                   int32_t penWidth, QColor brush);

// Fills image with the background, calls engine.LayOutKeys(W, H) with the image's logical size
// and draws every key: face, outline, and its label or control symbol, with the Shift and Caps
// Lock keys dark while those states are on. REQUIRES: engine has a layout; image is not null.
void DrawKeyboard(QImage& image, TGlidra& engine, bool shiftOnce, bool capsLock);

// Draws the stroke over the keyboard: the polyline through all points, then the start circle
// while capturing, or red circles at every point of a stroke no longer being captured.
void DrawStroke(QPainter& painter, const TGlidra& engine, const TGlidraPath& path, bool capturing);

// The window's picture cache: the composed frame, the keyboard without stroke, and the Shift
// and Caps Lock states the keyboard was drawn with.
struct TKeyboardPicture {
  QImage FrameBitmap;
  QImage KeyboardBitmap;
  bool DrawnCapsLock = true;
  bool DrawnShiftOnce = true;
};

// Composes one frame of a paint box of logical size `size` at device pixel ratio dpr into
// picture.FrameBitmap. The keyboard is redrawn (and the keys laid out) only when the frame's
// size or ratio or the Shift/Caps Lock state differs from the cached one; otherwise the engine
// is left untouched. Returns true when the keyboard was redrawn. An empty size gives an empty
// frame and touches nothing.
bool ComposeKeyboardFrame(TKeyboardPicture& picture, TGlidra& engine, const TKeyboardView& view,
                          QSize size, qreal dpr);

} // namespace glidra
