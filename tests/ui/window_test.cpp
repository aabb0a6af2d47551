// The keyboard window on the offscreen platform with a recording key sink: its set-up, mouse
// events reaching the capture logic, the compile command with its panel, and error reports.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dictionary/Dictionary.h"
#include "platform/KeyOutput.h"
#include "tests/testutil.h"
#include "ui/UnitMain.h"

using namespace glidra;
namespace fs = std::filesystem;

namespace {

QApplication& App() {
  static int argc = 1;
  static char arg0[] = "window_test";
  static char* argv[] = {arg0, nullptr};
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}

// Records whether the watched widget was painted while the file did not exist yet.
class TPaintWatch : public QObject {
public:
  explicit TPaintWatch(fs::path file) : File(std::move(file)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !fs::exists(File)) PaintedBefore = true;
    return false;
  }
  fs::path File;
  bool PaintedBefore = false;
};

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    Temp = std::make_unique<glidra::testing::TTempFolder>("glidra-window");
    Dir = Temp->Path;
    auto sink = std::make_unique<TRecordingKeyOutput>();
    Output = sink.get();
    Form = std::make_unique<TFormMain>(std::move(sink));
    Form->ReportError = [this](const QString& message) { Reports << message; };
    Form->Engine->Dictionary->WordListFileName = (Dir / "words.txt").string();
    Form->Engine->Dictionary->DictionaryFileName = (Dir / "worddict.dat").string();
  }
  void TearDown() override {
    Form.reset();
    Temp.reset();
  }

  void Mouse(QEvent::Type type, Qt::MouseButton button, QPoint p) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, QPointF(p), Form->PaintBoxKeyboard->mapToGlobal(QPointF(p)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(Form->PaintBoxKeyboard, &event);
  }
  // The centre of the key with code point cp, after the first paint.
  QPoint KeyCentre(char32_t cp) {
    const TGlidraKey& k = Form->Engine->LayoutData.Keys[Form->Engine->KeyIndexOf(cp)];
    return QPoint(static_cast<int>(k.X), static_cast<int>(k.Y));
  }
  void Tap(QPoint p) {
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, p);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, p);
  }
  void WriteWords(const std::string& text) { std::ofstream(Dir / "words.txt") << text; }

  std::unique_ptr<glidra::testing::TTempFolder> Temp;
  fs::path Dir;
  TRecordingKeyOutput* Output = nullptr;
  std::unique_ptr<TFormMain> Form;
  QStringList Reports;
};

TEST_F(WindowTest, NeverActivatedFixedSizeWindowOnTop) {
  EXPECT_TRUE(Form->windowTitle().startsWith("Glidra Prototype"));
  const Qt::WindowFlags flags = Form->windowFlags();
  for (const Qt::WindowType flag : {Qt::WindowDoesNotAcceptFocus, Qt::WindowStaysOnTopHint,
                                    Qt::WindowMinimizeButtonHint, Qt::WindowCloseButtonHint})
    EXPECT_TRUE(flags.testFlag(flag)) << flag;
  EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(Form->testAttribute(Qt::WA_ShowWithoutActivating));
  EXPECT_EQ(Form->focusPolicy(), Qt::NoFocus);
  EXPECT_EQ(Form->minimumSize(), QSize(905, 373));
  EXPECT_EQ(Form->maximumSize(), QSize(905, 373));
  const QPoint offCentre =
      Form->geometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center();
  EXPECT_LE(offCentre.manhattanLength(), 2);
  EXPECT_EQ(Form->PaintBoxKeyboard->geometry(), QRect(0, 0, 905, 369));
  EXPECT_EQ(Form->PanelCompiling->geometry(), QRect(0, 0, 905, 373));
  EXPECT_EQ(Form->PanelCompiling->text(), "Compiling... Please wait!");
  EXPECT_TRUE(Form->PanelCompiling->font().bold());
  EXPECT_EQ(Form->PanelCompiling->font().pixelSize(), 32);
  EXPECT_TRUE(Form->PanelCompiling->isHidden());
  EXPECT_EQ(Form->Compile1->text(), "&Compile");
  EXPECT_EQ(Form->Engine->LayoutData.KeyCount, 91);
  EXPECT_FALSE(Form->Capture->Capturing || Form->Capture->ShiftOnce || Form->Capture->CapsLock);
  EXPECT_EQ(Form->Capture->Path.Count, 0);

  // The first paint draws the whole keyboard, laying the keys out in the paint box; the strip
  // below the paint box shows the window's button-face colour.
  const QImage window = Form->grab().toImage();
  EXPECT_FALSE(Form->Picture.DrawnShiftOnce || Form->Picture.DrawnCapsLock);
  EXPECT_NEAR(Form->Engine->KeyWidth, 905.0 / 13, 1e-9);
  EXPECT_EQ(window.pixelColor(72, 60), KeyFaceColor);
  EXPECT_EQ(window.pixelColor(450, 371), Form->palette().color(QPalette::Button));
}

