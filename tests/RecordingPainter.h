// A painter and a picture that record what is drawn, for tests and benchmarks of the drawing
// logic without any window system. A recorded picture's "pixels" are the list of operations
// drawn into it since it was last covered whole (SetSize, Assign, or a FillRect or Draw that
// covers it), so that a test sees what a picture shows rather than its whole history.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/Painter.h"

namespace glidra {

enum class TPaintOpKind {
  SetPen,
  SetBrush,
  SetFont,
  FillRect,
  Rectangle,
  Ellipse,
  Polyline,
  Text,
  Draw
};

struct TPaintOp {
  TPaintOpKind Kind = TPaintOpKind::FillRect;
  TColor Color;      // SetPen, SetBrush, SetFont, FillRect
  int32_t Size = 0;  // SetPen: width; SetFont: pixel size
  bool Bold = false; // SetFont
  // Boxes; Text and Draw: the position in Left and Top.
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  std::vector<TPoint> Points; // Polyline
  std::u16string Text;        // Text
  bool operator==(const TPaintOp&) const = default;

  static TPaintOp Pen(TColor color, int32_t width) {
    TPaintOp op;
    op.Kind = TPaintOpKind::SetPen;
    op.Color = color;
    op.Size = width;
    return op;
  }
  static TPaintOp Brush(TColor color) {
    TPaintOp op;
    op.Kind = TPaintOpKind::SetBrush;
    op.Color = color;
    return op;
  }
  static TPaintOp Font(int32_t pixelSize, bool bold, TColor color) {
    TPaintOp op;
    op.Kind = TPaintOpKind::SetFont;
    op.Color = color;
    op.Size = pixelSize;
    op.Bold = bold;
    return op;
  }
  static TPaintOp Box(TPaintOpKind kind, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    TPaintOp op;
    op.Kind = kind;
    op.Left = left;
    op.Top = top;
    op.Right = right;
    op.Bottom = bottom;
    return op;
  }
  static TPaintOp Fill(int32_t left, int32_t top, int32_t right, int32_t bottom, TColor color) {
    TPaintOp op = Box(TPaintOpKind::FillRect, left, top, right, bottom);
    op.Color = color;
    return op;
  }
  static TPaintOp Line(std::vector<TPoint> points) {
    TPaintOp op;
    op.Kind = TPaintOpKind::Polyline;
    op.Points = std::move(points);
    return op;
  }
  static TPaintOp TextAt(int32_t x, int32_t y, std::u16string text) {
    TPaintOp op;
    op.Kind = TPaintOpKind::Text;
    op.Left = x;
    op.Top = y;
    op.Text = std::move(text);
    return op;
  }
  static TPaintOp DrawAt(int32_t x, int32_t y) {
    TPaintOp op;
    op.Kind = TPaintOpKind::Draw;
    op.Left = x;
    op.Top = y;
    return op;
  }
};

// For test failure messages: "Rectangle (70,53)-(139,105)", "Text (94,59) q" (text as its
// UTF-16 units' hex where not ASCII).
inline std::ostream& operator<<(std::ostream& out, const TPaintOp& op) {
  static const char* const names[] = {"SetPen",  "SetBrush", "SetFont", "FillRect", "Rectangle",
                                      "Ellipse", "Polyline", "Text",    "Draw"};
  out << names[static_cast<int>(op.Kind)];
  const auto colour = [&] {
    out << " rgb(" << int(op.Color.R) << "," << int(op.Color.G) << "," << int(op.Color.B) << ")";
  };
  switch (op.Kind) {
  case TPaintOpKind::SetPen:
  case TPaintOpKind::SetFont:
    colour();
    out << " size " << op.Size << (op.Bold ? " bold" : "");
    break;
  case TPaintOpKind::SetBrush:
    colour();
    break;
  case TPaintOpKind::FillRect:
    colour();
    [[fallthrough]];
  case TPaintOpKind::Rectangle:
  case TPaintOpKind::Ellipse:
    out << " (" << op.Left << "," << op.Top << ")-(" << op.Right << "," << op.Bottom << ")";
    break;
  case TPaintOpKind::Polyline:
    for (const TPoint& p : op.Points) out << " (" << p.X << "," << p.Y << ")";
    break;
  case TPaintOpKind::Text:
  case TPaintOpKind::Draw:
    out << " (" << op.Left << "," << op.Top << ")";
    if (!op.Text.empty()) out << " ";
    for (const char16_t u : op.Text) {
      if (u >= 0x20 && u < 0x7F)
        out << static_cast<char>(u);
      else
        out << "\\u" << std::hex << int(u) << std::dec;
    }
    break;
  }
  return out;
}

class TRecordingPainter : public TPainter {
public:
  // The text metrics of the recording: each UTF-16 unit is half the font's pixel size wide,
  // a line 5/4 of it high.
  static TSize ExtentOf(std::u16string_view text, int32_t pixelSize) {
    return {static_cast<int32_t>(text.size()) * pixelSize / 2, pixelSize * 5 / 4};
  }

