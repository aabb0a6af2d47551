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

#include "app/KeyOutput.h"
#include "dictionary/Dictionary.h"
#include "tests/RecordingKeyOutput.h"
#include "tests/testutil.h"
#include "x11/UnitMain.h"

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

// Records whether the watched widget was painted while compiling, before the file existed.
class TPaintWatch : public QObject {
public:
  TPaintWatch(const TKeyboardController& controller, fs::path file)
      : Controller(controller), File(std::move(file)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && Controller.Compiling && !fs::exists(File))
      PaintedBefore = true;
    return false;
  }
  const TKeyboardController& Controller;
  fs::path File;
  bool PaintedBefore = false;
};

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override {
    App();
    Temp = std::make_unique<glidra::testing::TTempFolder>("glidra-window");
    Dir = Temp->Path;
    // The window keeps its settings (settings.txt) in the working folder.
    Previous = fs::current_path();
    fs::current_path(Dir);
    auto sink = std::make_unique<TRecordingKeyOutput>();
    Output = sink.get();
    Form = std::make_unique<TFormMain>(std::move(sink));
    Form->ReportError = [this](const QString& message) { Reports << message; };
    Engine().Dictionary->WordListFileName = (Dir / "words.txt").string();
    Engine().Dictionary->DictionaryFileName = (Dir / "worddict.dat").string();
  }
  void TearDown() override {
    Form.reset();
    fs::current_path(Previous);
    Temp.reset();
  }

  TGlidra& Engine() { return *Form->Controller->Engine; }
  TStrokeCapture& Capture() { return *Form->Controller->Capture; }
  void Mouse(QEvent::Type type, Qt::MouseButton button, QPointF p, quint64 time = 0) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, p, Form->mapToGlobal(p),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    event.setTimestamp(time);
    QApplication::sendEvent(Form.get(), &event);
  }
  // The centre of the key with code point cp, after the first paint.
  QPoint KeyCentre(char32_t cp) {
    const TGlidraKey& k = Engine().LayoutData.Keys[Engine().KeyIndexOf(cp)];
    return QPoint(static_cast<int>(k.X), static_cast<int>(k.Y));
  }
  void Tap(QPoint p) {
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, p);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, p);
  }
  void WriteWords(const std::string& text) { std::ofstream(Dir / "words.txt") << text; }

  std::unique_ptr<glidra::testing::TTempFolder> Temp;
  fs::path Dir;
  fs::path Previous;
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
  // Docked at the bottom centre of the work area.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE(std::abs(Form->geometry().center().x() - area.center().x()), 1);
  EXPECT_EQ(Form->geometry().bottom(), area.bottom());
  EXPECT_EQ(Form->Compile1->text(), "&Compile");
  EXPECT_EQ(Form->MatchWholeStroke1->text(), "&Match whole stroke");
  EXPECT_TRUE(Form->MatchWholeStroke1->isCheckable());
  EXPECT_FALSE(Form->MatchWholeStroke1->isChecked());

  // The first paint draws the whole keyboard, laying the keys out in the paint box; the strip
  // below the paint box shows the window's button-face colour.
  // The first start in a folder shows the hint on the message line, until the next press.
  QImage window = Form->grab().toImage();
  EXPECT_NEAR(Engine().KeyWidth, 905.0 / 13, 1e-9);
  EXPECT_EQ(window.pixelColor(72, 60), QColor(255, 255, 255));
  const auto [r, g, b] = ErrorLineColor;
  EXPECT_EQ(window.pixelColor(450, 366), QColor(r, g, b));
  EXPECT_TRUE(Reports.isEmpty());
  Tap(KeyCentre(U'Q'));
  window = Form->grab().toImage();
  EXPECT_EQ(window.pixelColor(450, 368), QColor(32, 32, 32)); // the last row's outline
  EXPECT_EQ(window.pixelColor(450, 369), Form->palette().color(QPalette::Button));
  EXPECT_EQ(window.pixelColor(450, 372), Form->palette().color(QPalette::Button));
}

