#include "ui/WaylandKeyboard_wayland.h"

#include <QApplication>
#include <QMessageBox>
#include <QPalette>

#include <stdexcept>

#include "ui/Painter_qt.h"

namespace glidra {

namespace {

TColor ColorOf(const QColor& c) {
  return {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
          static_cast<uint8_t>(c.blue())};
}

} // namespace

TWaylandKeyboard::TWaylandKeyboard(std::unique_ptr<TKeyOutput> output,
                                   std::unique_ptr<TMillisecondClock> clock)
    : KeyOutput(std::move(output)), Clock(std::move(clock)) {
  if (!KeyOutput) throw std::invalid_argument("The keyboard window needs a key output");
  if (!Clock) Clock = std::make_unique<TSteadyClock>();
  const TSize client = TKeyboardController::ClientSize;
  Surface = std::make_unique<TKeyboardSurface>(QSize(client.Width, client.Height),
                                               QStringLiteral("&Compile"));
  Controller = std::make_unique<TKeyboardController>(static_cast<TKeyboardWindow&>(*this),
                                                     *KeyOutput, *Clock);
  const QPalette colors = QApplication::palette();
  Controller->Colors = {
      ColorOf(colors.color(QPalette::Button)), ColorOf(colors.color(QPalette::Light)),
      ColorOf(colors.color(QPalette::Dark)), ColorOf(colors.color(QPalette::WindowText))};
  Controller->Resize(client, Surface->Scale());

  Surface->OnPaint = [this](QPainter& painter, QSize size) {
    Controller->Resize({size.width(), size.height()}, Surface->Scale());
    TQtPainter canvas(painter);
    Controller->Paint(canvas);
  };
  // Seat events reach the controller without their own time stamps (0): it times them as it
  // handles them.
  Surface->OnPress = [this](TMouseButton button, int32_t x, int32_t y) {
    Controller->PaintBoxKeyboardMouseDown(button, x, y, 0);
  };
  Surface->OnMove = [this](int32_t x, int32_t y) {
    Controller->PaintBoxKeyboardMouseMove(x, y, 0);
  };
  Surface->OnRelease = [this] { Controller->PaintBoxKeyboardMouseUp(0); };
  Surface->OnMenuItem = [this] { Controller->Compile1Click(); };
  Surface->OnClosed = [] { QCoreApplication::quit(); };
}

TWaylandKeyboard::~TWaylandKeyboard() {
  // The surface's callbacks reach the controller, which holds references to the output and the
  // clock: surface first, then controller.
  Surface.reset();
  Controller.reset();
}

void TWaylandKeyboard::RepaintNow() {
  Surface->Update();
}

void TWaylandKeyboard::ProcessPendingPaints() {
  Surface->FlushRepaint();
}

void TWaylandKeyboard::ShowError(const std::string& message) {
  // Shown after the event returns, one at a time, as the X11 window does. The box is a window
  // of Qt's own Wayland connection; closing it gives the focus back to the program it took it
  // from, and does not end the program (quit on last window closed is off).
  if (ErrorQueued) return;
  ErrorQueued = true;
  QMetaObject::invokeMethod(
      Surface.get(),
      [this, text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()))] {
        QMessageBox::critical(nullptr, QStringLiteral("Glidra Prototype"), text);
        ErrorQueued = false;
      },
      Qt::QueuedConnection);
}

void TWaylandKeyboard::OpenContextMenu(int32_t x, int32_t y) {
  Surface->OpenMenu(x, y);
}

std::unique_ptr<TPicture> TWaylandKeyboard::CreatePicture() {
  return TQtPictureFactory().CreatePicture();
}

} // namespace glidra
