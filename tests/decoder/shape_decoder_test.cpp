#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "decoder/ShapeDecoder.h"
#include "engine/Glidra.h"
#include "tests/recognition/stroke.h"
#include "tests/testutil.h"
#include "text/Unicode.h"

using namespace glidra;
using glidra::testing::TStroke;

namespace {

std::unique_ptr<TGlidra> MakeEngine() {
  auto engine = std::make_unique<TGlidra>();
  engine->SetLayout(DefaultLayout);
  engine->LayOutKeys(905, 369);
  return engine;
}

const TGlidra& Engine() {
  static const std::unique_ptr<TGlidra> engine = MakeEngine();
  return *engine;
}

const TGlidraKey& Key(uint32_t c) {
  return Engine().LayoutData.Keys[static_cast<size_t>(Engine().KeyIndexOf(c))];
}

TShapeDecoder Decoder(std::string_view words, std::string_view frequencies = {},
                      const TShapeOptions& options = {}) {
  return TShapeDecoder(Engine().LayoutData.Keys, Engine().KeyWidth, words, frequencies, options);
}

// A stroke through the centres of the keys of an upper-cased ASCII word, as captured.
TGlidraPath Through(std::string_view word) {
  TStroke stroke(Key(static_cast<uint8_t>(word[0])).X, Key(static_cast<uint8_t>(word[0])).Y);
  for (const char c : word.substr(1))
    stroke.To(Key(static_cast<uint8_t>(c)).X, Key(static_cast<uint8_t>(c)).Y);
  return stroke.Path();
}

std::vector<std::string> Words(const std::vector<TShapeCandidate>& candidates) {
  std::vector<std::string> words;
  for (const TShapeCandidate& c : candidates) words.push_back(c.Word);
  return words;
}

// ---- The plain reference: the cost of every word, straight from its definition. ----

struct TPoint {
  double X, Y;
};

std::vector<TPoint> Resampled(const std::vector<TPoint>& line, int n) {
  std::vector<double> at{0};
  for (size_t i = 1; i < line.size(); ++i)
    at.push_back(at.back() + std::hypot(line[i].X - line[i - 1].X, line[i].Y - line[i - 1].Y));
  std::vector<TPoint> out;
  for (int i = 0; i < n; ++i) {
    const double d = at.back() * i / (n - 1);
    size_t k = 1;
    while (k + 1 < line.size() && at[k] < d) ++k;
    if (line.size() == 1 || at.back() == 0) {
      out.push_back(line[0]);
      continue;
    }
    const double span = at[k] - at[k - 1];
    const double t = span > 0 ? std::min(1.0, (d - at[k - 1]) / span) : 0;
    out.push_back({line[k - 1].X + (line[k].X - line[k - 1].X) * t,
                   line[k - 1].Y + (line[k].Y - line[k - 1].Y) * t});
  }
  return out;
}

// Moved to the centroid and scaled to a larger bounding-box side of 1.
std::vector<TPoint> Normalised(std::vector<TPoint> p) {
  double cx = 0, cy = 0, minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
  for (const TPoint& q : p) {
    cx += q.X / p.size();
    cy += q.Y / p.size();
    minX = std::min(minX, q.X), maxX = std::max(maxX, q.X);
    minY = std::min(minY, q.Y), maxY = std::max(maxY, q.Y);
  }
  const double side = std::max(maxX - minX, maxY - minY);
  for (TPoint& q : p) q = {side > 0 ? (q.X - cx) / side : 0, side > 0 ? (q.Y - cy) / side : 0};
  return p;
}

// The letter channel by trying every alignment: keys (a doubled key once) to points of the
// stroke resampled to LetterPoints, in order, the first key to the first point, plus the last
// key against the stroke's end.
double ReferenceLetterCost(const std::string& word, const std::vector<TPoint>& stroke,
                           const TShapeOptions& o) {
  const double kw = Engine().KeyWidth;
  double heights = 0;
  for (const TGlidraKey& k : Engine().LayoutData.Keys) heights += k.Bottom - k.Top + 1;
  const double kh = heights / static_cast<double>(Engine().LayoutData.Keys.size()) / kw;
  const std::vector<TPoint> p = Resampled(stroke, o.LetterPoints);
  std::string keys;
  for (const char c : word)
    if (keys.empty() || keys.back() != c) keys += c;
  const auto cost = [&](char c, const TPoint& at, double factor) {
    const double dx = (at.X - Key(static_cast<uint8_t>(c)).X / kw) / (o.LetterScaleX * factor);
    const double dy = (at.Y - Key(static_cast<uint8_t>(c)).Y / kw) / (o.LetterScaleY * kh * factor);
    const double q = (dx * dx + dy * dy) / 2;
    return o.LetterTail > 0 ? o.LetterTail * std::log(1 + q / o.LetterTail) : q;
  };
  double best = std::numeric_limits<double>::infinity();
  std::vector<size_t> at(keys.size(), 0); // the point of each key
  const auto visit = [&](auto&& self, size_t i) -> void {
    if (i == keys.size()) {
      double sum = 0;
      for (size_t k = 0; k < keys.size(); ++k) sum += cost(keys[k], p[at[k]], 1);
      best = std::min(best, sum);
      return;
    }
    for (at[i] = at[i - 1]; at[i] < p.size(); ++at[i]) self(self, i + 1);
  };
  visit(visit, 1);
  const double end = o.LetterEndFactor > 0 ? cost(keys.back(), p.back(), o.LetterEndFactor) : 0.0;
  return best + end;
}

// d_l warped: both point sets moved to their centroids, then the least sum of squared
// distances over every monotone pairing path within the band, over the number of points.
double ReferenceWarpedLocation(std::vector<TPoint> s, std::vector<TPoint> t, int band) {
  for (std::vector<TPoint>* p : {&s, &t}) {
    double cx = 0, cy = 0;
    for (const TPoint& q : *p) cx += q.X / p->size(), cy += q.Y / p->size();
    for (TPoint& q : *p) q = {q.X - cx, q.Y - cy};
  }
  const int n = static_cast<int>(s.size());
  const double far = std::numeric_limits<double>::infinity();
  std::vector<std::vector<double>> d(n, std::vector<double>(n, far));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (std::abs(i - j) > band) continue;
      double before = i == 0 && j == 0 ? 0 : far;
      if (i > 0) before = std::min(before, d[i - 1][j]);
      if (j > 0) before = std::min(before, d[i][j - 1]);
      if (i > 0 && j > 0) before = std::min(before, d[i - 1][j - 1]);
      d[i][j] = before + std::pow(s[i].X - t[j].X, 2) + std::pow(s[i].Y - t[j].Y, 2);
    }
  return std::sqrt(d[n - 1][n - 1] / n);
}