TEST_F(WindowTest, MouseEventsTypeThroughTheCaptureLogic) {
  Form->show();
  Form->grab();
  Tap(KeyCentre(U'Q'));
  const std::vector<TKeyEvent> q = {{TKeyEventKind::CharPress, u'q'},
                                    {TKeyEventKind::CharRelease, u'Q'}};
  EXPECT_EQ(Output->Events, q);

  // Every press types once, whether Qt sends it as a press, as a double click alone (Qt 6
  // keeps the press that completes a double click from the widget), or as both.
  const struct {
    const char* name;
    std::vector<std::pair<QEvent::Type, quint64>> events;
    size_t taps;
  } sequences[] = {
      {"double click in place of the second press",
       {{QEvent::MouseButtonPress, 100},
        {QEvent::MouseButtonRelease, 150},
        {QEvent::MouseButtonDblClick, 200},
        {QEvent::MouseButtonRelease, 250}},
       2},
      {"press and its double click",
       {{QEvent::MouseButtonPress, 300},
        {QEvent::MouseButtonDblClick, 300},
        {QEvent::MouseButtonRelease, 350}},
       1},
      {"double click of another time after a press",
       {{QEvent::MouseButtonPress, 400},
        {QEvent::MouseButtonDblClick, 420},
        {QEvent::MouseButtonRelease, 450}},
       1},
  };
  for (const auto& sequence : sequences) {
    Output->Events.clear();
    for (const auto& [type, time] : sequence.events)
      Mouse(type, Qt::LeftButton, KeyCentre(U'Q'), time);
    EXPECT_EQ(Output->Events.size(), 2 * sequence.taps) << sequence.name;
  }

  // Moves are forwarded while the button is held, with the pixel that holds the pointer.
  Output->Events.clear();
  // The stroke is timed by the events' own time stamps.
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, {10.7, 20.2}, 1000);
  Mouse(QEvent::MouseMove, Qt::LeftButton, {-4.5, 400}, 1250);
  EXPECT_EQ(Capture().Path.Count, 2);
  EXPECT_EQ(Capture().Path.Points[0].X, 10);
  EXPECT_EQ(Capture().Path.Points[1].X, -5);
  EXPECT_EQ(Capture().Path.Points[1].Y, 400);
  EXPECT_DOUBLE_EQ(Capture().Path.Points[1].Time, 0.25);

  // A right press abandons the stroke and opens the context menu; its release types nothing.
  Mouse(QEvent::MouseButtonPress, Qt::RightButton, {30, 40});
  EXPECT_FALSE(Capture().Capturing);
  EXPECT_EQ(Capture().Path.Count, 2);
  EXPECT_TRUE(Form->PopupMenu1->isVisible());
  Mouse(QEvent::MouseButtonRelease, Qt::RightButton, {30, 40});
  EXPECT_TRUE(Output->Events.empty());
  Form->PopupMenu1->hide();
}

TEST_F(WindowTest, CompilePaintsThePanelFirstAndHidesItAfterwards) {
  WriteWords("HALLO\nHALO\nHAUS\n");
  TPaintWatch watch(*Form->Controller, Dir / "worddict.dat");
  Form->installEventFilter(&watch);
  Form->show();
  Form->Compile1->trigger();
  QApplication::processEvents();
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join("; ").toStdString();
  EXPECT_TRUE(watch.PaintedBefore);
  EXPECT_TRUE(fs::exists(Dir / "worddict.dat"));
  EXPECT_FALSE(Form->Controller->Compiling);
}

TEST_F(WindowTest, FailedCompileHidesThePanelAndReportsTheError) {
  Form->show();
  Form->Compile1->trigger(); // there is no words.txt
  ASSERT_EQ(Reports.size(), 1);
  EXPECT_TRUE(Reports[0].startsWith("words.txt not found in ")) << Reports[0].toStdString();
  EXPECT_FALSE(Form->Controller->Compiling);
  EXPECT_TRUE(Form->isVisible());
}

