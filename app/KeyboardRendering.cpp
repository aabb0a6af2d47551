/*
 * Draws the keyboard, the stroke, the error band and the candidate strip through a TPainter,
 * rounding every coordinate with RoundHalfEven. ComposeKeyboardFrame is the entry point for a
 * frame. It keeps a stroke-free keyboard in KeyboardBitmap, redraws it only when size, scale or
 * the Shift/Caps Lock state changes, and otherwise copies it into FrameBitmap before DrawStroke
 * paints the current path on top. DrawKeyboard lays out the keys through the engine before reading
 * their rectangles, so key geometry is only read after that call. The error line and candidate
 * strip are separate drawing calls, and CandidateCellAt maps a strip x back to the cell that
 * DrawCandidateStrip used.
 */
#include "app/KeyboardRendering.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "text/UTF8.h"
#include "text/Unicode.h"

namespace glidra {

namespace {

// A point of a control symbol: A and B are fractions of the key's width and height, so 0.5, 0.5 is
// the key's centre whatever its size.
struct TSymbolPoint {
  double A;
  double B;
};
using TPolyline = std::initializer_list<TSymbolPoint>;

// Returns the polylines drawn in place of a text label for the five control code points, or null
// for every other key, which then gets a text label.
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

// The circle around a stroke point, with the current pen and brush.
void DrawPointCircle(TPainter& painter, const TPathPoint& p) {
  // A 16 by 16 pixel bounding box, so the circle has radius 8 around the point.
  painter.Ellipse(RoundHalfEven(p.X - 8), RoundHalfEven(p.Y - 8), RoundHalfEven(p.X + 8),
                  RoundHalfEven(p.Y + 8));
}

} // namespace

int32_t RoundHalfEven(double v) {
  // NaN and infinities give 0 instead of reaching the conversion.
  if (!std::isfinite(v)) return 0;
  const double clamped = std::clamp(v, -2147483648.0, 2147483647.0);
  double whole = std::floor(clamped);
  const double fraction = clamped - whole;
  // Ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4; -2.5 has floor -3 and fmod -1, so
  // it rounds up to -2.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  return static_cast<int32_t>(std::min(whole, 2147483647.0));
}

int32_t KeyOutlineWidth(const TGlidra& engine) {
  // Scales with key size: keys of 60 by 100 give 160 times 0.0125, so a width of 2.
  return RoundHalfEven((engine.KeyWidth + engine.KeyHeight) * 0.0125);
}

int32_t StrokeLineWidth(const TGlidra& engine) {
  // Twice the outline factor, so 60 by 100 keys give a width of 4.
  return RoundHalfEven((engine.KeyWidth + engine.KeyHeight) * 0.025);
}

void DrawKeyboard(TPainter& painter, TGlidra& engine, TSize size, bool shiftOnce, bool capsLock) {
  painter.FillRect(0, 0, size.Width, size.Height, KeyboardBackgroundColor);
  painter.SetFont(KeyLabelPixelSize, false, KeyLabelColor);
  // Must come before reading KeyWidth, KeyHeight and the key rectangles below, which this call
  // sets for the new size.
  engine.LayOutKeys(size.Width, size.Height);

  const double kw = engine.KeyWidth;
  const double kh = engine.KeyHeight;
  const int32_t outlineWidth = KeyOutlineWidth(engine);
  // Lower case when neither or both of Shift and Caps Lock are on, so each state cancels the
  // other.
  const bool lowerCase = shiftOnce == capsLock;
  std::vector<TPoint> polyline;
  for (const std::vector<int32_t>& row : engine.LayoutData.Rows) {
    for (const int32_t index : row) {
      const TGlidraKey& key = engine.LayoutData.Keys[static_cast<size_t>(index)];
      const double x = key.Left;
      const double y = key.Top;
      TColor face = KeyFaceColor;
      TColor outline = KeyOutlineColor;
      // The Shift key while Shift is on, and Caps Lock while it is on, swap face and outline
      // colours so they look pressed.
      if ((key.CodePoint == 0x01 && shiftOnce) || (key.CodePoint == 0x02 && capsLock)) {
        face = KeyOutlineColor;
        outline = KeyFaceColor;
      }
      painter.SetBrush(face);
      painter.SetPen(outline, outlineWidth);
      painter.Rectangle(RoundHalfEven(x), RoundHalfEven(y), RoundHalfEven(x + kw),
                        RoundHalfEven(y + kh));

      if (const auto* symbol = SymbolOf(key.CodePoint)) {
        for (const TPolyline& line : *symbol) {
          // One vector is reused for every symbol line, so it is cleared before each line is
          // built.
          polyline.clear();
          for (const TSymbolPoint& p : line)
            polyline.push_back({RoundHalfEven(x + p.A * kw), RoundHalfEven(y + p.B * kh)});
          painter.Polyline(polyline);
        }
        // Symbol keys get no text label.
        continue;
      }
      const uint32_t shown = lowerCase ? UnicodeToLower(key.CodePoint) : key.CodePoint;
      const std::u16string label = CodePointToUTF16(shown);
      const TSize extent = painter.TextExtent(label);
      // Centres the label by subtracting half its measured extent from the key centre.
      painter.TextOut(RoundHalfEven(x + kw * 0.5 - extent.Width * 0.5),
                      RoundHalfEven(y + kh * 0.5 - extent.Height * 0.5), label);
    }
  }
}

void DrawStroke(TPainter& painter, const TGlidra& engine, const TGlidraPath& path, bool capturing) {
  const int32_t count =
      std::clamp<int32_t>(path.Count, 0, static_cast<int32_t>(path.Points.size()));
  const int32_t width = StrokeLineWidth(engine);
  painter.SetPen(StrokeColor, width);
  // A polyline needs at least two points, so a single-point stroke shows only its circle.
  if (count >= 2) {
    std::vector<TPoint> points;
    points.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      const TPathPoint& p = path.Points[static_cast<size_t>(i)];
      points.push_back({RoundHalfEven(p.X), RoundHalfEven(p.Y)});
    }
    painter.Polyline(points);
  }
  if (count == 0) return;
  painter.SetBrush(CircleFillColor);
  // While capturing only the start point gets a circle; afterwards every point is circled with the
  // red pen.
  if (capturing) {
    DrawPointCircle(painter, path.Points[0]);
    return;
  }
  painter.SetPen(AbandonedPointColor, width);
  for (int32_t i = 0; i < count; ++i) DrawPointCircle(painter, path.Points[static_cast<size_t>(i)]);
}