struct TReference {
  std::string Key;
  double Cost;
};

// Every word of the (upper-case ASCII) list that the candidate rules admit, with its cost; the
// prior is uniform. A repeated key is a segment of no length, which resampling passes over.
std::vector<TReference> ReferenceCosts(const std::vector<std::string>& words,
                                       const TGlidraPath& path, const TShapeOptions& o) {
  const double kw = Engine().KeyWidth;
  std::vector<TPoint> stroke;
  double length = 0;
  for (int i = 0; i < path.Count; ++i) {
    stroke.push_back({path.Points[i].X / kw, path.Points[i].Y / kw});
    if (i > 0) length += std::hypot(stroke[i].X - stroke[i - 1].X, stroke[i].Y - stroke[i - 1].Y);
  }
  const std::vector<TPoint> s = Resampled(stroke, o.PointCount);
  const auto near = [&](const TPoint& end, uint32_t c) {
    double nearest = 1e18;
    for (const TGlidraKey& k : Engine().LayoutData.Keys)
      nearest = std::min(nearest, std::hypot(k.X / kw - end.X, k.Y / kw - end.Y));
    const double d = std::hypot(Key(c).X / kw - end.X, Key(c).Y / kw - end.Y);
    return d <= o.EndRadius || d == nearest;
  };
  std::vector<TReference> costs;
  for (const std::string& word : words) {
    std::vector<TPoint> line;
    double templateLength = 0;
    for (const char c : word) {
      line.push_back({Key(static_cast<uint8_t>(c)).X / kw, Key(static_cast<uint8_t>(c)).Y / kw});
      if (line.size() > 1)
        templateLength += std::hypot(line.back().X - line[line.size() - 2].X,
                                     line.back().Y - line[line.size() - 2].Y);
    }
    if (!near(s.front(), static_cast<uint8_t>(word.front())) ||
        !near(s.back(), static_cast<uint8_t>(word.back())) || templateLength < 0.5 * length - 1.5 ||
        templateLength > 1.6 * length + 1.5)
      continue;
    const std::vector<TPoint> t = Resampled(line, o.PointCount);
    const std::vector<TPoint> sn = Normalised(s), tn = Normalised(t);
    const double n = o.PointCount;
    double shape = 0, location = 0, mx = 0, my = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      shape += (std::pow(sn[i].X - tn[i].X, 2) + std::pow(sn[i].Y - tn[i].Y, 2)) / n;
      location += (std::pow(s[i].X - t[i].X, 2) + std::pow(s[i].Y - t[i].Y, 2)) / n;
      mx += (s[i].X - t[i].X) / n;
      my += (s[i].Y - t[i].Y) / n;
    }
    const double dm = std::hypot(mx, my);
    double dl = std::sqrt(std::max(0.0, location - dm * dm));
    if (o.LocationBand > 0) dl = ReferenceWarpedLocation(s, t, o.LocationBand);
    const double de = (std::hypot(s.front().X - t.front().X, s.front().Y - t.front().Y) +
                       std::hypot(s.back().X - t.back().X, s.back().Y - t.back().Y)) /
                      2;
    double cost = std::sqrt(shape) / o.ShapeScale + dl / o.LocationScale + dm / o.OffsetScale;
    if (o.EndScale > 0) cost += de / o.EndScale;
    if (o.LengthScale > 0) {
      const double z =
          (std::log((length + 1) / (templateLength + 1)) - o.LengthMean) / o.LengthScale;
      cost += z * z / 2;
    }
    if (o.LetterScaleX > 0) cost += ReferenceLetterCost(word, stroke, o);
    costs.push_back({word, cost});
  }
  return costs;
}

