// Arbitrary bytes through the UTF-8 functions, the upper-casing and both edit distances.
//
// Input: byte 0 and byte 1 are the lengths of the strings a and b cut from the rest; c is what
// remains. The UTF-8 checks run on the whole input and on each part.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "text/EditDistance.h"
#include "text/UTF8.h"
#include "text/Unicode.h"

using namespace glidra;

namespace {

// The code points of s, read with UTF8ReadCodePoint; also checks the stepping functions.
std::vector<uint32_t> Decode(std::string_view s) {
  // Positions are 1-based byte positions, so the walk runs while pos <= n and a full walk ends at
  // n + 1. Each step cross-checks the stepping and reading functions at the same position.
  const int32_t n = static_cast<int32_t>(s.size());
  std::vector<uint32_t> cps;
  int32_t pos = 1;
  while (pos <= n) {
    int32_t next = pos;
    UTF8NextPos(s, next);
    // A step must advance, may reach at most one past the end, and covers at most 6 bytes.
    FUZZ_CHECK(next > pos && next <= n + 1 && next - pos <= 6, "UTF8NextPos %d -> %d of %d", pos,
               next, n);
    const uint32_t get = UTF8GetCodePoint(s, pos);
    int32_t read = pos;
    const uint32_t cp = UTF8ReadCodePoint(s, read);
    // ReadCodePoint must return what GetCodePoint sees and must leave its position where NextPos
    // does, so all three agree on every boundary.
    FUZZ_CHECK(read == next && cp == get, "UTF8ReadCodePoint at %d", pos);
    // Every decoded value survives encoding and decoding again.
    const std::string encoded = CodePointToUTF8(cp);
    uint32_t again = 0;
    FUZZ_CHECK(UTF8DecodeAt(encoded, 0, &again) == static_cast<int32_t>(encoded.size()) &&
                   again == cp,
               "CodePointToUTF8 round trip of %#x", cp);
    // Stepping back undoes the step, except from a lone continuation byte, where it searches
    // further back for a byte that is none.
    int32_t back = next;
    UTF8PrevPos(s, back);
    // A byte of the form 10xxxxxx at pos starts no sequence. From there, back only has to land
    // before pos and not below 0.
    const bool lone = (static_cast<uint8_t>(s[static_cast<size_t>(pos - 1)]) & 0xC0) == 0x80;
    FUZZ_CHECK(lone ? back >= 0 && back < pos : back == pos,
               "UTF8PrevPos %d -> %d (character at %d)", next, back, pos);
    cps.push_back(cp);
    pos = next;
  }
  FUZZ_CHECK(pos == n + 1, "stepping ended at %d of %d", pos, n);
  // Positions 0, -1 and n + 1 lie outside the string: stepping from them must not move, and
  // reading there must give 0. For an empty s, n + 1 is 1.
  for (int32_t outside : {0, -1, n + 1}) {
    int32_t p = outside;
    UTF8NextPos(s, p);
    FUZZ_CHECK(p == outside && UTF8GetCodePoint(s, outside) == 0, "position %d moved", outside);
  }
  FUZZ_CHECK(UTF8Length(s) == static_cast<int32_t>(cps.size()), "UTF8Length %d, steps %zu",
             UTF8Length(s), cps.size());
  return cps;
}

void CheckUTF16(std::string_view s, const std::vector<uint32_t>& cps) {
  size_t units = 0;
  // Code points from 0x10000 to 0x10FFFF take a surrogate pair and every other decoded value takes
  // one unit, e.g. U+1F600 counts 2 and U+00C4 counts 1.
  for (uint32_t cp : cps) units += (cp >= 0x10000 && cp <= 0x10FFFF) ? 2 : 1;
  const std::u16string u = UTF8ToUTF16(s);
  FUZZ_CHECK(u.size() == units, "UTF8ToUTF16 gives %zu units, counting says %zu", u.size(), units);
  std::u16string joined;
  for (uint32_t cp : cps) joined += CodePointToUTF16(cp);
  FUZZ_CHECK(joined == u, "UTF8ToUTF16 differs from CodePointToUTF16 per character");
}

void CheckUpperCase(std::string_view s, const std::vector<uint32_t>& cps) {
  const std::string upper = UTF8UpperCase(s);
  // Upper-casing maps code point to code point, so the result decodes to as many code points as
  // the input, each one UnicodeToUpper of its counterpart. Decode also runs its step checks on the
  // new string.
  const std::vector<uint32_t> up = Decode(upper);
  FUZZ_CHECK(up.size() == cps.size(), "UTF8UpperCase changes the length %zu -> %zu", cps.size(),
             up.size());
  for (size_t i = 0; i < up.size(); ++i)
    FUZZ_CHECK(up[i] == UnicodeToUpper(cps[i]), "character %zu: %#x upper-cased to %#x", i, cps[i],
               up[i]);
  FUZZ_CHECK(UTF8UpperCase(upper) == upper, "UTF8UpperCase is not idempotent");
}

void CheckDeleteChar(std::string_view s) {
  const int32_t n = static_cast<int32_t>(s.size());
  // These are the first, middle and last byte positions. For n = 1, n / 2 is 0 and is skipped; for
  // n = 0 all three are skipped.
  for (int32_t pos : {1, n / 2, n}) {
    if (pos < 1 || pos > n) continue;
    std::string t(s);
    UTF8DeleteChar(t, pos);
    FUZZ_CHECK(t.size() < s.size() && t.compare(0, static_cast<size_t>(pos - 1), s, 0,
                                                static_cast<size_t>(pos - 1)) == 0,
               "UTF8DeleteChar at %d", pos);
    // Either the deletion emptied the tail, or the byte now at pos begins a character, because the
    // deleted character's continuation bytes went with it.
    FUZZ_CHECK(static_cast<int32_t>(t.size()) + 1 == pos ||
                   (static_cast<uint8_t>(t[static_cast<size_t>(pos - 1)]) & 0xC0) != 0x80,
               "UTF8DeleteChar at %d left a continuation byte there", pos);
  }
}

void CheckDistances(std::string_view a, std::string_view b, const std::vector<uint32_t>& ca,
                    const std::vector<uint32_t>& cb) {
  const int32_t lev = LevenshteinDistance(a, b);
  const int32_t osa = DamerauLevenshteinDistance(a, b);
  FUZZ_CHECK(lev == LevenshteinDistance(b, a), "LevenshteinDistance is not symmetric");
  FUZZ_CHECK(osa == DamerauLevenshteinDistance(b, a), "DamerauLevenshteinDistance not symmetric");
  const bool same = ca == cb;
  FUZZ_CHECK((lev == 0) == same && (osa == 0) == same, "distance 0 <=> equal: lev %d osa %d", lev,
             osa);
  // A transposition costs 1 in optimal string alignment and 2 in Levenshtein, e.g. "AB" against
  // "BA" gives osa 1 and lev 2.
  FUZZ_CHECK(osa <= lev, "optimal string alignment %d above Levenshtein %d", osa, lev);
  const int32_t la = static_cast<int32_t>(ca.size());
  const int32_t lb = static_cast<int32_t>(cb.size());
  // The distance is at least the length difference in characters and at most the longer length,
  // e.g. "ABC" against "A" lies between 2 and 3.
  FUZZ_CHECK(lev >= std::abs(la - lb) && lev <= std::max(la, lb),
             "Levenshtein %d for lengths %d, %d", lev, la, lb);
  FUZZ_CHECK(osa >= (std::abs(la - lb)) && osa <= std::max(la, lb), "OSA %d for lengths %d, %d",
             osa, la, lb);
  const TLevenshteinQuery query(b);
  FUZZ_CHECK(query.Distance(a) == lev, "TLevenshteinQuery(b).Distance(a) %d != %d",
             query.Distance(a), lev);
  // The bounded form: exact up to its limit, above the limit beyond it.
  for (const int64_t limit : {int64_t{0}, int64_t{1}, int64_t{3}, int64_t{lev} - 1, int64_t{lev}}) {
    const int32_t bounded = query.DistanceAtMost(a, limit);
    FUZZ_CHECK(lev <= limit ? bounded == lev : bounded > limit,
               "DistanceAtMost(limit %lld) %d, distance %d", static_cast<long long>(limit), bounded,
               lev);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::vector<uint32_t> cps = Decode(all);
  CheckUTF16(all, cps);
  CheckUpperCase(all, cps);
  CheckDeleteChar(all);
  if (size < 2) return 0;

  const std::string_view rest = all.substr(2);
  // Bytes 0 and 1 are lengths clamped to what remains, e.g. data[0] = 5 with 3 bytes of rest gives
  // a all 3 bytes and leaves b and c empty.
  const size_t cutA = std::min<size_t>(data[0], rest.size());
  const size_t cutB = std::min<size_t>(cutA + data[1], rest.size());
  const std::string_view a = rest.substr(0, cutA);
  const std::string_view b = rest.substr(cutA, cutB - cutA);
  const std::string_view c = rest.substr(cutB);
  // The cuts can split a multi-byte character, so each part gives the step checks freshly
  // truncated sequences.
  const std::vector<uint32_t> ca = Decode(a), cb = Decode(b), cc = Decode(c);
  CheckDistances(a, b, ca, cb);
  CheckDistances(a, c, ca, cc);
  CheckDistances(b, c, cb, cc);
  // The tree search prunes by the triangle inequality, which only a metric guarantees.
  FUZZ_CHECK(LevenshteinDistance(a, c) <= LevenshteinDistance(a, b) + LevenshteinDistance(b, c),
             "Levenshtein breaks the triangle inequality");
  return 0;
}
