// Program start: the choice of window system, the application object, the key output, the
// keyboard window and the event loop, which also ends on SIGTERM and SIGINT so that the key
// output can restore the keyboard.
#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "platform/Backend.h"
#include "platform/KeyOutput_wayland.h"
#include "platform/SignalQuit.h"
#include "platform/SystemKeyOutput.h"
#include "platform/X11Display.h"
#include "qt/FirstStart_qt.h"
#include "wayland/WaylandKeyboard_wayland.h"
#include "x11/UnitMain.h"

namespace {

int Fail(const char* message) {
  std::fprintf(stderr, "glidra: %s\n", message);
  QMessageBox::critical(nullptr, QStringLiteral("Glidra Prototype"), QString::fromUtf8(message));
  return 1;
}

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
  if (backend == glidra::TBackend::X11) {
    const std::string problem = glidra::X11DisplayProblem();
    if (!problem.empty()) {
      std::fprintf(stderr, "glidra: %s\n", problem.c_str());
      return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  QApplication app(argc, argv);
  glidra::EnterWorkingFolder();
  std::unique_ptr<glidra::TFormMain> FormMain;
  std::unique_ptr<glidra::TWaylandKeyboard> WaylandKeyboard;
  std::unique_ptr<QSocketNotifier> quitNotifier;
  try {
    const int quitFd = glidra::InstallQuitOnSignals();
    if (quitFd >= 0) {
      quitNotifier = std::make_unique<QSocketNotifier>(quitFd, QSocketNotifier::Read);
      QObject::connect(quitNotifier.get(), &QSocketNotifier::activated, &app,
                       [] { QCoreApplication::quit(); });
    }
    if (backend == glidra::TBackend::Wayland) {
      // Only message boxes are Qt windows here; closing one must not end the program.
      QApplication::setQuitOnLastWindowClosed(false);
      WaylandKeyboard =
          std::make_unique<glidra::TWaylandKeyboard>(glidra::CreateWaylandKeyOutput());
    } else {
      FormMain = std::make_unique<glidra::TFormMain>(glidra::CreateSystemKeyOutput());
    }
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  if (FormMain) FormMain->show();
  const int result = QApplication::exec();
  // The window, and with it the key output, goes before the application object.
  WaylandKeyboard.reset();
  FormMain.reset();
  return result;
}