TEST(ShapeDecoder, CostsAgreeWithThePlainReference) {
  const std::vector<std::string> words = {
      "DIE",  "DER",   "UND", "IST",   "NICHT", "WIR",  "MIT",   "HALLO", "HALT",  "HAL", "ALT",
      "ALTE", "ALLE",  "WIE", "SIE",   "SEI",   "DIES", "DIESE", "TASTE", "ROT",   "RAT", "TOR",
      "QW",   "QWERT", "QT",  "SEITE", "WEIL",  "WIL",  "ER",    "WER",   "WERTE", "ZU",  "UZ"};
  std::string list;
  for (const std::string& w : words) list += w + "\n";
  // 8 points keep the reference honest about resampling; every channel is on, the letter
  // channel with a normal and a heavy-tailed cost.
  for (const int points : {8, 16, 32}) {
    TShapeOptions options;
    options.PointCount = points;
    options.EndScale = 0.1;
    options.LetterPoints = points == 8 ? 7 : 12;
    options.LetterTail = points == 16 ? 0 : 2;
    options.LetterEndFactor = points == 32 ? 0 : 1.7;
    options.LocationBand = points == 8 ? 0 : points / 8;
    const TShapeDecoder decoder = Decoder(list, {}, options);
    TStroke wavy(Key('D').X + 9, Key('D').Y - 6);
    wavy.To(Key('I').X - 20, Key('I').Y + 10).To(Key('E').X + 6, Key('E').Y - 8, 300);
    TStroke jagged(Key('H').X - 12, Key('H').Y + 4);
    jagged.To(Key('A').X + 10, Key('A').Y - 12).Rest(0.3).To(Key('L').X - 20, Key('L').Y + 15);
    jagged.To(Key('T').X + 3, Key('T').Y + 2, 1500);
    for (const TGlidraPath& path : {Through("WEIL"), wavy.Path(), jagged.Path(), Through("QT")}) {
      const std::vector<TReference> reference = ReferenceCosts(words, path, options);
      const std::vector<TShapeCandidate> all = decoder.Decode(path, 1000);
      ASSERT_EQ(all.size(), reference.size()) << points;
      for (size_t i = 0; i < all.size(); ++i) {
        if (i > 0) {
          EXPECT_LE(all[i - 1].Cost, all[i].Cost);
        }
        bool found = false;
        for (const TReference& r : reference) {
          if (r.Key != all[i].Key) continue;
          found = true;
          EXPECT_NEAR(all[i].Cost, r.Cost, 0.02) << r.Key << " with " << points << " points";
        }
        EXPECT_TRUE(found) << all[i].Key;
      }
      // The best three, found with pruning, are the first three of the whole ranking.
      const std::vector<TShapeCandidate> three = decoder.Decode(path, 3);
      ASSERT_EQ(three.size(), std::min<size_t>(3, all.size()));
      for (size_t i = 0; i < three.size(); ++i) EXPECT_EQ(three[i].Key, all[i].Key);
    }
  }
}

