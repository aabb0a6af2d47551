// Typed-word accuracy of the corner-key decoder and the whole-stroke decoder on synthetic
// strokes (StrokeSynth.h): words drawn uniformly from the word list and words drawn by
// frequency from a running text that the frequency file was not counted from, at several
// levels of via-point noise. Also checks that the most frequent words come out of a clean
// stroke: first, or right after a word whose keys draw the same line (das/dass, weil/will).
//
//   decoder_accuracy --words WORDS --freq FREQ --dict DICT --text SOURCE [--count N]
//                    [--seed S] [--noises 0,0.1,0.15] [--points N] [--shape-scale X]
//                    [--location-scale X] [--offset-scale X] [--no-corner] [--strokes PREFIX]
//                    [--show-failures]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/decoder/StrokeSynth.h"
#include "decoder/ShapeDecoder.h"
#include "dictionary/Dictionary.h"
#include "engine/Glidra.h"
#include "text/UTF8.h"
#include "text/Unicode.h"
#include "tools/WordCount.h"

using namespace glidra;

namespace {

// Command-line settings with their defaults. Text has no default and Parse refuses to go on
// without it. Shape collects the whole-stroke decoder options that the scale and point flags fill
// in. An empty Strokes means no stroke files are written.
struct TArguments {
  std::string Words = "words.txt", Freq = "wordfreq.txt", Dict = "worddict.dat", Text;
  int Count = 400;
  uint64_t Seed = 1;
  std::vector<double> Noises = {0, 0.10, 0.15};
  TShapeOptions Shape;
  bool Corner = true;
  bool ShowFailures = false;
  std::string Strokes;
};

// Reads argv once from left to right. The value lambda consumes the next argument by advancing i,
// so a flag's value is never read as a flag. An unknown name throws, and so does a trailing flag
// that needs a value. The stoi, stoull and stod conversions throw on text that is not a number.
TArguments Parse(int argc, char** argv) {
  TArguments a;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(name + " needs a value");
      return argv[++i];
    };
    if (name == "--words")
      a.Words = value();
    else if (name == "--freq")
      a.Freq = value();
    else if (name == "--dict")
      a.Dict = value();
    else if (name == "--text")
      a.Text = value();
    else if (name == "--count")
      a.Count = std::stoi(value());
    else if (name == "--seed")
      a.Seed = std::stoull(value());
    else if (name == "--points")
      a.Shape.PointCount = std::stoi(value());
    else if (name == "--shape-scale")
      a.Shape.ShapeScale = std::stod(value());
    else if (name == "--location-scale")
      a.Shape.LocationScale = std::stod(value());
    else if (name == "--offset-scale")
      a.Shape.OffsetScale = std::stod(value());
    else if (name == "--end-scale")
      a.Shape.EndScale = std::stod(value());
    else if (name == "--no-corner")
      a.Corner = false;
    else if (name == "--show-failures")
      a.ShowFailures = true;
    else if (name == "--strokes")
      a.Strokes = value();
    else if (name == "--noises") {
      // The given list replaces the defaults entirely. If --noises is given twice, the last list
      // wins.
      a.Noises.clear();
      const std::string list = value();
      // The loop runs while at <= size so that the piece after the last comma is read too. For
      // example, "0,0.1" gives "0" with at 0 and comma 1, then "0.1" with at 2 and comma clamped
      // to 5, and at 6 ends the loop. An empty list or a trailing comma yields an empty piece, and
      // stod throws on it.
      for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        a.Noises.push_back(std::stod(list.substr(at, comma - at)));
        at = comma + 1;
      }
    } else
      throw std::runtime_error("unknown argument " + name);
  }
  // The running text is the only input without a default file name.
  if (a.Text.empty()) throw std::runtime_error("--text SOURCE is needed");
  return a;
}

