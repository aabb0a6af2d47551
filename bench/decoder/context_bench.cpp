// The whole-stroke decoder with the word typed before, on the German word list (wngerman) with
// word frequencies and word pairs counted from the German text packages: reading the pairs
// (time, and resident memory they add), and decoding the same strokes side by side without and
// with the previous word (median and worst time per stroke; with it, the time includes taking
// the previous word from the text before).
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
#include "decoder/WordPairs.h"
#include "engine/Glidra.h"
#include "tools/WordCount.h"

using namespace glidra;

namespace {

constexpr const char* WordListFile = "/usr/share/dict/ngerman";
const char* const Sources[] = {"/usr/share/games/fortunes/de", "/usr/share/man/de",
                               "/usr/share/dasher/training_german_DE.txt"};

struct TData {
  std::unique_ptr<TGlidra> Engine;
  std::unique_ptr<TShapeDecoder> Decoder;
  std::string Pairs;
  // Strokes of words that followed a word in the text, with that word as the text before.
  std::vector<TGlidraPath> Strokes;
  std::vector<std::string> Before;
};

const TData& Data() {
  static const TData data = [] {
    TData d;
    d.Engine = std::make_unique<TGlidra>();
    d.Engine->SetLayout(DefaultLayout);
    d.Engine->LayOutKeys(905, 369);
    std::ifstream in(WordListFile, std::ios::binary);
    const std::string words{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (words.empty()) return d;
    const TWordCounter counter(words);
    TWordPairCounter pairs([&](std::string_view w) { return counter.Listed(w); });
    std::string frequencies;
    for (const char* source : Sources) {
      if (!std::filesystem::exists(source)) continue;
      TSourceCounts counts;
      for (const std::string& file : SourceFiles(source))
        counter.CountFile(file, counts, [&](std::string_view text) { pairs.CountText(text); });
      frequencies += FormatSection(counts);
    }
    d.Pairs = pairs.Format();
    d.Decoder = std::make_unique<TShapeDecoder>(d.Engine->LayoutData.Keys, d.Engine->KeyWidth,
                                                words, frequencies);
    // 400 pairs drawn uniformly from the pair lines, each second word a stroke with 0.15 key
    // widths of noise.
    const std::vector<TWordPair> list = ParseWordPairs(d.Pairs);
    synth::TRandom random(7);
    synth::TSynthOptions options;
    options.Noise = 0.15;
    while (!list.empty() && d.Strokes.size() < 400) {
      const TWordPair& pair = list[random.Next() % list.size()];
      std::vector<TPathPoint> centres;
      for (const int32_t k : ShapeKeyPath(d.Engine->LayoutData.Keys, pair.Second))
        centres.push_back({d.Engine->LayoutData.Keys[static_cast<size_t>(k)].X,
                           d.Engine->LayoutData.Keys[static_cast<size_t>(k)].Y, 0});
      if (centres.size() < 2) continue;
      d.Strokes.push_back(synth::SynthesiseStroke(centres, d.Engine->KeyWidth, options, random));
      d.Before.push_back(std::string(pair.First) + " ");
    }
    return d;
  }();
  return data;
}

bool Missing(benchmark::State& state) {
  if (Data().Decoder && !Data().Strokes.empty()) return false;
  state.SkipWithError("the German word list (wngerman) or the German texts are not installed");
  return true;
}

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

void BM_ReadWordPairs(benchmark::State& state) {
  if (Missing(state)) return;
  const TData& d = Data();
  const double before = ResidentMiB();
  auto kept = std::make_unique<TWordContext>(*d.Decoder, d.Pairs);
  state.counters["added_MiB"] = ResidentMiB() - before;
  kept.reset();
  for (auto _ : state) {
    TWordContext context(*d.Decoder, d.Pairs);
    benchmark::DoNotOptimize(context.Bonus().data());
  }
}
BENCHMARK(BM_ReadWordPairs)->Unit(benchmark::kMillisecond);

// Arg 0: without the previous word, 1: with it. One iteration decodes all strokes for the 3
// best words; the counters give the median and the worst single stroke over all iterations, in
// CPU time of the thread.
void BM_DecodeAfterWord(benchmark::State& state) {
  if (Missing(state)) return;
  const TData& d = Data();
  TWordContext context(*d.Decoder, d.Pairs);
  const bool withContext = state.range(0) != 0;
  std::vector<double> times;
  for (auto _ : state) {
    for (size_t i = 0; i < d.Strokes.size(); ++i) {
      const double start = ThreadMilliseconds();
      if (withContext) {
        context.SetTextBefore(d.Before[i]);
        benchmark::DoNotOptimize(d.Decoder->Decode(d.Strokes[i], 3, context.Bonus()));
      } else {
        benchmark::DoNotOptimize(d.Decoder->Decode(d.Strokes[i], 3));
      }
      times.push_back(ThreadMilliseconds() - start);
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times[times.size() / 2];
  state.counters["worst_ms"] = times.back();
  state.counters["strokes"] = static_cast<double>(d.Strokes.size());
}
BENCHMARK(BM_DecodeAfterWord)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
