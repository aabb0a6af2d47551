#include "decoder/ShapeDecoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "decoder/WordFrequencies.h"
#include "text/UTF8.h"
#include "text/Unicode.h"

namespace glidra {

namespace {

// Longer lines are no words: their text would not fit the lexicon's 16-bit lengths.
constexpr size_t MaxWordBytes = 255;

// Code point -> key index, the last key of equal characters winning.
class TKeyFinder {
public:
  explicit TKeyFinder(const TGlidraLayoutDataKeys& keys) {
    for (size_t k = 0; k < keys.size(); ++k)
      Keys.emplace_back(keys[k].CodePoint, static_cast<int32_t>(k));
    std::stable_sort(Keys.begin(), Keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
  }
  int32_t Find(uint32_t cp) const {
    auto it = std::upper_bound(Keys.begin(), Keys.end(), cp,
                               [](uint32_t c, const auto& entry) { return c < entry.first; });
    if (it == Keys.begin() || (it - 1)->first != cp) return -1;
    return (it - 1)->second;
  }
  // The key path of word into path (cleared first); false when a character has no key.
  bool Path(std::string_view word, std::vector<int32_t>& path) const {
    path.clear();
    for (size_t at = 0; at < word.size();) {
      uint32_t cp = 0;
      at += static_cast<size_t>(UTF8DecodeAt(word, at, &cp));
      const int32_t k = Find(cp);
      if (k < 0) return false;
      if (path.empty() || path.back() != k) path.push_back(k);
    }
    return true;
  }

private:
  std::vector<std::pair<uint32_t, int32_t>> Keys;
};

double Distance(double x0, double y0, double x1, double y1) {
  return std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
}

// Resamples the polyline of `count` points (xs, ys) to n points spaced evenly along it, the
// first and last included. A polyline of no (or no finite) length gives n copies of its first
// point.
void ResampleEvenly(const double* xs, const double* ys, size_t count, int32_t n, double* outX,
                    double* outY) {
  double total = 0;
  for (size_t i = 1; i < count; ++i) total += Distance(xs[i - 1], ys[i - 1], xs[i], ys[i]);
  if (count < 2 || !(total > 0) || !std::isfinite(total)) {
    std::fill(outX, outX + n, xs[0]);
    std::fill(outY, outY + n, ys[0]);
    return;
  }
  size_t segment = 1; // the segment ending at point `segment`
  double segmentStart = 0;
  double segmentLength = Distance(xs[0], ys[0], xs[1], ys[1]);
  for (int32_t i = 0; i < n; ++i) {
    const double at = total * i / (n - 1);
    while (segment + 1 < count && segmentStart + segmentLength < at) {
      segmentStart += segmentLength;
      ++segment;
      segmentLength = Distance(xs[segment - 1], ys[segment - 1], xs[segment], ys[segment]);
    }
    double t = segmentLength > 0 ? (at - segmentStart) / segmentLength : 0;
    t = std::clamp(t, 0.0, 1.0);
    outX[i] = xs[segment - 1] + (xs[segment] - xs[segment - 1]) * t;
    outY[i] = ys[segment - 1] + (ys[segment] - ys[segment - 1]) * t;
  }
  outX[n - 1] = xs[count - 1];
  outY[n - 1] = ys[count - 1];
}

// Centroid and 1 / larger bounding-box side of n points (0 when they all coincide).
struct TFrame {
  double CentreX = 0;
  double CentreY = 0;
  double Scale = 0;
};

TFrame FrameOf(const double* xs, const double* ys, int32_t n) {
  TFrame f;
  double minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
  for (int32_t i = 0; i < n; ++i) {
    f.CentreX += xs[i];
    f.CentreY += ys[i];
    minX = std::min(minX, xs[i]);
    maxX = std::max(maxX, xs[i]);
    minY = std::min(minY, ys[i]);
    maxY = std::max(maxY, ys[i]);
  }
  f.CentreX /= n;
  f.CentreY /= n;
  const double side = std::max(maxX - minX, maxY - minY);
  f.Scale = side > 1e-9 ? 1 / side : 0;
  return f;
}

[[noreturn]] void ThrowTooLarge(const TShapeOptions& options) {
  throw std::length_error("Word list too large for the shape decoder: more than " +
                          std::to_string(options.MaxWords) + " words");
}

void CheckOptions(const TShapeOptions& o, double keyWidth) {
  const auto positive = [](double v) { return v > 0 && std::isfinite(v); };
  if (o.PointCount < 4 || o.PointCount > 256 || o.PointCount % 4 != 0)
    throw std::invalid_argument("PointCount must be a multiple of 4 from 4 to 256");
  if (!positive(o.ShapeScale) || !positive(o.LocationScale) || !positive(o.OffsetScale) ||
      !positive(o.PriorFloor) || !(o.EndScale >= 0) || !std::isfinite(o.EndScale) ||
      !(o.EndRadius >= 0) || !std::isfinite(o.EndRadius) || o.MaxWords < 0 ||
      !(o.LetterScaleX >= 0) || !std::isfinite(o.LetterScaleX) || !(o.LetterScaleY >= 0) ||
      !std::isfinite(o.LetterScaleY) || (o.LetterScaleX > 0) != (o.LetterScaleY > 0) ||
      o.LetterPoints < 2 || o.LetterPoints > 256 || !(o.LengthScale >= 0) ||
      !std::isfinite(o.LengthScale) || !std::isfinite(o.LengthMean) || !(o.LetterTail >= 0) ||
      !std::isfinite(o.LetterTail) || !(o.LetterEndFactor >= 0) ||
      !std::isfinite(o.LetterEndFactor))
    throw std::invalid_argument("shape decoder options out of range");
  if (!positive(keyWidth)) throw std::invalid_argument("key width must be positive");
}

} // namespace

std::vector<int32_t> ShapeKeyPath(const TGlidraLayoutDataKeys& keys, std::string_view word) {
  std::vector<int32_t> path;
  if (!TKeyFinder(keys).Path(word, path)) path.clear();
  return path;
}

TShapeDecoder::TShapeDecoder(const TGlidraLayoutDataKeys& keys, double keyWidth,
                             std::string_view wordList, std::string_view frequencies,
                             const TShapeOptions& options)
    : Settings(options), KeyWidth(keyWidth), KeyCount(static_cast<int32_t>(keys.size())) {
  CheckOptions(options, keyWidth);
  if (keys.size() > UINT16_MAX) throw std::invalid_argument("too many keys");
  double heights = 0;
  for (const TGlidraKey& key : keys) {
    KeyX.push_back(key.X / keyWidth);
    KeyY.push_back(key.Y / keyWidth);
    heights += key.Bottom - key.Top + 1;
  }
  // Keys not laid out count as square.
  if (!keys.empty() && heights > 0 && std::isfinite(heights))
    KeyAspect = heights / static_cast<double>(keys.size()) / keyWidth;
  double extent = 1;
  if (!keys.empty()) {
    const auto [minX, maxX] = std::minmax_element(KeyX.begin(), KeyX.end());
    const auto [minY, maxY] = std::minmax_element(KeyY.begin(), KeyY.end());
    extent = std::max({extent, *maxX - *minX, *maxY - *minY});
  }
  // A template point lies within `extent` of its centroid.
  Quantum = 30000 / extent;
  if (!std::isfinite(Quantum)) throw std::invalid_argument("key centres must be finite");

  // The spellings of the list and their upper-cased forms, side by side in one buffer.
  struct TSpelling {
    uint32_t Text; // in wordList
    uint32_t Key;  // in keyText
    uint16_t TextBytes;
    uint16_t KeyBytes;
    uint32_t Next = UINT32_MAX; // next spelling of the same form
    double Frequency = 0;       // this spelling's relative frequency, summed over sources
  };
  if (wordList.substr(0, 3) == "\xEF\xBB\xBF") wordList.remove_prefix(3);
  std::vector<TSpelling> spellings;
  std::string keyText;
  for (size_t start = 0; start < wordList.size();) {
    size_t end = wordList.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = wordList.size();
    const std::string_view line = wordList.substr(start, end - start);
    if (!line.empty() && line.size() <= MaxWordBytes) {
      // Every distinct word may come in a few spellings; more lines than that are refused
      // before memory grows with them.
      if (spellings.size() >= 4 * static_cast<size_t>(options.MaxWords)) ThrowTooLarge(options);
      const std::string key = UTF8UpperCase(line);
      spellings.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(keyText.size()),
                           static_cast<uint16_t>(line.size()), static_cast<uint16_t>(key.size())});
      keyText += key;
    }
    start = end + 1;
  }
  const auto textOf = [&](const TSpelling& s) { return wordList.substr(s.Text, s.TextBytes); };
  const auto keyOf = [&](const TSpelling& s) {
    return std::string_view(keyText).substr(s.Key, s.KeyBytes);
  };

