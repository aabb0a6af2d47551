#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "dictionary/Dictionary.h"
#include "dictionary/DictionaryFormat.h"
#include "dictionary/Errors.h"
#include "dictionary/MappedStreams.h"
#include "dictionary/Prefetch.h"
#include "dictionary/RunBeside.h"
#include "text/EditDistance.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace glidra {

namespace {

using worddict::DecodeInt32;

[[noreturn]] void ThrowReadError() {
  throw TDamagedError("Read error");
}

// The dictionary file opened read-only for one search. Fields are read straight from the
// mapped view; every offset and length is checked against the file's size first, so a damaged
// file gives "Read error" exactly where a positioned read of the field would come up short.
class TDictionaryReader {
public:
  explicit TDictionaryReader(const std::string& fileName)
      : Stream(fileName, 0), Bytes(Stream.View()),
        FileSize(static_cast<int64_t>(Stream.View().size())) {}

  int32_t ReadInt(int64_t p) const {
    if (p < 0 || p > FileSize - 4) ThrowReadError();
    return DecodeInt32(Bytes.data() + p);
  }

  // A string record: a length of 0 or less is the empty string.
  std::string_view ReadString(int64_t p) const {
    const int32_t length = ReadInt(p);
    if (length <= 0) return {};
    if (length > FileSize - 4 - p) ThrowReadError();
    return Bytes.substr(static_cast<size_t>(p + 4), static_cast<size_t>(length));
  }

  std::string_view View() const { return Bytes; }

  std::string_view Shape(int32_t n, int64_t e) const {
    return ReadString(ReadInt(worddict::EntryRecordAt(n, e)));
  }
  std::string_view Word(int32_t n, int64_t e) const {
    return ReadString(ReadInt(worddict::EntryRecordAt(n, e) + 4));
  }

  // What read(reader) gives, once it is sure that no byte it read came from past the end the
  // file was cut to under the view (another program writing it in place): then, as whatever
  // read went wrong, "Read error".
  template <typename TRead> auto Checked(TRead read) const {
    try {
      auto result = read(*this);
      if (!Stream.ViewIntact()) ThrowReadError();
      return result;
    } catch (const TDamagedError&) {
      if (!Stream.ViewIntact()) ThrowReadError();
      throw;
    }
  }

private:
  TFileStreamEx Stream;
  std::string_view Bytes;
  int64_t FileSize;
};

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

// The slots from first to first + 63 at most, and to last at most (all inside the file), that
// hold a child: bit k for slot first + k.
uint64_t ChildSlots(const char* slots, int64_t first, int64_t last) {
  const int64_t end = std::min(last, first + 63);
  uint64_t found = 0;
  int64_t k = first;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  for (; k + 3 <= end; k += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(slots + 4 * k));
    const auto positive =
        static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(v, zero))));
    found |= positive << (k - first);
  }
#endif
  for (; k <= end; ++k)
    if (DecodeInt32(slots + 4 * k) > 0) found |= uint64_t{1} << (k - first);
  return found;
}

// The node a stretch of the tree search takes: the last one at the smallest distance, where
// Distance is the node's edit distance from the query less one. A word equal to the query is
// at distance 0 and never taken, so Word is empty exactly when no node was taken.
struct TBest {
  int32_t Distance = std::numeric_limits<int32_t>::max();
  std::string_view Word;

  // Continues with what a later stretch took: of equally near nodes the later one stands.
  void Then(const TBest& later) {
    if (!later.Word.empty() && later.Distance <= Distance) *this = later;
  }
};

// The search's walk over subtrees of the dictionary tree, in pre-order, reading the mapped
// file directly. One object belongs to one thread.
class TTreeWalk {
public:
  // Slots Low to High of the record at P: the children that the search looks into. The walk
  // reads them up to 64 at a time: Found holds the children among those read and not yet
  // visited, bit k for slot Base + k, and Low moves on to the first slot not read.
  struct TWindow {
    int64_t P;
    int64_t Low;
    int64_t High;
    uint64_t Found = 0;
    int64_t Base = 0;
  };
  // What a visit found: the node itself as a candidate (Word empty when it is none) and
  // whether it has a window of children to walk.
  struct TVisit {
    TBest Node;
    bool HasWindow = false;
    TWindow Window{};
  };