// A stroke that starts within half a key and ends within one key of its word's first and last
// letters, in any direction, keeps the word among the candidates, however unlikely.
TEST(ShapeDecoder, CandidatesKeepTheWordOfAStrokeThatStartsAndEndsOffItsKeys) {
  const std::vector<std::string> words = {"DIE", "HALLO", "QWERTZUIOP", "MN", "AQ", "TASTATUR"};
  std::string list;
  for (const std::string& w : words) list += w + "\n";
  // Every other word is far more frequent, so that only the candidate rules can lose it.
  const TShapeDecoder decoder = Decoder(list + "XY\n", "#tokens\t100\nXY\t99\n");
  const double kw = Engine().KeyWidth, kh = Engine().KeyHeight;
  for (const std::string& word : words) {
    for (int direction = 0; direction < 8; ++direction) {
      const double angle = direction * std::acos(-1.0) / 4;
      const double cx = std::cos(angle), cy = std::sin(angle);
      const TGlidraKey& first = Key(static_cast<uint8_t>(word.front()));
      const TGlidraKey& last = Key(static_cast<uint8_t>(word.back()));
      TStroke stroke(first.X + 0.5 * kw * cx, first.Y + 0.5 * kh * cy);
      for (size_t i = 1; i + 1 < word.size(); ++i)
        stroke.To(Key(static_cast<uint8_t>(word[i])).X, Key(static_cast<uint8_t>(word[i])).Y);
      stroke.To(last.X - kw * cx, last.Y - kh * cy);
      bool found = false;
      for (const TShapeCandidate& c : decoder.Decode(stroke.Path(), 100))
        found = found || c.Key == word;
      EXPECT_TRUE(found) << word << " in direction " << direction;
    }
  }
}

TEST(ShapeDecoder, EqualCostsGoToTheShorterWordThenCodePointOrder) {
  // All four share the key path A-B; without frequencies their costs are equal.
  const TShapeDecoder decoder = Decoder("abbb\nabb\nAB\naab\n");
  EXPECT_EQ(Words(decoder.Decode(Through("AB"), 4)),
            (std::vector<std::string>{"AB", "aab", "abb", "abbb"}));
  EXPECT_EQ(Words(decoder.Decode(Through("AB"), 2)), (std::vector<std::string>{"AB", "aab"}));
}

