#include "ui/WaylandKeyboard_wayland.h"

#include <QApplication>
#include <QMessageBox>
#include <QPalette>

#include "dictionary/Dictionary.h"

namespace glidra {

TWaylandKeyboard::TWaylandKeyboard(std::unique_ptr<TKeyOutput> output)
    : Form(std::make_unique<TFormMain>(std::move(output))) {
  Surface = std::make_unique<TKeyboardSurface>(
      QSize(TFormMain::ClientWidth, TFormMain::ClientHeight), QStringLiteral("&Compile"));
  // Repaints reach the surface, paced by its frame callbacks.
  Form->Capture = std::make_unique<TStrokeCapture>(*Form->Engine, *Form->KeyOutput, *Form->Clock,
                                                   [this] { Surface->Update(); });
  // A message box of its own: the keyboard window is never shown here.
  Form->ReportError = [](const QString& message) {
    QMessageBox::critical(nullptr, QStringLiteral("Glidra Prototype"), message);
  };
  Surface->OnPaint = [this](QPainter& painter, QSize size) { Paint(painter, size); };
  Surface->OnPress = [this](TMouseButton button, int32_t x, int32_t y) {
    if (!Compiling) Form->HandleEvent([&] { Form->Capture->MouseDown(button, x, y); });
  };
  Surface->OnMove = [this](int32_t x, int32_t y) {
    if (!Compiling) Form->HandleEvent([&] { Form->Capture->MouseMove(x, y); });
  };
  Surface->OnRelease = [this] {
    if (!Compiling) Form->HandleEvent([&] { Form->Capture->MouseUp(); });
  };
  Surface->OnMenuItem = [this] { Form->HandleEvent([&] { Compile(); }); };
  Surface->OnClosed = [] { QCoreApplication::quit(); };
}

TWaylandKeyboard::~TWaylandKeyboard() {
  Surface.reset();
  Form.reset();
}

void TWaylandKeyboard::Compile() {
  Compiling = true;
  Surface->RepaintNow();
  try {
    Form->Engine->Dictionary->Compile();
  } catch (...) {
    Compiling = false;
    Surface->Update();
    throw;
  }
  Compiling = false;
  Surface->Update();
}

void TWaylandKeyboard::Paint(QPainter& painter, QSize size) {
  if (Compiling) {
    const QPalette palette = QApplication::palette();
    painter.fillRect(QRect(QPoint(0, 0), size), palette.color(QPalette::Button));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(32);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(palette.color(QPalette::ButtonText));
    painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter,
                     QStringLiteral("Compiling... Please wait!"));
    return;
  }
  // The paint box covers the window but for a 4-pixel strip of background at the bottom.
  painter.fillRect(QRect(QPoint(0, 0), size), QApplication::palette().color(QPalette::Button));
  const QSize box(size.width(), size.height() - 4);
  try {
    const TKeyboardView view{Form->Capture->Path, Form->Capture->Capturing, Form->Capture->CapsLock,
                             Form->Capture->ShiftOnce};
    ComposeKeyboardFrame(Form->Picture, *Form->Engine, view, box,
                         painter.device()->devicePixelRatioF());
    painter.drawImage(0, 0, Form->Picture.FrameBitmap);
  } catch (const std::exception& e) {
    painter.fillRect(QRect(QPoint(0, 0), box), KeyboardBackgroundColor);
    Form->HandleEvent([&] { throw; });
  }
}

} // namespace glidra
