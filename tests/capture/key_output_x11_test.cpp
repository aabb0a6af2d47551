// The X11 key output against a real X server: a private Xvfb and a small receiving window of
// this test's own that reads its KeyPress events as a UTF-8 client would.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/StrokeCapture.h"
#include "engine/Glidra.h"
#include "platform/SystemKeyOutput.h"

using namespace glidra;

namespace {

using TClock = std::chrono::steady_clock;
constexpr std::chrono::seconds Timeout{10};

int RemainingMs(TClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (size_t start = 0; start <= dirs.size();) {
    const size_t end = std::min(dirs.find(':', start), dirs.size());
    if (access((dirs.substr(start, end - start) + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// An Xvfb on a display number of its own choosing, ended by its pid.
class TXvfb {
public:
  TXvfb() {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    Pid = fork();
    if (Pid < 0) throw std::runtime_error("fork failed");
    if (Pid == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen",
             "0", "640x480x24", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    const auto deadline = TClock::now() + Timeout;
    for (;;) {
      pollfd p{fds[0], POLLIN, 0};
      if (poll(&p, 1, RemainingMs(deadline)) <= 0) break;
      char c;
      if (read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(fds[0]);
    if (number.empty()) {
      Stop();
      throw std::runtime_error("Xvfb did not report its display");
    }
    Display = ":" + number;
  }
  ~TXvfb() { Stop(); }

  std::string Display;

private:
  void Stop() {
    if (Pid <= 0) return;
    kill(Pid, SIGTERM);
    const auto deadline = TClock::now() + std::chrono::seconds(5);
    while (waitpid(Pid, nullptr, WNOHANG) == 0) {
      if (TClock::now() > deadline) {
        kill(Pid, SIGKILL);
        waitpid(Pid, nullptr, 0);
        break;
      }
      poll(nullptr, 0, 10);
    }
    Pid = -1;
  }
  pid_t Pid = -1;
};

// A focused window that turns its key presses into UTF-8 text through an input context.
class TReceiver {
public:
  explicit TReceiver(const std::string& display) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    XSetLocaleModifiers("@im=none");
    // The text connection reads the keymap by the core protocol, reloading it whole after each
    // change. (Xlib's incremental XKB refresh, once its map is loaded, looked up NoSymbol for
    // keys bound while it lagged several events behind, although the server had them right.)
    XkbIgnoreExtension(True);
    Dpy = XOpenDisplay(display.c_str());
    XkbIgnoreExtension(False);
    Control = XOpenDisplay(display.c_str());
    if (!Dpy || !Control) throw std::runtime_error("receiver cannot open " + display);
    Window = XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), 0, 0, 200, 100, 0, 0, 0);
    XSelectInput(Dpy, Window, KeyPressMask | StructureNotifyMask);
    XMapWindow(Dpy, Window);
    Im = XOpenIM(Dpy, nullptr, nullptr, nullptr);
    if (!Im) throw std::runtime_error("receiver cannot open an input method");
    Ic = XCreateIC(Im, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, Window,
                   XNFocusWindow, Window, static_cast<char*>(nullptr));
    if (!Ic) throw std::runtime_error("receiver cannot create an input context");
    XEvent event;
    if (!NextEvent(event, TClock::now() + Timeout, MapNotify))
      throw std::runtime_error("receiver window was not mapped");
    XSetInputFocus(Dpy, Window, RevertToParent, CurrentTime);
    XSync(Dpy, False);
  }
  ~TReceiver() {
    if (Ic) XDestroyIC(Ic);
    if (Im) XCloseIM(Im);
    if (Dpy) XCloseDisplay(Dpy);
    if (Control) XCloseDisplay(Control);
  }

  // The text of the key presses that arrive until `bytes` bytes have come or time is up.
  std::string Read(size_t bytes) {
    std::string text;
    const auto deadline = TClock::now() + Timeout;
    XEvent event;
    while (text.size() < bytes && NextEvent(event, deadline, KeyPress)) {
      char buffer[64];
      KeySym keysym = NoSymbol;
      Status status = 0;
      const int n = Xutf8LookupString(Ic, &event.xkey, buffer, sizeof buffer, &keysym, &status);
      if (status == XLookupChars || status == XLookupBoth)
        text.append(buffer, static_cast<size_t>(n));
    }
    return text;
  }

  bool CapsLocked() {
    XkbStateRec state{};
    XkbGetState(Control, XkbUseCoreKbd, &state);
    return (state.locked_mods & LockMask) != 0;
  }
  void LockCaps() {
    XkbLockModifiers(Control, XkbUseCoreKbd, LockMask, LockMask);
    XSync(Control, False);
  }
  std::vector<KeySym> Keymap() {
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(Dpy, &min, &max);
    KeySym* syms = XGetKeyboardMapping(Dpy, static_cast<KeyCode>(min), max - min + 1, &per);
    std::vector<KeySym> map(syms, syms + (max - min + 1) * per);
    XFree(syms);
    return map;
  }

  ::Display* Dpy = nullptr;
  ::Display* Control = nullptr; // with XKB, for the Caps Lock state

private:
  // Like any client it follows mapping changes as they arrive, in order with the key events.
  bool NextEvent(XEvent& event, TClock::time_point deadline, int type) {
    for (;;) {
      while (XPending(Dpy) > 0) {
        XNextEvent(Dpy, &event);
        if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
        if (XFilterEvent(&event, None)) continue;
        if (event.type == type) return true;
      }
      pollfd p{ConnectionNumber(Dpy), POLLIN, 0};
      if (poll(&p, 1, RemainingMs(deadline)) <= 0) return false;
      XEventsQueued(Dpy, QueuedAfterReading);
    }
  }

  ::Window Window = 0;
  XIM Im = nullptr;
  XIC Ic = nullptr;
};

class KeyOutputX11Test : public ::testing::Test {
protected:
  void SetUp() override {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const char* display = std::getenv("DISPLAY");
    SavedDisplay = display ? display : "";
    HadDisplay = display != nullptr;
    Server = std::make_unique<TXvfb>();
    setenv("DISPLAY", Server->Display.c_str(), 1);
    Receiver = std::make_unique<TReceiver>(Server->Display);
    engine->SetLayout(DefaultLayout);
  }
  void TearDown() override {
    Receiver.reset();
    Server.reset();
    if (HadDisplay)
      setenv("DISPLAY", SavedDisplay.c_str(), 1);
    else
      unsetenv("DISPLAY");
  }

  std::string SavedDisplay;
  bool HadDisplay = false;
  std::unique_ptr<TXvfb> Server;
  std::unique_ptr<TReceiver> Receiver;
  std::unique_ptr<TGlidra> engine = std::make_unique<TGlidra>();
  TSteadyClock clock;
};

TEST_F(KeyOutputX11Test, TextArrivesIntactAndBindingsAreUndoneAtTheEnd) {
  const std::vector<KeySym> keymapBefore = Receiver->Keymap();
  {
    const std::unique_ptr<TKeyOutput> output = CreateSystemKeyOutput();
    TStrokeCapture capture(*engine, *output, clock, nullptr);

    capture.TypeKeys("A\xC3\x84\xE2\x82\xAC\xF0\x9F\x98\x80"); // AÄ€😀: not a word
    EXPECT_EQ(Receiver->Read(10), "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");

    capture.ShiftOnce = true; // Ü needs Shift; ! then types on a key of its own
    capture.TypeKeys("\xC3\x9C!\xC3\x9F");
    EXPECT_EQ(Receiver->Read(5), "\xC3\x9C!\xC3\x9F");

    capture.TypeKeys("\b");
    capture.TypeKeys("\r");
    EXPECT_EQ(Receiver->Read(2), "\b\r");

    // More new characters than there are spare keycodes: bindings are reused.
    std::string expected, received;
    for (char32_t c = U'\u03B1'; c <= U'\u03C9'; ++c) {
      if (c == U'\u03C2') continue; // final sigma
      const std::string letter{static_cast<char>(0xC0 | (c >> 6)),
                               static_cast<char>(0x80 | (c & 0x3F))};
      capture.TypeKeys(letter + "1");
      expected += letter + "1";
      received += Receiver->Read(3);
    }
    EXPECT_EQ(received, expected);

    // A locked Caps Lock must not upper-case the text, and is locked again afterwards.
    Receiver->LockCaps();
    ASSERT_TRUE(Receiver->CapsLocked());
    capture.TypeKeys("x\xC3\xA4"
                     "1");
    EXPECT_EQ(Receiver->Read(4), "x\xC3\xA4"
                                 "1");
    EXPECT_TRUE(Receiver->CapsLocked());
  }
  EXPECT_EQ(Receiver->Keymap(), keymapBefore);
}

TEST(KeyOutputX11ErrorTest, NoDisplayGivesAClearError) {
  const char* display = std::getenv("DISPLAY");
  const std::string saved = display ? display : "";
  setenv("DISPLAY", ":65000", 1); // nothing listens there
  try {
    CreateSystemKeyOutput();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Cannot open the X display");
  }
  if (display)
    setenv("DISPLAY", saved.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

} // namespace
