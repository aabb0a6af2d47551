// Paint costs of the keyboard window, offscreen: a paint that hits the picture cache with a
// 300-point stroke (the cost of every mouse move) and a full keyboard redraw (the cost of a
// Shift or Caps Lock change). Also the cost of switching whole-stroke matching on with the
// German word list and word frequencies: the lexicon's build from the files, and the resident
// memory it adds.
//
// `ui_bench --screenshot=FILE` instead saves a picture of the window with a stroke in progress.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <unistd.h>

#include "app/KeyOutput.h"
#include "app/KeyboardRendering.h"
#include "dictionary/Dictionary.h"
#include "engine/Glidra.h"
#include "qt/Painter_qt.h"
#include "tests/RecordingKeyOutput.h"
#include "tools/WordCount.h"
#include "x11/UnitMain.h"

using namespace glidra;

namespace {

// A wavy stroke of n points across the letter rows.
TGlidraPath WavyStroke(int n) {
  TGlidraPath path;
  for (int i = 0; i < n; ++i)
    path.Points.push_back({40 + 820.0 * i / n, 130 + 60 * std::sin(i * 0.1), i * 0.01});
  path.Count = n;
  return path;
}

TKeyboardPicture QtPicture() {
  TQtPictureFactory factory;
  TKeyboardPicture picture;
  picture.FrameBitmap = factory.CreatePicture();
  picture.KeyboardBitmap = factory.CreatePicture();
  return picture;
}

void BM_ComposeFrameCacheHit300Points(benchmark::State& state) {
  TGlidra engine;
  engine.SetLayout(DefaultLayout);
  TKeyboardPicture picture = QtPicture();
  const TGlidraPath path = WavyStroke(300);
  const TKeyboardView view{path, true, false, false};
  ComposeKeyboardFrame(picture, engine, view, {905, 369}, 1);
  for (auto _ : state) {
    const bool redrawn = ComposeKeyboardFrame(picture, engine, view, {905, 369}, 1);
    benchmark::DoNotOptimize(redrawn);
  }
}
BENCHMARK(BM_ComposeFrameCacheHit300Points)->Unit(benchmark::kMillisecond);

// The same paint through the window: compose plus the copy into the window's backing store.
void BM_WindowRepaintCacheHit300Points(benchmark::State& state) {
  TFormMain form(std::make_unique<TRecordingKeyOutput>());
  form.show();
  QApplication::processEvents(); // the window is exposed
  form.repaint();
  TKeyboardController& controller = *form.Controller;
  if (controller.Picture.FrameBitmap->Size() != TSize{905, 369}) {
    state.SkipWithError("the paint box was not painted");
    return;
  }
  controller.Capture->Path = WavyStroke(300);
  controller.Capture->Capturing = true;
  for (auto _ : state) form.repaint();
}
BENCHMARK(BM_WindowRepaintCacheHit300Points)->Unit(benchmark::kMillisecond);

void BM_FullKeyboardRedraw(benchmark::State& state) {
  TGlidra engine;
  engine.SetLayout(DefaultLayout);
  TKeyboardPicture picture = QtPicture();
  const TGlidraPath path;
  bool shiftOnce = false;
  for (auto _ : state) {
    shiftOnce = !shiftOnce; // every paint misses the cache
    const bool redrawn =
        ComposeKeyboardFrame(picture, engine, {path, false, false, shiftOnce}, {905, 369}, 1);
    benchmark::DoNotOptimize(redrawn);
  }
}
BENCHMARK(BM_FullKeyboardRedraw)->Unit(benchmark::kMillisecond);

double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

// "Match whole stroke" switched on in the window: reads the German word list and the counts of
// the German text packages (written to a temporary wordfreq.txt first) and builds the lexicon.
void BM_MatchWholeStrokeOn(benchmark::State& state) {
  const std::string words = "/usr/share/dict/ngerman";
  if (!std::filesystem::exists(words)) {
    state.SkipWithError("the German word list (package wngerman) is not installed");
    return;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("glidra-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  {
    std::ifstream in(words, std::ios::binary);
    const std::string list{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const TWordCounter counter(list);
    std::string frequencies;
    for (const char* source : {"/usr/share/games/fortunes/de", "/usr/share/man/de",
                               "/usr/share/dasher/training_german_DE.txt"}) {
      if (!std::filesystem::exists(source)) continue;
      TSourceCounts counts;
      for (const std::string& file : SourceFiles(source)) counter.CountFile(file, counts);
      frequencies += FormatSection(counts);
    }
    std::ofstream(folder / "wordfreq.txt", std::ios::binary) << frequencies;
  }
  TFormMain form(std::make_unique<TRecordingKeyOutput>());
  TKeyboardController& controller = *form.Controller;
  controller.Engine->Dictionary->WordListFileName = words;
  controller.WordFrequencyFileName = (folder / "wordfreq.txt").string();
  controller.SettingsFileName = (folder / "settings.txt").string();
  const double before = ResidentMiB();
  controller.SetMatchWholeStroke(true);
  state.counters["added_MiB"] = ResidentMiB() - before;
  state.counters["words"] = controller.Lexicon ? controller.Lexicon->Size() : 0;
  if (!controller.Error.empty()) state.SkipWithError(controller.Error.c_str());
  for (auto _ : state) {
    state.PauseTiming();
    controller.SetMatchWholeStroke(false);
    state.ResumeTiming();
    controller.SetMatchWholeStroke(true);
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_MatchWholeStrokeOn)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

int Screenshot(const char* file) {
  TFormMain form(std::make_unique<TRecordingKeyOutput>());
  form.show();
  QApplication::processEvents();
  form.grab(); // lays the keys out
  // A stroke over H, A, L, O, still being drawn.
  const auto centre = [&](char32_t c) {
    const TGlidra& engine = *form.Controller->Engine;
    const TGlidraKey& k = engine.LayoutData.Keys[engine.KeyIndexOf(c)];
    return QPointF(k.X, k.Y);
  };
  const QPointF corners[] = {centre(U'H'), centre(U'A'), centre(U'L'), centre(U'O')};
  TKeyboardController& controller = *form.Controller;
  controller.PaintBoxKeyboardMouseDown(TMouseButton::Left, static_cast<int>(corners[0].x()),
                                       static_cast<int>(corners[0].y()), 0);
  for (int c = 1; c < 4; ++c)
    for (int s = 1; s <= 20; ++s) {
      const QPointF p = corners[c - 1] + (corners[c] - corners[c - 1]) * (s / 20.0);
      controller.PaintBoxKeyboardMouseMove(static_cast<int>(p.x()), static_cast<int>(p.y()), 0);
    }
  if (!form.grab().toImage().save(QString::fromLocal8Bit(file), "PNG")) {
    std::fprintf(stderr, "ui_bench: cannot write %s\n", file);
    return 1;
  }
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  // Offscreen unless told otherwise (the README's screenshot is taken on a virtual X server).
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  constexpr const char* option = "--screenshot=";
  if (argc == 2 && std::strncmp(argv[1], option, std::strlen(option)) == 0)
    return Screenshot(argv[1] + std::strlen(option));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
