// A small Qt text field for the Wayland end-to-end tests: one plain-text editor that writes its
// whole text (UTF-8) to the file named by its argument once the events at hand are handled after
// a change, and prints "focused" on stdout when it has the keyboard focus. Runs until killed.
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>

#include <cstdio>
#include <string>

namespace {

class TReceiver : public QPlainTextEdit {
public:
  explicit TReceiver(QString path) : Path(std::move(path)) {
    setWindowTitle(QStringLiteral("glidra-e2e-receiver"));
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
      // A burst of keys makes one write, not one per key.
      if (SavePending) return;
      SavePending = true;
      QTimer::singleShot(0, this, [this] { Save(); });
    });
    Save();
  }

protected:
  void focusInEvent(QFocusEvent* event) override {
    QPlainTextEdit::focusInEvent(event);
    std::printf("focused\n");
    std::fflush(stdout);
  }

private:
  // Written whole and renamed into place, so that a reader never sees half a text.
  void Save() {
    SavePending = false;
    const QString temporary = Path + QStringLiteral(".new");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
    file.write(toPlainText().toUtf8());
    file.close();
    std::rename(temporary.toLocal8Bit().constData(), Path.toLocal8Bit().constData());
  }
  QString Path;
  bool SavePending = false;
};

} // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: wayland_receiver TEXTFILE\n");
    return 2;
  }
  TReceiver receiver(QString::fromLocal8Bit(argv[1]));
  receiver.show();
  return QApplication::exec();
}
