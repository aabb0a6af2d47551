// Typed-word accuracy of the corner-key decoder and the whole-stroke decoder on synthetic
// strokes (StrokeSynth.h): words drawn uniformly from the word list and words drawn by
// frequency from a running text that the frequency file was not counted from, drawn by the
// first generator at several levels of via-point noise and by the human model. Also checks
// that the most frequent words come out of a clean stroke: first, or right after a word whose
// keys draw the same line (das/dass, weil/will).
//
//   decoder_accuracy --words WORDS --freq FREQ --dict DICT --text SOURCE [--count N]
//                    [--seed S] [--noises 0,0.1,0.15] [--no-human] [--human PARAMS]
//                    [--points N] [--shape-scale X] [--location-scale X] [--offset-scale X]
//                    [--end-scale X] [--letter-scale X] [--length-scale X] [--no-corner]
//                    [--strokes PREFIX] [--show-failures] [--stats]
//
// With --real STROKES ANSWERS it decodes recorded strokes instead (the format of glidra-dict
// decode; ANSWERS holds the intended upper-cased word of each stroke, one a line) and prints
// their top-1 and top-3; --text and --dict are then not needed. --stats prints the figures the
// human model is calibrated to (docs/DECODER.md), for its strokes or the recorded ones.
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

std::string ReadWholeFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + name + "\".");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TArguments {
  std::string Words = "words.txt", Freq = "wordfreq.txt", Dict = "worddict.dat", Text;
  int Count = 400;
  uint64_t Seed = 1;
  std::vector<double> Noises = {0, 0.10, 0.15};
  TShapeOptions Shape;
  bool Corner = true;
  bool ShowFailures = false;
  bool Human = true;
  bool Stats = false;
  synth::THumanOptions HumanModel;
  std::string Strokes, RealStrokes, RealAnswers;
};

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
    else if (name == "--letter-scale") {
      const double x = std::stod(value());
      a.Shape.LetterScaleY *= a.Shape.LetterScaleX > 0 ? x / a.Shape.LetterScaleX : 0;
      a.Shape.LetterScaleX = x;
    } else if (name == "--letter-scale-y")
      a.Shape.LetterScaleY = std::stod(value());
    else if (name == "--letter-points")
      a.Shape.LetterPoints = std::stoi(value());
    else if (name == "--letter-tail")
      a.Shape.LetterTail = std::stod(value());
    else if (name == "--letter-end")
      a.Shape.LetterEndFactor = std::stod(value());
    else if (name == "--letter-offset-y")
      a.Shape.LetterOffsetY = std::stod(value());
    else if (name == "--prior-weight")
      a.Shape.PriorWeight = std::stod(value());
    else if (name == "--letter-end-along")
      a.Shape.LetterEndAlong = std::stod(value());
    else if (name == "--location-band")
      a.Shape.LocationBand = std::stoi(value());
    else if (name == "--length-scale")
      a.Shape.LengthScale = std::stod(value());
    else if (name == "--length-mean")
      a.Shape.LengthMean = std::stod(value());
    else if (name == "--prior-floor")
      a.Shape.PriorFloor = std::stod(value());
    else if (name == "--end-radius")
      a.Shape.EndRadius = std::stod(value());
    else if (name == "--no-human")
      a.Human = false;
    else if (name == "--human")
      a.HumanModel = synth::ParseHumanOptions(ReadWholeFile(value()));
    else if (name == "--stats")
      a.Stats = true;
    else if (name == "--real") {
      a.RealStrokes = value();
      a.RealAnswers = value();
    } else if (name == "--no-corner")
      a.Corner = false;
    else if (name == "--show-failures")
      a.ShowFailures = true;
    else if (name == "--strokes")
      a.Strokes = value();
    else if (name == "--noises") {
      a.Noises.clear();
      const std::string list = value();
      for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        a.Noises.push_back(std::stod(list.substr(at, comma - at)));
        at = comma + 1;
      }
    } else
      throw std::runtime_error("unknown argument " + name);
  }
  if (a.Text.empty() && a.RealStrokes.empty()) throw std::runtime_error("--text SOURCE is needed");
  return a;
}

