// The keyboard window on Qt: a never-activated, always-on-top window of fixed size whose events
// go to the platform-free TKeyboardController, which also paints its whole client area. The
// window adds only what is Qt's: the window itself, its context menu with "&Compile" and
// "&Match whole stroke", and the services of TKeyboardWindow.
#pragma once

#include <QAction>
#include <QMenu>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/KeyOutput.h"
#include "app/KeyboardController.h"
#include "app/StrokeCapture.h"

namespace glidra {

class TFormMain : public QWidget, private TKeyboardWindow {
public:
  inline static const QString Caption =
      QStringLiteral("Glidra Prototype - gesture typing keyboard");

  // output receives the typed keys and is owned by the window; clock times the strokes (the
  // steady clock when null).
  explicit TFormMain(std::unique_ptr<TKeyOutput> output,
                     std::unique_ptr<TMillisecondClock> clock = nullptr);
  ~TFormMain() override;
  TFormMain(const TFormMain&) = delete;
  TFormMain& operator=(const TFormMain&) = delete;

  // Reports an error that the keyboard shows on its error line; by default on standard error.
  // Tests replace it.
  std::function<void(const QString&)> ReportError;

  // The context menu, made anew from the controller's ContextMenu() each time it opens; the
  // first two of its items.
  QMenu* PopupMenu1 = nullptr;
  QAction* Compile1 = nullptr;
  QAction* MatchWholeStroke1 = nullptr;
  // A held Backspace's repeats.
  QTimer RepeatTimer;
  std::unique_ptr<TKeyOutput> KeyOutput;
  std::unique_ptr<TMillisecondClock> Clock;
  std::unique_ptr<TKeyboardController> Controller;

protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void RepaintNow() override;
  void ProcessPendingPaints() override;
  void ShowError(const std::string& message) override;
  void OpenContextMenu(int32_t x, int32_t y) override;
  void ResizeClient(TSize size) override;
  void StartTimer(int32_t milliseconds) override;
  void BuildMenu();
  // Where the window opens: where it was when it last closed, if that is on a screen, otherwise
  // docked at the bottom centre of the primary screen's work area.
  void PlaceAtStart();
  std::unique_ptr<TPicture> CreatePicture() override;

  // The last event was this press: a double click of the same button and time stamp repeats it.
  struct TPress {
    Qt::MouseButton Button;
    quint64 Timestamp;
  };
  std::optional<TPress> LastPress;
  bool Shown = false;
};

} // namespace glidra
