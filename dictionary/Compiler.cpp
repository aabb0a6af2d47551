#include "dictionary/Compiler.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/LargeMemory.h"
#include "dictionary/MappedStreams.h"
#include "dictionary/Prefetch.h"
#include "text/EditDistance.h"
#include "text/Unicode.h"

namespace glidra {

namespace {

// A word of the list. The texts live in one shared buffer (see TWordTexts), so that the sort
// swaps small records and no word owns an allocation.
struct TWord {
  uint64_t ShapePrefix; // see KeyPrefix
  uint32_t ShapeStart;
  uint32_t ShapeLength;
  uint32_t WordStart;
  uint32_t WordLength;
  int32_t ShapeOffset;
  int32_t WordOffset;
};
using TWords = TLargeVector<TWord>;

struct TWordTexts {
  TLargeString Buffer;
  std::string_view Shape(const TWord& w) const {
    return {Buffer.data() + w.ShapeStart, w.ShapeLength};
  }
  std::string_view Word(const TWord& w) const {
    return {Buffer.data() + w.WordStart, w.WordLength};
  }
};

// The first 8 bytes of s, big-endian, zero-padded: when the prefixes of two strings differ,
// they order the strings as a byte-wise comparison would, without touching the texts.
uint64_t KeyPrefix(std::string_view s) {
  uint64_t prefix = 0;
  for (size_t i = 0; i < 8; ++i)
    prefix = prefix << 8 | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0u);
  return prefix;
}

int CompareKeys(uint64_t prefixA, std::string_view a, uint64_t prefixB, std::string_view b) {
  if (prefixA != prefixB) return prefixA < prefixB ? -1 : 1;
  return a.compare(b);
}

// A word's entry in the word index while it is sorted: the entry number and its word's prefix.
struct TIndexElement {
  uint64_t WordPrefix;
  uint64_t WordPrefix2;
  int32_t Entry;
};

constexpr uint32_t NoChild = 0; // the root is never a child, so node 0 marks an empty slot

// One cache line per node, with short words inside it: inserting a word visits one node per
// level in no particular order, and this keeps each level to the node and its slot.
struct alignas(64) TBKTreeNode {
  const char* LongText = nullptr;
  int32_t WordOffset = 0;
  uint32_t SlotStart = 0; // Children: SlotCount node numbers from TBKTree::Slots[SlotStart]
  uint32_t SlotCount = 0;
  uint32_t TextLength = 0;
  char InlineText[40] = {};
  std::string_view Word() const {
    return TextLength <= sizeof(InlineText) ? std::string_view(InlineText, TextLength)
                                            : std::string_view(LongText, TextLength);
  }
};

static_assert(sizeof(TBKTreeNode) == 64);

// Slot k of a node holds the child at distance k + 1. A node's slots lie together in Slots;
// when they grow they move to the end (in place when already there).
struct TBKTree {
  TLargeVector<TBKTreeNode> Nodes;
  TLargeVector<uint32_t> Slots;

  uint32_t AddNode(int32_t wordOffset, std::string_view word) {
    TBKTreeNode node;
    node.WordOffset = wordOffset;
    node.TextLength = static_cast<uint32_t>(word.size());
    if (word.size() <= sizeof(node.InlineText))
      std::memcpy(node.InlineText, word.data(), word.size());
    else
      node.LongText = word.data();
    Nodes.push_back(node);
    return static_cast<uint32_t>(Nodes.size() - 1);
  }

  void GrowSlots(TBKTreeNode& node, uint32_t count) {
    if (node.SlotStart + node.SlotCount == Slots.size()) {
      Slots.resize(node.SlotStart + count, NoChild);
    } else {
      const auto start = static_cast<uint32_t>(Slots.size());
      Slots.resize(start + count, NoChild);
      std::copy_n(Slots.begin() + node.SlotStart, node.SlotCount, Slots.begin() + start);
      node.SlotStart = start;
    }
    node.SlotCount = count;
  }
};

[[noreturn]] void ThrowTooLarge() {
  throw std::runtime_error("Word list too large: the dictionary would reach 2 GiB");
}

// The compile's progress for its callback. The compile runs in phases, each a span of the
// percent figure; work done within a phase moves the figure through its span. Used on the
// compiling thread only; helper threads get none.
class TProgressReport {
public:
  explicit TProgressReport(const TCompileProgress& callback) : Callback(callback) {}