TEST(ShapeDecoder, LexiconTakesWordsOfTwoOrMoreCharactersWithKeys) {
  const TShapeDecoder decoder =
      Decoder("\xEF\xBB\xBFKaffee\r\na\r\ncaf\xC3\xA9\n\nQQ\nKAFFEE\nKaffee\n");
  ASSERT_EQ(decoder.Size(), 2); // "a" is too short, "café" has no key for é
  std::vector<std::string> keys;
  for (int32_t i = 0; i < decoder.Size(); ++i) keys.push_back(decoder.Word(i).Key);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"KAFFEE", "QQ"}));
  // Doubled keys count once: KAFFEE is typed by the stroke K-A-F-E.
  EXPECT_EQ(Words(decoder.Decode(Through("KAFE"), 1)), (std::vector<std::string>{"Kaffee"}));
  const std::vector<int32_t> path = ShapeKeyPath(Engine().LayoutData.Keys, "KAFFEE");
  EXPECT_EQ(path, (std::vector<int32_t>{Engine().KeyIndexOf('K'), Engine().KeyIndexOf('A'),
                                        Engine().KeyIndexOf('F'), Engine().KeyIndexOf('E')}));
  EXPECT_TRUE(ShapeKeyPath(Engine().LayoutData.Keys, "CAF\xC3\x89").empty());
  // A tap on Q: QQ's template is a single point.
  EXPECT_EQ(Words(decoder.Decode(Through("Q"), 1)), (std::vector<std::string>{"QQ"}));
}

TEST(ShapeDecoder, FrequenciesAverageTheSourcesAndAnySpellingCountsForItsWord) {
  const std::string list = "Tisch\nweg\nWeg\nRad\n";
  const auto cost = [](const TShapeDecoder& d, const std::string& key) {
    for (int32_t i = 0; i < d.Size(); ++i)
      if (d.Word(i).Key == key) return d.Word(i).Cost;
    return std::numeric_limits<double>::quiet_NaN();
  };
  const auto word = [](const TShapeDecoder& d, const std::string& key) {
    for (int32_t i = 0; i < d.Size(); ++i)
      if (d.Word(i).Key == key) return d.Word(i).Word;
    return std::string();
  };
  {
    // TISCH (not a listed spelling) and Tisch count for the same word; a source of no tokens
    // is left out of the mean; RAD is never seen and gets the floor.
    const TShapeDecoder d = Decoder(list, "#tokens\t1000\nTISCH\t50\nweg\t3\nWeg\t5\n"
                                          "# a comment\n#tokens\t0\n#tokens\t100\nTisch\t1\n");
    EXPECT_NEAR(cost(d, "TISCH"), -std::log((0.05 + 0.01) / 2 + TShapeOptions{}.PriorFloor), 1e-6);
    EXPECT_NEAR(cost(d, "WEG"), -std::log((0.008 + 0) / 2 + TShapeOptions{}.PriorFloor), 1e-6);
    EXPECT_NEAR(cost(d, "RAD"), -std::log(TShapeOptions{}.PriorFloor), 1e-6);
    // The typed spelling is the list's most frequent one: "TISCH" is not in the list.
    EXPECT_EQ(word(d, "TISCH"), "Tisch");
    EXPECT_EQ(word(d, "WEG"), "Weg");
  }
  EXPECT_EQ(word(Decoder(list, "#tokens\t10\nweg\t2\nWeg\t1\n"), "WEG"), "weg");
  // Without frequencies every word costs the same, and the first listed spelling is typed.
  const TShapeDecoder uniform = Decoder(list);
  EXPECT_EQ(cost(uniform, "TISCH"), cost(uniform, "RAD"));
  EXPECT_EQ(word(uniform, "WEG"), "weg");
}

