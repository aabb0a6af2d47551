// Xlib after Qt: its macros (None, Bool, KeyPress, ...) would break Qt's headers.
#include "x11/WindowHints.h"

#include <QGuiApplication>
#include <QWidget>
#include <qguiapplication_platform.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace glidra {

namespace {

// The Motif window manager hints, which most X window managers read for the functions and
// decorations they offer.
constexpr unsigned long MwmHintsFunctions = 1L << 0;
constexpr unsigned long MwmHintsDecorations = 1L << 1;
constexpr unsigned long MwmFuncMove = 1L << 2;
constexpr unsigned long MwmFuncMinimize = 1L << 3;
constexpr unsigned long MwmFuncClose = 1L << 5;
constexpr unsigned long MwmDecorBorder = 1L << 1;
constexpr unsigned long MwmDecorTitle = 1L << 3;
constexpr unsigned long MwmDecorMenu = 1L << 4;
constexpr unsigned long MwmDecorMinimize = 1L << 5;

} // namespace

void OfferNoResizing(QWidget& window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return;
  const auto id = static_cast<Window>(window.winId());
  // flags, functions, decorations, input mode, status
  const unsigned long hints[5] = {
      MwmHintsFunctions | MwmHintsDecorations, MwmFuncMove | MwmFuncMinimize | MwmFuncClose,
      MwmDecorBorder | MwmDecorTitle | MwmDecorMenu | MwmDecorMinimize, 0, 0};
  const Atom atom = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, id, atom, atom, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(hints), 5);
  XFlush(display);
}

} // namespace glidra