  // Starts the phase that spans [from, to] percent with total units of work.
  void Phase(int32_t from, int32_t to, int64_t total) {
    From = from;
    To = to;
    Total = total > 0 ? total : 1;
    Done = 0;
    Show(from);
  }
  // units more of the phase's work are done.
  void Advance(int64_t units) { At(Done + units); }
  // done units of the phase's work are done.
  void At(int64_t done) {
    Done = done;
    Show(From + static_cast<int32_t>((To - From) * std::min(Done, Total) / Total));
  }

private:
  // The figure changes at most 100 times, so the clock is read as seldom.
  void Show(int32_t percent) {
    if (!Callback || percent <= Shown) return;
    Shown = percent;
    const auto now = std::chrono::steady_clock::now();
    if (now - LastCall < std::chrono::milliseconds(50)) return;
    LastCall = now;
    Callback(percent);
  }

  const TCompileProgress& Callback;
  int32_t From = 0, To = 0, Shown = -1;
  int64_t Total = 1, Done = 0;
  std::chrono::steady_clock::time_point LastCall{};
};

// One partition step of QuickSort on [l, r]: afterwards [l, j] and [i, r] are left to sort.
template <typename TCompare, typename TExchange>
void Partition(int32_t l, int32_t r, TCompare& compare, TExchange& exchange, int32_t& i,
               int32_t& j) {
  i = l;
  j = r;
  int32_t p = l + (r - l) / 2;
  do {
    while (compare(i, p) < 0) ++i;
    while (compare(j, p) > 0) --j;
    if (i <= j) {
      exchange(i, j);
      if (p == i)
        p = j;
      else if (p == j)
        p = i;
      ++i;
      --j;
    }
  } while (i <= j);
}

// The order of equal keys that this sort produces decides the file's bytes (the first entry of
// a shape, the tree's root and insertion order), so it is kept exactly. The recursion on the
// left part becomes an explicit stack: the parts are disjoint, so the result is the same, and
// a hostile list cannot overflow the call stack.
// compare(a, b) compares the keys at positions a and b like memcmp. report, if any, advances
// by the positions that each partition step puts in their final place.
template <typename TCompare, typename TExchange>
void QuickSort(int32_t L, int32_t R, TCompare compare, TExchange exchange,
               TProgressReport* report = nullptr) {
  std::vector<std::pair<int32_t, int32_t>> pending{{L, R}};
  while (!pending.empty()) {
    const auto [l, r] = pending.back();
    pending.pop_back();
    int32_t i, j;
    Partition(l, r, compare, exchange, i, j);
    int64_t settled = int64_t{r} - l + 1;
    if (i < r) {
      pending.emplace_back(i, r);
      settled -= int64_t{r} - i + 1;
    }
    if (l < j) {
      pending.emplace_back(l, j);
      settled -= int64_t{j} - l + 1;
    }
    if (report) report->Advance(settled);
  }
}

// Writes the file's fields in order through a buffer of ChunkSize bytes, handing each full
// buffer to the sink: the compiler writes some millions of small fields, so each is a plain
// store, and the buffer's memory is reused for the whole file instead of holding all of it.
// Every piece but the last is exactly ChunkSize bytes, a multiple of the 2 MB large page, so
// each starts at an aligned offset of the file: the system's file cache can then hold the new
// dictionary in large pages, which the searches that follow map several times faster.
class TChunkWriter {
public:
  static constexpr size_t ChunkSize = size_t{2} << 20;