// What the keyboard types with the corner-key decoder, upper-cased: the dictionary's word for
// a string of two or more letters, else the key string.
std::string CornerText(TGlidra& engine, const std::string& keys) {
  bool isWord = true;
  for (int32_t pos = 1; pos <= static_cast<int32_t>(keys.size()) && isWord;) {
    const uint32_t c = UTF8GetCodePoint(keys, pos);
    isWord = UnicodeIsLetter(c) || UnicodeIsWhiteSpace(c);
    UTF8NextPos(keys, pos);
  }
  if (isWord && UTF8ToUTF16(keys).size() > 1) return engine.Dictionary->FindWord(keys);
  return keys;
}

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
      const double span = c.size() > 1 ? at[k] - at[k - 1] : 0;
      const double t = span > 0 ? std::min(1.0, (d - at[k - 1]) / span) : 0;
      const TPathPoint& p = c[k - 1 < c.size() ? k - 1 : 0];
      const TPathPoint& q = c[k < c.size() ? k : 0];
      out.push_back({p.X + (q.X - p.X) * t, p.Y + (q.Y - p.Y) * t, 0});
    }
    return out;
  };
  const std::vector<TPathPoint> pa = points(a), pb = points(b);
  for (size_t i = 0; i < pa.size(); ++i)
    if (std::hypot(pa[i].X - pb[i].X, pa[i].Y - pb[i].Y) > 1e-6) return false;
  return true;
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

// The figures the human model is calibrated to, gathered over strokes and their words.
class TStrokeStats {
public:
  TStrokeStats(const TGlidra& engine) : Engine(engine) {}

  void Add(const TGlidraPath& path, const std::vector<int32_t>& keys) {
    if (path.Count < 1 || keys.empty()) return;
    const double kw = Engine.KeyWidth, kh = Engine.KeyHeight;
    const std::vector<TPathPoint> c = Centres(Engine, keys);
    const TPathPoint& s = path.Points[0];
    const TPathPoint& e = path.Points[static_cast<size_t>(path.Count - 1)];
    StartX.push_back((s.X - c.front().X) / kw);
    StartY.push_back((s.Y - c.front().Y) / kh);
    EndX.push_back((e.X - c.back().X) / kw);
    EndY.push_back((e.Y - c.back().Y) / kh);
    StartInside += std::abs(StartX.back()) <= 0.5 && std::abs(StartY.back()) <= 0.5;
    EndInside += std::abs(EndX.back()) <= 0.5 && std::abs(EndY.back()) <= 0.5;
    double length = 0, ideal = 0;
    for (int32_t i = 1; i < path.Count; ++i)
      length += std::hypot(path.Points[i].X - path.Points[i - 1].X,
                           path.Points[i].Y - path.Points[i - 1].Y);
    for (size_t i = 1; i < c.size(); ++i)
      ideal += std::hypot(c[i].X - c[i - 1].X, c[i].Y - c[i - 1].Y);
    if (ideal > 0) Ratio.push_back(length / ideal);
    // The closest approach of the stroke's segments to each inner key's centre.
    for (size_t k = 1; k + 1 < c.size(); ++k) {
      double nearest = 1e300;
      for (int32_t i = 0; i < path.Count; ++i) {
        const TPathPoint& a = path.Points[static_cast<size_t>(i)];
        const TPathPoint& b = path.Points[static_cast<size_t>(std::min(i + 1, path.Count - 1))];
        const double dx = b.X - a.X, dy = b.Y - a.Y, l2 = dx * dx + dy * dy;
        const double t =
            l2 > 0 ? std::clamp(((c[k].X - a.X) * dx + (c[k].Y - a.Y) * dy) / l2, 0.0, 1.0) : 0;
        nearest = std::min(nearest, std::hypot(a.X + t * dx - c[k].X, a.Y + t * dy - c[k].Y));
      }
      Inner.push_back(nearest / kw);
    }
    Duration.push_back(e.Time - s.Time);
    PerLetter.push_back(Duration.back() / static_cast<double>(keys.size()));
    for (int32_t i = 1; i < path.Count; ++i)
      Interval.push_back(path.Points[i].Time - path.Points[i - 1].Time);
    ++Strokes;
  }

