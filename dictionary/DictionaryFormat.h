// The byte layout of worddict.dat (FORMAT.md) in one place, for every reader of the file: the
// search, the check and glidra-dict. Every integer is 32-bit signed little-endian, every offset
// absolute from byte 0.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace glidra::worddict {

constexpr int64_t EntryCountAt = 0;
constexpr int64_t TreeOffsetAt = 4;
constexpr int64_t HeaderBytes = 8;
constexpr int64_t IndexSlotBytes = 4;    // the word index: one entry number per entry
constexpr int64_t EntryRecordBytes = 12; // ShapeOffset, WordOffset, Reserved
constexpr int64_t NodeHeaderBytes = 8;   // WordOffset, ChildCount, then the child slots
constexpr int64_t SlotBytes = 4;
constexpr int32_t SlotsBeyondLastGrowth = 16;
// The dictionary of no words: EntryCount 0, TreeOffset 8, a root of no word and no slots.
constexpr std::string_view EmptyDictionary("\0\0\0\0\x08\0\0\0\0\0\0\0\0\0\0\0", 16);

// The integer in the 4 bytes at p.
inline int32_t DecodeInt32(const char* p) {
  unsigned char b[4];
  std::memcpy(b, p, 4);
  return static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                              static_cast<uint32_t>(b[2]) << 16 |
                              static_cast<uint32_t>(b[3]) << 24);
}

// Where things lie in a dictionary of n entries.
constexpr int64_t WordIndexSlotAt(int64_t k) {
  return HeaderBytes + IndexSlotBytes * k;
}
constexpr int64_t EntryRecordAt(int64_t n, int64_t e) {
  return HeaderBytes + IndexSlotBytes * n + EntryRecordBytes * e;
}
constexpr int64_t StringAreaAt(int64_t n) {
  return EntryRecordAt(n, n);
}
constexpr int64_t ChildSlotAt(int64_t node, int64_t k) {
  return node + NodeHeaderBytes + SlotBytes * k;
}

// What keeps file from being a dictionary, judged by its layout alone (the header, the entry
// table, the strings ending where the tree starts, the root record), or "" when it is laid out
// as one. A damaged dictionary may pass; CheckDictionaryFile reads all of it.
std::string LayoutProblem(std::string_view file);

} // namespace glidra::worddict