  explicit TChunkWriter(const TByteSink& sink) : Sink(sink) { Buffer.resize(ChunkSize); }
  void Int(int32_t value) {
    const uint32_t u = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(u), static_cast<char>(u >> 8),
                           static_cast<char>(u >> 16), static_cast<char>(u >> 24)};
    if (ChunkSize - Used >= 4) {
      std::memcpy(Buffer.data() + Used, bytes, 4);
      Used += 4;
    } else {
      Bytes(std::string_view(bytes, 4));
    }
  }
  void Bytes(std::string_view bytes) {
    while (!bytes.empty()) {
      if (Used == ChunkSize) Flush();
      const size_t part = std::min(bytes.size(), ChunkSize - Used);
      std::memcpy(Buffer.data() + Used, bytes.data(), part);
      Used += part;
      bytes.remove_prefix(part);
    }
  }
  // Hands what is buffered to the sink; returns the bytes written in all.
  int64_t Flush() {
    if (Used > 0) Sink(std::string_view(Buffer.data(), Used));
    Written += static_cast<int64_t>(Used);
    Used = 0;
    return Written;
  }

private:
  const TByteSink& Sink;
  TLargeBuffer Buffer;
  size_t Used = 0;
  int64_t Written = 0;
};

// Splits, upper-cases and shapes the list; stops as soon as the entries alone would pass
// maxFileSize, before memory grows with a hostile list. report, if any, follows the bytes read.
void ReadWords(std::string_view list, const TWordShaper& engine, int64_t maxFileSize, TWords& words,
               TWordTexts& texts, TProgressReport* report) {
  if (list.substr(0, 3) == "\xEF\xBB\xBF") list.remove_prefix(3);
  int64_t fileSize = 8 + 8; // header and the smallest root record
  size_t start = 0;
  for (uint32_t line = 1; start < list.size(); ++line) {
    if (report && line % 4096 == 0) report->At(static_cast<int64_t>(start));
    size_t end = start;
    while (end < list.size() && list[end] != '\r' && list[end] != '\n') ++end;
    if (end > start) {
      const std::string word = UTF8UpperCase(list.substr(start, end - start));
      const std::string shape = engine.WordToShape(word);
      fileSize +=
          16 + 4 + static_cast<int64_t>(shape.size()) + 4 + static_cast<int64_t>(word.size());
      if (fileSize > maxFileSize) ThrowTooLarge();
      TWord w{};
      w.ShapePrefix = KeyPrefix(shape);
      w.ShapeStart = static_cast<uint32_t>(texts.Buffer.size());
      w.ShapeLength = static_cast<uint32_t>(shape.size());
      texts.Buffer += shape;
      w.WordStart = static_cast<uint32_t>(texts.Buffer.size());
      w.WordLength = static_cast<uint32_t>(word.size());
      texts.Buffer += word;
      words.push_back(w);
    }
    if (end < list.size() && list[end] == '\r' && end + 1 < list.size() && list[end + 1] == '\n')
      ++end;
    start = end + 1;
  }
}

// Where the walk of a word down the tree ends: at Slot of Node, which was empty (or beyond
// the node's slots) when the walk passed, or with Slot < 0 when the word gets no node.
struct TLanding {
  uint32_t Node = 0;
  int32_t Slot = -1;
};

// One level of a word's walk down the tree: at node current, whose word is at distance d from
// it (when the words differ). Gives the slot that the walk goes on to, or nullptr when the word
// lands here without one; landing then says where.
const uint32_t* SlotToFollow(const TBKTree& tree, uint32_t current, bool equal, int32_t d,
                             TLanding& landing) {
  const TBKTreeNode& node = tree.Nodes[current];
  const int32_t s = d - 1;
  if (equal || s < 0) {
    landing = {current, -1};
    return nullptr;
  }
  if (static_cast<uint32_t>(s) >= node.SlotCount) {
    landing = {current, s};
    return nullptr;
  }
  return &tree.Slots[node.SlotStart + static_cast<uint32_t>(s)];
}

