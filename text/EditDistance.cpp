#include "text/EditDistance.h"

#include <algorithm>
#include <array>
#include <bit>

#include "text/UTF8.h"

namespace glidra {

namespace {

constexpr size_t MaxBitParallel = 64;

// Without the POPCNT instruction std::popcount becomes a library call; this inline form is
// cheaper than the call.
inline int PopCount(uint64_t x) {
#if defined(__POPCNT__) || !(defined(__x86_64__) || defined(__i386__))
  return std::popcount(x);
#else
  x -= (x >> 1) & 0x5555555555555555u;
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
#endif
}

inline bool IsContinuation(char b) {
  return (static_cast<uint8_t>(b) & 0xC0) == 0x80;
}

inline size_t DecodeAt(std::string_view s, size_t at, uint32_t* cp) {
  const auto b = static_cast<uint8_t>(s[at]);
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  return static_cast<size_t>(UTF8DecodeAt(s, at, cp));
}

// The character that ends just before `end`, where `end` is a character boundary of s under
// the forward rule. Stepping back to the nearest non-continuation byte is not enough on
// malformed text: a continuation byte belongs to the character of the nearest lead byte only
// when that character ends exactly at `end`; otherwise it stands alone. Leads lie at most five
// bytes back, which keeps the step constant-time on long runs of continuation bytes.
size_t CharStartBefore(std::string_view s, size_t end, uint32_t* cp) {
  const size_t last = end - 1;
  if (!IsContinuation(s[last])) {
    DecodeAt(s, last, cp);
    return last;
  }
  const size_t limit = last >= 5 ? last - 5 : 0;
  for (size_t at = last; at-- > limit;) {
    if (IsContinuation(s[at])) continue;
    uint32_t value;
    if (at + DecodeAt(s, at, &value) == end) {
      *cp = value;
      return at;
    }
    break;
  }
  *cp = 0xFFFD;
  return last;
}

// Removes the common prefix and suffix of code points. Both remaining views start and end on
// character boundaries, so decoding them on their own gives the same characters as decoding
// them inside the whole strings.
void TrimCommon(std::string_view& a, std::string_view& b) {
  size_t pa = 0, pb = 0;
  while (pa < a.size() && pb < b.size()) {
    uint32_t x, y;
    const size_t la = DecodeAt(a, pa, &x);
    const size_t lb = DecodeAt(b, pb, &y);
    if (x != y) break;
    pa += la;
    pb += lb;
  }
  a.remove_prefix(pa);
  b.remove_prefix(pb);
  size_t ea = a.size(), eb = b.size();
  while (ea > 0 && eb > 0) {
    uint32_t x, y;
    const size_t sa = CharStartBefore(a, ea, &x);
    const size_t sb = CharStartBefore(b, eb, &y);
    if (x != y) break;
    ea = sa;
    eb = sb;
  }
  a = a.substr(0, ea);
  b = b.substr(0, eb);
}

size_t CountChars(std::string_view s) {
  size_t count = 0;
  uint32_t cp;
  for (size_t at = 0; at < s.size(); at += DecodeAt(s, at, &cp)) ++count;
  return count;
}

void DecodeAll(std::string_view s, uint32_t* out) {
  for (size_t at = 0; at < s.size();) at += DecodeAt(s, at, out++);
}

// One of Myers' steps: the column of the next text character, whose pattern positions are eq.
// pv holds the column's +1 steps, nmv the complement of its -1 steps. Each step waits on the
// one before, so the time goes into the longest chain from pv to the next pv; the complements
// keep it at seven operations, the negations being taken aside from it:
//   xh | pv is sum | pv | eq, ready before xh;
//   ph = (mv | ~(xh | pv)) << 1 | 1 is ~(n << 1) with n = (xh | pv) & ~mv;
//   ~(xv | ph) is ~xv & (n << 1), and ~(ph & xv) is ~xv | (n << 1).
inline void MyersStep(uint64_t eq, uint64_t& pv, uint64_t& nmv) {
  const uint64_t nxv = nmv & ~eq;
  const uint64_t sum = (eq & pv) + pv;
  const uint64_t mh = pv & ((sum ^ pv) | eq);
  // Row 0 of the matrix grows by one per text character: the +1 that enters at the top is the
  // 0 that the shift brings into n << 1.
  const uint64_t n = (sum | (pv | eq)) & nmv;
  pv = (mh << 1) | (nxv & (n << 1));
  nmv = nxv | (n << 1);
}

// The distance once the whole text is read, from the last column: the characters read (row 0's
// value) plus the column's vertical steps, summed over the pattern's rows.
inline int32_t MyersScore(int64_t chars, uint64_t pv, uint64_t nmv, uint64_t pattern) {
  return static_cast<int32_t>(chars + PopCount(pv & pattern) - PopCount(~nmv & pattern));
}

// Bit-parallel Levenshtein distance (Myers, in Hyyrö's form for whole-string distance) of a
// pattern of m <= 64 code points against text; maskOf(cp) gives the pattern positions of cp.
// The score is not tracked row by row but read from the last column at the end.
template <typename TMaskOf> int32_t MyersDistance(size_t m, std::string_view text, TMaskOf maskOf) {
  uint64_t pv = ~uint64_t{0}, nmv = ~uint64_t{0};
  int64_t chars = 0;
  for (size_t at = 0; at < text.size(); ++chars) {
    uint32_t cp;
    at += DecodeAt(text, at, &cp);
    MyersStep(maskOf(cp), pv, nmv);
  }
  return MyersScore(chars, pv, nmv, ~uint64_t{0} >> (MaxBitParallel - m));
}

// One-row Levenshtein matrix fill; row has m + 1 entries.
int32_t RowDistance(const uint32_t* pattern, size_t m, std::string_view text, int32_t* row) {
  for (size_t c = 0; c <= m; ++c) row[c] = static_cast<int32_t>(c);
  int32_t r = 0;
  for (size_t at = 0; at < text.size();) {
    uint32_t x;
    at += DecodeAt(text, at, &x);
    int32_t diag = row[0];
    row[0] = ++r;
    for (size_t c = 1; c <= m; ++c) {
      const int32_t up = row[c];
      row[c] = x == pattern[c - 1] ? diag : 1 + std::min({diag, up, row[c - 1]});
      diag = up;
    }
  }
  return row[m];
}

struct TMaskList {
  std::array<uint32_t, MaxBitParallel> CodePoints;
  std::array<uint64_t, MaxBitParallel> Masks;
  size_t Count = 0;

