#include "ui/UnitMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "dictionary/Dictionary.h"
#include "ui/Painter_qt.h"

namespace glidra {

namespace {

TMouseButton ButtonOf(Qt::MouseButton button) {
  switch (button) {
  case Qt::LeftButton:
    return TMouseButton::Left;
  case Qt::RightButton:
    return TMouseButton::Right;
  case Qt::MiddleButton:
    return TMouseButton::Middle;
  default:
    return TMouseButton::Other;
  }
}

// The pixel that holds the pointer; on a scaled screen positions can be fractional.
int32_t PixelOf(double v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::clamp(std::floor(v), -2147483648.0, 2147483647.0));
}

QFont WindowFont(int pixelSize, bool bold) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

} // namespace

TPaintBox::TPaintBox(QWidget* parent) : QWidget(parent) {
  // The frame covers every pixel, so Qt need not clear the box first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::NoFocus);
  // The owner opens the menu on the right press itself.
  setContextMenuPolicy(Qt::PreventContextMenu);
}

void TPaintBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (OnPaint) OnPaint(painter);
}

void TPaintBox::mousePressEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  if (OnMouseDown) OnMouseDown(ButtonOf(event->button()), PixelOf(p.x()), PixelOf(p.y()));
}

// Qt delivers a press before every double click, so the double click itself adds nothing.
void TPaintBox::mouseDoubleClickEvent(QMouseEvent*) {}

void TPaintBox::mouseMoveEvent(QMouseEvent* event) {
  const QPointF p = event->position();
  if (OnMouseMove) OnMouseMove(PixelOf(p.x()), PixelOf(p.y()));
}

void TPaintBox::mouseReleaseEvent(QMouseEvent*) {
  if (OnMouseUp) OnMouseUp();
}

TFormMain::TFormMain(std::unique_ptr<TKeyOutput> output, std::unique_ptr<TMillisecondClock> clock)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::Tool | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      KeyOutput(std::move(output)), Clock(std::move(clock)) {
  if (!KeyOutput) throw std::invalid_argument("The keyboard window needs a key output");
  if (!Clock) Clock = std::make_unique<TSteadyClock>();
  ReportError = [this](const QString& message) {
    QMessageBox::critical(this, QStringLiteral("Glidra Prototype"), message);
  };

  setWindowTitle(Caption);
  // Clicks must leave the keyboard focus with the program being typed into.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  // A tool window does not end the application when closed unless told to.
  setAttribute(Qt::WA_QuitOnClose, true);
  setFixedSize(ClientWidth, ClientHeight);
  setFont(WindowFont(11, false));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  setPalette(palette);
  setAutoFillBackground(true);

  PaintBoxKeyboard = new TPaintBox(this);
  PaintBoxKeyboard->setGeometry(0, 0, 905, 369);
  PopupMenu1 = new QMenu(this);
  Compile1 = PopupMenu1->addAction(QStringLiteral("&Compile"));
  PanelCompiling = new QLabel(QStringLiteral("Compiling... Please wait!"), this);
  PanelCompiling->setGeometry(0, 0, ClientWidth, ClientHeight);
  PanelCompiling->setAlignment(Qt::AlignCenter);
  PanelCompiling->setFrameStyle(QFrame::Panel | QFrame::Raised);
  PanelCompiling->setFont(WindowFont(32, true));
  PanelCompiling->setAutoFillBackground(true);
  PanelCompiling->setFocusPolicy(Qt::NoFocus);
  PanelCompiling->hide();

  FormCreate();

  PaintBoxKeyboard->OnPaint = [this](QPainter& painter) { PaintBoxKeyboardPaint(painter); };
  PaintBoxKeyboard->OnMouseDown = [this](TMouseButton button, int32_t x, int32_t y) {
    HandleEvent([&] { PaintBoxKeyboardMouseDown(button, x, y); });
  };
  PaintBoxKeyboard->OnMouseMove = [this](int32_t x, int32_t y) {
    HandleEvent([&] { PaintBoxKeyboardMouseMove(x, y); });
  };
  PaintBoxKeyboard->OnMouseUp = [this] { HandleEvent([&] { PaintBoxKeyboardMouseUp(); }); };
  QObject::connect(Compile1, &QAction::triggered, this,
                   [this] { HandleEvent([&] { Compile1Click(); }); });

  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(ClientWidth / 2, ClientHeight / 2));
  }
}