  // Spellings grouped by upper-cased form, and distinct spellings by their text, each in an
  // open-addressing table: a word may come in many thousands of spellings (case variants), so
  // neither a group nor the frequency file is ever searched spelling by spelling.
  size_t slots = 1024;
  while (slots < 2 * spellings.size()) slots *= 2;
  std::vector<uint32_t> table(slots, UINT32_MAX), textTable(slots, UINT32_MAX);
  const auto slotOf = [&](std::string_view key) {
    size_t slot = std::hash<std::string_view>()(key) & (slots - 1);
    while (table[slot] != UINT32_MAX && keyOf(spellings[table[slot]]) != key)
      slot = (slot + 1) & (slots - 1);
    return slot;
  };
  const auto textSlotOf = [&](std::string_view text) {
    size_t slot = std::hash<std::string_view>()(text) & (slots - 1);
    while (textTable[slot] != UINT32_MAX && textOf(spellings[textTable[slot]]) != text)
      slot = (slot + 1) & (slots - 1);
    return slot;
  };
  std::vector<uint32_t> groups;                           // first spellings, in list order
  std::vector<uint32_t> lastOfGroup(spellings.size(), 0); // by first spelling
  for (uint32_t i = 0; i < spellings.size(); ++i) {
    // A spelling listed twice is kept once.
    const size_t textSlot = textSlotOf(textOf(spellings[i]));
    if (textTable[textSlot] != UINT32_MAX) continue;
    textTable[textSlot] = i;
    const size_t slot = slotOf(keyOf(spellings[i]));
    if (table[slot] == UINT32_MAX) {
      if (groups.size() >= static_cast<size_t>(options.MaxWords)) ThrowTooLarge(options);
      table[slot] = i;
      lastOfGroup[i] = i;
      groups.push_back(i);
      continue;
    }
    // Appended to its group's chain, which stays in list order.
    uint32_t& last = lastOfGroup[table[slot]];
    spellings[last].Next = i;
    last = i;
  }
  lastOfGroup = {};