  void Add(uint32_t cp, uint64_t bit) {
    for (size_t k = 0; k < Count; ++k) {
      if (CodePoints[k] == cp) {
        Masks[k] |= bit;
        return;
      }
    }
    CodePoints[Count] = cp;
    Masks[Count++] = bit;
  }
  uint64_t Find(uint32_t cp) const {
    for (size_t k = 0; k < Count; ++k)
      if (CodePoints[k] == cp) return Masks[k];
    return 0;
  }
};

// Trims a and b and orders them so that a has no more characters than b.
void Prepare(std::string_view& a, std::string_view& b, size_t& m, size_t& n) {
  TrimCommon(a, b);
  m = CountChars(a);
  n = CountChars(b);
  if (m > n) {
    std::swap(a, b);
    std::swap(m, n);
  }
}

} // namespace

int32_t LevenshteinDistance(std::string_view a, std::string_view b) {
  size_t m, n;
  Prepare(a, b, m, n);
  if (m == 0) return static_cast<int32_t>(n);
  if (m <= MaxBitParallel) {
    TMaskList masks;
    size_t k = 0;
    for (size_t at = 0; at < a.size(); ++k) {
      uint32_t cp;
      at += DecodeAt(a, at, &cp);
      masks.Add(cp, uint64_t{1} << k);
    }
    return MyersDistance(m, b, [&masks](uint32_t cp) { return masks.Find(cp); });
  }
  std::vector<uint32_t> pattern(m);
  DecodeAll(a, pattern.data());
  std::vector<int32_t> row(m + 1);
  return RowDistance(pattern.data(), m, b, row.data());
}

int32_t DamerauLevenshteinDistance(std::string_view a, std::string_view b) {
  size_t m, n;
  Prepare(a, b, m, n);
  if (m == 0) return static_cast<int32_t>(n);

  // The shorter string runs along the rows, so memory is four words per character of it.
  std::array<uint32_t, MaxBitParallel> smallPattern;
  std::array<int32_t, 3 * (MaxBitParallel + 1)> smallRows;
  std::vector<uint32_t> bigPattern;
  std::vector<int32_t> bigRows;
  uint32_t* pattern = smallPattern.data();
  int32_t* rows = smallRows.data();
  if (m > MaxBitParallel) {
    bigPattern.resize(m);
    bigRows.resize(3 * (m + 1));
    pattern = bigPattern.data();
    rows = bigRows.data();
  }
  DecodeAll(a, pattern);

  int32_t* before = rows;       // row r - 2
  int32_t* prev = rows + m + 1; // row r - 1
  int32_t* cur = prev + m + 1;  // row r
  for (size_t c = 0; c <= m; ++c) prev[c] = static_cast<int32_t>(c);
  uint32_t prevX = 0;
  int32_t r = 0;
  for (size_t at = 0; at < b.size();) {
    uint32_t x;
    at += DecodeAt(b, at, &x);
    cur[0] = ++r;
    for (size_t c = 1; c <= m; ++c) {
      const uint32_t y = pattern[c - 1];
      const int32_t cost = x == y ? 0 : 1;
      int32_t h = std::min({prev[c] + 1, cur[c - 1] + 1, prev[c - 1] + cost});
      if (r > 1 && c > 1 && x == pattern[c - 2] && prevX == y)
        h = std::min(h, before[c - 2] + cost);
      cur[c] = h;
    }
    prevX = x;
    int32_t* const recycled = before;
    before = prev;
    prev = cur;
    cur = recycled;
  }
  return prev[m];
}

TLevenshteinQuery::TLevenshteinQuery(std::string_view query) {
  for (int b = 0; b < 256; ++b)
    ByteWeights[b] = b < 0x80 ? 1 : IsContinuation(static_cast<char>(b)) ? uint64_t{1} << 32 : 0;
  Reset(query);
}

void TLevenshteinQuery::Reset(std::string_view query) {
  // Only the masks that the previous query set are cleared, so reuse costs nothing per unused
  // code point.
  for (uint32_t cp : CodePoints) {
    if (cp < 256) LowMasks[cp] = 0;
    if (cp < 0x80) ByteWeights[cp] = 1;
  }
  HighCount = 0;
  CodePoints.resize(CountChars(query));
  DecodeAll(query, CodePoints.data());
  BitParallel = !CodePoints.empty() && CodePoints.size() <= MaxBitParallel;
  if (BitParallel) {
    PatternMask = ~uint64_t{0} >> (MaxBitParallel - CodePoints.size());
    for (size_t k = 0; k < CodePoints.size(); ++k) {
      const uint32_t cp = CodePoints[k];
      const uint64_t bit = uint64_t{1} << k;
      if (cp < 256) {
        LowMasks[cp] |= bit;
        if (cp < 0x80) ByteWeights[cp] = 0;
        continue;
      }
      int32_t slot = 0;
      while (slot < HighCount && HighCodePoints[slot] != cp) ++slot;
      if (slot == HighCount) {
        HighCodePoints[HighCount++] = cp;
        HighMasks[slot] = 0;
      }
      HighMasks[slot] |= bit;
    }
  } else if (!CodePoints.empty()) {
    Row.resize(CodePoints.size() + 1);
  }
}

uint64_t TLevenshteinQuery::MaskOf(uint32_t cp) const {
  if (cp < 256) return LowMasks[cp];
  for (int32_t k = 0; k < HighCount; ++k)
    if (HighCodePoints[k] == cp) return HighMasks[k];
  return 0;
}

int32_t TLevenshteinQuery::DistanceAtMost(std::string_view word, int64_t limit) const {
  // Lower bounds first. word has at most one character per byte and at least one per byte that
  // is not a continuation byte; the distance is at least the difference of the counts.
  const int64_t m = static_cast<int64_t>(CodePoints.size());
  const int64_t bytes = static_cast<int64_t>(word.size());
  if (m - bytes > limit) return static_cast<int32_t>(m - bytes);
  if (!BitParallel) return Distance(word);
  // An ASCII character of word that the query lacks (its mask is empty) needs an edit of its
  // own. With n characters of which `missing` are such, at most min(n - missing, m) characters
  // match, so the distance is at least max(n, m) - min(n - missing, m): `missing` when n lies
  // in [m, m + missing], more outside. Both counts come from one pass without branches, which
  // beats stopping early at the first few missing characters.
  if (bytes >= int64_t{1} << 32) return Distance(word);
  uint64_t sum = 0;
  for (const char c : word) sum += ByteWeights[static_cast<uint8_t>(c)];
  const auto missing = static_cast<int64_t>(sum & 0xFFFFFFFFu);
  const auto continuations = static_cast<int64_t>(sum >> 32);
  const int64_t fewest = bytes - continuations;
  int64_t bound = missing;
  if (bytes < m)
    bound = m - bytes + missing;
  else if (fewest > m + missing)
    bound = fewest - m;
  if (bound > limit) return static_cast<int32_t>(bound);
  return Distance(word);
}

// A word read one character at a time for Myers' steps.
struct TLevenshteinQuery::TCursor {
  explicit TCursor(std::string_view word)
      : Word(word), P(reinterpret_cast<const uint8_t*>(word.data())), End(P + word.size()) {}
  bool More() const { return P < End; }
  // The characters read so far, once the word has been read whole.
  int64_t Chars() const { return static_cast<int64_t>(Word.size() - ExtraBytes); }

