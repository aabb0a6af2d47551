/*
 * Checks the UTF-8 edit distances, Levenshtein and the Damerau variant, both as free functions and
 * as reusable TLevenshteinQuery objects. They are compared with hand-picked cases and with a plain
 * full-matrix reference on random, partly malformed text. Replacing the global operator new and
 * delete lets two tests count allocations: queries must allocate nothing per call, and a megabyte
 * line against a short word must stay within a few kilobytes. Pairs are checked in both argument
 * orders.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "text/EditDistance.h"
#include "text/UTF8.h"

using namespace glidra;
using namespace std::string_literals;

// Counts heap use so the tests can check memory bounds and allocation-free calls.
namespace {
// These counters cover everything in the test program, gtest included, so the tests take
// differences around the calls they measure.
size_t AllocatedBytes = 0;
size_t AllocationCount = 0;
} // namespace

void* operator new(size_t size) {
  AllocatedBytes += size;
  ++AllocationCount;
  // A request for 0 bytes still gets a distinct non-null block, as operator new must return one.
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}

namespace {

std::vector<uint32_t> Decode(std::string_view s) {
  std::vector<uint32_t> out;
  // pos is 1-based, and the loop ends only because UTF8ReadCodePoint moves it past each character
  // it reads.
  for (int32_t pos = 1; static_cast<size_t>(pos) <= s.size();)
    out.push_back(UTF8ReadCodePoint(s, pos));
  return out;
}

// Full-matrix references over the forward-decoded code points, without any trimming.
int32_t ReferenceDistance(std::string_view sa, std::string_view sb, bool swaps) {
  const auto a = Decode(sa), b = Decode(sb);
  std::vector<std::vector<int32_t>> d(a.size() + 1, std::vector<int32_t>(b.size() + 1));
  for (size_t r = 0; r <= a.size(); ++r) d[r][0] = static_cast<int32_t>(r);
  for (size_t c = 0; c <= b.size(); ++c) d[0][c] = static_cast<int32_t>(c);
  for (size_t r = 1; r <= a.size(); ++r) {
    for (size_t c = 1; c <= b.size(); ++c) {
      const int32_t cost = a[r - 1] == b[c - 1] ? 0 : 1;
      d[r][c] = std::min({d[r - 1][c] + 1, d[r][c - 1] + 1, d[r - 1][c - 1] + cost});
      // This is the restricted transposition: an adjacent swap counts as one edit, and the swapped
      // pair is not edited again. For AB against BA, d[2][2] becomes d[0][0] + 1 = 1. For CA
      // against ABC it stays 3, although turning CA into AC and then inserting B would take 2.
      if (swaps && r > 1 && c > 1 && a[r - 1] == b[c - 2] && a[r - 2] == b[c - 1])
        d[r][c] = std::min(d[r][c], d[r - 2][c - 2] + cost);
    }
  }
  return d[a.size()][b.size()];
}

struct TDistanceCase {
  std::string A, B;
  int32_t Levenshtein, Damerau;
};

TEST(EditDistanceTest, Cases) {
  const TDistanceCase cases[] = {
      {"", "", 0, 0},
      {"", "HALLO", 5, 5},
      {"HALLO", "HALLO", 0, 0},
      {"HALLO", "HALO", 1, 1},
      {"AB", "BA", 2, 1},
      {"CA", "ABC", 3, 3},
      {"\xC3\x84", "A", 1, 1},        // Ä: one character, last bytes differ
      {"\xFF", "\xEF\xBF\xBD", 0, 0}, // an undecodable byte is U+FFFD
      {"\xC0\x80", "\0"s, 0, 0},      // overlong form of the same code point
      {"STRA\xC3\x9F"
       "E",
       "STRASSE", 2, 2},                          // ß
      {"\xC3\x84\x84", "\xC3\x84\xC3\x84", 1, 1}, // lone continuation after Ä
      {"\x84\xC3\x84", "\xC3\x84\xC3\x84", 1, 1},
      {"\xC3\x84\x84\x84", "\xC3\x84\x84", 1, 1},
      {"XY\xE2\x82\xAC", "YX\xE2\x82", 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.A) + " / " + testing::PrintToString(c.B));
    EXPECT_EQ(LevenshteinDistance(c.A, c.B), c.Levenshtein);
    EXPECT_EQ(LevenshteinDistance(c.B, c.A), c.Levenshtein);
    EXPECT_EQ(DamerauLevenshteinDistance(c.A, c.B), c.Damerau);
    EXPECT_EQ(DamerauLevenshteinDistance(c.B, c.A), c.Damerau);
    // A query is built from one word and measures others against it, so both words are tried in
    // that role.
    EXPECT_EQ(TLevenshteinQuery(c.B).Distance(c.A), c.Levenshtein);
    EXPECT_EQ(TLevenshteinQuery(c.A).Distance(c.B), c.Levenshtein);
    EXPECT_EQ(ReferenceDistance(c.A, c.B, false), c.Levenshtein);
    EXPECT_EQ(ReferenceDistance(c.A, c.B, true), c.Damerau);
  }
}

// DistanceAtMost is exact up to its limit and only known to lie above the limit beyond it.
bool BoundedDistanceAgrees(const TLevenshteinQuery& query, std::string_view word,
                           int32_t distance) {
  // Limits 0, 1 and 3 fall both below and above most distances, and the exact distance is added.
  // Example: for a distance of 2, limit 1 must give more than 1 and limit 3 must give exactly 2.
  for (const int64_t limit : {int64_t{0}, int64_t{1}, int64_t{3}, int64_t{distance}}) {
    const int32_t bounded = query.DistanceAtMost(word, limit);
    if (distance <= limit ? bounded != distance : bounded <= limit) return false;
  }
  return true;
}

// Random strings of well-formed and malformed pieces, short and beyond the 64-character limit
// of the bit-parallel paths, against the full-matrix references.
TEST(EditDistanceTest, MatchesReferenceOnRandomText) {
  const char* const pieces[] = {"A",
                                "B",
                                "C",
                                "\xC3\x84",
                                "\x84",
                                "\xC3",
                                "\xFF",
                                "\xE2\x82\xAC",
                                "\xEF\xBF\xBD",
                                "\xC0\x80",
                                "\xE2\x82",
                                "\xF0\x9F\x98\x80"};
  std::mt19937 random(12345);
  auto make = [&](size_t maxPieces) {
    std::string s;
    // Between 0 and maxPieces pieces, so empty strings occur too; one string in four gets a
    // trailing NUL byte.
    const size_t count = random() % (maxPieces + 1);
    for (size_t k = 0; k < count; ++k) s += pieces[random() % std::size(pieces)];
    if (random() % 4 == 0) s.push_back('\0');
    return s;
  };
  // One query object reset for every round must answer like a fresh one.
  TLevenshteinQuery reused("");
  for (int round = 0; round < 3000; ++round) {
    // Every tenth round allows up to 90 pieces, enough to go past 64 code points.
    const size_t maxPieces = round % 10 == 0 ? 90 : 12;
    std::string a = make(maxPieces), b = make(maxPieces);
    // Every third round puts b inside a, so the two share a prefix and a suffix.
    if (round % 3 == 0) b = a.substr(0, a.size() / 2) + b + a.substr(a.size() / 2);
    SCOPED_TRACE(testing::PrintToString(a) + " / " + testing::PrintToString(b));
    const int32_t expected = ReferenceDistance(a, b, false);
    ASSERT_EQ(LevenshteinDistance(a, b), expected);
    ASSERT_EQ(LevenshteinDistance(b, a), expected);
    ASSERT_EQ(TLevenshteinQuery(b).Distance(a), expected);
    ASSERT_EQ(TLevenshteinQuery(a).Distance(b), expected);
    // Reset on an object used before must keep no state from the last word.
    reused.Reset(b);
    ASSERT_EQ(reused.Distance(a), expected);
    ASSERT_TRUE(BoundedDistanceAgrees(reused, a, expected));
    int32_t first = -1, second = -1; // two distances side by side, of different lengths
    // The second word, b + a, is longer than a, so the pair runs with different lengths.
    TLevenshteinQuery::DistancePair(reused, a, TLevenshteinQuery(a), b + a, first, second);
    ASSERT_EQ(first, expected);
    ASSERT_EQ(second, ReferenceDistance(a, b + a, false));
    ASSERT_EQ(DamerauLevenshteinDistance(a, b), ReferenceDistance(a, b, true));
    ASSERT_EQ(DamerauLevenshteinDistance(b, a), ReferenceDistance(a, b, true));
  }
}

TEST(EditDistanceTest, QueryAllocatesNothingPerCall) {
  const TLevenshteinQuery shortQuery("HALLO");
  const TLevenshteinQuery longQuery(std::string(100, 'Q') + "\xC3\x9C");
  const std::string word = "HALLOWEEN";
  // Taken after both queries are built, so only the calls below are counted.
  const size_t before = AllocationCount;
  int32_t sum = 0;
  for (int k = 0; k < 100; ++k) sum += shortQuery.Distance(word) + longQuery.Distance(word);
  EXPECT_EQ(AllocationCount, before);
  // HALLO is 4 insertions from HALLOWEEN. The 101-character query shares no character with
  // HALLOWEEN and is 101 edits away, so each round adds 105.
  EXPECT_EQ(sum, 100 * (4 + 101));
}

// A megabyte line against a word: memory follows the word, not the product of the lengths.
TEST(EditDistanceTest, LongLineAgainstWord) {
  std::string line(1 << 20, 'X');
  line.replace(1000, 5, "HALLO");
  const std::string word = std::string(99, 'H') + "O";
  const size_t before = AllocatedBytes;
  // The word's O can meet the O of HALLO, and one of its H's the H before it. With 2 matches, the
  // 2^20 - 100 extra characters plus 98 mismatches make 2^20 - 2.
  EXPECT_EQ(LevenshteinDistance(line, word), (1 << 20) - 2);
  // Here the word comes first, so the long text is also tried as the second argument.
  EXPECT_EQ(DamerauLevenshteinDistance(word, line), (1 << 20) - 2);
  // HALLO occurs in the line, so only the other 2^20 - 5 characters need an edit.
  EXPECT_EQ(LevenshteinDistance(line, "HALLO"), (1 << 20) - 5);
  // The bound is far below a full matrix of about 2^20 × 100 cells.
  EXPECT_LT(AllocatedBytes - before, size_t{16} * 1024);
  EXPECT_EQ(TLevenshteinQuery(word).Distance(line), (1 << 20) - 2);
}

} // namespace