  TTreeWalk(const TDictionaryReader& reader, std::string_view query, int32_t tolerance)
      : Reader(reader), Bytes(reader.View().data()),
        Size(static_cast<int64_t>(reader.View().size())), Distance(query),
        EmptyQuery(query.empty()), Tolerance(tolerance) {
    Frames.reserve(64);
  }

  // Visits the node at p and takes it when it is at least as near as the best so far.
  TVisit Visit(int64_t p) {
    // A well-formed tree is laid out in pre-order, so the walk meets its records at rising
    // offsets. Any other order means a cycle or a shared node, which would make the walk
    // endless or exponential.
    if (p <= LastVisited) throw TDamagedError("Damaged dictionary");
    LastVisited = p;
    if (p > Size - worddict::NodeHeaderBytes) ThrowReadError();
    --AheadCount;
    PrefetchTo(p);
    TVisit visit;
    const int32_t childCount = IntAt(p + 4);
    const std::string_view word = Reader.ReadString(IntAt(p));
    if (word.empty()) return visit;
    // A node without children matters only when it beats the best so far, which the lengths
    // alone rule out for most words once a near word has been found.
    const int64_t limit = int64_t{std::min(Best.Distance, Bound)} + 1;
    const int64_t e =
        int64_t{childCount > 0 ? Distance.Distance(word) : Distance.DistanceAtMost(word, limit)} -
        1;
    if (e < 0) return visit;
    // An empty query takes no node, and so is given back; its walk still checks the file.
    if (!EmptyQuery) {
      visit.Node = {static_cast<int32_t>(e), word};
      Best.Then(visit.Node);
    }
    // A negative count leaves only slot -1, which is the count field itself and so never
    // names a child.
    if (childCount <= 0) return visit;
    // Children at distances e - g to e + g (slot k holds distance k + 1): the window is
    // centred one below the node's distance and widens with it.
    const int64_t g = e / 2 + Tolerance;
    const int64_t low = std::min<int64_t>(std::max<int64_t>(e - g - 1, 0), childCount - 1);
    const int64_t high = std::min<int64_t>(std::max<int64_t>(e + g - 1, 0), childCount - 1);
    visit.HasWindow = low <= high;
    visit.Window = {p, low, high};
    return visit;
  }

  // Makes the walk start afresh at the record at p, keeping its Bound.
  void Restart(int64_t p) {
    Best = {};
    LastVisited = p - 1;
    Ahead = 0;
    AheadCount = 0;
  }

  // Walks the subtree whose root record is at p.
  void Walk(int64_t p) {
    if (const TVisit root = Visit(p); root.HasWindow) Frames.push_back(root.Window);
    while (!Frames.empty()) {
      TWindow& top = Frames.back();
      // The next occupied slot of the window; empty slots are the common case.
      int32_t child = 0;
      if (top.Found == 0 && top.Low <= top.High &&
          worddict::ChildSlotAt(top.P, top.High) <= Size - 4) {
        top.Found = ChildSlots(Bytes + worddict::ChildSlotAt(top.P, 0), top.Low, top.High);
        top.Base = top.Low;
        top.Low = std::min(top.High, top.Low + 63) + 1;
      }
      if (top.Found != 0) {
        const int64_t k = top.Base + std::countr_zero(top.Found);
        top.Found &= top.Found - 1;
        child = IntAt(worddict::ChildSlotAt(top.P, k));
      } else {
        // The window is done, or runs past the end of the file: then it is read slot by slot,
        // and the slot outside the file is an error only when the walk gets there.
        while (top.Low <= top.High) {
          const int64_t slot = worddict::ChildSlotAt(top.P, top.Low++);
          if (slot > Size - 4) ThrowReadError();
          child = IntAt(slot);
          if (child > 0) break;
        }
      }
      if (child <= 0) {
        Frames.pop_back();
        continue;
      }
      // May grow Frames: top is not used after this.
      if (const TVisit visit = Visit(child); visit.HasWindow) Frames.push_back(visit.Window);
    }
  }

  TBest Best;
  // The distance of some node that the whole search visits, where known: a leaf further away
  // than that is never the answer and is ruled out early.
  int32_t Bound = std::numeric_limits<int32_t>::max();
  int64_t LastVisited = 0;

private:
  int32_t IntAt(int64_t p) const { return DecodeInt32(Bytes + p); }