// One word in every case variant of its 18 letters (262,144 spellings, each counted): grouping
// them and finding each counted spelling takes a moment, where comparing every spelling with
// the others before it took hours.
TEST(ShapeDecoder, ManySpellingsOfOneWordBuildInLinearTime) {
  const std::string word = "abcdefghijklmnopqr";
  std::string list, frequencies = "#tokens\t1000000000\n";
  const uint32_t variants = uint32_t{1} << word.size();
  for (uint32_t mask = 0; mask < variants; ++mask) {
    std::string spelling = word;
    for (size_t k = 0; k < word.size(); ++k)
      if (mask >> k & 1) spelling[k] = static_cast<char>(spelling[k] - 'a' + 'A');
    list += spelling + "\n";
    frequencies += spelling + (mask == 12345 ? "\t2\n" : "\t1\n");
  }
  list += word + "\n"; // listed twice, kept once
  const TShapeDecoder decoder = Decoder(list, frequencies);
  ASSERT_EQ(decoder.Size(), 1);
  const TShapeCandidate entry = decoder.Word(0);
  EXPECT_EQ(entry.Key, "ABCDEFGHIJKLMNOPQR");
  EXPECT_EQ(entry.Word, "AbcDEFghijklMNopqr"); // mask 12345: the most frequent spelling
  EXPECT_NEAR(entry.Cost, -std::log((variants + 1) / 1e9 + TShapeOptions{}.PriorFloor), 1e-6);
}

TEST(ShapeDecoder, DamagedInputNeverFails) {
  const TShapeDecoder decoder = Decoder("hallo\ndie\nder\n");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  TGlidraPath bad = Through("DIE");
  EXPECT_TRUE(decoder.Decode(TGlidraPath{}, 3).empty());
  EXPECT_TRUE(decoder.Decode(bad, 0).empty());
  EXPECT_EQ(Words(decoder.Decode(bad, std::numeric_limits<int32_t>::max())),
            (std::vector<std::string>{"die"}));
  bad.Points.resize(static_cast<size_t>(bad.Count));
  bad.Count += 100; // more than there are: the points there are count
  EXPECT_EQ(Words(decoder.Decode(bad, 3)), (std::vector<std::string>{"die"}));
  bad.Count = -1;
  EXPECT_TRUE(decoder.Decode(bad, 3).empty());
  for (const double v : {nan, inf, -inf, 1e300}) {
    TGlidraPath path = Through("DIE");
    path.Points[1].X = v;
    EXPECT_NO_THROW(decoder.Decode(path, 3)) << v;
    path.Points[0].Y = v;
    EXPECT_NO_THROW(decoder.Decode(path, 3)) << v;
  }
  EXPECT_TRUE(Decoder("").Decode(Through("DIE"), 3).empty());
}

TEST(ShapeDecoder, RefusesBadOptionsAndOversizedLists) {
  const auto options = [](auto change) {
    TShapeOptions o;
    change(o);
    return o;
  };
  const TShapeOptions bad[] = {
      options([](TShapeOptions& o) { o.PointCount = 0; }),
      options([](TShapeOptions& o) { o.PointCount = 18; }),
      options([](TShapeOptions& o) { o.PointCount = 260; }),
      options([](TShapeOptions& o) { o.ShapeScale = 0; }),
      options([](TShapeOptions& o) { o.LocationScale = -1; }),
      options([](TShapeOptions& o) { o.OffsetScale = std::nan(""); }),
      options([](TShapeOptions& o) { o.EndScale = -0.1; }),
      options([](TShapeOptions& o) { o.PriorFloor = 0; }),
      options([](TShapeOptions& o) { o.LetterScaleY = 0; }), // both widths or none
      options([](TShapeOptions& o) { o.LetterPoints = 1; }),
      options([](TShapeOptions& o) { o.LetterTail = -1; }),
      options([](TShapeOptions& o) { o.LengthScale = std::nan(""); }),
  };
  for (const TShapeOptions& o : bad) EXPECT_THROW(Decoder("die\n", {}, o), std::invalid_argument);
  EXPECT_THROW(TShapeDecoder(Engine().LayoutData.Keys, 0, "die\n"), std::invalid_argument);
  const TShapeOptions small = options([](TShapeOptions& o) { o.MaxWords = 2; });
  EXPECT_NO_THROW(Decoder("die\nder\nDie\n", {}, small));
  EXPECT_THROW(Decoder("die\nder\ndas\n", {}, small), std::length_error);
  std::string repeated;
  for (int i = 0; i < 9; ++i) repeated += "die\n";
  EXPECT_THROW(Decoder(repeated, {}, small), std::length_error); // more than 4 lines a word
  EXPECT_THROW(Decoder("die\n", "die\t3\n"), std::runtime_error);
}

