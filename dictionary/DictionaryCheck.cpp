#include "dictionary/DictionaryCheck.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "dictionary/DictionaryFormat.h"
#include "dictionary/Errors.h"
#include "text/EditDistance.h"

namespace glidra {

namespace {

using namespace worddict;

[[noreturn]] void Fail(int64_t offset, const std::string& what) {
  throw TDamagedError("Dictionary offset " + std::to_string(offset) + ": " + what);
}

// Byte order of unsigned values, a proper prefix first.
bool Less(std::string_view a, std::string_view b) {
  return a.compare(b) < 0;
}

class TReader {
public:
  explicit TReader(std::string_view file) : File(file) {}

  int32_t Int(int64_t at) const {
    if (at < 0 || at + 4 > Size()) Fail(at, "integer outside the file");
    return DecodeInt32(File.data() + at);
  }

  // The string record at `at`; its end goes to *end.
  std::string_view String(int64_t at, int64_t* end) const {
    const int32_t length = Int(at);
    if (length < 0) Fail(at, "negative string length");
    if (at + 4 + length > Size()) Fail(at, "string runs past the end of the file");
    *end = at + 4 + length;
    return File.substr(static_cast<size_t>(at + 4), static_cast<size_t>(length));
  }

  int64_t Size() const { return static_cast<int64_t>(File.size()); }

private:
  std::string_view File;
};

} // namespace

std::vector<TDictionaryEntry> CheckDictionaryFile(std::string_view file) {
  const TReader r(file);
  const int64_t n = r.Int(EntryCountAt);
  const int64_t treeOffset = r.Int(TreeOffsetAt);
  if (n < 0) Fail(EntryCountAt, "negative entry count");
  if (StringAreaAt(n) > r.Size()) Fail(EntryCountAt, "entry count too large for the file");

  if (n == 0) {
    if (file != EmptyDictionary) Fail(0, "the empty dictionary is not the 16 bytes 0, 8, 0, 0");
    return {};
  }

  // Entries and their strings, back to back from the end of the entry table; so the offsets of
  // the word records rise with the entry number.
  std::vector<TDictionaryEntry> entries;
  std::vector<int64_t> wordOffsets;
  entries.reserve(static_cast<size_t>(n));
  wordOffsets.reserve(static_cast<size_t>(n));
  int64_t pos = StringAreaAt(n);
  for (int64_t e = 0; e < n; ++e) {
    const int64_t record = EntryRecordAt(n, e);
    if (r.Int(record) != pos) Fail(record, "shape record not where the previous string ended");
    int64_t end = 0;
    const std::string_view shape = r.String(pos, &end);
    if (r.Int(record + 4) != end) Fail(record + 4, "word record does not follow the shape");
    wordOffsets.push_back(end);
    const std::string_view word = r.String(end, &pos);
    if (r.Int(record + 8) != 0) Fail(record + 8, "reserved field is not 0");
    if (word.empty()) Fail(end, "empty word");
    // Before any distance is computed: their cost grows with the square of the length.
    if (word.size() > MaxWordBytes)
      Fail(end, "word longer than " + std::to_string(MaxWordBytes) + " bytes");
    if (e > 0 && Less(shape, entries.back().Shape)) Fail(record, "entries not sorted by shape");
    entries.push_back({std::string(shape), std::string(word)});
  }
  if (treeOffset != pos) Fail(TreeOffsetAt, "TreeOffset is not the end of the strings");
  const auto wordOf = [&](int64_t e) -> const std::string& {
    return entries[static_cast<size_t>(e)].Word;
  };

  // The word index: a permutation, in word order. Equal words lie side by side in it; a node
  // must name the first entry of its word, the lowest entry number of its run.
  std::vector<int32_t> index(static_cast<size_t>(n));
  std::vector<bool> seen(static_cast<size_t>(n));
  for (int64_t k = 0; k < n; ++k) {
    const int32_t e = r.Int(WordIndexSlotAt(k));
    if (e < 0 || e >= n || seen[static_cast<size_t>(e)])
      Fail(WordIndexSlotAt(k), "word index is no permutation of the entries");
    seen[static_cast<size_t>(e)] = true;
    index[static_cast<size_t>(k)] = e;
    if (k > 0 && Less(wordOf(e), wordOf(index[static_cast<size_t>(k - 1)])))
      Fail(WordIndexSlotAt(k), "word index not sorted by word");
  }
  std::vector<int32_t> firstEntry(static_cast<size_t>(n));
  int64_t words = 0;
  for (size_t k = 0; k < index.size(); ++words) {
    size_t end = k + 1;
    int32_t first = index[k];
    for (; end < index.size() && wordOf(index[end]) == wordOf(index[k]); ++end)
      first = std::min(first, index[end]);
    for (; k < end; ++k) firstEntry[static_cast<size_t>(index[k])] = first;
  }

  // The tree, in pre-order, with an explicit stack: (node, next slot to look at). A word is
  // found by walking from the root to the child at its distance from each node, so each node
  // lies at distance k + 1 from every node above it whose slot k leads to it, which is checked
  // as the node is entered; with one node for every word, every word is then found.
  struct TFrame {
    int64_t Offset;
    int64_t Entry;
    int32_t Slots;
    int32_t Next;
  };
  std::vector<TFrame> stack;
  std::vector<bool> hasNode(static_cast<size_t>(n));
  std::vector<TLevenshteinQuery> queries; // the word of stack[k] in queries[k]
  int64_t nodes = 0;
  int64_t cursor = treeOffset;
  auto enter = [&](int64_t at) {
    if (at != cursor) Fail(at, "node record not where the previous one ended");
    const int64_t wordOffset = r.Int(at);
    const int32_t slots = r.Int(at + 4);
    if (slots < 0) Fail(at + 4, "negative slot count");
    if (ChildSlotAt(at, slots) > r.Size()) Fail(at, "node runs past the end");
    const auto found = std::lower_bound(wordOffsets.begin(), wordOffsets.end(), wordOffset);
    if (found == wordOffsets.end() || *found != wordOffset)
      Fail(at, "node word is no entry's word record");
    const int64_t entry = found - wordOffsets.begin();
    if (firstEntry[static_cast<size_t>(entry)] != entry)
      Fail(at, "node word is not the record of the first entry with that word");
    if (hasNode[static_cast<size_t>(entry)]) Fail(at, "two nodes hold the same word");
    hasNode[static_cast<size_t>(entry)] = true;
    ++nodes;
    cursor = ChildSlotAt(at, slots);
    const std::string& word = wordOf(entry);
    if (!stack.empty()) {
      const int32_t k = stack.back().Next - 1;
      if (queries[stack.size() - 1].DistanceAtMost(word, k + 1) != k + 1)
        Fail(ChildSlotAt(stack.back().Offset, k),
             "child in slot " + std::to_string(k) + " not at distance " + std::to_string(k + 1));
      for (size_t a = 0; a + 1 < stack.size(); ++a)
        if (queries[a].DistanceAtMost(word, stack[a].Next) != stack[a].Next)
          Fail(wordOffsets[static_cast<size_t>(entry)], "word not reachable in the tree");
    }
    if (slots > 0) {
      if (queries.size() <= stack.size())
        queries.emplace_back(word);
      else
        queries[stack.size()].Reset(word);
    }
    stack.push_back({at, entry, slots, 0});
  };
  enter(treeOffset);
  if (r.Int(treeOffset) != wordOffsets[0]) Fail(treeOffset, "root does not hold entry 0's word");
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next == top.Slots) {
      if (top.Slots > 0 && (top.Slots < SlotsBeyondLastGrowth ||
                            r.Int(ChildSlotAt(top.Offset, top.Slots - SlotsBeyondLastGrowth)) == 0))
        Fail(top.Offset + 4, "slot count is not 16 beyond an occupied slot");
      stack.pop_back();
      continue;
    }
    const int32_t child = r.Int(ChildSlotAt(top.Offset, top.Next++));
    if (child != 0) enter(child); // invalidates top
  }
  if (cursor != r.Size()) Fail(cursor, "bytes after the last node record");

  // Every word has its node: the first word in word order that has none is named.
  if (nodes != words)
    for (const int32_t k : index) {
      const int32_t e = firstEntry[static_cast<size_t>(k)];
      if (!hasNode[static_cast<size_t>(e)])
        Fail(wordOffsets[static_cast<size_t>(e)], "word not reachable in the tree");
    }
  return entries;
}

} // namespace glidra
