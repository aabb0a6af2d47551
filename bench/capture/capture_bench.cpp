// From the release of a word stroke to its last key event: recognition, the dictionary search
// against the compiled German word list, and typing into the recording sink.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "app/KeyOutput.h"
#include "app/StrokeCapture.h"
#include "dictionary/Dictionary.h"
#include "engine/Glidra.h"
#include "tests/RecordingKeyOutput.h"
#include "tests/recognition/stroke.h"
#include "tests/testutil.h"

using namespace glidra;

namespace {

constexpr const char* WordList = "/usr/share/dict/ngerman";

class TFakeClock : public TMillisecondClock {
public:
  int64_t NowMilliseconds() override { return Now; }
  int64_t Now = 0;
};

// The word list compiled once into a temporary folder, removed at exit.
class TCompiledDictionary {
public:
  TCompiledDictionary() {
    Engine->SetLayout(DefaultLayout);
    Engine->LayOutKeys(905, 369);
    Engine->Dictionary->WordListFileName = WordList;
    Engine->Dictionary->DictionaryFileName = (Folder.Path / "worddict.dat").string();
    Engine->Dictionary->Compile();
  }
  glidra::testing::TTempFolder Folder{"glidra-bench"};
  std::unique_ptr<TGlidra> Engine = std::make_unique<TGlidra>();
};

TCompiledDictionary& Dictionary() {
  static TCompiledDictionary dictionary;
  return dictionary;
}

// A stroke over the corner keys of word as the window captures it: 10 ms per mouse event,
// resting on each key.
TPoints WordStroke(const TGlidra& engine, const std::string& word) {
  std::optional<testing::TStroke> stroke;
  const std::string shape = engine.WordToShape(word);
  for (const char c : shape) {
    const TGlidraKey& key =
        engine.LayoutData.Keys[static_cast<size_t>(engine.KeyIndexOf(static_cast<uint8_t>(c)))];
    if (!stroke)
      stroke.emplace(key.X, key.Y);
    else
      stroke->To(key.X, key.Y);
    stroke->Rest(0.15);
  }
  return stroke->Points;
}

void BM_ReleaseToLastKey(benchmark::State& state, const std::string& word) {
  if (access(WordList, R_OK) != 0) {
    state.SkipWithError("/usr/share/dict/ngerman is not installed");
    return;
  }
  TGlidra& engine = *Dictionary().Engine;
  const TPoints points = WordStroke(engine, word);
  TRecordingKeyOutput output;
  TFakeClock clock;
  TStrokeCapture capture(engine, output, clock, nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    output.Events.clear();
    capture.LastTypedChar = 0;
    capture.MouseDown(TMouseButton::Left, static_cast<int32_t>(points[0].X),
                      static_cast<int32_t>(points[0].Y));
    for (const TPathPoint& p : points) {
      clock.Now = std::llround(p.Time * 1000);
      capture.MouseMove(static_cast<int32_t>(p.X), static_cast<int32_t>(p.Y));
    }
    state.ResumeTiming();
    capture.MouseUp();
    benchmark::DoNotOptimize(output.Events.data());
  }
  std::u16string typed;
  for (const TKeyEvent& e : output.Events)
    if (e.Kind == TKeyEventKind::CharRelease) typed += e.Unit;
  std::string label;
  for (const char16_t u : typed) label += u < 0x80 ? static_cast<char>(u) : '?';
  state.SetLabel(std::to_string(points.size()) + " points, typed \"" + label + "\"");
}

BENCHMARK_CAPTURE(BM_ReleaseToLastKey, hallo, std::string("HALLO"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReleaseToLastKey, tastatur, std::string("TASTATUR"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReleaseToLastKey, verbindung, std::string("VERBINDUNG"))
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
