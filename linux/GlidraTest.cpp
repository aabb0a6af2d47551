// Program start: the choice of window system, the application object, the key output, the
// keyboard window and the event loop, which also ends on SIGTERM and SIGINT so that the key
// output can restore the keyboard.
#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "linux/RemoteDesktopPortal_dbus.h"
#include "platform/Backend.h"
#include "platform/InputMethod_wayland.h"
#include "platform/KeyOutput_wayland.h"
#include "platform/PortalKeyOutput.h"
#include "platform/SeatKeymap_wayland.h"
#include "platform/SignalQuit.h"
#include "platform/SystemKeyOutput.h"
#include "platform/X11Display.h"
#include "qt/FirstStart_qt.h"
#include "wayland/WaylandKeyboard_wayland.h"
#include "x11/UnitMain.h"

#include <wayland-client.h>

namespace {

// Whether a message box can be seen: not on the input panel, where Qt has no screen.
bool MessageBoxes = true;

int Fail(const char* message) {
  std::fprintf(stderr, "glidra: %s\n", message);
  if (MessageBoxes)
    QMessageBox::critical(nullptr, QStringLiteral("Glidra Prototype"), QString::fromUtf8(message));
  return 1;
}

// The X11 window typing through the RemoteDesktop portal: the consent is asked for once the
// window shows (which stays off the top meanwhile, so as not to cover the portal's dialog), the
// layout's keysyms are followed on the compositor's seat, and news go to the window's error line.
void StartPortal(glidra::TFormMain& form, glidra::TPortalKeyOutput& output,
                 std::unique_ptr<glidra::TSeatKeymap>& seatKeymap,
                 std::unique_ptr<QSocketNotifier>& seatNotifier) {
  auto onTop = [&form](bool on) {
    if (QWindow* window = form.windowHandle()) window->setFlag(Qt::WindowStaysOnTopHint, on);
  };
  output.OnState = [onTop](glidra::TPortalKeyOutput::TState state) {
    onTop(state != glidra::TPortalKeyOutput::TState::Asking);
  };
  try {
    seatKeymap = std::make_unique<glidra::TSeatKeymap>();
    seatKeymap->OnLayout = [&output](const std::string& keymap, uint32_t group) {
      output.SetLayout(keymap, group);
    };
    seatNotifier = std::make_unique<QSocketNotifier>(seatKeymap->Fd(), QSocketNotifier::Read);
    QObject::connect(seatNotifier.get(), &QSocketNotifier::activated, &form,
                     [&seatKeymap, &seatNotifier] {
                       if (!seatKeymap->Dispatch()) seatNotifier->setEnabled(false);
                     });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "glidra: %s: characters go as Unicode keysyms\n", e.what());
  }
  // Where the portal can keep the session, the next start needs no consent: its token is kept
  // in the working folder.
  static constexpr const char* TokenFile = "remote-desktop-token.txt";
  std::string token;
  {
    std::ifstream in(TokenFile);
    std::getline(in, token);
    if (token.size() > 256) token.clear();
  }
  output.OnRestoreToken = [](const std::string& next) { std::ofstream(TokenFile) << next << '\n'; };
  onTop(false);
  output.Begin(token);
}

struct TDisconnect {
  void operator()(wl_display* display) const { wl_display_disconnect(display); }
};

} // namespace

int main(int argc, char** argv) {
  // Chosen before the application object exists, since that fixes Qt's platform: Qt prefers
  // Wayland whenever WAYLAND_DISPLAY is set, so the X11 window must ask for xcb itself.
  glidra::TBackend backend = glidra::TBackend::X11;
  try {
    const glidra::TBackendChoice choice =
        glidra::ChooseBackend(glidra::ProbeSession(),
                              glidra::RequestedBackend(argc, argv, std::getenv("GLIDRA_BACKEND")));
    if (!choice.Notice.empty()) std::fprintf(stderr, "glidra: %s\n", choice.Notice.c_str());
    backend = choice.Backend;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "glidra: %s\n", e.what());
    return 1;
  }
  // The compositor's input method draws on the panel of the connection the compositor gave it;
  // Qt gets no screen of its own, and must not treat the keyboard as a text field's owner.
  std::unique_ptr<wl_display, TDisconnect> inputMethodDisplay;
  if (backend == glidra::TBackend::InputMethod) {
    inputMethodDisplay.reset(glidra::TakeInputMethodConnection());
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("QT_IM_MODULE");
    MessageBoxes = false;
  }
  if (backend == glidra::TBackend::X11 || backend == glidra::TBackend::Portal) {
    const std::string problem = glidra::X11DisplayProblem();
    if (!problem.empty()) {
      std::fprintf(stderr, "glidra: %s\n", problem.c_str());
      return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  QApplication app(argc, argv);
  glidra::EnterWorkingFolder(MessageBoxes);
  std::unique_ptr<glidra::TFormMain> FormMain;
  std::unique_ptr<glidra::TWaylandKeyboard> WaylandKeyboard;
  std::unique_ptr<QSocketNotifier> quitNotifier;
  glidra::TPortalKeyOutput* portalOutput = nullptr;
  std::unique_ptr<glidra::TSeatKeymap> seatKeymap;
  std::unique_ptr<QSocketNotifier> seatNotifier;
  try {
    const int quitFd = glidra::InstallQuitOnSignals();
    if (quitFd >= 0) {
      quitNotifier = std::make_unique<QSocketNotifier>(quitFd, QSocketNotifier::Read);
      QObject::connect(quitNotifier.get(), &QSocketNotifier::activated, &app,
                       [] { QCoreApplication::quit(); });
    }
    if (backend == glidra::TBackend::InputMethod) {
      QApplication::setQuitOnLastWindowClosed(false);
      wl_display* display = inputMethodDisplay.get();
      WaylandKeyboard = std::make_unique<glidra::TWaylandKeyboard>(
          glidra::CreateInputMethodKeyOutput(display,
                                             [](int milliseconds, std::function<void()> f) {
                                               QTimer::singleShot(milliseconds, qApp, std::move(f));
                                             }),
          nullptr, glidra::TSurfacePlace{display, true});
    } else if (backend == glidra::TBackend::Wayland) {
      // Only message boxes are Qt windows here; closing one must not end the program.
      QApplication::setQuitOnLastWindowClosed(false);
      WaylandKeyboard =
          std::make_unique<glidra::TWaylandKeyboard>(glidra::CreateWaylandKeyOutput());
    } else if (backend == glidra::TBackend::Portal) {
      auto output = std::make_unique<glidra::TPortalKeyOutput>(
          glidra::CreateRemoteDesktopPortal(), glidra::CreateSystemKeyOutput(),
          [&FormMain](const std::string& message, bool) {
            if (FormMain) FormMain->Controller->ShowMessage(message);
          });
      portalOutput = output.get();
      FormMain = std::make_unique<glidra::TFormMain>(std::move(output));
    } else {
      FormMain = std::make_unique<glidra::TFormMain>(glidra::CreateSystemKeyOutput());
    }
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  // Not on top from the start while the portal asks (see StartPortal).
  if (portalOutput) FormMain->setWindowFlag(Qt::WindowStaysOnTopHint, false);
  if (FormMain) FormMain->show();
  if (portalOutput) StartPortal(*FormMain, *portalOutput, seatKeymap, seatNotifier);
  const int result = QApplication::exec();
  // The window, and with it the key output, goes before the application object.
  WaylandKeyboard.reset();
  FormMain.reset();
  return result;
}
