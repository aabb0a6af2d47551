// Program start: the application object, the key output, the keyboard window and the event
// loop, which also ends on SIGTERM and SIGINT so that the key output can restore the keyboard.
#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <cstdio>
#include <exception>
#include <memory>

#include "platform/KeyOutput.h"
#include "platform/SignalQuit.h"
#include "ui/FirstStart_qt.h"
#include "ui/UnitMain.h"

namespace {

int Fail(const char* message) {
  std::fprintf(stderr, "glidra: %s\n", message);
  QMessageBox::critical(nullptr, QStringLiteral("Glidra Prototype"), QString::fromUtf8(message));
  return 1;
}

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  glidra::EnterWorkingFolder();
  std::unique_ptr<glidra::TFormMain> FormMain;
  std::unique_ptr<QSocketNotifier> quitNotifier;
  try {
    const int quitFd = glidra::InstallQuitOnSignals();
    if (quitFd >= 0) {
      quitNotifier = std::make_unique<QSocketNotifier>(quitFd, QSocketNotifier::Read);
      QObject::connect(quitNotifier.get(), &QSocketNotifier::activated, &app,
                       [] { QCoreApplication::quit(); });
    }
    FormMain = std::make_unique<glidra::TFormMain>(glidra::CreateSystemKeyOutput());
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
  FormMain->show();
  const int result = QApplication::exec();
  // The window, and with it the key output, goes before the application object.
  FormMain.reset();
  return result;
}