std::vector<std::u16string> WrapText(TPainter& painter, std::u16string_view text, int32_t width) {
  const auto fits = [&](std::u16string_view s) { return painter.TextExtent(s).Width <= width; };
  std::vector<std::u16string> lines;
  std::u16string line;
  size_t start = 0;
  // Uses <= so that the text after the last space, or empty text, is processed once; end + 1 past
  // the last word ends the loop.
  while (start <= text.size()) {
    size_t end = text.find(u' ', start);
    if (end == std::u16string_view::npos) end = text.size();
    std::u16string_view word = text.substr(start, end - start);
    start = end + 1;
    // Empty words before the first real word come from leading spaces and are skipped; empty text
    // then still yields one empty line at the end.
    if (line.empty() && lines.empty() && word.empty()) continue; // leading spaces
    std::u16string candidate =
        line.empty() ? std::u16string(word) : line + u' ' + std::u16string(word);
    if (fits(candidate)) {
      line = std::move(candidate);
      continue;
    }
    if (!line.empty()) lines.push_back(std::move(line));
    line.clear();
    // A word wider than the line on its own is broken where the line is full.
    while (word.size() > 1 && !fits(word)) {
      size_t n = 1;
      while (n < word.size() && fits(word.substr(0, n + 1))) ++n;
      // If the cut would fall before a low surrogate, it moves back one unit; when only one unit
      // fits, it takes the whole pair instead.
      if (n < word.size() && word[n] >= 0xDC00 && word[n] <= 0xDFFF) n = n > 1 ? n - 1 : n + 1;
      lines.emplace_back(word.substr(0, n));
      word.remove_prefix(n);
    }
    line = std::u16string(word);
  }
  // Pushes the last open line, or an empty line when nothing was produced.
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}

void DrawErrorLine(TPainter& painter, TSize area, std::u16string_view message) {
  constexpr int32_t padding = 6;
  painter.SetFont(ErrorTextPixelSize, false, ErrorTextColor);
  // The wrap width leaves 2 * padding on each side, matching the text's left inset below.
  std::vector<std::u16string> lines = WrapText(painter, message, area.Width - 4 * padding);
  if (lines.size() > ErrorLineMaxLines) {
    lines.resize(ErrorLineMaxLines);
    std::u16string& last = lines.back();
    // Drops characters from the last kept line until it fits with the ellipsis, or until the line
    // is empty.
    while (!last.empty() && painter.TextExtent(last + u"...").Width > area.Width - 4 * padding)
      last.pop_back();
    last += u"...";
  }
  const int32_t lineHeight = painter.TextExtent(u"X").Height;
  // The band is anchored at the bottom: its height is the lines' height plus padding above and
  // below.
  const int32_t top = area.Height - static_cast<int32_t>(lines.size()) * lineHeight - 2 * padding;
  painter.SetBrush(ErrorLineColor);
  painter.SetPen(ErrorLineOutlineColor, 2);
  painter.Rectangle(0, top, area.Width, area.Height);
  for (size_t i = 0; i < lines.size(); ++i)
    painter.TextOut(2 * padding, top + padding + static_cast<int32_t>(i) * lineHeight, lines[i]);
}

