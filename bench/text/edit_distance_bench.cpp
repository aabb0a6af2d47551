/*
 * Times the edit-distance routines on a fixed list of 16 upper-case words, some holding multi-byte
 * UTF-8 letters, each measured against "HALLO" or a longer text. It covers the two free distance
 * functions, a query prepared once and reused, a query too long for the bit-parallel path, and a
 * megabyte line against one word. Each iteration runs the whole list, so the reported item rate
 * gives the time of one call.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "text/EditDistance.h"

using namespace glidra;

namespace {

// Each hex escape is closed by splitting the literal, since a following letter such as E or B is
// itself a hex digit and would otherwise be read into the escape.
const std::vector<std::string> Words = {"HALLOWEEN",
                                        "HALLE",
                                        "HALO",
                                        "BALLON",
                                        "STRA\xC3\x9F"
                                        "E",
                                        "GR\xC3\x9C\xC3\x9F"
                                        "E",
                                        "KRANKENHAUS",
                                        "\xC3\x9C"
                                        "BERRASCHUNG",
                                        "HAUS",
                                        "SCHL\xC3\x9C"
                                        "SSEL",
                                        "HALLO",
                                        "WOHNUNG",
                                        "F\xC3\x96RDERUNG",
                                        "ALLE",
                                        "HALLOBALLO",
                                        "GESCHWINDIGKEIT"};

// Items processed = distance calls, so the report shows the time per call.
void BM_LevenshteinDistance(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& w : Words) benchmark::DoNotOptimize(LevenshteinDistance(w, "HALLO"));
  // Each iteration makes Words.size() calls, 16 here, so the item count is iterations times 16.
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Words.size()));
}
BENCHMARK(BM_LevenshteinDistance);

void BM_DamerauLevenshteinDistance(benchmark::State& state) {
  for (auto _ : state)
    for (const auto& w : Words) benchmark::DoNotOptimize(DamerauLevenshteinDistance(w, "HALLO"));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Words.size()));
}
BENCHMARK(BM_DamerauLevenshteinDistance);

void BM_QueryDistance(benchmark::State& state) {
  // The query is built outside the timed loop, so only Distance is measured and not the query's
  // preparation.
  const TLevenshteinQuery query("HALLO");
  for (auto _ : state)
    for (const auto& w : Words) benchmark::DoNotOptimize(query.Distance(w));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Words.size()));
}
BENCHMARK(BM_QueryDistance);

// A query beyond the 64 code points of the bit-parallel path.
void BM_LongQueryDistance(benchmark::State& state) {
  std::string text;
  // 8 copies of the 15-letter word give a 120-letter query, well past 64.
  for (int k = 0; k < 8; ++k) text += "GESCHWINDIGKEIT";
  const TLevenshteinQuery query(text);
  for (auto _ : state)
    for (const auto& w : Words) benchmark::DoNotOptimize(query.Distance(w));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Words.size()));
}
BENCHMARK(BM_LongQueryDistance);

void BM_MegabyteLineAgainstWord(benchmark::State& state) {
  // The line is 1 << 20 = 1048576 bytes, and the bytes count turns the time into a throughput.
  const std::string line(1 << 20, 'X');
  for (auto _ : state) benchmark::DoNotOptimize(LevenshteinDistance(line, "GESCHWINDIGKEIT"));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(line.size()));
}
BENCHMARK(BM_MegabyteLineAgainstWord);

} // namespace

BENCHMARK_MAIN();
