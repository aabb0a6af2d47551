// Drawing of the keyboard picture and the stroke over the painter interface of "app/Painter.h",
// with no window system of its own. Coordinates are the keyboard area's pixels, the same as
// those of the key geometry and of the stroke's points.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/Painter.h"
#include "engine/Glidra.h"
#include "keyboard/PathTypes.h"

namespace glidra {

inline constexpr TColor KeyboardBackgroundColor{69, 69, 69};
inline constexpr TColor KeyFaceColor{255, 255, 255};
inline constexpr TColor KeyOutlineColor{32, 32, 32};
inline constexpr TColor KeyLabelColor{0, 0, 0};
inline constexpr TColor StrokeColor{64, 64, 255};
inline constexpr TColor AbandonedPointColor{255, 64, 64};
inline constexpr TColor CircleFillColor{255, 255, 255};
// Key labels: 24 points on a 96-dpi picture.
inline constexpr int32_t KeyLabelPixelSize = 32;
// The error line over the keys.
inline constexpr TColor ErrorLineColor{255, 236, 160};
inline constexpr TColor ErrorLineOutlineColor{160, 32, 32};
inline constexpr TColor ErrorTextColor{0, 0, 0};
inline constexpr int32_t ErrorTextPixelSize = 18;
inline constexpr int32_t ErrorLineMaxLines = 3;
// The candidate strip over the keys: its words in equal cells, each centred in its cell.
inline constexpr int32_t CandidateCells = 3;
inline constexpr TColor CandidateStripColor{48, 48, 48};
inline constexpr TColor CandidateTextColor{255, 255, 255};
inline constexpr TColor CandidateDividerColor{110, 110, 110};
inline constexpr int32_t CandidateTextPixelSize = 22;
inline constexpr int32_t CandidateTextMinPixelSize = 10;

// What the picture shows besides the keys.
struct TKeyboardView {
  const TGlidraPath& Path;
  bool Capturing;
  bool CapsLock;
  bool ShiftOnce;
};

// Round half to even, independent of the current rounding mode; 0 for NaN, clamped to int32.
int32_t RoundHalfEven(double v);

// round((KeyWidth + KeyHeight) * 0.0125) and round((KeyWidth + KeyHeight) * 0.025).
int32_t KeyOutlineWidth(const TGlidra& engine);
int32_t StrokeLineWidth(const TGlidra& engine);

// Fills the area of `size` with the background, calls engine.LayOutKeys with that size and
// draws every key over its cell: face, outline, and its label or control symbol, with the
// Shift and Caps Lock keys dark while those states are on. REQUIRES: engine has a layout.
void DrawKeyboard(TPainter& painter, TGlidra& engine, TSize size, bool shiftOnce, bool capsLock);

// Draws the stroke over the keyboard: the polyline through all points, then the start circle
// while capturing, or red circles at every point of a stroke no longer being captured. Points
// beyond Path.Points are ignored.
void DrawStroke(TPainter& painter, const TGlidra& engine, const TGlidraPath& path, bool capturing);

// Breaks text into lines no wider than width in the painter's current font: at spaces, and
// inside a word that is wider on its own (never inside a surrogate pair). Spaces at the breaks
// are dropped. Always at least one line; a line holds at least one character.
std::vector<std::u16string> WrapText(TPainter& painter, std::u16string_view text, int32_t width);

// The error line: a band across the bottom of the keyboard area of `area`, as high as the
// message needs, wrapped to at most ErrorLineMaxLines lines (a longer message ends in "...").
void DrawErrorLine(TPainter& painter, TSize area, std::u16string_view message);

// The candidate strip over an area of size: a band of CandidateStripColor divided into
// CandidateCells cells, words[i] centred in cell i (at most CandidateCells words are drawn). A
// word too wide for its cell is drawn in a smaller font, down to CandidateTextMinPixelSize.
void DrawCandidateStrip(TPainter& painter, TSize size, const std::vector<std::u16string>& words);
// The cell of the candidate strip of width `width` at x, or -1 outside the strip.
int32_t CandidateCellAt(int32_t width, int32_t x);

// The picture cache: the composed frame, the keyboard without stroke, and the Shift and Caps
// Lock states the keyboard was drawn with.
struct TKeyboardPicture {
  std::unique_ptr<TPicture> FrameBitmap;
  std::unique_ptr<TPicture> KeyboardBitmap;
  bool DrawnCapsLock = true;
  bool DrawnShiftOnce = true;
};

// Composes one frame of a keyboard area of `size` at `scale` device pixels per pixel into
// picture.FrameBitmap. The keyboard is redrawn (and the keys laid out) only when the frame's
// size or scale or the Shift/Caps Lock state differs from the cached one; otherwise the cached
// keyboard is copied in and the engine is left untouched. Returns true when the keyboard was
// redrawn. An empty size gives an empty frame and touches nothing else.
// REQUIRES: both pictures exist and come from one window system.
bool ComposeKeyboardFrame(TKeyboardPicture& picture, TGlidra& engine, const TKeyboardView& view,
                          TSize size, double scale);

} // namespace glidra