  std::string_view Word;
  const uint8_t* P;
  const uint8_t* End;
  size_t ExtraBytes = 0; // bytes of the word beyond the first of each character
};

// The match mask of the cursor's next character; moves the cursor past it.
inline uint64_t TLevenshteinQuery::NextMask(TCursor& c) const {
  const uint8_t b = *c.P;
  if (b < 0x80) {
    ++c.P;
    return LowMasks[b];
  }
  if ((b & 0xE0) == 0xC0 && c.End - c.P >= 2 && (c.P[1] & 0xC0) == 0x80) {
    const uint32_t cp = uint32_t{b & 0x1Fu} << 6 | (c.P[1] & 0x3Fu);
    c.P += 2;
    ++c.ExtraBytes;
    return MaskOf(cp);
  }
  uint32_t cp;
  const auto at = static_cast<size_t>(c.P - reinterpret_cast<const uint8_t*>(c.Word.data()));
  const int32_t length = UTF8DecodeAt(c.Word, at, &cp);
  c.P += length;
  c.ExtraBytes += static_cast<size_t>(length - 1);
  return MaskOf(cp);
}

// The distance once the whole word is read.
inline int32_t TLevenshteinQuery::Score(const TCursor& c, uint64_t pv, uint64_t nmv) const {
  return MyersScore(c.Chars(), pv, nmv, PatternMask);
}

void TLevenshteinQuery::DistancePair(const TLevenshteinQuery& a, std::string_view wordA,
                                     const TLevenshteinQuery& b, std::string_view wordB,
                                     int32_t& distanceA, int32_t& distanceB) {
  if (!a.BitParallel || !b.BitParallel) {
    distanceA = a.Distance(wordA);
    distanceB = b.Distance(wordB);
    return;
  }
  TCursor ca(wordA), cb(wordB);
  uint64_t pva = ~uint64_t{0}, nmva = ~uint64_t{0}, pvb = ~uint64_t{0}, nmvb = ~uint64_t{0};
  while (ca.More() && cb.More()) {
    MyersStep(a.NextMask(ca), pva, nmva);
    MyersStep(b.NextMask(cb), pvb, nmvb);
  }
  while (ca.More()) MyersStep(a.NextMask(ca), pva, nmva);
  while (cb.More()) MyersStep(b.NextMask(cb), pvb, nmvb);
  distanceA = a.Score(ca, pva, nmva);
  distanceB = b.Score(cb, pvb, nmvb);
}

int32_t TLevenshteinQuery::Distance(std::string_view word) const {
  if (!BitParallel) {
    if (CodePoints.empty()) return static_cast<int32_t>(CountChars(word));
    return RowDistance(CodePoints.data(), CodePoints.size(), word, Row.data());
  }
  // Myers' step per character of word. The score is not tracked row by row but read from the
  // last column at the end.
  TCursor c(word);
  uint64_t pv = ~uint64_t{0}, nmv = ~uint64_t{0};
  while (c.More()) MyersStep(NextMask(c), pv, nmv);
  return Score(c, pv, nmv);
}

} // namespace glidra