// Strokes drawn by hand in the 905 x 369 area over ngerman, the common words weighted by a
// small frequency file: each is off the key centres as a hand would be.
TEST(ShapeDecoder, HandDrawnStrokesOfCommonWords) {
  const std::string list = "/usr/share/dict/ngerman";
  if (!std::filesystem::exists(list)) GTEST_SKIP() << list << " is not installed";
  const std::string frequencies =
      "#tokens\t100000\ndie\t3400\nder\t2800\nund\t1800\nist\t1400\nnicht\t780\ndas\t900\n"
      "dass\t440\nwir\t300\nmit\t800\nwenn\t290\nimmer\t120\nkönnen\t290\nhallo\t5\n"
      "Straße\t30\nTastatur\t3\nalle\t230\nwill\t60\nweil\t120\n";
  const TShapeDecoder decoder = Decoder(glidra::testing::ReadFile(list), frequencies);
  struct {
    const char* Word;
    std::vector<std::pair<double, double>> Points;
  } const strokes[] = {
      {"die", {{250, 136}, {585, 75}, {238, 83}}},
      {"der", {{238, 137}, {247, 74}, {320, 84}}},
      {"und", {{516, 85}, {597, 178}, {251, 127}}},
      {"ist", {{588, 83}, {181, 127}, {376, 86}}},
      {"nicht", {{595, 181}, {584, 84}, {388, 176}, {446, 136}, {386, 83}}},
      {"das", {{247, 128}, {110, 136}, {168, 127}}},
      {"wir", {{168, 84}, {586, 74}, {322, 82}}},
      {"mit", {{656, 178}, {596, 86}, {388, 77}}},
      {"hallo", {{458, 127}, {99, 135}, {652, 127}, {667, 82}}},
      {"Straße", {{170, 136}, {386, 82}, {309, 73}, {110, 128}, {795, 31}, {250, 84}}},
      {"Tastatur",
       {{378, 84}, {108, 136}, {178, 126}, {385, 75}, {99, 130}, {379, 84}, {527, 75}, {308, 83}}},
      {"alle", {{100, 127}, {656, 136}, {236, 80}}},
      {"immer", {{596, 75}, {666, 180}, {247, 86}, {306, 77}}},
      {"können", {{584, 126}, {734, 136}, {592, 181}, {236, 75}, {598, 178}}},
      {"wenn", {{176, 75}, {240, 84}, {596, 187}}},
  };
  for (const auto& s : strokes) {
    TStroke stroke(s.Points[0].first, s.Points[0].second);
    for (size_t i = 1; i < s.Points.size(); ++i) stroke.To(s.Points[i].first, s.Points[i].second);
    const std::vector<TShapeCandidate> best = decoder.Decode(stroke.Path(), 3);
    ASSERT_FALSE(best.empty()) << s.Word;
    EXPECT_EQ(best[0].Word, s.Word) << "then " << (best.size() > 1 ? best[1].Word : "");
  }
  // dass shares the path of das, and is offered next.
  const std::vector<TShapeCandidate> das = decoder.Decode(Through("DAS"), 2);
  EXPECT_EQ(Words(das), (std::vector<std::string>{"das", "dass"}));
}

} // namespace