  void Print(const char* title) {
    std::printf("\n%s, %d strokes:\n", title, Strokes);
    std::printf(
        "  start inside the first key %.0f %%; x mean %+.2f sd %.2f; y mean %+.2f sd %.2f\n",
        100.0 * StartInside / Strokes, Mean(StartX), Sd(StartX), Mean(StartY), Sd(StartY));
    std::printf("  end inside the last key %.0f %%; x mean %+.2f sd %.2f (5-95%%: %+.2f to %+.2f); "
                "y mean %+.2f sd %.2f\n",
                100.0 * EndInside / Strokes, Mean(EndX), Sd(EndX), Quantile(EndX, 0.05),
                Quantile(EndX, 0.95), Mean(EndY), Sd(EndY));
    std::printf("  inner letters: closest approach median %.2f, 95th percentile %.2f\n",
                Quantile(Inner, 0.5), Quantile(Inner, 0.95));
    std::printf("  length / template length: median %.2f (5-95%%: %.2f to %.2f)\n",
                Quantile(Ratio, 0.5), Quantile(Ratio, 0.05), Quantile(Ratio, 0.95));
    std::printf("  duration median %.2f s (5-95%%: %.2f to %.2f), %.2f s per letter; points every "
                "%.0f ms median\n",
                Quantile(Duration, 0.5), Quantile(Duration, 0.05), Quantile(Duration, 0.95),
                Quantile(PerLetter, 0.5), 1000 * Quantile(Interval, 0.5));
  }

private:
  static double Mean(const std::vector<double>& v) {
    double sum = 0;
    for (const double x : v) sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
  }
  static double Sd(const std::vector<double>& v) {
    const double m = Mean(v);
    double sum = 0;
    for (const double x : v) sum += (x - m) * (x - m);
    return v.size() < 2 ? 0 : std::sqrt(sum / static_cast<double>(v.size() - 1));
  }
  static double Quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
  }

  const TGlidra& Engine;
  int Strokes = 0, StartInside = 0, EndInside = 0;
  std::vector<double> StartX, StartY, EndX, EndY, Inner, Ratio, Duration, PerLetter, Interval;
};

// Recorded strokes, in the format of glidra-dict decode.
std::vector<TGlidraPath> ReadStrokes(const std::string& name) {
  std::vector<TGlidraPath> strokes;
  const std::string text = ReadWholeFile(name);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty() || line[0] == '#') continue;
    TGlidraPath path;
    for (size_t p = 0; p < line.size();) {
      size_t q = line.find(' ', p);
      if (q == std::string::npos) q = line.size();
      TPathPoint point;
      if (std::sscanf(line.substr(p, q - p).c_str(), "%lf,%lf,%lf", &point.X, &point.Y,
                      &point.Time) != 3)
        throw std::runtime_error(name + ": bad point in \"" + line.substr(0, 40) + "\"");
      path.Points.push_back(point);
      p = q + 1;
    }
    path.Count = static_cast<int32_t>(path.Points.size());
    strokes.push_back(std::move(path));
  }
  return strokes;
}

