#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "dictionary/Dictionary.h"
#include "dictionary/MappedStreams.h"
#include "dictionary/Prefetch.h"
#include "keyboard/Glidra.h"
#include "text/EditDistance.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace glidra {

namespace {

int32_t LoadInt(const char* p) {
  uint32_t value;
  std::memcpy(&value, p, 4);
  if constexpr (std::endian::native == std::endian::big)
    value = (value >> 24) | (value >> 8 & 0xFF00u) | (value << 8 & 0xFF0000u) | (value << 24);
  return static_cast<int32_t>(value);
}

} // namespace

// The dictionary file opened read-only for one search. Fields are read straight from the
// mapped view; every offset and length is checked against the file's size first, so a damaged
// file gives "Read error" exactly where a positioned read of the field would come up short.
class TDictionaryReader {
public:
  explicit TDictionaryReader(const std::string& fileName)
      : Stream(fileName, 0), Bytes(Stream.View()),
        FileSize(static_cast<int64_t>(Stream.View().size())) {}

  int32_t ReadInt(int64_t p) const {
    if (p < 0 || p > FileSize - 4) throw std::runtime_error("Read error");
    return LoadInt(Bytes.data() + p);
  }

  // A string record: a length of 0 or less is the empty string.
  std::string_view ReadString(int64_t p) const {
    const int32_t length = ReadInt(p);
    if (length <= 0) return {};
    if (length > FileSize - 4 - p) throw std::runtime_error("Read error");
    return Bytes.substr(static_cast<size_t>(p + 4), static_cast<size_t>(length));
  }

  std::string_view View() const { return Bytes; }
  void Prefault(int64_t offset, int64_t length) const { Stream.Prefault(offset, length); }

  int64_t EntryRecord(int32_t n, int64_t e) const { return 8 + 4 * int64_t{n} + 12 * e; }
  std::string_view Shape(int32_t n, int64_t e) const {
    return ReadString(ReadInt(EntryRecord(n, e)));
  }
  std::string_view Word(int32_t n, int64_t e) const {
    return ReadString(ReadInt(EntryRecord(n, e) + 4));
  }

private:
  TFileStreamEx Stream;
  std::string_view Bytes;
  int64_t FileSize;
};

namespace {

constexpr int32_t NoMatch = -1;

// The binary search shared by the word index and the entry table: the position whose text
// equals key, or NoMatch. textAt(k) reads the text at position k.
template <typename TTextAt> int64_t BinarySearch(int32_t n, std::string_view key, TTextAt textAt) {
  int64_t lo = 0, hi = int64_t{n} - 1;
  while (hi >= lo) {
    if (hi == lo) return textAt(lo) == key ? lo : NoMatch;
    if (hi == lo + 1) {
      if (textAt(lo) == key) return lo;
      return textAt(hi) == key ? hi : NoMatch;
    }
    const int64_t mid = (lo + hi) / 2;
    const int c = textAt(mid).compare(key);
    if (c == 0) return mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return NoMatch;
}

// The first slot from next to high (all inside the file) that holds a child, or high + 1.
int64_t NextChild(const char* slots, int64_t next, int64_t high) {
  int64_t k = next;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  for (; k + 3 <= high; k += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + 4 * k));
    const int positive = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(v, zero)));
    if (positive != 0) return k + std::countr_zero(static_cast<unsigned>(positive));
  }
#endif
  for (; k <= high; ++k)
    if (LoadInt(slots + 4 * k) > 0) return k;
  return k;
}

bool HasDigit(std::string_view s) {
  for (char c : s)
    if (c >= '0' && c <= '9') return true;
  return false;
}

} // namespace

std::string TGlidraDictionary::FindWord(std::string_view text) {
  // A character whose first byte is <= 0x20 is that single byte (lead and continuation bytes of
  // longer characters are all >= 0x80), so splitting bytes splits characters.
  std::string output;
  size_t start = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    if (static_cast<unsigned char>(text[at]) > 0x20) continue;
    output += LookupToken(text.substr(start, at - start));
    output += text[at];
    start = at + 1;
  }
  output += LookupToken(text.substr(start));
  return output;
}

std::string TGlidraDictionary::LookupToken(std::string_view token) {
  if (HasDigit(token)) return std::string(token);
  for (const std::string& s : ExtraWords)
    if (s == token || Engine->WordToShape(s) == token) return s;
  if (FindWordIndex(token) >= 0) return std::string(token);
  if (std::string word = FindByShape(token); !word.empty()) return word;

  std::string candidate(token);
  int32_t best = std::numeric_limits<int32_t>::max();
  for (const std::string& s : ExtraWords) {
    const int32_t d = DamerauLevenshteinDistance(s, token);
    if (d <= best) {
      best = d;
      candidate = s;
    }
  }
  std::string t = SearchTree(token, 3);
  if (DamerauLevenshteinDistance(t, token) <= best) return t;
  return candidate;
}

int32_t TGlidraDictionary::FindWordIndex(std::string_view key) {
  const TDictionaryReader reader(DictionaryFileName);
  const int32_t n = reader.ReadInt(0);
  return static_cast<int32_t>(
      BinarySearch(n, key, [&](int64_t k) { return reader.Word(n, reader.ReadInt(8 + 4 * k)); }));
}

std::string TGlidraDictionary::FindByShape(std::string_view key) {
  const TDictionaryReader reader(DictionaryFileName);
  const int32_t n = reader.ReadInt(0);
  const int64_t e = BinarySearch(n, key, [&](int64_t k) { return reader.Shape(n, k); });
  return e == NoMatch ? std::string()
                      : ShortestWordOfShape(reader, n, key, static_cast<int32_t>(e));
}

