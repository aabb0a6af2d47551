// Typed-word accuracy of the whole-stroke decoder with and without the word typed before, on
// words drawn from the running text of a source that neither the frequency file nor the pair
// file was counted from, each with the text of its line before it. Strokes are synthetic
// (StrokeSynth.h). With --write PREFIX it also writes PREFIX-strokes.txt, PREFIX-before.txt and
// PREFIX-words.txt, which `glidra-dict decode --decoder shape [--before PREFIX-before.txt]`
// decodes to the same words.
//
//   context_accuracy --words WORDS --freq FREQ --pairs PAIRS --text SOURCE [--count N]
//                    [--seed S] [--noises 0.1,0.15] [--write PREFIX]
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/decoder/StrokeSynth.h"
#include "decoder/ShapeDecoder.h"
#include "decoder/WordPairs.h"
#include "engine/Glidra.h"
#include "text/UTF8.h"
#include "text/Unicode.h"
#include "tools/WordCount.h"

using namespace glidra;

namespace {

// Reads the whole file as raw bytes; only a failure to open is reported.
std::string ReadWholeFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + name + "\".");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string StrokeLine(const TGlidraPath& path) {
  std::string line;
  char buffer[96];
  for (int32_t i = 0; i < path.Count; ++i) {
    const TPathPoint& p = path.Points[static_cast<size_t>(i)];
    std::snprintf(buffer, sizeof buffer, "%s%.0f,%.0f,%.3f", i ? " " : "", p.X, p.Y, p.Time);
    line += buffer;
  }
  return line;
}

// A word of the text with the text of its line before it.
struct TSample {
  std::string Key; // upper-cased
  std::string Before;
};

} // namespace

// The function try block turns every exception, including bad numbers from stoi, stoull or stod,
// into a message on stderr and exit code 1.
int main(int argc, char** argv) try {
  std::string words = "words.txt", freq = "wordfreq.txt", pairs = "wordpairs.txt", text, prefix;
  int count = 1000;
  uint64_t seed = 1;
  std::vector<double> noises = {0.10, 0.15};
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    // Every option takes a value, so an option given last without one is refused.
    if (i + 1 >= argc) throw std::runtime_error(name + " needs a value");
    const std::string value = argv[++i];
    if (name == "--words")
      words = value;
    else if (name == "--freq")
      freq = value;
    else if (name == "--pairs")
      pairs = value;
    else if (name == "--text")
      text = value;
    else if (name == "--count")
      count = std::stoi(value);
    else if (name == "--seed")
      seed = std::stoull(value);
    else if (name == "--write")
      prefix = value;
    else if (name == "--noises") {
      noises.clear();
      // Splits on commas, and the <= also parses the piece after a trailing comma, where stod then
      // throws; "0.1,0.2" gives 0.1 and 0.2.
      for (size_t at = 0; at <= value.size();) {
        const size_t comma = std::min(value.find(',', at), value.size());
        noises.push_back(std::stod(value.substr(at, comma - at)));
        at = comma + 1;
      }
    } else
      throw std::runtime_error("unknown argument " + name);
  }
  if (text.empty()) throw std::runtime_error("--text SOURCE is needed");

  auto engine = std::make_unique<TGlidra>();
  engine->SetLayout(DefaultLayout);
  engine->LayOutKeys(905, 369);
  const TShapeDecoder shape(engine->LayoutData.Keys, engine->KeyWidth, ReadWholeFile(words),
                            ReadWholeFile(freq));
  // Only the reading of the pairs is timed.
  const auto start = std::chrono::steady_clock::now();
  TWordContext context(shape, ReadWholeFile(pairs));
  const std::chrono::duration<double> built = std::chrono::steady_clock::now() - start;
  std::unordered_set<std::string> lexicon;
  // The keys of the decoder's words; only text tokens among them become samples.
  for (int32_t i = 0; i < shape.Size(); ++i) lexicon.insert(shape.Word(i).Key);

  std::vector<TSample> running;
  for (const std::string& file : SourceFiles(text))
    ReadTextLines(file, [&](std::string_view line) {
      ForEachWordToken(line, [&](std::string_view token) {
        std::string key = UTF8UpperCase(token);
        if (lexicon.count(key))
          running.push_back(
              {std::move(key), std::string(line.substr(0, token.data() - line.data()))});
      });
    });
  if (running.empty()) throw std::runtime_error("no words to draw from");
  synth::TRandom draw(seed);
  std::vector<const TSample*> samples;
  size_t withWord = 0;
  for (int i = 0; i < count; ++i) {
    // Samples are drawn with replacement from the seeded generator, so a given seed and count
    // always give the same samples.
    samples.push_back(&running[draw.Next() % running.size()]);
    // Counts the samples whose text before yields a previous word, since only those can gain from
    // context.
    withWord += !PreviousWord(samples.back()->Before).empty();
  }
  std::printf("%zu running words drawn from, %zu samples, %zu of them after a word of their line; "
              "word pairs read in %.0f ms\n\n",
              running.size(), samples.size(), withWord, built.count() * 1000);

  std::printf("| noise | top-1 | top-3 | top-1 with previous word | top-3 with previous word |\n");
  std::printf("|---|---|---|---|---|\n");
  for (const double noise : noises) {
    synth::TSynthOptions options;
    options.Noise = noise;
    std::ofstream strokesOut, beforeOut, wordsOut;
    // The files are written for the last noise level only, so all three describe the same strokes.
    if (!prefix.empty() && noise == noises.back()) {
      strokesOut.open(prefix + "-strokes.txt", std::ios::binary);
      beforeOut.open(prefix + "-before.txt", std::ios::binary);
      wordsOut.open(prefix + "-words.txt", std::ios::binary);
    }
    int top1[2] = {0, 0}, top3[2] = {0, 0};
    for (size_t s = 0; s < samples.size(); ++s) {
      // Each sample gets its own seed, so its stroke draws the same random numbers at every noise
      // level and only the spread differs.
      synth::TRandom random(seed * 1000003 + s);
      std::vector<TPathPoint> centres;
      for (const int32_t k : ShapeKeyPath(engine->LayoutData.Keys, samples[s]->Key)) {
        const TGlidraKey& key = engine->LayoutData.Keys[static_cast<size_t>(k)];
        centres.push_back({key.X, key.Y, 0});
      }
      const TGlidraPath path = synth::SynthesiseStroke(centres, engine->KeyWidth, options, random);
      if (strokesOut.is_open()) {
        strokesOut << StrokeLine(path) << "\n";
        beforeOut << samples[s]->Before << "\n";
        wordsOut << samples[s]->Key << "\n";
      }
      // The text before is set once per sample; the run without context passes an empty span
      // instead of the bonus.
      context.SetTextBefore(samples[s]->Before);
      for (int withContext = 0; withContext < 2; ++withContext) {
        const std::vector<TShapeCandidate> best =
            shape.Decode(path, 3, withContext ? context.Bonus() : std::span<const float>());
        // top-1 counts a match in first place, top-3 a match anywhere among the three best.
        top1[withContext] += !best.empty() && best[0].Key == samples[s]->Key;
        for (const TShapeCandidate& c : best) top3[withContext] += c.Key == samples[s]->Key;
      }
    }
    // Percentages are over all samples, repeated draws included.
    const double n = static_cast<double>(samples.size());
    std::printf("| %.2f | %.1f %% | %.1f %% | %.1f %% | %.1f %% |\n", noise, 100.0 * top1[0] / n,
                100.0 * top3[0] / n, 100.0 * top1[1] / n, 100.0 * top3[1] / n);
  }
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "context_accuracy: %s\n", e.what());
  return 1;
}
