/*
 * Implements the painter and picture of the app's drawing interface on GDI. TGdiPainter saves the
 * DC's state, switches it to the advanced graphics mode and draws through a world transform of its
 * scale; it creates and owns its pens, brush and font, and deletes them only after restoring the
 * DC. TGdiPicture keeps a memory DC holding a 32-bit top-down DIB section of ceil(logical size ×
 * scale) device pixels, and its own painter draws into it at that scale. Draw and Assign copy
 * those device pixels one for one, with both world transforms set aside during the copy.
 */
#include "win32/Painter_win32.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace glidra {

namespace {

COLORREF Ref(TColor c) {
  return RGB(c.R, c.G, c.B);
}

// A zero or inverted width or height is empty, so the shapes that check it draw nothing for it.
bool IsEmptyBox(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return right <= left || bottom <= top;
}

HPEN MakePen(TColor color, int32_t width, DWORD style) {
  LOGBRUSH brush{BS_SOLID, Ref(color), 0};
  // Width is at least 1; PS_GEOMETRIC is what lets a pen take a width together with end cap and
  // join styles.
  return ::ExtCreatePen(PS_GEOMETRIC | style, static_cast<DWORD>(std::max(width, 1)), &brush, 0,
                        nullptr);
}

void Fill(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, TColor color) {
  const RECT box{left, top, right, bottom};
  // ExtTextOut with an opaque rectangle fills without a brush object.
  ::SetBkColor(dc, Ref(color));
  ::ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &box, nullptr, 0, nullptr);
}

// Copies device pixels between two DCs. BitBlt maps the source rectangle through the source
// DC's world transform as well as the target's: a scaled picture would be shrunk on the way.
void CopyPixels(HDC target, int x, int y, SIZE size, HDC source) {
  XFORM targetTransform, sourceTransform;
  ::GetWorldTransform(target, &targetTransform);
  ::GetWorldTransform(source, &sourceTransform);
  ::ModifyWorldTransform(target, nullptr, MWT_IDENTITY);
  ::ModifyWorldTransform(source, nullptr, MWT_IDENTITY);
  ::BitBlt(target, x, y, size.cx, size.cy, source, 0, 0, SRCCOPY);
  ::SetWorldTransform(source, &sourceTransform);
  ::SetWorldTransform(target, &targetTransform);
}

} // namespace