int DecodeRecorded(const TArguments& args, const TGlidra& engine, const TShapeDecoder& shape) {
  const std::vector<TGlidraPath> strokes = ReadStrokes(args.RealStrokes);
  std::vector<std::string> answers;
  const std::string text = ReadWholeFile(args.RealAnswers);
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) answers.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  if (answers.size() != strokes.size())
    throw std::runtime_error("strokes and answers differ in number");
  int top1 = 0, top3 = 0;
  TStrokeStats stats(engine);
  for (size_t i = 0; i < strokes.size(); ++i) {
    stats.Add(strokes[i], ShapeKeyPath(engine.LayoutData.Keys, answers[i]));
    const std::vector<TShapeCandidate> best = shape.Decode(strokes[i], 3);
    const bool first = !best.empty() && best[0].Key == answers[i];
    bool inTop3 = false;
    for (const TShapeCandidate& c : best) inTop3 = inTop3 || c.Key == answers[i];
    top1 += first;
    top3 += inTop3;
    if (args.ShowFailures && !first) {
      std::printf("  %s%s ->", inTop3 ? "" : "* ", answers[i].c_str());
      for (const TShapeCandidate& c : best) std::printf(" %s (%.2f)", c.Word.c_str(), c.Cost);
      const std::vector<TShapeCandidate> more = shape.Decode(strokes[i], 200);
      size_t rank = 0;
      while (rank < more.size() && more[rank].Key != answers[i]) ++rank;
      if (rank < more.size())
        std::printf("; itself #%zu (%.2f)\n", rank + 1, more[rank].Cost);
      else
        std::printf("; itself not among the first 200\n");
    }
  }
  const double n = static_cast<double>(strokes.size());
  std::printf("| %s | %zu | %.1f %% | %.1f %% |\n", args.RealStrokes.c_str(), strokes.size(),
              100.0 * top1 / n, 100.0 * top3 / n);
  if (args.Stats) stats.Print(args.RealStrokes.c_str());
  return 0;
}

} // namespace

