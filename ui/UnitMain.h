// The keyboard window on Qt: a never-activated, always-on-top window of fixed size whose events
// go to the platform-free TKeyboardController, which also paints its whole client area. The
// window adds only what is Qt's: the window itself, its context menu with "&Compile", and the
// services of TKeyboardWindow.
#pragma once

#include <QAction>
#include <QMenu>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/KeyOutput.h"
#include "ui/KeyboardController.h"
#include "ui/StrokeCapture.h"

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

  // Shows an error message after the event that raised it has returned; by default a standard
  // critical message box. Tests replace it.
  std::function<void(const QString&)> ReportError;

  QMenu* PopupMenu1 = nullptr;
  QAction* Compile1 = nullptr;
  std::unique_ptr<TKeyOutput> KeyOutput;
  std::unique_ptr<TMillisecondClock> Clock;
  std::unique_ptr<TKeyboardController> Controller;

protected:
  void paintEvent(QPaintEvent* event) override;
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
  std::unique_ptr<TPicture> CreatePicture() override;

  // The last event was this press: a double click of the same button and time stamp repeats it.
  struct TPress {
    Qt::MouseButton Button;
    quint64 Timestamp;
  };
  std::optional<TPress> LastPress;
  bool ErrorQueued = false;
};

} // namespace glidra
