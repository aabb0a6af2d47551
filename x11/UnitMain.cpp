#include "x11/UnitMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>
#include <vector>

#include "qt/Painter_qt.h"
#include "x11/WindowHints.h"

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

TColor ColorOf(const QColor& c) {
  return {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
          static_cast<uint8_t>(c.blue())};
}

} // namespace

TFormMain::TFormMain(std::unique_ptr<TKeyOutput> output, std::unique_ptr<TMillisecondClock> clock)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | Qt::Tool | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      KeyOutput(std::move(output)), Clock(std::move(clock)) {
  if (!KeyOutput) throw std::invalid_argument("The keyboard window needs a key output");
  if (!Clock) Clock = std::make_unique<TSteadyClock>();
  ReportError = [](const QString& message) {
    std::fprintf(stderr, "glidra: %s\n", message.toLocal8Bit().constData());
  };

  setWindowTitle(Caption);
  // Clicks must leave the keyboard focus with the program being typed into.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  // A tool window does not end the application when closed unless told to.
  setAttribute(Qt::WA_QuitOnClose, true);
  // The controller paints every pixel, so Qt need not clear the window first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The right press opens the menu itself.
  setContextMenuPolicy(Qt::PreventContextMenu);
  const TSize client = TKeyboardController::ClientSize;
  setFixedSize(client.Width, client.Height);
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(11);
  setFont(font);

  PopupMenu1 = new QMenu(this);
  RepeatTimer.setSingleShot(true);
  QObject::connect(&RepeatTimer, &QTimer::timeout, this, [this] { Controller->TimerTick(); });

  Controller = std::make_unique<TKeyboardController>(static_cast<TKeyboardWindow&>(*this),
                                                     *KeyOutput, *Clock);
  const QPalette& colors = palette();
  Controller->Colors = {
      ColorOf(colors.color(QPalette::Button)), ColorOf(colors.color(QPalette::Light)),
      ColorOf(colors.color(QPalette::Dark)), ColorOf(colors.color(QPalette::WindowText))};
  // The working folder's settings may want the candidate strip and another size: the size is
  // final after this.
  Controller->LoadSettings();
  BuildMenu();
  PlaceAtStart();
  OfferNoResizing(*this);
}

TFormMain::~TFormMain() {
  RepeatTimer.stop();
  // Where the window is now, for the next start (the frame's top-left, as move() takes it).
  if (Shown) Controller->KeepWindowPosition({x(), y()});
  // The controller goes first: it holds references to the output and the clock.
  Controller.reset();
}

void TFormMain::PlaceAtStart() {
  const std::optional<TWindowPosition> kept = Controller->CurrentSettings().Position;
  std::vector<TScreenArea> screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect area = screen->geometry();
    screens.push_back({area.x(), area.y(), area.width(), area.height()});
  }
  if (kept && PositionOnScreen(*kept, width(), screens)) {
    move(kept->X, kept->Y);
    return;
  }
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // The client area (not the frame, unknown before the window manager has it) sits at the
    // bottom centre of the work area, clear of the panels.
    const QRect area = screen->availableGeometry();
    setGeometry(area.left() + (area.width() - width()) / 2, area.bottom() + 1 - height(), width(),
                height());
  }
}

void TFormMain::BuildMenu() {
  PopupMenu1->clear();
  Compile1 = MatchWholeStroke1 = nullptr;
  const std::function<void(QMenu&, const std::vector<TMenuItem>&)> add =
      [&](QMenu& menu, const std::vector<TMenuItem>& items) {
        for (const TMenuItem& item : items) {
          const QString label = QString::fromStdString(item.Label);
          if (!item.Submenu.empty()) {
            add(*menu.addMenu(label), item.Submenu);
            continue;
          }
          QAction* action = menu.addAction(label);
          action->setCheckable(item.Checkable);
          action->setChecked(item.Checked);
          QObject::connect(action, &QAction::triggered, this, [action = item.Action] {
            if (action) action();
          });
          if (!Compile1)
            Compile1 = action;
          else if (!MatchWholeStroke1)
            MatchWholeStroke1 = action;
        }
      };
  add(*PopupMenu1, Controller->ContextMenu());
}

void TFormMain::showEvent(QShowEvent*) {
  Shown = true;
}

void TFormMain::paintEvent(QPaintEvent*) {
  Controller->Resize({width(), height()}, devicePixelRatioF());
  QPainter painter(this);
  painter.scale(Controller->Zoom(), Controller->Zoom());
  TQtPainter canvas(painter);
  Controller->Paint(canvas);
}

void TFormMain::mousePressEvent(QMouseEvent* event) {
  LastPress = {event->button(), event->timestamp()};
  const QPointF p = event->position();
  Controller->PaintBoxKeyboardMouseDown(ButtonOf(event->button()), PixelOf(p.x()), PixelOf(p.y()),
                                        event->timestamp());
}

// Qt 6 keeps the press that completes a double click from the widget and sends only the double
// click (whatever the device: mouse, XInput 2, touch or pen all come through the same path), so
// here the double click is that press. A press sent directly may still come first, carrying
// the same time stamp: the double click then adds nothing.
void TFormMain::mouseDoubleClickEvent(QMouseEvent* event) {
  if (LastPress && LastPress->Button == event->button() &&
      LastPress->Timestamp == event->timestamp()) {
    LastPress.reset();
    return;
  }
  mousePressEvent(event);
}

void TFormMain::mouseMoveEvent(QMouseEvent* event) {
  LastPress.reset();
  const QPointF p = event->position();
  Controller->PaintBoxKeyboardMouseMove(PixelOf(p.x()), PixelOf(p.y()), event->timestamp());
}

void TFormMain::mouseReleaseEvent(QMouseEvent* event) {
  LastPress.reset();
  Controller->PaintBoxKeyboardMouseUp(event->timestamp());
}

void TFormMain::closeEvent(QCloseEvent* event) {
  event->accept();
  QCoreApplication::quit();
}

void TFormMain::RepaintNow() {
  repaint();
}

void TFormMain::ProcessPendingPaints() {
  QApplication::processEvents();
}

void TFormMain::ShowError(const std::string& message) {
  if (ReportError)
    ReportError(QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size())));
}

void TFormMain::OpenContextMenu(int32_t x, int32_t y) {
  BuildMenu();
  PopupMenu1->popup(mapToGlobal(QPoint(x, y)));
}

void TFormMain::ResizeClient(TSize size) {
  // The window grows or shrinks at its top, where the candidate strip is, and evenly to both
  // sides: the bottom edge, where it is docked, stays put.
  const int grownX = size.Width - width();
  const int grownY = size.Height - height();
  setFixedSize(size.Width, size.Height);
  move(x() - grownX / 2, y() - grownY);
}

void TFormMain::StartTimer(int32_t milliseconds) {
  if (milliseconds < 0)
    RepeatTimer.stop();
  else
    RepeatTimer.start(milliseconds);
}

std::unique_ptr<TPicture> TFormMain::CreatePicture() {
  return TQtPictureFactory().CreatePicture();
}

} // namespace glidra