// A stroke over two letters needs the dictionary; without one the release fails. The error
// shows at once on a line over the keys, in no window of its own, and the stroke's points stay
// as red circles; the next tap types and takes both away.
TEST_F(WindowTest, FailedReleaseShowsTheErrorOverTheKeysAndTheStrokeInRed) {
  Form->show();
  Form->grab();
  const QPoint a = KeyCentre(U'A'), s = KeyCentre(U'S');
  Mouse(QEvent::MouseButtonPress, Qt::LeftButton, a);
  Mouse(QEvent::MouseMove, Qt::LeftButton, (a + s) / 2);
  Mouse(QEvent::MouseMove, Qt::LeftButton, s);
  Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, s);
  ASSERT_EQ(Reports.size(), 1);
  EXPECT_TRUE(Reports[0].startsWith("worddict.dat not found in ")) << Reports[0].toStdString();
  EXPECT_TRUE(Output->Events.empty());
  EXPECT_FALSE(Capture().Capturing);
  EXPECT_EQ(Capture().Path.Count, 3);
  QApplication::processEvents();
  int windows = 0;
  for (const QWidget* w : QApplication::topLevelWidgets()) windows += w->isVisible();
  EXPECT_EQ(windows, 1);
  const QColor red(255, 64, 64), line(255, 236, 160);
  QImage picture = Form->grab().toImage();
  EXPECT_EQ(picture.pixelColor(a.x(), a.y() - 7), red);
  EXPECT_EQ(picture.pixelColor(s.x(), s.y() - 7), red);
  EXPECT_EQ(picture.pixelColor(900, 360), line);

  Tap(KeyCentre(U'W'));
  EXPECT_EQ(Output->Events.size(), 2u);
  picture = Form->grab().toImage();
  EXPECT_NE(picture.pixelColor(a.x(), a.y() - 7), red);
  EXPECT_NE(picture.pixelColor(900, 360), line);
}

// The menu's decoder choice: the window grows by the candidate strip over the keys, and
// shrinks back.
TEST_F(WindowTest, MatchWholeStrokeGrowsTheWindowByTheCandidateStrip) {
  WriteWords("Haus\nweg\n");
  Form->Controller->SettingsFileName = (Dir / "settings.txt").string();
  Form->Controller->WordFrequencyFileName = (Dir / "wordfreq.txt").string();
  Form->show();
  Form->MatchWholeStroke1->trigger();
  EXPECT_TRUE(Reports.isEmpty()) << Reports.join("; ").toStdString();
  EXPECT_TRUE(Form->Controller->MatchWholeStroke());
  EXPECT_EQ(Form->maximumSize(), QSize(905, 413));
  QImage picture = Form->grab().toImage();
  const auto [r, g, b] = CandidateStripColor;
  EXPECT_EQ(picture.pixelColor(450, 2), QColor(r, g, b));
  EXPECT_NEAR(Engine().KeyHeight, 369.0 / 7, 1e-9);

  Form->MatchWholeStroke1->trigger();
  EXPECT_FALSE(Form->Controller->MatchWholeStroke());
  EXPECT_EQ(Form->maximumSize(), QSize(905, 373));
  EXPECT_TRUE(fs::exists(Dir / "settings.txt"));
}

// The size chosen in the menu scales the whole window; where the window was is kept for the
// next start, unless no screen shows that place any more.
TEST_F(WindowTest, SizeScalesTheWindowAndThePlaceIsKept) {
  Form->show();
  Form->Controller->SetSizePercent(150);
  EXPECT_EQ(Form->maximumSize(), QSize(1358, 560));
  const QImage picture = Form->grab().toImage();
  EXPECT_EQ(picture.pixelColor(108, 90), QColor(255, 255, 255)); // a key's face at 150 %
  EXPECT_NEAR(Engine().KeyWidth, 905.0 / 13, 1e-9);              // keys laid out at 100 %
  Tap(QPoint(KeyCentre(U'W').x() * 3 / 2, KeyCentre(U'W').y() * 3 / 2));
  EXPECT_EQ(Output->Events, (std::vector<TKeyEvent>{{TKeyEventKind::CharPress, u'w'},
                                                    {TKeyEventKind::CharRelease, u'W'}}));

  Form->move(40, 30);
  const QPoint kept = Form->pos();
  Form.reset(); // keeps the place in the working folder's settings.txt
  EXPECT_EQ(ReadKeyboardSettings((Dir / "settings.txt").string()).Position,
            (TWindowPosition{kept.x(), kept.y()}));
  Form = std::make_unique<TFormMain>(std::make_unique<TRecordingKeyOutput>());
  EXPECT_EQ(Form->pos(), kept);
  EXPECT_EQ(Form->maximumSize(), QSize(1358, 560));

  TKeyboardSettings away = ReadKeyboardSettings((Dir / "settings.txt").string());
  away.Position = TWindowPosition{-5000, 4000};
  WriteKeyboardSettings((Dir / "settings.txt").string(), away);
  Form = std::make_unique<TFormMain>(std::make_unique<TRecordingKeyOutput>());
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_EQ(Form->geometry().bottom(), area.bottom());
}

} // namespace
