// Edit distances over the code points of two UTF-8 strings (decoded by the character rule of
// text/UTF8.h, so every undecodable byte is one U+FFFD). Both are symmetric and 0 exactly when
// the two strings decode to the same code point sequence. Memory stays linear in the shorter
// string; neither function fails.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace glidra {

// Insert, delete and replace cost 1 each.
int32_t LevenshteinDistance(std::string_view a, std::string_view b);
// Optimal string alignment: as above, plus a swap of two neighbouring characters costs 1; no
// substring is edited twice.
int32_t DamerauLevenshteinDistance(std::string_view a, std::string_view b);

// LevenshteinDistance against one fixed query, for the many distance calls of a dictionary
// tree search: the query is decoded once here, and Distance() allocates nothing per call.
// Distance(w) == LevenshteinDistance(w, query) for every w. Queries of more than 64 code
// points work in a row kept inside the object, so one object must not be used by two threads
// at once.
class TLevenshteinQuery {
public:
  explicit TLevenshteinQuery(std::string_view query);
  // Makes the object answer for query instead, keeping its buffers.
  void Reset(std::string_view query);
  int32_t Distance(std::string_view word) const;
  // Distance(word) when that is at most limit; otherwise some value above limit, found from the
  // lengths alone where they rule the word out.
  int32_t DistanceAtMost(std::string_view word, int64_t limit) const;
  // a.Distance(wordA) and b.Distance(wordB), computed side by side: each step of one distance
  // waits on its previous step, so two independent ones keep the processor busier.
  static void DistancePair(const TLevenshteinQuery& a, std::string_view wordA,
                           const TLevenshteinQuery& b, std::string_view wordB, int32_t& distanceA,
                           int32_t& distanceB);

private:
  struct TCursor;
  uint64_t MaskOf(uint32_t cp) const;
  uint64_t NextMask(TCursor& c) const;
  int32_t Score(const TCursor& c, uint64_t pv, uint64_t nmv) const;

  std::vector<uint32_t> CodePoints;
  // Up to 64 code points: match masks of the query's characters (bit k for its k-th code
  // point), directly for code points below 256 and through a short list for the others.
  bool BitParallel = false;
  uint64_t PatternMask = 0; // one bit per code point of the query
  uint64_t LowMasks[256] = {};
  // Per byte value: 1 for an ASCII character that the query lacks, 1 << 32 for a continuation
  // byte, so that one sum over a word's bytes counts both.
  uint64_t ByteWeights[256];
  uint32_t HighCodePoints[64] = {};
  uint64_t HighMasks[64] = {};
  int32_t HighCount = 0;
  // More than 64 code points: the one dynamic-programming row, sized once.
  mutable std::vector<int32_t> Row;
};

} // namespace glidra
