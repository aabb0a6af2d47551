// The whole-stroke decoder on the German word list (wngerman) with word frequencies counted
// from the German text packages: building the lexicon (time, and resident memory it adds) and
// decoding synthetic strokes at 0.15 key widths of noise (median and worst time per stroke).
// The argument is the number of points per stroke and template.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "bench/decoder/StrokeSynth.h"
#include "decoder/ShapeDecoder.h"
#include "engine/Glidra.h"
#include "tools/WordCount.h"

using namespace glidra;

namespace {

constexpr const char* WordListFile = "/usr/share/dict/ngerman";
const char* const Sources[] = {"/usr/share/games/fortunes/de", "/usr/share/man/de",
                               "/usr/share/dasher/training_german_DE.txt"};

struct TData {
  std::unique_ptr<TGlidra> Engine;
  std::string Words;
  std::string Frequencies;
};

const TData& Data() {
  static const TData data = [] {
    TData d;
    d.Engine = std::make_unique<TGlidra>();
    d.Engine->SetLayout(DefaultLayout);
    d.Engine->LayOutKeys(905, 369);
    std::ifstream in(WordListFile, std::ios::binary);
    d.Words.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const TWordCounter counter(d.Words);
    for (const char* source : Sources) {
      if (!std::filesystem::exists(source)) continue;
      TSourceCounts counts;
      for (const std::string& file : SourceFiles(source)) counter.CountFile(file, counts);
      d.Frequencies += FormatSection(counts);
    }
    return d;
  }();
  return data;
}

bool Missing(benchmark::State& state) {
  if (!Data().Words.empty()) return false;
  state.SkipWithError("the German word list (package wngerman) is not installed");
  return true;
}

// CPU time of this thread in milliseconds: unlike the wall clock, not stretched when other
// programs take the core.
double ThreadMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

TShapeOptions Options(const benchmark::State& state) {
  TShapeOptions options;
  options.PointCount = static_cast<int32_t>(state.range(0));
  return options;
}

void BM_BuildLexicon(benchmark::State& state) {
  if (Missing(state)) return;
  const TData& d = Data();
  const double before = ResidentMiB();
  auto kept = std::make_unique<TShapeDecoder>(d.Engine->LayoutData.Keys, d.Engine->KeyWidth,
                                              d.Words, d.Frequencies, Options(state));
  state.counters["added_MiB"] = ResidentMiB() - before;
  state.counters["words"] = kept->Size();
  kept.reset();
  for (auto _ : state) {
    TShapeDecoder decoder(d.Engine->LayoutData.Keys, d.Engine->KeyWidth, d.Words, d.Frequencies,
                          Options(state));
    benchmark::DoNotOptimize(decoder.Size());
  }
}
BENCHMARK(BM_BuildLexicon)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

// 200 words drawn uniformly from the lexicon and 200 drawn from its 2000 most frequent words,
// each a stroke with 0.15 key widths of noise.
std::vector<TGlidraPath> Strokes(const TShapeDecoder& decoder, const TGlidra& engine) {
  std::vector<int32_t> frequent(static_cast<size_t>(decoder.Size()));
  for (int32_t i = 0; i < decoder.Size(); ++i) frequent[static_cast<size_t>(i)] = i;
  std::vector<double> costs;
  for (int32_t i = 0; i < decoder.Size(); ++i) costs.push_back(decoder.Word(i).Cost);
  std::stable_sort(frequent.begin(), frequent.end(), [&](int32_t a, int32_t b) {
    return costs[static_cast<size_t>(a)] < costs[static_cast<size_t>(b)];
  });
  synth::TRandom random(7);
  synth::TSynthOptions options;
  options.Noise = 0.15;
  std::vector<TGlidraPath> strokes;
  for (int i = 0; i < 400; ++i) {
    const int32_t entry =
        i < 200 ? static_cast<int32_t>(random.Next() % static_cast<uint64_t>(decoder.Size()))
                : frequent[random.Next() % std::min<uint64_t>(2000, frequent.size())];
    std::vector<TPathPoint> centres;
    for (const int32_t k : ShapeKeyPath(engine.LayoutData.Keys, decoder.Word(entry).Key))
      centres.push_back({engine.LayoutData.Keys[static_cast<size_t>(k)].X,
                         engine.LayoutData.Keys[static_cast<size_t>(k)].Y, 0});
    strokes.push_back(synth::SynthesiseStroke(centres, engine.KeyWidth, options, random));
  }
  return strokes;
}

// One iteration decodes all 400 strokes for the 3 best words; the counters give the median
// and the worst single stroke over all iterations, in CPU time of the thread.
void BM_Decode(benchmark::State& state) {
  if (Missing(state)) return;
  const TData& d = Data();
  const TShapeDecoder decoder(d.Engine->LayoutData.Keys, d.Engine->KeyWidth, d.Words, d.Frequencies,
                              Options(state));
  const std::vector<TGlidraPath> strokes = Strokes(decoder, *d.Engine);
  std::vector<double> times;
  for (auto _ : state) {
    for (const TGlidraPath& stroke : strokes) {
      const double start = ThreadMilliseconds();
      benchmark::DoNotOptimize(decoder.Decode(stroke, 3));
      times.push_back(ThreadMilliseconds() - start);
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times[times.size() / 2];
  state.counters["worst_ms"] = times.back();
  state.counters["strokes"] = static_cast<double>(strokes.size());
}
BENCHMARK(BM_Decode)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