  // The node records that follow the one being visited are mostly the next ones visited: their
  // words are fetched into the cache a few records ahead, so that the cache misses of the
  // scattered words overlap instead of stalling one by one.
  void PrefetchTo(int64_t p) {
    constexpr int PrefetchAhead = 12;
    if (Ahead <= p) {
      Ahead = p;
      AheadCount = -1;
    }
    for (; AheadCount < PrefetchAhead; ++AheadCount) {
      if (Ahead < 0 || Ahead > Size - worddict::NodeHeaderBytes) return;
      const int64_t wordOffset = IntAt(Ahead);
      const int64_t childCount = IntAt(Ahead + 4);
      if (wordOffset >= 0 && wordOffset < Size) Prefetch(Bytes + wordOffset);
      Ahead = worddict::ChildSlotAt(Ahead, std::max<int64_t>(childCount, 0));
    }
  }

  const TDictionaryReader& Reader;
  const char* Bytes;
  int64_t Size;
  TLevenshteinQuery Distance;
  bool EmptyQuery;
  int32_t Tolerance;
  std::vector<TWindow> Frames;
  int64_t Ahead = 0;  // the next record whose word has not been fetched
  int AheadCount = 0; // records fetched ahead of the one being visited
};

TBest WalkTree(const TDictionaryReader& reader, std::string_view query, int32_t tolerance,
               int64_t root) {
  TTreeWalk walk(reader, query, tolerance);
  walk.Walk(root);
  return walk.Best;
}

// Trees smaller than this are walked on one thread: a second one would cost more to start than
// it saves.
constexpr int64_t MinSplitTree = 256 * 1024;

// The same walk on two threads, with the same result. The tree is cut into a sequence of
// pieces in the walk's order: nodes visited here, and subtrees, whose records lie in one run
// of the file each. Both threads take the next piece not yet taken until none is left, so
// that neither waits long for the other; the nodes the pieces take are then combined in the
// pieces' order.
TBest WalkTreeInTwo(const TDictionaryReader& reader, std::string_view query, int32_t tolerance,
                    int64_t root) {
  const char* const bytes = reader.View().data();
  const auto size = static_cast<int64_t>(reader.View().size());
  struct TPiece {
    int64_t P;
    int64_t Span; // bytes of the subtree's records; 0 for a node visited here
    TBest Node;   // for a node visited here: what it offers; for a subtree: what its walk took
    int64_t LastVisited = 0; // for a subtree: the last record its walk visited
  };
  std::vector<TPiece> pieces = {{root, size - root, {}}};
  const auto isSubtree = [](const TPiece& piece) { return piece.Span > 0; };

  // Opens the largest subtree until every one is small beside the whole. The records of a
  // subtree's child run up to the next child's, the last one's up to the end of the parent's
  // run. The spans only size the pieces; the walks check the records.
  constexpr int64_t PiecesPerTree = 16;
  TTreeWalk opener(reader, query, tolerance);
  for (int round = 0; round < 4 * PiecesPerTree; ++round) {
    int64_t total = 0;
    size_t largest = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
      total += pieces[k].Span;
      if (pieces[k].Span > pieces[largest].Span) largest = k;
    }
    if (pieces[largest].Span * PiecesPerTree <= total) break;
    const TPiece open = pieces[largest];
    opener.LastVisited = open.P - 1; // the order is checked once all pieces are walked
    const TTreeWalk::TVisit visit = opener.Visit(open.P);
    std::vector<TPiece> replacement = {{open.P, 0, visit.Node}};
    if (visit.HasWindow) {
      const TTreeWalk::TWindow& w = visit.Window;
      // A window that runs past the end of the file ends the search with an error.
      const int64_t lastSlot = worddict::ChildSlotAt(w.P, w.High);
      if (lastSlot > size - 4) ThrowReadError();
      int64_t child = 0;
      for (int64_t slot = worddict::ChildSlotAt(w.P, w.Low); slot <= lastSlot; slot += 4) {
        const int32_t next = DecodeInt32(bytes + slot);
        if (next <= 0) continue;
        if (child > 0) replacement.push_back({child, std::max<int64_t>(next - child, 1), {}});
        child = next;
      }
      if (child > 0) {
        // The last child of the window runs to the next child beyond it, if any.
        int64_t end = open.P + open.Span;
        const int64_t slotsEnd =
            std::min(worddict::ChildSlotAt(w.P, DecodeInt32(bytes + w.P + 4)), size);
        for (int64_t slot = lastSlot + 4; slot + 4 <= slotsEnd; slot += 4)
          if (const int32_t next = DecodeInt32(bytes + slot); next > 0) {
            end = next;
            break;
          }
        replacement.push_back({child, std::max<int64_t>(end - child, 1), {}});
      }
    }
    pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(largest));
    pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(largest), replacement.begin(),
                  replacement.end());
  }
  if (std::count_if(pieces.begin(), pieces.end(), isSubtree) < 2)
    return WalkTree(reader, query, tolerance, root);

  // This thread takes pieces from the front, the other from the back, so that each sweeps a
  // run of the file of its own. Each walks the pieces it takes with a walk of its own, on its
  // own stack: a walk's fields change with every node, and sharing a cache line would slow
  // both threads down.
  std::mutex taking;
  size_t front = 0, back = pieces.size();
  std::atomic<bool> failed = false;
  const auto walkPieces = [&](bool fromFront) {
    TTreeWalk walk(reader, query, tolerance);
    walk.Bound = opener.Best.Distance;
    try {
      while (!failed) {
        size_t k;
        {
          const std::lock_guard<std::mutex> lock(taking);
          if (front == back) break;
          k = fromFront ? front++ : --back;
        }
        TPiece& piece = pieces[k];
        if (!isSubtree(piece)) continue;
        walk.Restart(piece.P);
        walk.Walk(piece.P);
        piece.Node = walk.Best;
        piece.LastVisited = walk.LastVisited;
        // A node that the search visits bounds the answer for the pieces still to come.
        walk.Bound = std::min(walk.Bound, walk.Best.Distance);
      }
    } catch (...) {
      failed = true;
      throw;
    }
  };
  RunBeside([&] { walkPieces(false); }, [&] { walkPieces(true); });

  // Each piece met its records at rising offsets; so must the pieces one after the other.
  TBest best;
  int64_t lastVisited = 0;
  for (const TPiece& piece : pieces) {
    if (piece.P <= lastVisited) throw TDamagedError("Damaged dictionary");
    lastVisited = isSubtree(piece) ? piece.LastVisited : piece.P;
    best.Then(piece.Node);
  }
  return best;
}
} // namespace