TGdiPainter::TGdiPainter(HDC dc, double scale) : Dc(dc) {
  // Saved before any change, so that the destructor's RestoreDC puts back the graphics mode,
  // transform, modes and selected objects.
  SavedState = ::SaveDC(Dc);
  ::SetGraphicsMode(Dc, GM_ADVANCED);
  ::SetBkMode(Dc, TRANSPARENT);
  ::SetTextAlign(Dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
  // SetWorldTransform needs GM_ADVANCED, which is set just above; the defaults below ensure every
  // object exists before the first drawing call.
  SetScale(scale);
  SetPen({0, 0, 0}, 1);
  SetBrush({255, 255, 255});
  SetFont(16, false, {0, 0, 0});
}

TGdiPainter::~TGdiPainter() {
  ::RestoreDC(Dc, SavedState); // selects the DC's own objects back before ours go
  // Runs after RestoreDC has deselected these objects, since GDI cannot delete an object still
  // selected into a DC.
  for (HGDIOBJ object : {static_cast<HGDIOBJ>(LinePen), static_cast<HGDIOBJ>(FramePen),
                         static_cast<HGDIOBJ>(Brush), static_cast<HGDIOBJ>(Font)})
    if (object) ::DeleteObject(object);
}

void TGdiPainter::SetScale(double scale) {
  // Zero, negative, NaN or infinite scales fall back to 1; for example, 1.5 gives a transform that
  // maps logical (10, 4) to device (15, 6).
  Scale = scale > 0 && std::isfinite(scale) ? scale : 1;
  const XFORM transform{static_cast<FLOAT>(Scale), 0, 0, static_cast<FLOAT>(Scale), 0, 0};
  ::SetWorldTransform(Dc, &transform);
}

void TGdiPainter::Select(HGDIOBJ object) {
  if (object) ::SelectObject(Dc, object);
}

void TGdiPainter::SetPen(TColor color, int32_t width) {
  PenColor = color;
  PenWidth = std::max(width, 1);
  HPEN line = MakePen(color, PenWidth, PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND);
  HPEN frame = MakePen(color, PenWidth, PS_INSIDEFRAME);
  // Either both pens are replaced or neither is; on failure the old pens remain and bad_alloc is
  // thrown.
  if (!line || !frame) {
    if (line) ::DeleteObject(line);
    if (frame) ::DeleteObject(frame);
    throw std::bad_alloc();
  }
  ::SelectObject(Dc, ::GetStockObject(BLACK_PEN));
  if (LinePen) ::DeleteObject(LinePen);
  if (FramePen) ::DeleteObject(FramePen);
  LinePen = line;
  FramePen = frame;
}

void TGdiPainter::SetBrush(TColor color) {
  BrushColor = color;
  HBRUSH brush = ::CreateSolidBrush(Ref(color));
  if (!brush) throw std::bad_alloc();
  ::SelectObject(Dc, ::GetStockObject(WHITE_BRUSH));
  if (Brush) ::DeleteObject(Brush);
  Brush = brush;
  Select(Brush);
}

void TGdiPainter::SetFont(int32_t pixelSize, bool bold, TColor color) {
  FontColor = color;
  // A negative height asks for a character height of that many pixels rather than a cell height;
  // the size is at least 1.
  HFONT font = ::CreateFontW(-std::max(pixelSize, 1), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
                             FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, VARIABLE_PITCH | FF_SWISS, L"MS Sans Serif");
  if (!font) throw std::bad_alloc();
  ::SelectObject(Dc, ::GetStockObject(SYSTEM_FONT));
  if (Font) ::DeleteObject(Font);
  Font = font;
  Select(Font);
}

void TGdiPainter::FillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, TColor color) {
  if (IsEmptyBox(left, top, right, bottom)) return;
  Fill(Dc, left, top, right, bottom, color);
}

void TGdiPainter::Rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (IsEmptyBox(left, top, right, bottom)) return;
  // Two fills: the outline then covers exactly the box's edge pixels at any pen width.
  const int64_t w = PenWidth;
  Fill(Dc, left, top, right, bottom, PenColor);
  if (int64_t{right} - left > 2 * w && int64_t{bottom} - top > 2 * w)
    Fill(Dc, static_cast<int32_t>(left + w), static_cast<int32_t>(top + w),
         static_cast<int32_t>(right - w), static_cast<int32_t>(bottom - w), BrushColor);
}

void TGdiPainter::Ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (IsEmptyBox(left, top, right, bottom)) return;
  // Both are selected again because SetPen leaves the stock pen selected; PS_INSIDEFRAME keeps the
  // outline inside the box.
  Select(FramePen);
  Select(Brush);
  ::Ellipse(Dc, left, top, right, bottom);
}

void TGdiPainter::Polyline(std::span<const TPoint> points) {
  if (points.size() < 2) return;
  // A reused buffer, converted to GDI's POINT on each call.
  Points.clear();
  for (const TPoint& p : points) Points.push_back({p.X, p.Y});
  Select(LinePen);
  ::Polyline(Dc, Points.data(), static_cast<int>(Points.size()));
}

TSize TGdiPainter::TextExtent(std::u16string_view text) {
  SIZE size{0, 0};
  ::GetTextExtentPoint32W(Dc, reinterpret_cast<const wchar_t*>(text.data()),
                          static_cast<int>(text.size()), &size);
  // The height is the font's tmHeight, the same for any text, including empty text.
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(Dc, &metrics);
  return {size.cx, metrics.tmHeight};
}