  // Relative frequencies, summed over the sources; any spelling counts for its group, whose
  // total is kept by the group's first spelling.
  std::vector<double> groupFrequency(spellings.size(), 0);
  int32_t sources = 0;
  for (const TWordCountSection& section : ParseWordFrequencies(frequencies)) {
    if (section.Tokens == 0) continue;
    ++sources;
    const double tokens = static_cast<double>(section.Tokens);
    for (const TWordCount& c : section.Counts) {
      const uint32_t first = table[slotOf(UTF8UpperCase(c.Word))];
      if (first == UINT32_MAX) continue;
      const double f = static_cast<double>(c.Count) / tokens;
      groupFrequency[first] += f;
      if (const uint32_t s = textTable[textSlotOf(c.Word)]; s != UINT32_MAX)
        spellings[s].Frequency += f;
    }
  }
  table = {};
  textTable = {};

  // The entries: words of two or more characters that all have keys.
  struct TPlanned {
    TEntry Entry;
    uint32_t Group;
    int32_t First, Last;
  };
  const TKeyFinder finder(keys);
  std::vector<TPlanned> planned;
  std::vector<int32_t> path;
  for (const uint32_t g : groups) {
    const std::string_view key = keyOf(spellings[g]);
    const int32_t characters = UTF8Length(key);
    if (characters < 2 || characters > 255 || !finder.Path(key, path)) continue;
    TPlanned p{{}, g, path.front(), path.back()};
    for (size_t i = 1; i < path.size(); ++i) {
      const auto a = static_cast<size_t>(path[i - 1]), b = static_cast<size_t>(path[i]);
      p.Entry.Length += static_cast<float>(Distance(KeyX[a], KeyY[a], KeyX[b], KeyY[b]));
    }
    p.Entry.Characters = static_cast<uint8_t>(characters);
    p.Entry.PathKeys = static_cast<uint8_t>(path.size());
    p.Entry.PriorCost =
        sources == 0
            ? 0.0f
            : static_cast<float>(-std::log(groupFrequency[g] / sources + options.PriorFloor));
    planned.push_back(p);
  }
  // Sorted by key pair and length, so that the candidates of a pair and a length range lie
  // side by side.
  std::stable_sort(planned.begin(), planned.end(), [](const TPlanned& a, const TPlanned& b) {
    if (a.First != b.First) return a.First < b.First;
    if (a.Last != b.Last) return a.Last < b.Last;
    return a.Entry.Length < b.Entry.Length;
  });