int32_t TGlidraDictionary::FindWordIndex(std::string_view key) {
  return TDictionaryReader(DictionaryFileName).Checked([&](const TDictionaryReader& reader) {
    const int32_t n = reader.ReadInt(worddict::EntryCountAt);
    return static_cast<int32_t>(BinarySearch(n, key, [&](int64_t k) {
      return reader.Word(n, reader.ReadInt(worddict::WordIndexSlotAt(k)));
    }));
  });
}

namespace {

// The shortest word of the entries around entry whose shape is key; of equally short ones the
// last entry's.
std::string ShortestWordOfShape(const TDictionaryReader& reader, int32_t n, std::string_view key,
                                int32_t entry) {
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

} // namespace

std::string TGlidraDictionary::FindByShape(std::string_view key) {
  return TDictionaryReader(DictionaryFileName).Checked([&](const TDictionaryReader& reader) {
    const int32_t n = reader.ReadInt(worddict::EntryCountAt);
    const int64_t e = BinarySearch(n, key, [&](int64_t k) { return reader.Shape(n, k); });
    return e == NoMatch ? std::string()
                        : ShortestWordOfShape(reader, n, key, static_cast<int32_t>(e));
  });
}

std::string TGlidraDictionary::SearchTree(std::string_view query, int32_t tolerance) {
  const std::string bestWord =
      TDictionaryReader(DictionaryFileName).Checked([&](const TDictionaryReader& reader) {
        const int32_t treeOffset = reader.ReadInt(worddict::TreeOffsetAt);
        if (treeOffset <= 0) return std::string();
        const int64_t size = static_cast<int64_t>(reader.View().size());
        TBest best;
        if (size - treeOffset < MinSplitTree) {
          best = WalkTree(reader, query, tolerance, treeOffset);
        } else {
          try {
            best = WalkTreeInTwo(reader, query, tolerance, treeOffset);
          } catch (const TDamagedError&) {
            // A damaged file: the plain walk meets the damage in the order of the search and
            // reports it.
            best = WalkTree(reader, query, tolerance, treeOffset);
          }
        }
        return std::string(best.Word);
      });
  return bestWord.empty() ? std::string(query) : bestWord;
}

} // namespace glidra
