// The keyboard window: a never-activated, always-on-top window holding the paint box on which
// the keyboard and the stroke are drawn, its context menu with "&Compile", and the panel shown
// while compiling. Mouse input is forwarded to the platform-free TStrokeCapture.
#pragma once

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "keyboard/Glidra.h"
#include "platform/KeyOutput.h"
#include "ui/KeyboardRendering.h"
#include "ui/StrokeCapture.h"

namespace glidra {

// A plain drawing area that hands its paint and mouse events to its owner.
class TPaintBox : public QWidget {
public:
  explicit TPaintBox(QWidget* parent);

  // Called from paintEvent with a painter on the box.
  std::function<void(QPainter&)> OnPaint;
  // Integer pixel coordinates of the box; moves arrive only while a button is held, also
  // outside the box. OnMouseUp is called for the release of any button.
  std::function<void(TMouseButton, int32_t, int32_t)> OnMouseDown;
  std::function<void(int32_t, int32_t)> OnMouseMove;
  std::function<void()> OnMouseUp;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

class TFormMain : public QWidget {
public:
  inline static const QString Caption =
      QStringLiteral("Glidra Prototype - gesture typing keyboard");
  static constexpr int ClientWidth = 905;
  static constexpr int ClientHeight = 373;

  // output receives the typed keys and is owned by the window; clock times the strokes (the
  // steady clock when null). Creates the engine with the built-in layout (FormCreate).
  explicit TFormMain(std::unique_ptr<TKeyOutput> output,
                     std::unique_ptr<TMillisecondClock> clock = nullptr);
  ~TFormMain() override;
  TFormMain(const TFormMain&) = delete;
  TFormMain& operator=(const TFormMain&) = delete;

  // Shows PanelCompiling, lets it paint, compiles the dictionary and hides the panel again,
  // also when the compile fails; the error then passes on to the caller.
  void Compile1Click();
  // Drops the stroke and repaints at once.
  void Button1Click();

  // Composes the frame (see ComposeKeyboardFrame) and draws it with painter.
  void PaintBoxKeyboardPaint(QPainter& painter);
  // Forwarded to Capture; a right press also opens PopupMenu1 at the pointer.
  void PaintBoxKeyboardMouseDown(TMouseButton button, int32_t x, int32_t y);
  void PaintBoxKeyboardMouseMove(int32_t x, int32_t y);
  void PaintBoxKeyboardMouseUp();

  // Runs one event's handling; an exception ends it and is reported through ReportError after
  // the event has returned. Never throws.
  void HandleEvent(const std::function<void()>& handler) noexcept;
  // Shows an error message; by default a standard critical message box. Tests replace it.
  std::function<void(const QString&)> ReportError;

  TPaintBox* PaintBoxKeyboard = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* Compile1 = nullptr;
  QLabel* PanelCompiling = nullptr;

  std::unique_ptr<TGlidra> Engine;
  TKeyboardPicture Picture; // FrameBitmap, KeyboardBitmap, DrawnCapsLock, DrawnShiftOnce
  std::unique_ptr<TKeyOutput> KeyOutput;
  std::unique_ptr<TMillisecondClock> Clock;
  // Path, LastX, LastY, Capturing, CapsLock, ShiftOnce, StrokeStartTick, LastTypedChar.
  std::unique_ptr<TStrokeCapture> Capture;

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  void FormCreate();
  void FormDestroy();
  void QueueError(const QString& message) noexcept;

  bool ErrorQueued = false;
};

} // namespace glidra
