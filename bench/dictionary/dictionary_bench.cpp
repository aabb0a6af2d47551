// Compile and lookup speed on the German word list /usr/share/dict/ngerman.
//
//   dictionary_bench [--benchmark_filter=...]
//
// The compile benchmarks report the process's peak resident memory as peak_rss_MiB. The tree
// search benchmark runs 200 tokens (near misses of one and two edits and far-off strings of 6
// to 10 letters) and reports their median and worst time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "dictionary/Compiler.h"
#include "dictionary/Dictionary.h"
#include "dictionary/MappedStreams.h"
#include "engine/Glidra.h"
#include "tests/testutil.h"
#include "text/Unicode.h"

using namespace glidra;

namespace {

const char* const WordListPath = "/usr/share/dict/ngerman";

double PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One engine and one compiled dictionary in a temporary folder, shared by all benchmarks.
struct TFixture {
  std::unique_ptr<TGlidra> Engine = std::make_unique<TGlidra>();
  glidra::testing::TTempFolder Folder{"glidra-dict-bench"};
  std::vector<std::string> Words; // upper-cased words of the list

  TFixture() {
    Engine->SetLayout(DefaultLayout);
    Engine->Dictionary->WordListFileName = WordListPath;
    Engine->Dictionary->DictionaryFileName = (Folder.Path / "worddict.dat").string();
    Engine->Dictionary->Compile();
    const TLargeString text = ReadFileToString(WordListPath);
    const std::string_view list = text;
    size_t start = 0;
    while (start < list.size()) {
      size_t end = list.find('\n', start);
      if (end == std::string::npos) end = list.size();
      if (end > start) Words.emplace_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
};

TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

bool HaveWordList() {
  return std::filesystem::exists(WordListPath);
}

void BM_CompileInMemory(benchmark::State& state) {
  if (!HaveWordList()) return state.SkipWithError("no /usr/share/dict/ngerman");
  const TLargeString list = ReadFileToString(WordListPath);
  TGlidra& engine = *Fixture().Engine;
  for (auto _ : state) {
    TMemoryStream out;
    CompileDictionary(list, engine, out);
    benchmark::DoNotOptimize(out.View().data());
  }
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_CompileInMemory)->Unit(benchmark::kMillisecond);

// The whole "&Compile": read the list, build, write, flush and rename.
void BM_Compile(benchmark::State& state) {
  if (!HaveWordList()) return state.SkipWithError("no /usr/share/dict/ngerman");
  TGlidraDictionary& dictionary = *Fixture().Engine->Dictionary;
  for (auto _ : state) dictionary.Compile();
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_Compile)->Unit(benchmark::kMillisecond);

// A hostile size: 10 million short lines (3 to 8 random capital letters, so nearly all are
// different words), compiled in memory; the file's bytes are counted, not kept. Reports the
// file's size and the process's peak resident memory: run it alone for a figure of its own
// (--benchmark_filter=BM_CompileTenMillionShortLines).
void BM_CompileTenMillionShortLines(benchmark::State& state) {
  std::mt19937 random(2026);
  TLargeString list;
  for (int i = 0; i < 10000000; ++i) {
    const int length = 3 + static_cast<int>(random() % 6);
    for (int k = 0; k < length; ++k) list += static_cast<char>('A' + random() % 26);
    list += '\n';
  }
  TGlidra engine;
  engine.SetLayout(DefaultLayout);
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    CompileDictionary(list, engine,
                      [&](std::string_view piece) { bytes += static_cast<int64_t>(piece.size()); });
  }
  state.counters["file_MiB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_CompileTenMillionShortLines)->Unit(benchmark::kSecond)->Iterations(1);

void FindWordOf(benchmark::State& state, const std::vector<std::string>& tokens) {
  TGlidraDictionary& dictionary = *Fixture().Engine->Dictionary;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dictionary.FindWord(tokens[i]));
    i = (i + 1) % tokens.size();
  }
}

// The floor under every lookup: the dictionary opened, mapped and closed with one byte read,
// the cost of the first touch of a fresh mapping included.
void BM_OpenMapReadOneByte(benchmark::State& state) {
  if (!HaveWordList()) return state.SkipWithError("no /usr/share/dict/ngerman");
  const std::string& name = Fixture().Engine->Dictionary->DictionaryFileName;
  for (auto _ : state) {
    const TFileStreamEx stream(name, 0);
    benchmark::DoNotOptimize(stream.View()[stream.View().size() / 2]);
  }
}
BENCHMARK(BM_OpenMapReadOneByte)->Unit(benchmark::kMicrosecond);

// The floor under a search that reads most of the file, as the tree search does: the
// dictionary opened, mapped and closed, with one byte of every page read on one thread. On a
// machine whose memory mappings are costly to set up, this is a good part of a tree search.
void BM_OpenMapTouchEveryPage(benchmark::State& state) {
  if (!HaveWordList()) return state.SkipWithError("no /usr/share/dict/ngerman");
  const std::string& name = Fixture().Engine->Dictionary->DictionaryFileName;
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  for (auto _ : state) {
    const TFileStreamEx stream(name, 0);
    const std::string_view bytes = stream.View();
    unsigned sum = 0;
    for (size_t p = 0; p < bytes.size(); p += page) sum += static_cast<unsigned char>(bytes[p]);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_OpenMapTouchEveryPage)->Unit(benchmark::kMillisecond);

// The floor under a binary search, by the number of 2 MB pieces of the file it reads from:
// the dictionary opened, mapped and closed, with one byte read in each of that many pieces.
// A lookup of a dictionary word reads from 4 to 6 of them, one of a corner-key string from
// about 10 over its two mappings; where setting up and tearing down a piece of a mapping is
// costly, this is the time of those lookups.
void BM_OpenMapTouchPieces(benchmark::State& state) {
  if (!HaveWordList()) return state.SkipWithError("no /usr/share/dict/ngerman");
  const std::string& name = Fixture().Engine->Dictionary->DictionaryFileName;
  constexpr size_t Piece = size_t{2} << 20;
  const auto pieces = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    const TFileStreamEx stream(name, 0);
    const std::string_view bytes = stream.View();
    unsigned sum = 0;
    for (size_t k = 0; k < pieces && k * Piece < bytes.size(); ++k)
      sum += static_cast<unsigned char>(bytes[k * Piece]);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_OpenMapTouchPieces)->Arg(1)->Arg(2)->Arg(5)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_FindWord_DictionaryWord(benchmark::State& state) {
  if (!HaveWordList()) return state.SkipWithError("no /usr/share/dict/ngerman");
  std::vector<std::string> tokens;
  for (size_t i = 0; i < Fixture().Words.size(); i += 1777) {
    const std::string w = UTF8UpperCase(Fixture().Words[i]);
    tokens.push_back(w);
  }
  FindWordOf(state, tokens);
}
BENCHMARK(BM_FindWord_DictionaryWord)->Unit(benchmark::kMicrosecond);

void BM_FindWord_CornerKeys(benchmark::State& state) {
  if (!HaveWordList()) return state.SkipWithError("no /usr/share/dict/ngerman");
  std::vector<std::string> tokens;
  TGlidraDictionary& dictionary = *Fixture().Engine->Dictionary;
  for (size_t i = 0; i < Fixture().Words.size() && tokens.size() < 200; i += 997) {
    const std::string w = UTF8UpperCase(Fixture().Words[i]);
    const std::string shape = Fixture().Engine->WordToShape(w);
    if (shape != w && dictionary.FindWordIndex(shape) < 0) tokens.push_back(shape);
  }
  FindWordOf(state, tokens);
}
BENCHMARK(BM_FindWord_CornerKeys)->Unit(benchmark::kMicrosecond);

// Tokens that only the tree search answers: words with one or two letters changed, and random
// strings of 6 to 10 letters.
std::vector<std::string> TreeTokens() {
  std::mt19937 random(12345);
  TGlidraDictionary& dictionary = *Fixture().Engine->Dictionary;
  const auto& words = Fixture().Words;
  std::vector<std::string> tokens;
  while (tokens.size() < 200) {
    std::string t;
    const size_t kind = tokens.size() % 3;
    if (kind < 2) {
      t = words[random() % words.size()];
      if (t.size() < 4) continue;
      for (size_t e = 0; e <= kind; ++e) t[1 + random() % (t.size() - 2)] = 'A' + random() % 26;
    } else {
      const size_t length = 6 + random() % 5;
      for (size_t k = 0; k < length; ++k) t += static_cast<char>('A' + random() % 26);
    }
    t = UTF8UpperCase(t);
    if (t.find_first_of("0123456789") != std::string::npos) continue;
    if (dictionary.FindWordIndex(t) >= 0 || !dictionary.FindByShape(t).empty()) continue;
    tokens.push_back(t);
  }
  return tokens;
}

void BM_FindWord_TreeSearch(benchmark::State& state) {
  if (!HaveWordList()) return state.SkipWithError("no /usr/share/dict/ngerman");
  const std::vector<std::string> tokens = TreeTokens();
  TGlidraDictionary& dictionary = *Fixture().Engine->Dictionary;
  std::vector<double> times, best(tokens.size(), std::numeric_limits<double>::max());
  for (auto _ : state) {
    times.clear();
    for (const std::string& token : tokens) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(dictionary.FindWord(token));
      times.push_back(
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count());
      best[times.size() - 1] = std::min(best[times.size() - 1], times.back());
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["median_ms"] = times[times.size() / 2];
  state.counters["worst_ms"] = times.back();
  state.counters["tokens"] = static_cast<double>(times.size());
  // Each token's fastest run: steadier than one run on a busy machine, for comparing builds.
  std::sort(best.begin(), best.end());
  state.counters["median_best_ms"] = best[best.size() / 2];
}
BENCHMARK(BM_FindWord_TreeSearch)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