  void SetPen(TColor color, int32_t width) override { Ops.push_back(TPaintOp::Pen(color, width)); }
  void SetBrush(TColor color) override { Ops.push_back(TPaintOp::Brush(color)); }
  void SetFont(int32_t pixelSize, bool bold, TColor color) override {
    FontSize = pixelSize;
    Ops.push_back(TPaintOp::Font(pixelSize, bold, color));
  }
  void FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, TColor color) override {
    if (Covers(left, top, right, bottom)) Ops.clear();
    Ops.push_back(TPaintOp::Fill(left, top, right, bottom, color));
  }
  void Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
    Ops.push_back(TPaintOp::Box(TPaintOpKind::Rectangle, left, top, right, bottom));
  }
  void Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) override {
    Ops.push_back(TPaintOp::Box(TPaintOpKind::Ellipse, left, top, right, bottom));
  }
  void Polyline(std::span<const TPoint> points) override {
    Ops.push_back(TPaintOp::Line({points.begin(), points.end()}));
  }
  TSize TextExtent(std::u16string_view text) override { return ExtentOf(text, FontSize); }
  void TextOut(int32_t x, int32_t y, std::u16string_view text) override {
    Ops.push_back(TPaintOp::TextAt(x, y, std::u16string(text)));
  }
  // Records the Draw, then the picture's operations as they stand.
  void Draw(int32_t x, int32_t y, TPicture& picture) override;

  // The target's size when it is a picture (a covering FillRect or Draw then forgets what was
  // below); {0, 0}: unknown, nothing is forgotten.
  TSize TargetSize;
  int32_t FontSize = 16;
  std::vector<TPaintOp> Ops;

private:
  bool Covers(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    return TargetSize.Width > 0 && left <= 0 && top <= 0 && right >= TargetSize.Width &&
           bottom >= TargetSize.Height;
  }
  friend class TRecordingPicture;
};

class TRecordingPicture : public TPicture {
public:
  TSize Size() const override { return PictureSize; }
  double Scale() const override { return PictureScale; }
  void SetSize(TSize size, double scale) override {
    ++SetSizeCount;
    if (size.Width < 1 || size.Height < 1) size = {};
    PictureSize = size;
    PictureScale = scale;
    Painter.TargetSize = size;
    Painter.Ops.clear();
  }
  TPainter& Canvas() override { return Painter; }
  void Assign(TPicture& source) override {
    auto& other = dynamic_cast<TRecordingPicture&>(source);
    PictureSize = other.PictureSize;
    PictureScale = other.PictureScale;
    Painter.TargetSize = other.Painter.TargetSize;
    Painter.Ops = other.Painter.Ops;
  }
  // What the picture shows.
  const std::vector<TPaintOp>& Ops() const { return Painter.Ops; }

  int SetSizeCount = 0;

private:
  TSize PictureSize;
  double PictureScale = 1;
  TRecordingPainter Painter;
};

inline void TRecordingPainter::Draw(int32_t x, int32_t y, TPicture& picture) {
  auto& source = dynamic_cast<TRecordingPicture&>(picture);
  const TSize size = source.Size();
  if (Covers(x, y, x + size.Width, y + size.Height)) Ops.clear();
  Ops.push_back(TPaintOp::DrawAt(x, y));
  Ops.insert(Ops.end(), source.Ops().begin(), source.Ops().end());
}

// Makes recording pictures and keeps a pointer to each (they are owned by the caller).
class TRecordingPictureFactory : public TPictureFactory {
public:
  std::unique_ptr<TPicture> CreatePicture() override {
    auto picture = std::make_unique<TRecordingPicture>();
    Made.push_back(picture.get());
    return picture;
  }
  std::vector<TRecordingPicture*> Made;
};

} // namespace glidra