// The same level to its end: either lands the word and returns true, or moves current to the
// child to visit next. An empty slot is the landing.
bool StepDown(const TBKTree& tree, uint32_t& current, bool equal, int32_t d, TLanding& landing) {
  const uint32_t* slot = SlotToFollow(tree, current, equal, d, landing);
  if (!slot) return true;
  if (*slot == NoChild) {
    landing = {current, d - 1};
    return true;
  }
  current = *slot;
  return false;
}

// Walks word down from node start without changing the tree; query answers for word.
TLanding Descend(const TBKTree& tree, const TLevenshteinQuery& query, std::string_view word,
                 uint32_t start) {
  uint32_t current = start;
  TLanding landing;
  for (;;) {
    const std::string_view nodeWord = tree.Nodes[current].Word();
    const bool equal = nodeWord == word;
    if (StepDown(tree, current, equal, equal ? 0 : query.Distance(nodeWord), landing))
      return landing;
  }
}

// Walks for words[first..last) from the root, each landing into landings[i - first].
//
// Each level of a walk waits on two cache misses: the node's record, then the slot that its
// distance picks. Several walks therefore go side by side in lock step, and each fetches what
// it needs next while the others work: after its distance a walk fetches its slot, and after
// the slot its child's record. A walk that lands takes the next word.
void DescendAll(const TBKTree& tree, const TWords& words, const TWordTexts& texts, int32_t first,
                int32_t last, TLanding* landings) {
  constexpr int32_t Walks = 8; // even: distances are computed in pairs
  struct TWalk {
    // Levenshtein is symmetric, so the query of the word being inserted serves every level.
    TLevenshteinQuery Query{""};
    std::string_view Word;
    int32_t Index = -1; // the word's position in words, -1 once no word is left
    uint32_t Current = 0;
    const uint32_t* Slot = nullptr; // the slot to follow in the second half of a level
    int32_t SlotNumber = 0;
  };
  std::array<TWalk, Walks> walks;
  int32_t next = first, active = 0;
  const auto take = [&](TWalk& w) {
    if (next >= last) {
      w.Index = -1;
      return;
    }
    w.Index = next++;
    w.Word = texts.Word(words[w.Index]);
    w.Query.Reset(w.Word);
    w.Current = 0;
    ++active;
  };
  const auto land = [&](TWalk& w, TLanding landing) {
    landings[w.Index - first] = landing;
    --active;
    take(w);
  };
  for (TWalk& w : walks) take(w);
  while (active > 0) {
    // The distances to the current nodes, which pick the slots.
    for (int32_t k = 0; k < Walks; k += 2) {
      TWalk& a = walks[k];
      TWalk& b = walks[k + 1];
      const std::string_view nodeA = tree.Nodes[a.Current].Word();
      const std::string_view nodeB = tree.Nodes[b.Current].Word();
      int32_t d[2] = {0, 0};
      if (a.Index >= 0 && b.Index >= 0)
        TLevenshteinQuery::DistancePair(a.Query, nodeA, b.Query, nodeB, d[0], d[1]);
      else if (a.Index >= 0)
        d[0] = a.Query.Distance(nodeA);
      else if (b.Index >= 0)
        d[1] = b.Query.Distance(nodeB);
      for (int32_t j = 0; j < 2; ++j) {
        TWalk& w = walks[k + j];
        w.Slot = nullptr;
        if (w.Index < 0) continue;
        TLanding landing;
        w.Slot =
            SlotToFollow(tree, w.Current, tree.Nodes[w.Current].Word() == w.Word, d[j], landing);
        if (!w.Slot) {
          land(w, landing);
        } else {
          w.SlotNumber = d[j] - 1;
          Prefetch(w.Slot);
        }
      }
    }
    // The slots: an empty one is the landing, a filled one the next level.
    for (TWalk& w : walks) {
      if (!w.Slot) continue;
      const uint32_t child = *w.Slot;
      if (child == NoChild) {
        land(w, {w.Current, w.SlotNumber});
      } else {
        w.Current = child;
        Prefetch(&tree.Nodes[child]);
      }
    }
  }
}

