#include "dictionary/DictionaryCheck.h"

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

#include "text/EditDistance.h"

namespace glidra {

namespace {

[[noreturn]] void Fail(int64_t offset, const std::string& what) {
  throw std::runtime_error("Dictionary offset " + std::to_string(offset) + ": " + what);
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
    const auto* p = reinterpret_cast<const uint8_t*>(File.data()) + at;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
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

struct TNode {
  int64_t Offset;
  std::string_view Word;
};

} // namespace

std::vector<TDictionaryEntry> CheckDictionaryFile(std::string_view file) {
  const TReader r(file);
  const int64_t n = r.Int(0);
  const int64_t treeOffset = r.Int(4);
  if (n < 0) Fail(0, "negative entry count");
  if (8 + 16 * n > r.Size()) Fail(0, "entry count too large for the file");

  if (n == 0) {
    if (r.Size() != 16 || treeOffset != 8 || r.Int(8) != 0 || r.Int(12) != 0)
      Fail(0, "the empty dictionary is not the 16 bytes 0, 8, 0, 0");
    return {};
  }

  // Entries and their strings, back to back from the end of the entry table.
  std::vector<TDictionaryEntry> entries;
  std::vector<int64_t> wordOffsets;
  std::map<int64_t, int64_t> entryOfWordOffset;
  int64_t pos = 8 + 16 * n;
  for (int64_t e = 0; e < n; ++e) {
    const int64_t record = 8 + 4 * n + 12 * e;
    if (r.Int(record) != pos) Fail(record, "shape record not where the previous string ended");
    int64_t end = 0;
    const std::string_view shape = r.String(pos, &end);
    if (r.Int(record + 4) != end) Fail(record + 4, "word record does not follow the shape");
    wordOffsets.push_back(end);
    entryOfWordOffset.emplace(end, e);
    const std::string_view word = r.String(end, &pos);
    if (r.Int(record + 8) != 0) Fail(record + 8, "reserved field is not 0");
    if (word.empty()) Fail(end, "empty word");
    if (e > 0 && Less(shape, entries.back().Shape)) Fail(record, "entries not sorted by shape");
    entries.push_back({std::string(shape), std::string(word)});
  }
  if (treeOffset != pos) Fail(4, "TreeOffset is not the end of the strings");

  // The word index: a permutation, in word order.
  std::vector<bool> seen(static_cast<size_t>(n));
  for (int64_t k = 0; k < n; ++k) {
    const int32_t e = r.Int(8 + 4 * k);
    if (e < 0 || e >= n || seen[static_cast<size_t>(e)])
      Fail(8 + 4 * k, "word index is no permutation of the entries");
    seen[static_cast<size_t>(e)] = true;
    if (k > 0 && Less(entries[static_cast<size_t>(e)].Word,
                      entries[static_cast<size_t>(r.Int(8 + 4 * (k - 1)))].Word))
      Fail(8 + 4 * k, "word index not sorted by word");
  }
  // The node of a word names the first entry that holds it.
  std::map<std::string_view, int64_t> firstEntryOfWord;
  for (int64_t e = n - 1; e >= 0; --e) firstEntryOfWord[entries[static_cast<size_t>(e)].Word] = e;

  // The tree, in pre-order, with an explicit stack: (node, next slot to look at).
  struct TFrame {
    int64_t Offset;
    std::string_view Word;
    int32_t Slots;
    int32_t Next;
  };
  std::map<int64_t, std::map<int32_t, int64_t>> children; // node offset -> slot -> child offset
  std::map<int64_t, std::string_view> nodeWord;
  std::set<std::string_view> nodeWords;
  std::vector<TFrame> stack;
  int64_t cursor = treeOffset;
  auto enter = [&](int64_t at) {
    if (at != cursor) Fail(at, "node record not where the previous one ended");
    const int64_t wordOffset = r.Int(at);
    const int32_t slots = r.Int(at + 4);
    if (slots < 0) Fail(at + 4, "negative slot count");
    if (at + 8 + 4 * static_cast<int64_t>(slots) > r.Size()) Fail(at, "node runs past the end");
    const auto entry = entryOfWordOffset.find(wordOffset);
    if (entry == entryOfWordOffset.end()) Fail(at, "node word is no entry's word record");
    const std::string_view word = entries[static_cast<size_t>(entry->second)].Word;
    if (firstEntryOfWord[word] != entry->second)
      Fail(at, "node word is not the record of the first entry with that word");
    if (!nodeWords.insert(word).second) Fail(at, "two nodes hold the same word");
    nodeWord[at] = word;
    cursor = at + 8 + 4 * static_cast<int64_t>(slots);
    stack.push_back({at, word, slots, 0});
  };
  enter(treeOffset);
  if (r.Int(treeOffset) != wordOffsets[0]) Fail(treeOffset, "root does not hold entry 0's word");
  while (!stack.empty()) {
    TFrame& top = stack.back();
    if (top.Next == top.Slots) {
      const auto& occupied = children[top.Offset];
      if (top.Slots > 0 && (top.Slots < 16 || occupied.count(top.Slots - 16) == 0))
        Fail(top.Offset + 4, "slot count is not 16 beyond an occupied slot");
      stack.pop_back();
      continue;
    }
    const int32_t k = top.Next++;
    const int64_t slotAt = top.Offset + 8 + 4 * static_cast<int64_t>(k);
    const int32_t child = r.Int(slotAt);
    if (child == 0) continue;
    const int64_t parent = top.Offset;
    const std::string_view parentWord = top.Word;
    children[parent][k] = child;
    enter(child); // invalidates top
    if (LevenshteinDistance(parentWord, stack.back().Word) != k + 1)
      Fail(slotAt,
           "child in slot " + std::to_string(k) + " not at distance " + std::to_string(k + 1));
  }
  if (cursor != r.Size()) Fail(cursor, "bytes after the last node record");

  // Every word is reachable the way the compiler inserted it.
  for (const auto& [word, entry] : firstEntryOfWord) {
    int64_t at = treeOffset;
    for (;;) {
      const int32_t d = LevenshteinDistance(nodeWord[at], word);
      if (d == 0) break;
      const auto& slots = children[at];
      const auto next = slots.find(d - 1);
      if (next == slots.end())
        Fail(wordOffsets[static_cast<size_t>(entry)], "word not reachable in the tree");
      at = next->second;
    }
  }
  return entries;
}

} // namespace glidra
