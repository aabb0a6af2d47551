// A small Qt text field for the Wayland end-to-end tests: one plain-text editor that writes its
// whole text (UTF-8) to the file named by its argument after every change, and prints "focused"
// on stdout when it has the keyboard focus. Runs until it is killed.
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QSaveFile>

#include <cstdio>

namespace {

class TReceiver : public QPlainTextEdit {
public:
  explicit TReceiver(QString path) : Path(std::move(path)) {
    setWindowTitle(QStringLiteral("glidra-e2e-receiver"));
    connect(this, &QPlainTextEdit::textChanged, this, [this] { Save(); });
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
    QSaveFile file(Path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(toPlainText().toUtf8());
    file.commit();
  }
  QString Path;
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