// Inserts the words in sorted order; word 0 is the root. Equal words and words at distance 0
// get no node of their own.
//
// The words are taken in batches. First every word of a batch walks down the tree as it stood
// before the batch, which changes nothing. Then the words are inserted one by one, in order: a word
// whose landing slot an earlier word of the batch has filled meanwhile walks on from there. Each
// word thus meets exactly the nodes that inserting the words one at a time would show it, and the
// tree comes out the same.
TBKTree BuildTree(const TWords& words, const TWordTexts& texts, TProgressReport& report) {
  TBKTree tree;
  tree.Nodes.reserve(words.size() + 1);
  // Measured for German: about 9.5 slots a word, the blocks left behind by GrowSlots included.
  // Room that is never written costs no memory; growing past it would copy every slot.
  tree.Slots.reserve(12 * words.size());
  if (words.empty()) {
    tree.Nodes.emplace_back();
    return tree;
  }
  tree.AddNode(words[0].WordOffset, texts.Word(words[0]));
  const int32_t n = static_cast<int32_t>(words.size());
  std::vector<TLanding> landings;
  TLevenshteinQuery query("");
  // Small batches while the tree is small, where the words of a batch land on the same few
  // slots; larger ones once they spread.
  int32_t batch = 64;
  for (int32_t first = 1; first < n; first += batch, batch = std::min(2 * batch, 8192)) {
    const int32_t last = static_cast<int32_t>(std::min<int64_t>(int64_t{first} + batch, n));
    report.At(first);
    landings.resize(static_cast<size_t>(last - first));
    DescendAll(tree, words, texts, first, last, landings.data());

    // The landing nodes lie anywhere in the tree: their records and then their slots are
    // fetched into the cache a few words ahead.
    constexpr int32_t NodeAhead = 16, SlotAhead = 8;
    const auto fetchAhead = [&](int32_t k) {
      if (k + NodeAhead < last) Prefetch(&tree.Nodes[landings[k + NodeAhead - first].Node]);
      if (k + SlotAhead < last) {
        const TLanding ahead = landings[k + SlotAhead - first];
        const TBKTreeNode& node = tree.Nodes[ahead.Node];
        if (ahead.Slot >= 0 && static_cast<uint32_t>(ahead.Slot) < node.SlotCount)
          Prefetch(&tree.Slots[node.SlotStart + static_cast<uint32_t>(ahead.Slot)]);
      }
    };
    for (int32_t i = first; i < last; ++i) {
      fetchAhead(i);
      const std::string_view word = texts.Word(words[i]);
      TLanding landing = landings[static_cast<size_t>(i - first)];
      bool queryReady = false;
      while (landing.Slot >= 0) {
        TBKTreeNode& node = tree.Nodes[landing.Node];
        const auto s = static_cast<uint32_t>(landing.Slot);
        if (s < node.SlotCount && tree.Slots[node.SlotStart + s] != NoChild) {
          // An earlier word of this batch took the slot: walk on below it.
          if (!queryReady) {
            query.Reset(word);
            queryReady = true;
          }
          landing = Descend(tree, query, word, tree.Slots[node.SlotStart + s]);
          continue;
        }
        if (s >= node.SlotCount) tree.GrowSlots(node, s + 16);
        const uint32_t added = tree.AddNode(words[i].WordOffset, word);
        tree.Slots[tree.Nodes[landing.Node].SlotStart + s] = added;
        break;
      }
    }
  }
  return tree;
}

