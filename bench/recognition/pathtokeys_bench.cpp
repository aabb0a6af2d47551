// PathToKeys on a word stroke as the window captures it, at two capture densities: the cost
// should grow with the number of captured points no faster than linearly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/Glidra.h"

using namespace glidra;

namespace {

std::unique_ptr<TGlidra> MakeEngine() {
  auto engine = std::make_unique<TGlidra>();
  engine->SetLayout(DefaultLayout);
  engine->LayOutKeys(905, 369);
  return engine;
}

// A stroke through the keys of word with `count` captured points spread evenly over it, in
// whole pixels, at 10 ms per event for 200 points.
TGlidraPath WordStroke(const TGlidra& engine, const std::string& word, int count) {
  TPoints corners;
  for (const char c : word) {
    const TGlidraKey& key =
        engine.LayoutData.Keys[static_cast<size_t>(engine.KeyIndexOf(static_cast<uint8_t>(c)))];
    corners.push_back({key.X, key.Y, 0});
  }
  double total = 0;
  for (size_t i = 1; i < corners.size(); ++i) {
    total += std::hypot(corners[i].X - corners[i - 1].X, corners[i].Y - corners[i - 1].Y);
  }
  TGlidraPath path;
  const double duration = 2.0;
  size_t segment = 1;
  double start = 0;
  for (int i = 0; i < count; ++i) {
    const double at = total * i / (count - 1);
    double length = 0;
    while (segment + 1 < corners.size() &&
           at > start + (length = std::hypot(corners[segment].X - corners[segment - 1].X,
                                             corners[segment].Y - corners[segment - 1].Y))) {
      start += length;
      ++segment;
    }
    const TPathPoint& a = corners[segment - 1];
    const TPathPoint& b = corners[segment];
    const double t = std::min(1.0, (at - start) / std::hypot(b.X - a.X, b.Y - a.Y));
    path.Points.push_back({std::round(a.X + (b.X - a.X) * t), std::round(a.Y + (b.Y - a.Y) * t),
                           duration * i / count});
  }
  path.Count = static_cast<int32_t>(path.Points.size());
  return path;
}

void BM_PathToKeys(benchmark::State& state) {
  const auto engine = MakeEngine();
  const TGlidraPath path = WordStroke(*engine, "HALO", static_cast<int>(state.range(0)));
  const std::string keys = engine->PathToKeys(path);
  if (keys != "HALO") state.SkipWithError(("stroke gives " + keys).c_str());
  for (auto _ : state) benchmark::DoNotOptimize(engine->PathToKeys(path));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PathToKeys)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
