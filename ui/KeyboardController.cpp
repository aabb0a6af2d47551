#include "ui/KeyboardController.h"

#include <exception>
#include <new>
#include <string>

#include "dictionary/Dictionary.h"

namespace glidra {

namespace {

// The message of the exception being handled.
std::string CurrentErrorMessage() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "Out of memory";
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

} // namespace

void DrawCompilingPanel(TPainter& painter, TSize size, const TWindowColors& colors) {
  const int32_t w = size.Width, h = size.Height;
  painter.FillRect(0, 0, w, h, colors.Face);
  // A raised one-pixel bevel: light along the top and left, shadow along the bottom and right.
  painter.FillRect(0, 0, w, 1, colors.Light);
  painter.FillRect(0, 0, 1, h, colors.Light);
  painter.FillRect(0, h - 1, w, h, colors.Shadow);
  painter.FillRect(w - 1, 0, w, h, colors.Shadow);
  painter.SetFont(32, true, colors.Text);
  const TSize extent = painter.TextExtent(CompilingText);
  painter.TextOut(RoundHalfEven((w - extent.Width) * 0.5), RoundHalfEven((h - extent.Height) * 0.5),
                  CompilingText);
}

TKeyboardController::TKeyboardController(TKeyboardWindow& window, TKeyOutput& output,
                                         TMillisecondClock& clock)
    : Window(window), Output(output), Clock(clock) {
  FormCreate();
}

TKeyboardController::~TKeyboardController() {
  FormDestroy();
}

void TKeyboardController::FormCreate() {
  Engine = std::make_unique<TGlidra>();
  Engine->SetLayout(DefaultLayout);
  // A 1 x 1 frame never matches the paint box, so the first paint draws the whole keyboard.
  Picture.FrameBitmap = Window.CreatePicture();
  Picture.FrameBitmap->SetSize({1, 1}, 1);
  Picture.KeyboardBitmap = Window.CreatePicture();
  Picture.DrawnCapsLock = true;
  Picture.DrawnShiftOnce = true;
  Capture =
      std::make_unique<TStrokeCapture>(*Engine, Output, Clock, [this] { Window.RepaintNow(); });
}

void TKeyboardController::FormDestroy() {
  Capture.reset();
  Picture = TKeyboardPicture();
  Engine.reset();
}

void TKeyboardController::Resize(TSize clientSize, double scale) {
  Client = clientSize;
  Scale = scale;
}

TSize TKeyboardController::PaintBoxSize() const {
  const int32_t strip = RoundHalfEven(
      Client.Height * double(ClientSize.Height - PaintBoxSize96.Height) / ClientSize.Height);
  return {Client.Width, Client.Height - strip};
}

void TKeyboardController::Paint(TPainter& painter) {
  try {
    if (Compiling) {
      DrawCompilingPanel(painter, Client, Colors);
      return;
    }
    PaintBoxKeyboardPaint(painter);
    const TSize box = PaintBoxSize();
    painter.FillRect(0, box.Height, Client.Width, Client.Height, Colors.Face);
  } catch (...) {
    // No repaint from here: the next paint would fail the same way.
    painter.FillRect(0, 0, Client.Width, Client.Height, KeyboardBackgroundColor);
    Report(CurrentErrorMessage());
  }
}

void TKeyboardController::PaintBoxKeyboardPaint(TPainter& painter) {
  const TKeyboardView view{Capture->Path, Capture->Capturing, Capture->CapsLock,
                           Capture->ShiftOnce};
  ComposeKeyboardFrame(Picture, *Engine, view, PaintBoxSize(), Scale);
  painter.Draw(0, 0, *Picture.FrameBitmap);
}

void TKeyboardController::PaintBoxKeyboardMouseDown(TMouseButton button, int32_t x, int32_t y) {
  const TSize box = PaintBoxSize();
  if (Compiling || x < 0 || y < 0 || x >= box.Width || y >= box.Height) return;
  Handle([&] {
    Capture->MouseDown(button, x, y);
    if (button == TMouseButton::Right) Window.OpenContextMenu(x, y);
  });
}

void TKeyboardController::PaintBoxKeyboardMouseMove(int32_t x, int32_t y) {
  if (Compiling) return;
  Handle([&] { Capture->MouseMove(x, y); });
}

void TKeyboardController::PaintBoxKeyboardMouseUp() {
  if (Compiling) return;
  Handle([&] { Capture->MouseUp(); });
}

void TKeyboardController::Compile1Click() {
  if (Compiling) return;
  Handle([&] {
    Compiling = true;
    Window.RepaintNow();
    Window.ProcessPendingPaints();
    try {
      Engine->Dictionary->Compile();
    } catch (...) {
      // Hidden before the error is shown, so that the keyboard is usable again afterwards.
      Compiling = false;
      Window.RepaintNow();
      Window.ProcessPendingPaints();
      throw;
    }
    Compiling = false;
    Window.RepaintNow();
    Window.ProcessPendingPaints();
  });
}

void TKeyboardController::Button1Click() {
  Handle([&] { Capture->ClearPath(); });
}

template <typename F> void TKeyboardController::Handle(F&& handler) noexcept {
  try {
    handler();
  } catch (...) {
    Report(CurrentErrorMessage());
  }
}

void TKeyboardController::Report(const std::string& message) noexcept {
  try {
    Window.ShowError(message.empty() ? "Error" : message);
  } catch (...) {
  }
}

} // namespace glidra
