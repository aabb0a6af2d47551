#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "dictionary/Dictionary.h"
#include "dictionary/MappedStreams.h"
#include "keyboard/Glidra.h"
#include "text/EditDistance.h"

namespace glidra {

// The dictionary file opened read-only for one search. Fields are read straight from the
// mapped view; every offset and length is checked against the file's size first, so a damaged
// file gives "Read error" exactly where a positioned read of the field would come up short.
class TDictionaryReader {
public:
  explicit TDictionaryReader(const std::string& fileName)
      : Stream(fileName, 0), Data(Stream.View()),
        FileSize(static_cast<int64_t>(Stream.View().size())) {}

  int32_t ReadInt(int64_t p) const {
    if (p < 0 || p > FileSize - 4) throw std::runtime_error("Read error");
    const auto* b = reinterpret_cast<const unsigned char*>(Data.data() + p);
    return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                                uint32_t{b[3]} << 24);
  }

  // A string record: a length of 0 or less is the empty string.
  std::string_view ReadString(int64_t p) const {
    const int32_t length = ReadInt(p);
    if (length <= 0) return {};
    if (length > FileSize - 4 - p) throw std::runtime_error("Read error");
    return Data.substr(static_cast<size_t>(p + 4), static_cast<size_t>(length));
  }

  int64_t EntryRecord(int32_t n, int64_t e) const { return 8 + 4 * int64_t{n} + 12 * e; }
  std::string_view Shape(int32_t n, int64_t e) const {
    return ReadString(ReadInt(EntryRecord(n, e)));
  }
  std::string_view Word(int32_t n, int64_t e) const {
    return ReadString(ReadInt(EntryRecord(n, e) + 4));
  }

private:
  TFileStreamEx Stream;
  std::string_view Data;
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
    const TLevenshteinQuery distance(query);
    std::string_view best;
    int32_t bestDistance = std::numeric_limits<int32_t>::max();

    // A node whose slots are still being walked: slots next to high of the record at p.
    struct TFrame {
      int64_t P;
      int64_t Next;
      int64_t High;
    };
    std::vector<TFrame> frames;
    // A well-formed tree is laid out in pre-order, so the walk meets its records at rising
    // offsets. Any other order means a cycle or a shared node, which would make the walk endless
    // or exponential.
    int64_t lastVisited = 0;

    auto visit = [&](int64_t p) {
      if (p <= lastVisited) throw std::runtime_error("Damaged dictionary");
      lastVisited = p;
      const int32_t wordOffset = reader.ReadInt(p);
      const int32_t childCount = reader.ReadInt(p + 4);
      const std::string_view word = reader.ReadString(wordOffset);
      if (word.empty()) return;
      const int64_t e = int64_t{distance.Distance(word)} - 1;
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

    const int32_t treeOffset = reader.ReadInt(4);
    if (treeOffset > 0) visit(treeOffset);
    while (!frames.empty()) {
      TFrame& top = frames.back();
      if (top.Next > top.High) {
        frames.pop_back();
        continue;
      }
      const int32_t child = reader.ReadInt(top.P + 8 + 4 * top.Next);
      ++top.Next;
      if (child > 0) visit(child); // may grow frames: top is not used after this
    }
    bestWord = best;
  }
  return bestWord.empty() ? std::string(query) : bestWord;
}

} // namespace glidra