int main(int argc, char** argv) try {
  const TArguments args = Parse(argc, argv);
  auto engine = std::make_unique<TGlidra>();
  engine->SetLayout(DefaultLayout);
  engine->LayOutKeys(905, 369);
  engine->Dictionary->DictionaryFileName = args.Dict;
  const std::string wordList = ReadWholeFile(args.Words);
  const TShapeDecoder shape(engine->LayoutData.Keys, engine->KeyWidth, wordList,
                            ReadWholeFile(args.Freq), args.Shape);
  if (!args.RealStrokes.empty()) return DecodeRecorded(args, *engine, shape);
  std::unordered_map<std::string, int32_t> entryOf;
  for (int32_t i = 0; i < shape.Size(); ++i) entryOf.emplace(shape.Word(i).Key, i);

  // The two samples of words, as upper-cased lexicon words.
  synth::TRandom draw(args.Seed);
  std::vector<std::string> listed, running;
  for (size_t start = 0; start < wordList.size();) {
    size_t end = wordList.find_first_of("\r\n", start);
    if (end == std::string::npos) end = wordList.size();
    std::string key = UTF8UpperCase(std::string_view(wordList).substr(start, end - start));
    if (entryOf.count(key)) listed.push_back(std::move(key));
    start = end + 1;
  }
  for (const std::string& file : SourceFiles(args.Text))
    ReadTextLines(file, [&](std::string_view line) {
      ForEachWordToken(line, [&](std::string_view token) {
        std::string key = UTF8UpperCase(token);
        if (entryOf.count(key)) running.push_back(std::move(key));
      });
    });
  if (listed.empty() || running.empty()) throw std::runtime_error("no words to draw from");
  const auto sample = [&](const std::vector<std::string>& from) {
    std::vector<std::string> words;
    for (int i = 0; i < args.Count; ++i) words.push_back(from[draw.Next() % from.size()]);
    return words;
  };
  const std::vector<std::pair<std::string, std::vector<std::string>>> samples = {
      {"uniform from the list", sample(listed)}, {"by frequency from the text", sample(running)}};
  std::printf("%zu list words in the lexicon, %zu running words of the text drawn from\n\n",
              listed.size(), running.size());

  std::printf("| words | strokes | corner top-1 | shape top-1 | shape top-3 |\n");
  std::printf("|---|---|---|---|---|\n");
  // The noise levels of the first generator, then the human model (a negative level).
  std::vector<double> levels = args.Noises;
  if (args.Human) levels.push_back(-1);
  for (size_t s = 0; s < samples.size(); ++s) {
    TStrokeStats stats(*engine);
    for (const double noise : levels) {
      synth::TSynthOptions options;
      options.Noise = noise;
      std::ofstream strokes;
      if (!args.Strokes.empty()) {
        char name[64];
        std::snprintf(name, sizeof name, "-%zu-%s.txt", s,
                      noise < 0 ? "human" : std::to_string(noise).substr(0, 4).c_str());
        strokes.open(args.Strokes + name);
      }
      int corner = 0, top1 = 0, top3 = 0;
      const std::vector<std::string>& words = samples[s].second;
      for (size_t w = 0; w < words.size(); ++w) {
        // The same speeds and pauses for every noise level: only the noise differs.
        synth::TRandom random(args.Seed * 1000003 + s * 10007 + w);
        const std::vector<int32_t> keys = ShapeKeyPath(engine->LayoutData.Keys, words[w]);
        const TGlidraPath path =
            noise < 0 ? synth::SynthesiseHumanStroke(Centres(*engine, keys), engine->KeyWidth,
                                                     engine->KeyHeight, args.HumanModel, random)
                      : synth::SynthesiseStroke(Centres(*engine, keys), engine->KeyWidth, options,
                                                random);
        if (noise < 0) stats.Add(path, keys);
        if (strokes.is_open()) strokes << "# " << words[w] << "\n" << StrokeLine(path) << "\n";
        if (args.Corner) {
          const std::string typed = UTF8UpperCase(CornerText(*engine, engine->PathToKeys(path)));
          corner += typed == words[w];
        }
        const std::vector<TShapeCandidate> best = shape.Decode(path, 3);
        const bool first = !best.empty() && best[0].Key == words[w];
        bool inTop3 = false;
        for (const TShapeCandidate& c : best) inTop3 = inTop3 || c.Key == words[w];
        top1 += first;
        top3 += inTop3;
        if (args.ShowFailures && !first && noise == levels.back()) {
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
      if (args.Corner) cornerText = std::to_string(100.0 * corner / n).substr(0, 4) + " %";
      const std::string kind =
          noise < 0 ? std::string("human model") : "noise " + std::to_string(noise).substr(0, 4);
      std::printf("| %s | %s | %s | %.1f %% | %.1f %% |\n", samples[s].first.c_str(), kind.c_str(),
                  cornerText.c_str(), 100.0 * top1 / n, 100.0 * top3 / n);
    }
    if (args.Stats && args.Human) stats.Print(("human model, " + samples[s].first).c_str());
  }

  // The most frequent words of the counted text, each from a clean stroke through its keys.
  std::vector<int32_t> frequent(static_cast<size_t>(shape.Size()));
  for (int32_t i = 0; i < shape.Size(); ++i) frequent[static_cast<size_t>(i)] = i;
  std::vector<double> costs;
  for (int32_t i = 0; i < shape.Size(); ++i) costs.push_back(shape.Word(i).Cost);
  std::stable_sort(frequent.begin(), frequent.end(), [&](int32_t a, int32_t b) {
    return costs[static_cast<size_t>(a)] < costs[static_cast<size_t>(b)];
  });
  frequent.resize(std::min<size_t>(200, frequent.size()));
  synth::TSynthOptions clean;
  clean.PauseChance = 0;
  int right = 0, second = 0;
  std::string wrong, after;
  for (const int32_t i : frequent) {
    const TShapeCandidate word = shape.Word(i);
    const std::vector<int32_t> keys = ShapeKeyPath(engine->LayoutData.Keys, word.Key);
    synth::TRandom random(args.Seed + static_cast<uint64_t>(i));
    const TGlidraPath path =
        synth::SynthesiseStroke(Centres(*engine, keys), engine->KeyWidth, clean, random);
    const std::vector<TShapeCandidate> best = shape.Decode(path, 2);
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
  std::printf("\n%zu most frequent words, clean strokes: %d first, %d second after a word of the "
              "same line:%s; %zu wrong:%s\n",
              frequent.size(), right, second, after.c_str(), frequent.size() - right - second,
              wrong.c_str());
  return 0;
} catch (const std::exception& e) {
  std::fprintf(stderr, "decoder_accuracy: %s\n", e.what());
  return 1;
}
