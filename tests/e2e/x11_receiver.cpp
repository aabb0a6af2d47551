// A small X client for the end-to-end test: maps one window, prints its id on stdout once it is
// mapped, and appends the UTF-8 text of every key press it receives to the file named by its
// argument. Runs until it is killed.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <clocale>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: x11_receiver LOGFILE\n");
    return 2;
  }
  const int log = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  if (log < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::setlocale(LC_ALL, "C.UTF-8");
  XSetLocaleModifiers("@im=none");
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "x11_receiver: cannot open the display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window window =
      XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 400, 200, 0,
                          BlackPixel(display, screen), WhitePixel(display, screen));
  XStoreName(display, window, "glidra-e2e-receiver");
  XSelectInput(display, window, KeyPressMask | StructureNotifyMask | FocusChangeMask);
  // Xutf8LookupString needs an input context; the built-in one is enough for plain keys.
  XIM im = XOpenIM(display, nullptr, nullptr, nullptr);
  XIC ic = im ? XCreateIC(im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow,
                          window, XNFocusWindow, window, nullptr)
              : nullptr;
  if (!ic) {
    std::fprintf(stderr, "x11_receiver: no input context\n");
    return 1;
  }
  XMapWindow(display, window);

  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    switch (event.type) {
    case MapNotify:
      std::printf("%lu\n", static_cast<unsigned long>(window));
      std::fflush(stdout);
      break;
    case MappingNotify:
      XRefreshKeyboardMapping(&event.xmapping);
      break;
    case KeyPress: {
      char text[64];
      KeySym keysym = 0;
      Status status = 0;
      const int n = Xutf8LookupString(ic, &event.xkey, text, sizeof text, &keysym, &status);
      if ((status == XLookupChars || status == XLookupBoth) && n > 0)
        if (write(log, text, static_cast<size_t>(n)) != n) return 1;
      // What the key was, for a failure report: keycode, modifier state, symbol, text.
      std::fprintf(stderr, "key %u state 0x%x keysym 0x%lx text \"%.*s\"\n", event.xkey.keycode,
                   event.xkey.state, static_cast<unsigned long>(keysym),
                   (status == XLookupChars || status == XLookupBoth) ? n : 0, text);
      break;
    }
    default:
      break;
    }
  }
}
