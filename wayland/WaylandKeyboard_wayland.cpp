#include "wayland/WaylandKeyboard_wayland.h"

#include <QApplication>
#include <QMessageBox>
#include <QPalette>

#include <stdexcept>

#include "qt/Painter_qt.h"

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
  Surface = std::make_unique<TKeyboardSurface>(QSize(client.Width, client.Height), QStringList());
  Controller = std::make_unique<TKeyboardController>(static_cast<TKeyboardWindow&>(*this),
                                                     *KeyOutput, *Clock);
  const QPalette colors = QApplication::palette();
  Controller->Colors = {
      ColorOf(colors.color(QPalette::Button)), ColorOf(colors.color(QPalette::Light)),
      ColorOf(colors.color(QPalette::Dark)), ColorOf(colors.color(QPalette::WindowText))};
  Controller->Resize(client, Surface->Scale());

  Surface->OnPaint = [this](QPainter& painter, QSize size) {
    Controller->Resize({size.width(), size.height()}, Surface->Scale());
    painter.scale(Controller->Zoom(), Controller->Zoom());
    TQtPainter canvas(painter);
    Controller->Paint(canvas);
  };
  // Seat events carry the compositor's time stamps: a stroke is timed as it was drawn, however
  // late its events are handled.
  Surface->OnPress = [this](TMouseButton button, int32_t x, int32_t y, uint32_t time) {
    Controller->PaintBoxKeyboardMouseDown(button, x, y, time);
  };
  Surface->OnMove = [this](int32_t x, int32_t y, uint32_t time) {
    Controller->PaintBoxKeyboardMouseMove(x, y, time);
  };
  Surface->OnRelease = [this](uint32_t time) { Controller->PaintBoxKeyboardMouseUp(time); };
  Surface->OnMenuItem = [this](int index) {
    if (index >= 0 && static_cast<size_t>(index) < MenuActions.size() &&
        MenuActions[static_cast<size_t>(index)])
      MenuActions[static_cast<size_t>(index)]();
  };
  RepeatTimer.setSingleShot(true);
  QObject::connect(&RepeatTimer, &QTimer::timeout, Surface.get(),
                   [this] { Controller->TimerTick(); });
  Surface->OnClosed = [] { QCoreApplication::quit(); };
  // The working folder's settings may want the candidate strip (ResizeClient).
  Controller->LoadSettings();
}

TWaylandKeyboard::~TWaylandKeyboard() {
  // The surface's callbacks reach the controller, which holds references to the output and the
  // clock: surface first, then controller.
  RepeatTimer.stop();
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
  // One level: a submenu's items take its place, named after it ("Size 125%").
  QStringList labels;
  std::vector<bool> ticks;
  MenuActions.clear();
  for (const TMenuItem& item : Controller->ContextMenu()) {
    const std::vector<TMenuItem> single{item};
    const bool sub = !item.Submenu.empty();
    for (const TMenuItem& entry : sub ? item.Submenu : single) {
      QString label = QString::fromStdString(entry.Label);
      if (sub) label = QString::fromStdString(item.Label).remove(QLatin1Char('&')) + ' ' + label;
      labels << label;
      ticks.push_back(entry.Checked);
      MenuActions.push_back(entry.Action);
    }
  }
  Surface->SetMenu(std::move(labels), std::move(ticks));
  Surface->OpenMenu(x, y);
}

void TWaylandKeyboard::StartTimer(int32_t milliseconds) {
  if (milliseconds < 0)
    RepeatTimer.stop();
  else
    RepeatTimer.start(milliseconds);
}

void TWaylandKeyboard::ResizeClient(TSize size) {
  // The controller paints at the size the compositor configures.
  Surface->Resize(QSize(size.Width, size.Height));
}

std::unique_ptr<TPicture> TWaylandKeyboard::CreatePicture() {
  return TQtPictureFactory().CreatePicture();
}

} // namespace glidra
