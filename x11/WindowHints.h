// What the window manager may offer for the keyboard window, beyond Qt's own hints.
#pragma once

class QWidget;

namespace glidra {

// Asks the window manager to offer moving, minimising and closing the top-level window, with a
// border, a title and its menu, but neither resizing nor maximising (Qt's hints for a window of
// fixed size still allow resizing). Creates the native window if there is none yet; call it
// before the window is shown. Does nothing when the application does not run on X11.
void OfferNoResizing(QWidget& window);

} // namespace glidra