  const int32_t n = options.PointCount;
  const auto pairs = static_cast<size_t>(KeyCount) * static_cast<size_t>(KeyCount);
  PairStart.assign(pairs + 1, 0);
  Entries.reserve(planned.size());
  Templates.resize(planned.size() * 2 * static_cast<size_t>(n));
  std::vector<double> polyX, polyY, pointX(static_cast<size_t>(n)), pointY(static_cast<size_t>(n));
  for (size_t i = 0; i < planned.size(); ++i) {
    TPlanned& p = planned[i];
    finder.Path(keyOf(spellings[p.Group]), path);
    polyX.clear();
    polyY.clear();
    for (const int32_t k : path) {
      polyX.push_back(KeyX[static_cast<size_t>(k)]);
      polyY.push_back(KeyY[static_cast<size_t>(k)]);
    }
    ResampleEvenly(polyX.data(), polyY.data(), polyX.size(), n, pointX.data(), pointY.data());
    const TFrame frame = FrameOf(pointX.data(), pointY.data(), n);
    int16_t* t = &Templates[i * 2 * static_cast<size_t>(n)];
    for (int32_t j = 0; j < n; ++j) {
      t[j] = static_cast<int16_t>(std::lround((pointX[j] - frame.CentreX) * Quantum));
      t[n + j] = static_cast<int16_t>(std::lround((pointY[j] - frame.CentreY) * Quantum));
    }
    // The typed spelling: the most frequent one, the first listed of equally frequent ones.
    uint32_t typed = p.Group;
    for (uint32_t s = p.Group; s != UINT32_MAX; s = spellings[s].Next)
      if (spellings[s].Frequency > spellings[typed].Frequency) typed = s;
    p.Entry.CentreX = static_cast<float>(frame.CentreX);
    p.Entry.CentreY = static_cast<float>(frame.CentreY);
    p.Entry.Scale = static_cast<float>(frame.Scale);
    p.Entry.Text = static_cast<uint32_t>(Texts.size());
    p.Entry.Path = static_cast<uint32_t>(Paths.size());
    for (const int32_t k : path) Paths.push_back(static_cast<uint16_t>(k));
    p.Entry.WordBytes = static_cast<uint8_t>(spellings[typed].TextBytes);
    Texts += textOf(spellings[typed]);
    Entries.push_back(p.Entry);
    ++PairStart[static_cast<size_t>(p.First) * static_cast<size_t>(KeyCount) +
                static_cast<size_t>(p.Last) + 1];
  }
  std::partial_sum(PairStart.begin(), PairStart.end(), PairStart.begin());
  Texts.shrink_to_fit();
  Paths.shrink_to_fit();
}

TShapeCandidate TShapeDecoder::Word(int32_t i) const {
  const TEntry& e = Entries.at(static_cast<size_t>(i));
  return {std::string(WordOf(e)), UTF8UpperCase(WordOf(e)), e.PriorCost};
}

bool TShapeDecoder::Better(const TRanked& a, const TRanked& b) const {
  if (a.Cost != b.Cost) return a.Cost < b.Cost;
  const TEntry& ea = Entries[a.Entry];
  const TEntry& eb = Entries[b.Entry];
  if (ea.Characters != eb.Characters) return ea.Characters < eb.Characters;
  return UTF8UpperCase(WordOf(ea)) < UTF8UpperCase(WordOf(eb));
}

