// The keyboard on wlroots-family Wayland compositors: an overlay layer surface anchored at the
// bottom of the screen with an exclusive zone of its height (windows shrink so that it never
// covers them) and no keyboard interactivity (the program being typed into keeps the focus).
// It knows nothing of keys or strokes: it hands pointer and touch input to its owner, paints
// through the owner's callback into shared-memory buffers at the output's integer scale, and
// shows a popup menu of a few items, each with or without a tick, when asked.
#pragma once

#include <QObject>
#include <QPainter>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

#include "app/StrokeCapture.h"

class QSocketNotifier;

namespace glidra {

class TKeyboardSurface : public QObject {
public:
  // Connects to $WAYLAND_DISPLAY on a connection of its own, served from Qt's event loop, and
  // maps a surface of logicalSize. menuItems are the popup's entries, top to bottom ("&" marks
  // the underlined letter). Throws std::runtime_error: "Cannot connect to the Wayland display",
  // "The Wayland compositor offers no layer shell", "The Wayland compositor closed the
  // connection".
  TKeyboardSurface(QSize logicalSize, QStringList menuItems);
  ~TKeyboardSurface() override;
  TKeyboardSurface(const TKeyboardSurface&) = delete;
  TKeyboardSurface& operator=(const TKeyboardSurface&) = delete;

  // Pointer and touch input in whole logical pixels of the surface (floored). During a drag the
  // moves go on outside the surface, with coordinates beyond its edges, until the release. The
  // first touch point acts as the left button. time is the compositor's millisecond stamp of
  // the event, 0 where the event has none.
  std::function<void(TMouseButton, int32_t, int32_t, uint32_t)> OnPress;
  std::function<void(int32_t, int32_t, uint32_t)> OnMove;
  std::function<void(uint32_t)> OnRelease;
  // Paints the whole surface; the painter's device has the logical size and the output's scale
  // as its device pixel ratio.
  std::function<void(QPainter&, QSize)> OnPaint;
  // Menu item `index` was chosen; called from the event loop after the click has been handled.
  std::function<void(int index)> OnMenuItem;
  // The compositor closed the surface (the output went away); the program should end.
  std::function<void()> OnClosed;

  // Asks for a repaint: drawn at once when the compositor is ready for a frame, otherwise at
  // its next frame callback, so that a fast stroke costs one frame per display refresh.
  void Update();
  // Draws and commits a repaint asked for and not yet done, whatever frame is pending, and
  // hands everything to the compositor: for a picture that must be on screen before the
  // program blocks.
  void FlushRepaint();
  // Opens the menu with its top-left corner at surface pixel (x, y), moved by the compositor to
  // stay on screen. Only while handling a pointer press: the menu takes that press's grab.
  void OpenMenu(int32_t x, int32_t y);

  // The menu's items and their ticks from its next opening on.
  void SetMenu(QStringList items, std::vector<bool> checked);
  // Shows a tick before menu item index from the menu's next opening on, or none.
  void SetMenuItemChecked(int index, bool checked);
  // Asks the compositor for a new logical size, with an exclusive zone of its height; the
  // surface is drawn at the size the compositor then configures.
  void Resize(QSize logicalSize);

  // The scale the surface is drawn at (the largest of the outputs it is on).
  int Scale() const;

  struct TState;

private:
  std::unique_ptr<TState> State;
  std::unique_ptr<QSocketNotifier> Notifier;
};

} // namespace glidra