TEST_F(WindowTest, MouseEventsTypeThroughTheCaptureLogic) {
  Form->show();
  Form->grab();
  Tap(KeyCentre(U'Q'));
  const std::vector<TKeyEvent> q = {{TKeyEventKind::CharPress, u'q'},
                                    {TKeyEventKind::CharRelease, u'Q'}};
  EXPECT_EQ(Output->Events, q);

  // The second press of a double click arrives once, not again as the double click.
  Output->Events.clear();
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, KeyCentre(U'Q'));
  Mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, KeyCentre(U'Q'));
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, KeyCentre(U'Q'));
  EXPECT_EQ(Output->Events, q);

  // Moves are forwarded while the button is held, with the box's pixel coordinates.
  Output->Events.clear();
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, {10, 20});
  Mouse(QEvent::MouseMove, Qt::LeftButton, {-5, 400});
  EXPECT_EQ(Form->Capture->Path.Count, 2);
  EXPECT_EQ(Form->Capture->Path.Points[1].X, -5);
  EXPECT_EQ(Form->Capture->Path.Points[1].Y, 400);

  // A right press abandons the stroke and opens the context menu; its release types nothing.
  Mouse(QEvent::MouseButtonPress, Qt::RightButton, {30, 40});
  EXPECT_FALSE(Form->Capture->Capturing);
  EXPECT_EQ(Form->Capture->Path.Count, 2);
  EXPECT_TRUE(Form->PopupMenu1->isVisible());
  Mouse(QEvent::MouseButtonRelease, Qt::RightButton, {30, 40});
  EXPECT_TRUE(Output->Events.empty());
  Form->PopupMenu1->hide();
}

TEST_F(WindowTest, CompilePaintsThePanelFirstAndHidesItAfterwards) {
  WriteWords("HALLO\nHALO\nHAUS\n");
  TPaintWatch watch(Dir / "worddict.dat");
  Form->PanelCompiling->installEventFilter(&watch);
  Form->show();
  Form->Compile1->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join("; ").toStdString();
  EXPECT_TRUE(watch.PaintedBefore);
  EXPECT_TRUE(fs::exists(Dir / "worddict.dat"));
  EXPECT_TRUE(Form->PanelCompiling->isHidden());
}

TEST_F(WindowTest, FailedCompileHidesThePanelAndReportsTheError) {
  Form->show();
  Form->Compile1->trigger(); // there is no words.txt
  QApplication::processEvents();
  ASSERT_EQ(Reports.size(), 1);
  EXPECT_FALSE(Reports[0].isEmpty());
  EXPECT_TRUE(Form->PanelCompiling->isHidden());
  EXPECT_TRUE(Form->isVisible());
}

// A stroke over two letters needs the dictionary; without one the release fails, the error is
// reported after the event, the stroke's points stay and show as red circles.
TEST_F(WindowTest, FailedReleaseIsReportedAndLeavesTheStrokeInRed) {
  Form->show();
  Form->grab();
  const QPoint a = KeyCentre(U'A'), s = KeyCentre(U'S');
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, a);
  Mouse(QEvent::MouseMove, Qt::LeftButton, (a + s) / 2);
  Mouse(QEvent::MouseMove, Qt::LeftButton, s);
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, s);
  EXPECT_TRUE(Reports.isEmpty()); // not inside the mouse event
  QApplication::processEvents();
  ASSERT_EQ(Reports.size(), 1);
  EXPECT_TRUE(Output->Events.empty());
  EXPECT_FALSE(Form->Capture->Capturing);
  EXPECT_EQ(Form->Capture->Path.Count, 3);
  const QImage picture = Form->PaintBoxKeyboard->grab().toImage();
  EXPECT_EQ(picture.pixelColor(a.x(), a.y() - 7), AbandonedPointColor);
  EXPECT_EQ(picture.pixelColor(s.x(), s.y() - 7), AbandonedPointColor);

  // The window goes on working: a tap types.
  Tap(KeyCentre(U'W'));
  EXPECT_EQ(Output->Events.size(), 2u);
}

TEST_F(WindowTest, HandlerErrorsAreReportedOnceAfterTheEvent) {
  Form->HandleEvent([] { throw std::runtime_error("Read error"); });
  Form->HandleEvent([] { throw std::runtime_error("second while the first is pending"); });
  EXPECT_TRUE(Reports.isEmpty());
  QApplication::processEvents();
  EXPECT_EQ(Reports, QStringList{"Read error"});
  Form->HandleEvent([] { throw 42; });
  QApplication::processEvents();
  EXPECT_EQ(Reports.size(), 2);
  EXPECT_FALSE(Reports[1].isEmpty());
}

} // namespace