std::vector<TShapeCandidate> TShapeDecoder::Decode(const TGlidraPath& path, int32_t count,
                                                   std::span<const float> priorBonus) const {
  if (priorBonus.size() != Entries.size()) priorBonus = {};
  const size_t points = std::min(static_cast<size_t>(std::max(path.Count, 0)), path.Points.size());
  if (count <= 0 || points == 0 || KeyCount == 0) return {};
  const int32_t n = Settings.PointCount;

  // The stroke in key widths, resampled, its frame, and its points relative to its centroid.
  std::vector<double> xs(points), ys(points);
  double length = 0;
  for (size_t i = 0; i < points; ++i) {
    xs[i] = path.Points[i].X / KeyWidth;
    ys[i] = path.Points[i].Y / KeyWidth;
    if (i > 0) length += Distance(xs[i - 1], ys[i - 1], xs[i], ys[i]);
  }
  std::vector<double> sx(static_cast<size_t>(n)), sy(static_cast<size_t>(n));
  ResampleEvenly(xs.data(), ys.data(), points, n, sx.data(), sy.data());
  const TFrame frame = FrameOf(sx.data(), sy.data(), n);
  // The stroke relative to its centroid, in template units, and scaled to a larger side of 1.
  std::vector<float> centred(2 * static_cast<size_t>(n)), scaled(2 * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    centred[i] = static_cast<float>((sx[i] - frame.CentreX) * Quantum);
    centred[n + i] = static_cast<float>((sy[i] - frame.CentreY) * Quantum);
    scaled[i] = static_cast<float>((sx[i] - frame.CentreX) * frame.Scale);
    scaled[n + i] = static_cast<float>((sy[i] - frame.CentreY) * frame.Scale);
  }

  // Keys within EndRadius of either end of the stroke, and the nearest key of each end.
  const auto keysNear = [&](double x, double y) {
    std::vector<int32_t> found;
    int32_t nearest = -1;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (int32_t k = 0; k < KeyCount; ++k) {
      const double d = Distance(KeyX[static_cast<size_t>(k)], KeyY[static_cast<size_t>(k)], x, y);
      if (d <= Settings.EndRadius) found.push_back(k);
      if (d < nearestDistance) {
        nearestDistance = d;
        nearest = k;
      }
    }
    if (nearest >= 0 && std::find(found.begin(), found.end(), nearest) == found.end())
      found.push_back(nearest);
    // Nearest first: the likely words come early and prune the rest sooner.
    std::stable_sort(found.begin(), found.end(), [&](int32_t a, int32_t b) {
      return Distance(KeyX[static_cast<size_t>(a)], KeyY[static_cast<size_t>(a)], x, y) <
             Distance(KeyX[static_cast<size_t>(b)], KeyY[static_cast<size_t>(b)], x, y);
    });
    return found;
  };
  const std::vector<int32_t> firstKeys = keysNear(sx[0], sy[0]);
  const std::vector<int32_t> lastKeys = keysNear(sx[n - 1], sy[n - 1]);
  // The letter channel: the stroke at LetterPoints points, and the cost of each key at each
  // of them, filled in for a key when a word first needs it.
  const bool letters = Settings.LetterScaleX > 0;
  const int32_t m = Settings.LetterPoints;
  std::vector<double> lx, ly;
  std::vector<float> keyCost, aligned;
  std::vector<uint8_t> keyDone;
  if (letters) {
    lx.resize(static_cast<size_t>(m));
    ly.resize(static_cast<size_t>(m));
    ResampleEvenly(xs.data(), ys.data(), points, m, lx.data(), ly.data());
    keyCost.resize(static_cast<size_t>(KeyCount) * static_cast<size_t>(m));
    keyDone.assign(static_cast<size_t>(KeyCount), 0);
    aligned.resize(static_cast<size_t>(m));
  }
  const double letterX = letters ? 1 / Settings.LetterScaleX : 0;
  const double letterY = letters ? 1 / (Settings.LetterScaleY * KeyAspect) : 0;
  const double tail = Settings.LetterTail;
  const double offsetY = Settings.LetterOffsetY * KeyAspect;
  const auto costsOfKey = [&](size_t k) {
    float* c = &keyCost[k * static_cast<size_t>(m)];
    if (!keyDone[k]) {
      keyDone[k] = 1;
      for (int32_t j = 0; j < m; ++j) {
        const double dx = (lx[j] - KeyX[k]) * letterX, dy = (ly[j] - KeyY[k] - offsetY) * letterY;
        const double q = std::min((dx * dx + dy * dy) / 2, 1e30);
        c[j] = static_cast<float>(tail > 0 ? tail * std::log1p(q / tail) : q);
      }
    }
    return c;
  };
  const double endFactor = Settings.LetterEndFactor;
  // The stroke's last direction, over its last EndDirectionSpan key widths: a finger that lifts
  // early or late misses the last key along it.
  double ux = 0, uy = 0;
  if (letters && Settings.LetterEndAlong > 0) {
    int32_t j = m - 1;
    double arc = 0;
    while (j > 0 && arc < 0.4) {
      arc += Distance(lx[j - 1], ly[j - 1], lx[j], ly[j]);
      --j;
    }
    const double d = Distance(lx[j], ly[j], lx[m - 1], ly[m - 1]);
    if (d > 1e-6 && std::isfinite(d)) {
      ux = (lx[m - 1] - lx[j]) / d;
      uy = (ly[m - 1] - ly[j]) / d;
    }
  }
  const double along = Settings.LetterEndAlong > 0 ? 1 / Settings.LetterEndAlong : 0;
  const auto endCost = [&](size_t k) {
    if (!(endFactor > 0)) return 0.0;
    double ex = lx[m - 1] - KeyX[k], ey = ly[m - 1] - KeyY[k] - offsetY;
    const double a = ex * ux + ey * uy; // along the last direction, scored on its own
    ex -= a * ux;
    ey -= a * uy;
    const double dx = ex * letterX / endFactor, dy = ey * letterY / endFactor;
    const double q = std::min((dx * dx + dy * dy + a * a * along * along) / 2, 1e30);
    return tail > 0 ? tail * std::log1p(q / tail) : q;
  };
  // The best monotone alignment of the word's keys to the stroke's points, the first key at the
  // first point; the last key is also scored at the last point.
  // Gives up with infinity as soon as the cost must exceed limit.
  const auto letterCost = [&](const TEntry& e, double limit) {
    const uint16_t* keys = &Paths[e.Path];
    const float* first = costsOfKey(keys[0]);
    const double end = endCost(keys[e.PathKeys - 1]);
    if (e.PathKeys == 1) return static_cast<double>(first[0]) + end;
    const auto room = static_cast<float>(std::min(limit - end, 1e30));
    std::fill(aligned.begin(), aligned.end(), first[0]);
    float* const a = aligned.data();
    for (int32_t i = 1; i < e.PathKeys; ++i) {
      const float* c = costsOfKey(keys[i]);
      float before = std::numeric_limits<float>::infinity();
      float least = before;
      for (int32_t j = 0; j < m; ++j) {
        before = std::min(before, a[j]);
        a[j] = before + c[j];
        least = std::min(least, a[j]);
      }
      // Every later key adds to one of these sums.
      if (least > room) return std::numeric_limits<double>::infinity();
    }
    return static_cast<double>(*std::min_element(a, a + m)) + end;
  };
  const double logLength = std::log(length + 1);

  // The location term warped: the least sum of squared distances over the monotone paths
  // from (0, 0) to (n - 1, n - 1) that pair stroke point i with template point j, |i - j| <=
  // band, each step advancing i, j or both (dynamic time warping).
  const int32_t band = Settings.LocationBand;
  std::vector<float> warpRows(band > 0 ? 2 * static_cast<size_t>(n) : 0);
  // Gives up with infinity as soon as the sum must exceed limit.
  const auto warped = [&](const int16_t* t, float limit) {
    constexpr float far = std::numeric_limits<float>::infinity();
    float* previous = warpRows.data();
    float* current = previous + n;
    std::fill(previous, previous + n, far);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t from = std::max(0, i - band), to = std::min(n - 1, i + band);
      if (from > 0) current[from - 1] = far;
      float least = far;
      for (int32_t j = from; j <= to; ++j) {
        const float dx = centred[i] - t[j], dy = centred[n + i] - t[n + j];
        float before = i == 0 && j == 0 ? 0 : previous[j];
        if (j > 0) before = std::min({before, previous[j - 1], current[j - 1]});
        current[j] = before + dx * dx + dy * dy;
        least = std::min(least, current[j]);
      }
      if (to + 1 < n) current[to + 1] = far;
      // Every path crosses this row: its least sum bounds theirs.
      if (least > limit) return far;
      std::swap(previous, current);
    }
    return previous[n - 1];
  };

  const double minLength = 0.5 * length - 1.5;
  const double maxLength = 1.6 * length + 1.5;

  std::vector<TRanked> best;
  best.reserve(std::min(static_cast<size_t>(count), Entries.size()) + 1);
  const float* const s = centred.data();
  const float* const sn = scaled.data();
  const size_t stride = 2 * static_cast<size_t>(n);
  for (const int32_t a : firstKeys) {
    for (const int32_t b : lastKeys) {
      const size_t pair =
          static_cast<size_t>(a) * static_cast<size_t>(KeyCount) + static_cast<size_t>(b);
      const auto from = Entries.begin() + PairStart[pair];
      const auto to = Entries.begin() + PairStart[pair + 1];
      auto it = std::lower_bound(from, to, minLength,
                                 [](const TEntry& e, double l) { return e.Length < l; });
      for (; it != to && it->Length <= maxLength; ++it) {
        const TEntry& e = *it;
        const auto index = static_cast<size_t>(it - Entries.begin());
        const double prior = e.PriorCost + (priorBonus.empty() ? 0.0f : priorBonus[index]);
        const double offset = Distance(frame.CentreX, frame.CentreY, e.CentreX, e.CentreY);
        double bound = offset / Settings.OffsetScale + Settings.PriorWeight * prior;
        if (Settings.LengthScale > 0) {
          const double z =
              (logLength - std::log(e.Length + 1.0) - Settings.LengthMean) / Settings.LengthScale;
          bound += z * z / 2;
        }
        if (best.size() == static_cast<size_t>(count) && bound > best.back().Cost) continue;

        const int16_t* t = &Templates[index * stride];
        const float scale = static_cast<float>(e.Scale / Quantum);
        float sumLocation = 0, sumShape = 0;
#pragma omp simd reduction(+ : sumLocation, sumShape)
        for (size_t i = 0; i < stride; ++i) {
          const float q = t[i];
          const float dl = s[i] - q;
          const float ds = sn[i] - scale * q;
          sumLocation += dl * dl;
          sumShape += ds * ds;
        }
        double cost = bound + std::sqrt(sumShape / n) / Settings.ShapeScale;
        if (band == 0) cost += std::sqrt(sumLocation / n) / Quantum / Settings.LocationScale;
        if (Settings.EndScale > 0) {
          const double ends =
              Distance(sx[0], sy[0], t[0] / Quantum + e.CentreX, t[n] / Quantum + e.CentreY) +
              Distance(sx[n - 1], sy[n - 1], t[n - 1] / Quantum + e.CentreX,
                       t[2 * n - 1] / Quantum + e.CentreY);
          cost += ends / 2 / Settings.EndScale;
        }
        // The costlier channels last, each only for a word that may still make the list.
        const bool full = best.size() == static_cast<size_t>(count);
        if (letters) {
          if (full && cost > best.back().Cost) continue;
          cost += letterCost(e, full ? best.back().Cost - cost + 1e-3
                                     : std::numeric_limits<double>::infinity());
        }
        if (band > 0) {
          if (full && cost > best.back().Cost) continue;
          float limit = std::numeric_limits<float>::infinity();
          if (full) {
            const double room = (best.back().Cost - cost) * Settings.LocationScale * Quantum;
            limit = static_cast<float>(room * room * n * 1.001 + 1);
          }
          const float sum = warped(t, limit);
          if (!(sum <= limit)) continue;
          cost += std::sqrt(sum / n) / Quantum / Settings.LocationScale;
        }
        const TRanked candidate{cost, static_cast<uint32_t>(index)};
        if (best.size() == static_cast<size_t>(count) && !Better(candidate, best.back())) continue;
        best.insert(
            std::upper_bound(best.begin(), best.end(), candidate,
                             [this](const TRanked& x, const TRanked& y) { return Better(x, y); }),
            candidate);
        if (best.size() > static_cast<size_t>(count)) best.pop_back();
      }
    }
  }

  std::vector<TShapeCandidate> result;
  result.reserve(best.size());
  for (const TRanked& r : best) {
    const TEntry& e = Entries[r.Entry];
    result.push_back({std::string(WordOf(e)), UTF8UpperCase(WordOf(e)), r.Cost});
  }
  return result;
}

} // namespace glidra