std::string TGlidraDictionary::ShortestWordOfShape(const TDictionaryReader& reader, int32_t n,
                                                   std::string_view key, int32_t entry) {
  int32_t first = entry;
  while (first > 0 && reader.Shape(n, first - 1) == key) --first;
  int32_t last = entry;
  while (last + 1 < n && reader.Shape(n, last + 1) == key) ++last;
  std::string_view result = reader.Word(n, first);
  for (int32_t j = first + 1; j <= last; ++j) {
    const std::string_view x = reader.Word(n, j);
    if (x.size() <= result.size()) result = x;
  }
  return std::string(result);
}

std::string TGlidraDictionary::SearchTree(std::string_view query, int32_t tolerance) {
  std::string bestWord;
  {
    const TDictionaryReader reader(DictionaryFileName);
    const std::string_view data = reader.View();
    const int64_t size = static_cast<int64_t>(data.size());
    const char* const bytes = data.data();
    const auto intAt = [bytes](int64_t p) { return LoadInt(bytes + p); };
    const int32_t treeOffset = reader.ReadInt(4);
    // The walk reads most of the strings and node records, scattered over the file: mapping
    // them in one call is far cheaper than a page fault for each.
    if (treeOffset > 0) {
      const int64_t n = reader.ReadInt(0);
      const int64_t strings = n >= 0 ? 8 + 16 * n : 0;
      reader.Prefault(strings, size - strings);
    }

    const TLevenshteinQuery distance(query);
    std::string_view best;
    int32_t bestDistance = std::numeric_limits<int32_t>::max();

    // A node whose slots are still being walked: slots Next to High of the record at P.
    struct TFrame {
      int64_t P;
      int64_t Next;
      int64_t High;
    };
    std::vector<TFrame> frames;
    frames.reserve(64);
    // A well-formed tree is laid out in pre-order, so the walk meets its records at rising
    // offsets. Any other order means a cycle or a shared node, which would make the walk endless
    // or exponential.
    int64_t lastVisited = 0;

    // The node records that follow the one being visited are mostly the next ones visited: their
    // words are fetched into the cache a few records ahead, so that the cache misses of the
    // scattered words overlap instead of stalling one by one.
    constexpr int PrefetchAhead = 12;
    int64_t ahead = 0;  // the next record whose word has not been fetched
    int aheadCount = 0; // records fetched ahead of the one being visited
    const auto prefetchTo = [&](int64_t p) {
      if (ahead <= p) {
        ahead = p;
        aheadCount = -1;
      }
      for (; aheadCount < PrefetchAhead; ++aheadCount) {
        if (ahead < 0 || ahead > size - 8) return;
        const int64_t wordOffset = intAt(ahead);
        const int64_t childCount = intAt(ahead + 4);
        if (wordOffset >= 0 && wordOffset < size) Prefetch(bytes + wordOffset);
        ahead += 8 + 4 * std::max<int64_t>(childCount, 0);
      }
    };

    const auto visit = [&](int64_t p) {
      if (p <= lastVisited) throw std::runtime_error("Damaged dictionary");
      lastVisited = p;
      if (p > size - 8) throw std::runtime_error("Read error");
      --aheadCount;
      prefetchTo(p);
      const int64_t wordOffset = intAt(p);
      const int32_t childCount = intAt(p + 4);
      const std::string_view word = reader.ReadString(wordOffset);
      if (word.empty()) return;
      // A node without children matters only when it beats the best so far, which the lengths
      // alone rule out for most words once a near word has been found.
      const int64_t e =
          int64_t{childCount > 0 ? distance.Distance(word)
                                 : distance.DistanceAtMost(word, int64_t{bestDistance} + 1)} -
          1;
      if (e < 0) return;
      if (e <= bestDistance && best != query) {
        bestDistance = static_cast<int32_t>(e);
        best = word;
      }
      // A negative count leaves only slot -1, which is the count field itself and so never
      // names a child.
      if (childCount <= 0) return;
      // Children at distances e - g to e + g (slot k holds distance k + 1): the window is
      // centred one below the node's distance and widens with it.
      const int64_t g = e / 2 + tolerance;
      const int64_t low = std::min<int64_t>(std::max<int64_t>(e - g - 1, 0), childCount - 1);
      const int64_t high = std::min<int64_t>(std::max<int64_t>(e + g - 1, 0), childCount - 1);
      if (low <= high) frames.push_back({p, low, high});
    };

    if (treeOffset > 0) visit(treeOffset);
    while (!frames.empty()) {
      TFrame& top = frames.back();
      // The next occupied slot of the window; empty slots are the common case.
      int32_t child = 0;
      if (top.P + 8 + 4 * top.High <= size - 4) {
        const int64_t k = NextChild(bytes + top.P + 8, top.Next, top.High);
        top.Next = k + 1;
        if (k <= top.High) child = intAt(top.P + 8 + 4 * k);
      } else {
        // The window runs past the end of the file: the slot outside it is an error only when
        // the walk gets there.
        while (top.Next <= top.High) {
          const int64_t slot = top.P + 8 + 4 * top.Next++;
          if (slot > size - 4) throw std::runtime_error("Read error");
          child = intAt(slot);
          if (child > 0) break;
        }
      }
      if (child > 0)
        visit(child); // may grow frames: top is not used after this
      else
        frames.pop_back();
    }
    bestWord = best;
  }
  return bestWord.empty() ? std::string(query) : bestWord;
}

} // namespace glidra