// Gives every node its offset in pre-order from treeOffset: returns the nodes in that order
// and the end of the last one, and turns every filled slot into its child's offset, as the file
// holds it. Iterative: a list such as A, AA, AAA, ... makes a chain as deep as the list is long.
int64_t NumberNodes(TBKTree& tree, int64_t treeOffset, int64_t maxFileSize,
                    TLargeVector<uint32_t>& order) {
  constexpr uint32_t NoSlot = std::numeric_limits<uint32_t>::max();
  struct TPending {
    uint32_t Node;
    uint32_t Slot; // where the node's parent names it
  };
  order.reserve(tree.Nodes.size());
  std::vector<TPending> pending{{0, NoSlot}};
  int64_t counter = treeOffset;
  while (!pending.empty()) {
    const TPending next = pending.back();
    pending.pop_back();
    order.push_back(next.Node);
    if (next.Slot != NoSlot) tree.Slots[next.Slot] = static_cast<uint32_t>(counter);
    const TBKTreeNode& node = tree.Nodes[next.Node];
    counter += 8 + 4 * int64_t{node.SlotCount};
    if (counter > maxFileSize) ThrowTooLarge();
    for (uint32_t k = node.SlotCount; k-- > 0;)
      if (const uint32_t child = tree.Slots[node.SlotStart + k]; child != NoChild) {
        Prefetch(&tree.Nodes[child]);
        pending.push_back({child, node.SlotStart + k});
      }
  }
  return counter;
}

// CompileDictionary once the list has passed CheckWordList.
int32_t CompileWords(std::string_view wordList, int64_t wordCount, const TWordShaper& engine,
                     const TByteSink& out, int64_t maxFileSize, TProgressReport& report) {
  TWords words;
  TWordTexts texts;
  words.reserve(static_cast<size_t>(wordCount));
  texts.Buffer.reserve(2 * wordList.size());
  report.Phase(0, 30, static_cast<int64_t>(wordList.size()));
  ReadWords(wordList, engine, maxFileSize, words, texts, &report);
  const int32_t n = static_cast<int32_t>(words.size());

  report.Phase(30, 60, n);
  if (n >= 2)
    QuickSort(
        0, n - 1,
        [&](int32_t a, int32_t b) {
          return CompareKeys(words[a].ShapePrefix, texts.Shape(words[a]), words[b].ShapePrefix,
                             texts.Shape(words[b]));
        },
        [&](int32_t i, int32_t j) { std::swap(words[i], words[j]); }, &report);

  int64_t pos = 8 + 16 * int64_t{n};
  for (TWord& w : words) {
    w.ShapeOffset = static_cast<int32_t>(pos);
    pos += 4 + int64_t{w.ShapeLength};
    w.WordOffset = static_cast<int32_t>(pos);
    pos += 4 + int64_t{w.WordLength};
  }
  const int64_t treeOffset = pos;

  // The tree is laid out before anything is written, so that a file that would pass 2 GiB is
  // refused before the sink sees a byte.
  report.Phase(60, 90, n);
  TBKTree tree = BuildTree(words, texts, report);
  report.Phase(90, 100, n);
  TLargeVector<uint32_t> order;
  const int64_t fileSize = NumberNodes(tree, treeOffset, maxFileSize, order);

  TLargeVector<TIndexElement> wordIndex;
  wordIndex.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const std::string_view word = texts.Word(words[i]);
    wordIndex.push_back({KeyPrefix(word), KeyPrefix(word.size() > 8 ? word.substr(8) : ""), i});
  }
  if (n >= 2)
    QuickSort(
        0, n - 1,
        [&](int32_t a, int32_t b) {
          const TIndexElement& x = wordIndex[a];
          const TIndexElement& y = wordIndex[b];
          if (x.WordPrefix != y.WordPrefix) return x.WordPrefix < y.WordPrefix ? -1 : 1;
          if (x.WordPrefix2 != y.WordPrefix2) return x.WordPrefix2 < y.WordPrefix2 ? -1 : 1;
          return texts.Word(words[x.Entry]).compare(texts.Word(words[y.Entry]));
        },
        [&](int32_t i, int32_t j) { std::swap(wordIndex[i], wordIndex[j]); }, &report);

  TChunkWriter writer(out);
  writer.Int(n);
  writer.Int(static_cast<int32_t>(treeOffset));
  for (const TIndexElement& e : wordIndex) writer.Int(e.Entry);
  for (const TWord& w : words) {
    writer.Int(w.ShapeOffset);
    writer.Int(w.WordOffset);
    writer.Int(0);
  }
  for (const TWord& w : words) {
    writer.Int(static_cast<int32_t>(w.ShapeLength));
    writer.Bytes(texts.Shape(w));
    writer.Int(static_cast<int32_t>(w.WordLength));
    writer.Bytes(texts.Word(w));
  }
  // The node records in pre-order, their slots already turned into offsets. The nodes lie
  // anywhere in memory: each one's record and slots are fetched a few nodes ahead.
  constexpr size_t NodeAhead = 16, SlotAhead = 8;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i + NodeAhead < order.size()) Prefetch(&tree.Nodes[order[i + NodeAhead]]);
    if (i + SlotAhead < order.size())
      Prefetch(tree.Slots.data() + tree.Nodes[order[i + SlotAhead]].SlotStart);
    const TBKTreeNode& node = tree.Nodes[order[i]];
    writer.Int(node.WordOffset);
    writer.Int(static_cast<int32_t>(node.SlotCount));
    for (uint32_t k = 0; k < node.SlotCount; ++k)
      writer.Int(static_cast<int32_t>(tree.Slots[node.SlotStart + k]));
  }
  if (writer.Flush() != fileSize) throw std::logic_error("Dictionary layout and contents differ");
  return n;
}

} // namespace