namespace {

// Cell i of a strip of width w spans [CellEdge(w, i), CellEdge(w, i + 1)).
int32_t CellEdge(int32_t width, int32_t i) {
  // Computed in 64 bits so width * i cannot overflow; width 100 with three cells gives edges 0,
  // 33, 66, 100.
  return static_cast<int32_t>(int64_t{width} * i / CandidateCells);
}

} // namespace

void DrawCandidateStrip(TPainter& painter, TSize size, const std::vector<std::u16string>& words) {
  if (size.Width < 1 || size.Height < 1) return;
  painter.FillRect(0, 0, size.Width, size.Height, CandidateStripColor);
  // Only the inner edges get a one-pixel divider, covering the middle three fifths of the height.
  for (int32_t i = 1; i < CandidateCells; ++i) {
    const int32_t x = CellEdge(size.Width, i);
    painter.FillRect(x, size.Height / 5, x + 1, size.Height - size.Height / 5,
                     CandidateDividerColor);
  }
  const size_t count = std::min<size_t>(words.size(), CandidateCells);
  for (size_t i = 0; i < count; ++i) {
    const int32_t left = CellEdge(size.Width, static_cast<int32_t>(i));
    const int32_t right = CellEdge(size.Width, static_cast<int32_t>(i) + 1);
    // Leaves an 8 pixel margin inside the cell; this can be zero or negative for very narrow
    // strips.
    const int32_t room = right - left - 8;
    int32_t pixelSize = CandidateTextPixelSize;
    painter.SetFont(pixelSize, false, CandidateTextColor);
    TSize extent = painter.TextExtent(words[i]);
    while (extent.Width > room && pixelSize > CandidateTextMinPixelSize) {
      // Jumps to the size estimated from the width ratio, but shrinks at least one pixel per step
      // and never goes below the minimum: size 22 with room 60 and width 110 goes to 12. At the
      // minimum the word is drawn even if still too wide.
      pixelSize = std::max(CandidateTextMinPixelSize,
                           std::min(pixelSize - 1, pixelSize * room / extent.Width));
      painter.SetFont(pixelSize, false, CandidateTextColor);
      extent = painter.TextExtent(words[i]);
    }
    painter.TextOut(left + (right - left - extent.Width) / 2, (size.Height - extent.Height) / 2,
                    words[i]);
  }
}

int32_t CandidateCellAt(int32_t width, int32_t x) {
  if (width < 1 || x < 0 || x >= width) return -1;
  int32_t cell = 0;
  while (x >= CellEdge(width, cell + 1)) ++cell;
  return cell;
}

bool ComposeKeyboardFrame(TKeyboardPicture& picture, TGlidra& engine, const TKeyboardView& view,
                          TSize size, double scale) {
  TPicture& frame = *picture.FrameBitmap;
  // Using !(scale > 0) also rejects a NaN scale. The caches are left alone, so after the frame
  // becomes empty the next valid call sees a size change and redraws.
  if (size.Width < 1 || size.Height < 1 || !(scale > 0)) {
    frame.SetSize({0, 0}, 1);
    return false;
  }
  const bool sameSize = frame.Size() == size && frame.Scale() == scale;
  bool redrawn = false;
  if (!sameSize || picture.DrawnCapsLock != view.CapsLock ||
      picture.DrawnShiftOnce != view.ShiftOnce) {
    picture.DrawnCapsLock = view.CapsLock;
    picture.DrawnShiftOnce = view.ShiftOnce;
    if (!sameSize) frame.SetSize(size, scale);
    DrawKeyboard(frame.Canvas(), engine, size, view.ShiftOnce, view.CapsLock);
    // Saves the fresh keyboard without the stroke, so later frames can copy it instead of laying
    // out and drawing again.
    picture.KeyboardBitmap->Assign(frame);
    redrawn = true;
  } else {
    frame.Canvas().Draw(0, 0, *picture.KeyboardBitmap);
  }
  // Drawn on every frame, over either the fresh or the copied keyboard.
  DrawStroke(frame.Canvas(), engine, view.Path, view.Capturing);
  return redrawn;
}

} // namespace glidra