// The file is opened in binary mode, so its bytes come back unchanged, with no newline
// translation.
std::string ReadWholeFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + name + "\".");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the keyboard types with the corner-key decoder, upper-cased: the dictionary's word for
// a string of two or more letters, else the key string.
std::string CornerText(TGlidra& engine, const std::string& keys) {
  // Positions count from 1, as the loop bound shows. The scan stops at the first code point that
  // is neither a letter nor white space, so a key string with a digit or a mark is returned as it
  // is.
  bool isWord = true;
  for (int32_t pos = 1; pos <= static_cast<int32_t>(keys.size()) && isWord;) {
    const uint32_t c = UTF8GetCodePoint(keys, pos);
    isWord = UnicodeIsLetter(c) || UnicodeIsWhiteSpace(c);
    UTF8NextPos(keys, pos);
  }
  // Length is counted in UTF-16 units, so a single letter stays a key string even when it takes
  // two UTF-8 bytes (Ä).
  if (isWord && UTF8ToUTF16(keys).size() > 1) return engine.Dictionary->FindWord(keys);
  return keys;
}

// Maps key indexes to their centres, with time 0. Every index must be valid for LayoutData.Keys,
// because operator[] does not check it.
std::vector<TPathPoint> Centres(const TGlidra& engine, const std::vector<int32_t>& path) {
  std::vector<TPathPoint> centres;
  for (const int32_t k : path) {
    const TGlidraKey& key = engine.LayoutData.Keys[static_cast<size_t>(k)];
    centres.push_back({key.X, key.Y, 0});
  }
  return centres;
}

// Whether two key paths draw the same line: equal, or equal but for keys passed on the way
// (W-E-I and W-I), so that no stroke can tell them apart.
bool SameLine(const TGlidra& engine, const std::vector<int32_t>& a, const std::vector<int32_t>& b) {
  // Resamples the polyline through the key centres at 65 points equally spaced along its length,
  // with at holding the running length. For centres on one line at x 0, 10, 30, at is {0,10,30},
  // and sample 32 gives d = 15, k = 2, span 20, t = 0.25 and x = 15. Without the middle key, at is
  // {0,30}, k = 1 and t = 0.5, which again gives x = 15.
  const auto points = [&](const std::vector<int32_t>& path) {
    const std::vector<TPathPoint> c = Centres(engine, path);
    std::vector<double> at{0};
    for (size_t i = 1; i < c.size(); ++i)
      at.push_back(at.back() + std::hypot(c[i].X - c[i - 1].X, c[i].Y - c[i - 1].Y));
    std::vector<TPathPoint> out;
    for (int i = 0; i <= 64; ++i) {
      const double d = at.back() * i / 64;
      size_t k = 1;
      while (k + 1 < c.size() && at[k] < d) ++k;
      // For a one-key path, span is 0, t is 0 and both indexes fall back to 0, so all 65 samples
      // are that key's centre.
      const double span = c.size() > 1 ? at[k] - at[k - 1] : 0;
      const double t = span > 0 ? std::min(1.0, (d - at[k - 1]) / span) : 0;
      const TPathPoint& p = c[k - 1 < c.size() ? k - 1 : 0];
      const TPathPoint& q = c[k < c.size() ? k : 0];
      out.push_back({p.X + (q.X - p.X) * t, p.Y + (q.Y - p.Y) * t, 0});
    }
    return out;
  };
  // Both lists have 65 points, compared pairwise within 1e-6 pixels.
  const std::vector<TPathPoint> pa = points(a), pb = points(b);
  for (size_t i = 0; i < pa.size(); ++i)
    if (std::hypot(pa[i].X - pb[i].X, pa[i].Y - pb[i].Y) > 1e-6) return false;
  return true;
}

// Writes one stroke as "x,y,time" triples separated by spaces, with the position in whole pixels
// and the time to three decimals, for the --strokes files.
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

} // namespace