int64_t CheckWordList(std::string_view wordList, std::string_view listName, int64_t maxFileSize) {
  if (wordList.substr(0, 3) == "\xEF\xBB\xBF") wordList.remove_prefix(3);
  int64_t words = 0;
  size_t start = 0;
  for (int64_t line = 1; start < wordList.size(); ++line) {
    // The scan of a line stops one byte past the limit.
    const size_t stop = std::min(wordList.size(), start + MaxWordListLine + 1);
    size_t end = start;
    while (end < stop && wordList[end] != '\r' && wordList[end] != '\n') ++end;
    if (end - start > MaxWordListLine)
      throw std::runtime_error(std::string(listName) + ": line " + std::to_string(line) +
                               " is longer than 4096 bytes; a word list holds one word per line");
    if (end > start) ++words;
    if (end + 1 < wordList.size() && wordList[end] == '\r' && wordList[end + 1] == '\n') ++end;
    start = end + 1;
  }
  // Each word takes at least its entry (12 bytes), its index position (4) and its two string
  // records (8, and one byte of word); the header and the empty root take 16.
  if (16 + 25 * words > maxFileSize) ThrowTooLarge();
  return words;
}

int32_t CompileDictionary(std::string_view wordList, const TWordShaper& engine,
                          const TByteSink& out, int64_t maxFileSize,
                          const TCompileProgress& progress) {
  const int64_t words = CheckWordList(wordList, "word list", maxFileSize);
  TProgressReport report(progress);
  try {
    return CompileWords(wordList, words, engine, out, maxFileSize, report);
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("Not enough memory to compile " + std::to_string(words) + " words");
  }
}

int32_t CompileDictionary(std::string_view wordList, const TWordShaper& engine, TMemoryStream& out,
                          int64_t maxFileSize) {
  TLargeBuffer file;
  const int32_t words = CompileDictionary(
      wordList, engine,
      [&](std::string_view bytes) {
        try {
          file.insert(file.end(), bytes.begin(), bytes.end());
        } catch (const std::exception&) {
          throw std::runtime_error("Out of memory while expanding memory stream");
        }
      },
      maxFileSize);
  out.Assign(std::move(file));
  return words;
}

} // namespace glidra