void TGdiPainter::TextOut(int32_t x, int32_t y, std::u16string_view text) {
  ::SetTextColor(Dc, Ref(FontColor));
  ::SetBkMode(Dc, TRANSPARENT);
  ::TextOutW(Dc, x, y, reinterpret_cast<const wchar_t*>(text.data()),
             static_cast<int>(text.size()));
}

void TGdiPainter::Draw(int32_t x, int32_t y, TPicture& picture) {
  // Throws std::bad_cast for any other kind of picture.
  auto& source = dynamic_cast<TGdiPicture&>(picture);
  const SIZE size = source.DeviceSize();
  // An empty picture draws nothing; at scale 1.5, x = 10 lands at device x 15.
  if (size.cx <= 0 || size.cy <= 0) return;
  // Pixel for pixel: the picture holds device pixels already.
  CopyPixels(Dc, static_cast<int>(std::lround(x * Scale)), static_cast<int>(std::lround(y * Scale)),
             size, source.Dc());
}

TGdiPicture::TGdiPicture() {
  MemoryDc = ::CreateCompatibleDC(nullptr);
  if (!MemoryDc) throw std::bad_alloc();
  // Scale 1 until SetSize gives the picture a size.
  CanvasPainter = std::make_unique<TGdiPainter>(MemoryDc, 1.0);
}

TGdiPicture::~TGdiPicture() {
  // The painter goes first, so its RestoreDC runs while the DC still exists; the bitmap is
  // deselected before deletion.
  CanvasPainter.reset();
  if (InitialBitmap) ::SelectObject(MemoryDc, InitialBitmap);
  if (Bitmap) ::DeleteObject(Bitmap);
  ::DeleteDC(MemoryDc);
}

TSize TGdiPicture::Size() const {
  return LogicalSize;
}

double TGdiPicture::Scale() const {
  return PixelScale;
}

void TGdiPicture::SetSize(TSize size, double scale) {
  ::GdiFlush();
  if (Bitmap) {
    ::SelectObject(MemoryDc, InitialBitmap);
    ::DeleteObject(Bitmap);
    Bitmap = nullptr;
  }
  // Cleared first: a size that is refused, or a failed CreateDIBSection, leaves an empty picture
  // at scale 1.
  LogicalSize = {};
  PixelScale = 1;
  Device = {0, 0};
  if (size.Width >= 1 && size.Height >= 1 && scale > 0 && std::isfinite(scale)) {
    // For example, 101×40 at 1.25 gives ceil(126.25) = 127 by 50 device pixels.
    const SIZE device{static_cast<LONG>(std::ceil(size.Width * scale)),
                      static_cast<LONG>(std::ceil(size.Height * scale))};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = device.cx;
    info.bmiHeader.biHeight = -device.cy; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    Bitmap = ::CreateDIBSection(MemoryDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!Bitmap) throw std::bad_alloc();
    HGDIOBJ previous = ::SelectObject(MemoryDc, Bitmap);
    // Only the first SelectObject returns the DC's own bitmap; it is kept for deselecting later
    // bitmaps.
    if (!InitialBitmap) InitialBitmap = previous;
    LogicalSize = size;
    PixelScale = scale;
    Device = device;
  }
  CanvasPainter->SetScale(PixelScale);
}

TPainter& TGdiPicture::Canvas() {
  return *CanvasPainter;
}

void TGdiPicture::Assign(TPicture& source) {
  auto& other = dynamic_cast<TGdiPicture&>(source);
  // Without this, SetSize would delete the very pixels about to be copied.
  if (&other == this) return;
  SetSize(other.LogicalSize, other.PixelScale);
  if (Device.cx > 0 && Device.cy > 0) CopyPixels(MemoryDc, 0, 0, Device, other.MemoryDc);
}

std::unique_ptr<TPicture> TGdiPictureFactory::CreatePicture() {
  return std::make_unique<TGdiPicture>();
}

} // namespace glidra