int main(int argc, char** argv) try {
  const TArguments args = Parse(argc, argv);
  auto engine = std::make_unique<TGlidra>();
  engine->SetLayout(DefaultLayout);
  // The keys must be laid out before the decoder is built, because its constructor takes the keys
  // and the key width.
  engine->LayOutKeys(905, 369);
  // Only CornerText's FindWord uses the dictionary.
  engine->Dictionary->DictionaryFileName = args.Dict;
  const std::string wordList = ReadWholeFile(args.Words);
  const TShapeDecoder shape(engine->LayoutData.Keys, engine->KeyWidth, wordList,
                            ReadWholeFile(args.Freq), args.Shape);
  // Maps each lexicon key to its entry index. For a duplicate key, emplace keeps the first index.
  std::unordered_map<std::string, int32_t> entryOf;
  for (int32_t i = 0; i < shape.Size(); ++i) entryOf.emplace(shape.Word(i).Key, i);

  // The two samples of words, as upper-cased lexicon words.
  synth::TRandom draw(args.Seed);
  // Only words whose upper-cased form is a lexicon key are kept. Words the decoder did not take in
  // therefore never count against it.
  std::vector<std::string> listed, running;
  for (size_t start = 0; start < wordList.size();) {
    // Lines may end in LF or CR LF.
    size_t end = wordList.find_first_of("\r\n", start);
    if (end == std::string::npos) end = wordList.size();
    std::string key = UTF8UpperCase(std::string_view(wordList).substr(start, end - start));
    if (entryOf.count(key)) listed.push_back(std::move(key));
    start = end + 1;
  }
  // Every token of the text found in the lexicon is kept, repeats included. Drawing uniformly from
  // running therefore draws words by their frequency in this text.
  for (const std::string& file : SourceFiles(args.Text))
    ReadTextLines(file, [&](std::string_view line) {
      ForEachWordToken(line, [&](std::string_view token) {
        std::string key = UTF8UpperCase(token);
        if (entryOf.count(key)) running.push_back(std::move(key));
      });
    });
  // Checked here because sample reduces draws modulo the list size.
  if (listed.empty() || running.empty()) throw std::runtime_error("no words to draw from");
  // Count draws with replacement, all from the one generator. The second sample's words therefore
  // depend on the first's draws, and a seed always gives the same pair of samples.
  const auto sample = [&](const std::vector<std::string>& from) {
    std::vector<std::string> words;
    for (int i = 0; i < args.Count; ++i) words.push_back(from[draw.Next() % from.size()]);
    return words;
  };
  const std::vector<std::pair<std::string, std::vector<std::string>>> samples = {
      {"uniform from the list", sample(listed)}, {"by frequency from the text", sample(running)}};
  std::printf("%zu list words in the lexicon, %zu running words of the text drawn from\n\n",
              listed.size(), running.size());

  std::printf("| words | noise | corner top-1 | shape top-1 | shape top-3 |\n");
  std::printf("|---|---|---|---|---|\n");
  // One table row for each sample and noise level.
  for (size_t s = 0; s < samples.size(); ++s) {
    for (const double noise : args.Noises) {
      synth::TSynthOptions options;
      options.Noise = noise;
      std::ofstream strokes;
      if (!args.Strokes.empty()) {
        char name[64];
        // For example, prefix "out", sample 1 and noise 0.15 give the file "out-1-0.15.txt".
        std::snprintf(name, sizeof name, "-%zu-%.2f.txt", s, noise);
        strokes.open(args.Strokes + name);
      }
      int corner = 0, top1 = 0, top3 = 0;
      const std::vector<std::string>& words = samples[s].second;
      for (size_t w = 0; w < words.size(); ++w) {
        // The same speeds and pauses for every noise level: only the noise differs.
        synth::TRandom random(args.Seed * 1000003 + s * 10007 + w);
        const std::vector<int32_t> keys = ShapeKeyPath(engine->LayoutData.Keys, words[w]);
        const TGlidraPath path =
            synth::SynthesiseStroke(Centres(*engine, keys), engine->KeyWidth, options, random);
        if (strokes.is_open()) strokes << "# " << words[w] << "\n" << StrokeLine(path) << "\n";
        if (args.Corner) {
          // The engine turns the stroke into a key string. CornerText makes it a word, and the
          // upper-cased result must equal the lexicon key.
          const std::string typed = UTF8UpperCase(CornerText(*engine, engine->PathToKeys(path)));
          corner += typed == words[w];
        }
        // Top-1 counts a match in the first candidate, top-3 a match among all three.
        const std::vector<TShapeCandidate> best = shape.Decode(path, 3);
        const bool first = !best.empty() && best[0].Key == words[w];
        bool inTop3 = false;
        for (const TShapeCandidate& c : best) inTop3 = inTop3 || c.Key == words[w];
        top1 += first;
        top3 += inTop3;
        // Failures are listed only at the last noise level. A star marks a word that is not even
        // in the top three.
        if (args.ShowFailures && !first && noise == args.Noises.back()) {
          std::printf("  %s%s ->", inTop3 ? "" : "* ", words[w].c_str());
          for (const TShapeCandidate& c : best) std::printf(" %s (%.2f)", c.Word.c_str(), c.Cost);
          // Where the word itself stands.
          const std::vector<TShapeCandidate> more = shape.Decode(path, 100);
          size_t rank = 0;
          while (rank < more.size() && more[rank].Key != words[w]) ++rank;
          if (rank < more.size())
            std::printf("; itself #%zu (%.2f)", rank + 1, more[rank].Cost);
          else
            std::printf("; itself not among the first 100");
          std::printf("\n");
        }
      }
      const double n = static_cast<double>(words.size());
      std::string cornerText = "-";
      // The rate is cut to four characters: 87.5 prints "87.5", and 100 prints "100.".
      if (args.Corner) cornerText = std::to_string(100.0 * corner / n).substr(0, 4) + " %";
      std::printf("| %s | %.2f | %s | %.1f %% | %.1f %% |\n", samples[s].first.c_str(), noise,
                  cornerText.c_str(), 100.0 * top1 / n, 100.0 * top3 / n);
    }
  }

  // The most frequent words of the counted text, each from a clean stroke through its keys.
  std::vector<int32_t> frequent(static_cast<size_t>(shape.Size()));
  // Entries start in index order, and stable_sort orders them by ascending Cost while keeping
  // index order among equal costs.
  for (int32_t i = 0; i < shape.Size(); ++i) frequent[static_cast<size_t>(i)] = i;
  std::vector<double> costs;
  for (int32_t i = 0; i < shape.Size(); ++i) costs.push_back(shape.Word(i).Cost);
  std::stable_sort(frequent.begin(), frequent.end(), [&](int32_t a, int32_t b) {
    return costs[static_cast<size_t>(a)] < costs[static_cast<size_t>(b)];
  });
  // At most 200 entries are checked.
  frequent.resize(std::min<size_t>(200, frequent.size()));
  synth::TSynthOptions clean;
  // Only pauses are switched off. The other synthesis options keep their defaults.
  clean.PauseChance = 0;
  int right = 0, second = 0;
  std::string wrong, after;
  for (const int32_t i : frequent) {
    const TShapeCandidate word = shape.Word(i);
    const std::vector<int32_t> keys = ShapeKeyPath(engine->LayoutData.Keys, word.Key);
    // The seed depends on the entry, so each word's stroke is repeatable.
    synth::TRandom random(args.Seed + static_cast<uint64_t>(i));
    const TGlidraPath path =
        synth::SynthesiseStroke(Centres(*engine, keys), engine->KeyWidth, clean, random);
    // Two candidates are enough to tell first from second.
    const std::vector<TShapeCandidate> best = shape.Decode(path, 2);
    // A word counts as second only when it comes right after a word whose key path draws the same
    // line. Every other outcome is listed as wrong with the word decoded instead.
    if (!best.empty() && best[0].Key == word.Key) {
      ++right;
    } else if (best.size() == 2 && best[1].Key == word.Key &&
               SameLine(*engine, ShapeKeyPath(engine->LayoutData.Keys, best[0].Key), keys)) {
      ++second;
      after += " " + word.Word + " (after " + best[0].Word + ")";
    } else {
      wrong +=
          " " + word.Word + (best.empty() ? std::string(" (none)") : " (" + best[0].Word + ")");
    }
  }
  // The wrong count is whatever is neither first nor second.
  std::printf("\n%zu most frequent words, clean strokes: %d first, %d second after a word of the "
              "same line:%s; %zu wrong:%s\n",
              frequent.size(), right, second, after.c_str(), frequent.size() - right - second,
              wrong.c_str());
  return 0;
} catch (const std::exception& e) {
  // Any exception, bad arguments and unreadable files included, ends the run with a message and
  // exit status 1.
  std::fprintf(stderr, "decoder_accuracy: %s\n", e.what());
  return 1;
}
