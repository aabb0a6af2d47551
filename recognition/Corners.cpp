#include "recognition/Corners.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "recognition/Path.h"

namespace glidra {

namespace {

constexpr double PauseSeconds = 0.25;

using TCorners = std::vector<int32_t>;

// IsLine with the path length kept from the previous call. PathLength adds its distances front
// to back, so the length for (From, To) extended by the steps up to a later To is bit for bit
// the length PathLength would give; removal chains, which keep From and advance To, stay linear.
class TLineTest {
public:
  explicit TLineTest(const TPoints& points) : P(points) {}

  bool IsLine(int32_t from, int32_t to, double ratio) {
    if (from != From || to < To) {
      From = from;
      To = from;
      Length = 0;
    }
    for (; To < to; ++To) {
      Length += PointDistance(P[static_cast<size_t>(To)], P[static_cast<size_t>(To) + 1]);
    }
    if (Length <= 1e-18) return false;
    return PointDistance(P[static_cast<size_t>(from)], P[static_cast<size_t>(to)]) / Length > ratio;
  }

private:
  const TPoints& P;
  int32_t From = -1;
  int32_t To = -1;
  double Length = 0;
};

std::vector<double> ComputeStraws(const TPoints& P) {
  const int32_t n = static_cast<int32_t>(P.size());
  std::vector<double> straws(P.size(), 0.0);
  auto at = [&](int32_t i) -> const TPathPoint& { return P[static_cast<size_t>(i)]; };
  auto straw = [&](int32_t i) -> double& { return straws[static_cast<size_t>(i)]; };
  // Near the ends the full window of six spacings does not exist; the chord over the window
  // that does is scaled up to six spacings.
  if (n >= 5) straw(1) = PointDistance(at(0), at(4)) * 1.5;
  if (n >= 6) straw(2) = PointDistance(at(0), at(5)) * 1.2;
  if (n >= 5) straw(n - 2) = PointDistance(at(n - 1), at(n - 5)) * 1.5;
  if (n >= 6) straw(n - 3) = PointDistance(at(n - 1), at(n - 6)) * 1.2;
  for (int32_t i = 3; i <= n - 4; ++i) straw(i) = PointDistance(at(i - 3), at(i + 3));
  return straws;
}

std::vector<double> ComputeTimeGaps(const TPoints& P) {
  const int32_t n = static_cast<int32_t>(P.size());
  std::vector<double> gaps(P.size(), 0.0);
  auto step = [&](int32_t i) {
    return std::abs(P[static_cast<size_t>(i)].Time - P[static_cast<size_t>(i) - 1].Time);
  };
  if (n >= 2) gaps[0] = step(1);
  // Ends at n - 5: the last three samples before the end keep a gap of 0.
  for (int32_t i = 1; i <= n - 5; ++i)
    gaps[static_cast<size_t>(i)] = std::max(step(i + 1), step(i));
  if (n >= 2) gaps[static_cast<size_t>(n) - 1] = step(n - 1);
  return gaps;
}

TCorners StrawCorners(const std::vector<double>& straws, double threshold) {
  const size_t n = straws.size();
  TCorners corners{0};
  size_t i = 1;
  while (i + 1 < n) {
    if (!(straws[i] < threshold)) {
      ++i;
      continue;
    }
    size_t best = i;
    size_t j = i;
    for (; j < n && straws[j] < threshold; ++j) {
      if (straws[j] < straws[best]) best = j;
    }
    corners.push_back(static_cast<int32_t>(best));
    i = j + 1;
  }
  corners.push_back(static_cast<int32_t>(n) - 1);
  return corners;
}

void AddPauseCorners(TCorners& corners, const std::vector<double>& gaps) {
  const auto found = static_cast<std::ptrdiff_t>(corners.size());
  for (size_t k = 0; k < gaps.size(); ++k) {
    if (gaps[k] > PauseSeconds &&
        !std::binary_search(corners.begin(), corners.begin() + found, static_cast<int32_t>(k))) {
      corners.push_back(static_cast<int32_t>(k));
    }
  }
  if (static_cast<std::ptrdiff_t>(corners.size()) != found)
    std::sort(corners.begin(), corners.end());
}

// One splitting pass, building the new list instead of inserting into the old one. After an
// insertion the pair examined next is (t, b), so a pair may be split several times in one pass.
bool SplittingPass(TCorners& corners, const std::vector<double>& straws, TLineTest& line) {
  if (corners.empty()) return false;
  TCorners out;
  out.reserve(corners.size() * 2);
  out.push_back(corners[0]);
  bool inserted = false;
  for (size_t k = 1; k < corners.size(); ++k) {
    const int32_t b = corners[k];
    for (;;) {
      const int32_t a = out.back();
      if (line.IsLine(a, b, 0.95)) break;
      const int32_t t = HalfwayCorner(straws, a, b);
      if (!(a < t && t < b)) break;
      out.push_back(t);
      inserted = true;
    }
    out.push_back(b);
  }
  corners = std::move(out);
  return inserted;
}

// One collinearity pass. A removed corner's right neighbour is tested against the same left
// neighbour, which is the last corner kept.
template <typename TRatio>
void CollinearityPass(TCorners& corners, const std::vector<double>& gaps, TLineTest& line,
                      TRatio ratio) {
  if (corners.size() < 3) return;
  TCorners out;
  out.reserve(corners.size());
  out.push_back(corners[0]);
  for (size_t i = 1; i + 1 < corners.size(); ++i) {
    const int32_t a = out.back();
    const int32_t c = corners[i];
    const int32_t b = corners[i + 1];
    const bool paused = !(gaps[static_cast<size_t>(c)] < PauseSeconds);
    if (paused || !line.IsLine(a, b, ratio(a, b))) out.push_back(c);
  }
  out.push_back(corners.back());
  corners = std::move(out);
}

void MergingPass(TCorners& corners, const TPoints& P, const std::vector<double>& straws,
                 const TGlidraLayoutDataKeys& keys) {
  if (corners.empty()) return;
  TCorners out{corners[0]};
  for (size_t i = 1; i < corners.size(); ++i) {
    const int32_t a = out.back();
    const int32_t b = corners[i];
    const TPathPoint& pa = P[static_cast<size_t>(a)];
    const TPathPoint& pb = P[static_cast<size_t>(b)];
    const int32_t keyA = KeyAt(keys, pa.X, pa.Y);
    const bool sameKey = keyA != -1 && keyA == KeyAt(keys, pb.X, pb.Y);
    if (PointDistance(pa, pb) < 3 || sameKey) {
      // Equal straws keep the later sample, so the ends (straw 0) win over their neighbours.
      out.back() = straws[static_cast<size_t>(a)] < straws[static_cast<size_t>(b)] ? a : b;
    } else {
      out.push_back(b);
    }
  }
  corners = std::move(out);
}

} // namespace

double Mean(std::span<const double> values) {
  if (values.empty()) return 0;
  double sum = 0;
  for (const double v : values) sum += v;
  return sum / static_cast<double>(values.size());
}

int32_t HalfwayCorner(std::span<const double> straws, int32_t a, int32_t b) {
  const int32_t q = (b - a) / 4;
  const int32_t first = a + q;
  const int32_t last = b - q - 1;
  if (first > last) return 0;
  int32_t best = first;
  for (int32_t k = first + 1; k <= last; ++k) {
    if (straws[static_cast<size_t>(k)] < straws[static_cast<size_t>(best)]) best = k;
  }
  return best;
}

TPoints FindCorners(std::span<const TPathPoint> points, const TGlidraLayoutDataKeys& keys) {
  if (points.empty()) return {};
  const TPoints P = Resampled(points, ResampleSpacing(points));

  const std::vector<double> straws = ComputeStraws(P);
  const std::vector<double> gaps = ComputeTimeGaps(P);
  const double threshold = Mean(straws) * 0.95;

  TCorners corners = StrawCorners(straws, threshold);
  AddPauseCorners(corners, gaps);

  TLineTest line(P);
  while (SplittingPass(corners, straws, line)) {
  }
  CollinearityPass(corners, gaps, line, [](int32_t, int32_t) { return 0.985; });
  CollinearityPass(corners, gaps, line,
                   [](int32_t a, int32_t b) { return std::abs(b - a) < 10 ? 0.974 : 0.98; });
  CollinearityPass(corners, gaps, line, [](int32_t, int32_t) { return 0.95; });
  MergingPass(corners, P, straws, keys);

  TPoints result;
  result.reserve(corners.size());
  for (const int32_t c : corners) result.push_back(P[static_cast<size_t>(c)]);
  return result;
}

} // namespace glidra