TFormMain::~TFormMain() {
  FormDestroy();
}

void TFormMain::FormCreate() {
  Engine = std::make_unique<TGlidra>();
  Engine->SetLayout(DefaultLayout);
  // A 1 x 1 frame never matches the paint box, so the first paint draws the whole keyboard.
  TQtPictureFactory pictures;
  Picture.FrameBitmap = pictures.CreatePicture();
  Picture.FrameBitmap->SetSize({1, 1}, 1);
  Picture.KeyboardBitmap = pictures.CreatePicture();
  Picture.DrawnCapsLock = true;
  Picture.DrawnShiftOnce = true;
  Capture = std::make_unique<TStrokeCapture>(*Engine, *KeyOutput, *Clock,
                                             [this] { PaintBoxKeyboard->repaint(); });
}

void TFormMain::FormDestroy() {
  PaintBoxKeyboard->OnPaint = nullptr;
  PaintBoxKeyboard->OnMouseDown = nullptr;
  PaintBoxKeyboard->OnMouseMove = nullptr;
  PaintBoxKeyboard->OnMouseUp = nullptr;
  Capture.reset();
  Picture = TKeyboardPicture();
  Engine.reset();
}

void TFormMain::Compile1Click() {
  PanelCompiling->show();
  PanelCompiling->raise();
  // repaint() paints now; processEvents alone may leave the panel unpainted on screen.
  PanelCompiling->repaint();
  QApplication::processEvents();
  try {
    Engine->Dictionary->Compile();
  } catch (...) {
    // Hidden before the error is shown, so the keyboard is usable again afterwards.
    PanelCompiling->hide();
    QApplication::processEvents();
    throw;
  }
  PanelCompiling->hide();
  QApplication::processEvents();
}

void TFormMain::Button1Click() {
  Capture->ClearPath();
}

void TFormMain::PaintBoxKeyboardPaint(QPainter& painter) {
  try {
    const TKeyboardView view{Capture->Path, Capture->Capturing, Capture->CapsLock,
                             Capture->ShiftOnce};
    const QSize size = PaintBoxKeyboard->size();
    ComposeKeyboardFrame(Picture, *Engine, view, {size.width(), size.height()},
                         PaintBoxKeyboard->devicePixelRatioF());
    TQtPainter(painter).Draw(0, 0, *Picture.FrameBitmap);
  } catch (const std::exception& e) {
    painter.fillRect(PaintBoxKeyboard->rect(), QColor(69, 69, 69));
    QueueError(QString::fromUtf8(e.what()));
  } catch (...) {
    painter.fillRect(PaintBoxKeyboard->rect(), QColor(69, 69, 69));
    QueueError(QStringLiteral("Unknown error while drawing the keyboard"));
  }
}

void TFormMain::PaintBoxKeyboardMouseDown(TMouseButton button, int32_t x, int32_t y) {
  Capture->MouseDown(button, x, y);
  if (button == TMouseButton::Right) PopupMenu1->popup(PaintBoxKeyboard->mapToGlobal(QPoint(x, y)));
}

void TFormMain::PaintBoxKeyboardMouseMove(int32_t x, int32_t y) {
  Capture->MouseMove(x, y);
}

void TFormMain::PaintBoxKeyboardMouseUp() {
  Capture->MouseUp();
}

void TFormMain::HandleEvent(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& e) {
    QueueError(QString::fromUtf8(e.what()));
  } catch (...) {
    QueueError(QStringLiteral("Unknown error"));
  }
}

void TFormMain::QueueError(const QString& message) noexcept {
  // Shown after the event returns: a modal dialog inside a paint or a mouse grab would run a
  // nested event loop there. One report at a time, so a failing paint cannot pile them up.
  if (ErrorQueued) return;
  try {
    ErrorQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this, message] {
          try {
            if (ReportError) ReportError(message.isEmpty() ? QStringLiteral("Error") : message);
          } catch (...) {
          }
          ErrorQueued = false;
        },
        Qt::QueuedConnection);
  } catch (...) {
    ErrorQueued = false;
  }
}

void TFormMain::closeEvent(QCloseEvent* event) {
  event->accept();
  QCoreApplication::quit();
}

} // namespace glidra
