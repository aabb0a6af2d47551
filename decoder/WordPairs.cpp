/*
 * Reads and writes word pair counts and turns them into per-entry prior costs for the decoder.
 * ForEachWord splits text into runs of letters and marks whether each run is joined to the one
 * before. CountText uses it to count pairs when building the file, and PreviousWord uses it to
 * find the word before a stroke. TWordContext parses the file once into a hash index of the
 * lexicon and a flat table of followers per first word. SetStanding sets costs for every context,
 * and SetTextBefore adds the current previous word's follower costs on top of them.
 */
#include "decoder/WordPairs.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "decoder/ShapeDecoder.h"
#include "text/UTF8.h"
#include "text/Unicode.h"

namespace glidra {

namespace {

[[noreturn]] void ThrowAt(size_t line, const std::string& what) {
  throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

uint64_t ParseCount(std::string_view digits, size_t line) {
  if (digits.empty()) ThrowAt(line, "missing number");
  uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      // Built by appending: GCC 12 warns falsely (-Wrestrict) about "\"" + std::string.
      std::string what(1, '"');
      what.append(digits);
      what += "\" is not a number";
      ThrowAt(line, what);
    }
    const auto digit = static_cast<uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) ThrowAt(line, "number too large");
    value = value * 10 + digit;
  }
  return value;
}

// Characters that may stand between the two words of a pair.
bool JoinsWords(uint32_t c) {
  // Line ends are excluded, so no pair spans lines; a full stop or a digit also breaks a pair.
  return c == ',' || (UnicodeIsWhiteSpace(c) && c != '\n' && c != '\r');
}

// Calls onWord for each maximal run of letters of text, with whether only white space and
// commas stand between it and the run before.
template <typename F> void ForEachWord(std::string_view text, F&& onWord) {
  size_t start = 0;
  bool joined = false; // the gap since the last word joins it to the next
  bool inWord = false;
  for (size_t at = 0; at < text.size();) {
    uint32_t c = 0;
    const auto length = static_cast<size_t>(UTF8DecodeAt(text, at, &c));
    if (UnicodeIsLetter(c)) {
      if (!inWord) start = at;
      inWord = true;
    } else {
      if (inWord) {
        onWord(text.substr(start, at - start), joined);
        // Set as soon as a word ends and cleared by the first non-letter that is not a joiner. In
        // "A, B. C", B is joined to A but C is not.
        joined = true;
      }
      inWord = false;
      joined = joined && JoinsWords(c);
    }
    at += length;
  }
  // Reports a word that runs to the end of the text.
  if (inWord) onWord(text.substr(start), joined);
}

} // namespace

std::vector<TWordPair> ParseWordPairs(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<TWordPair> pairs;
  size_t lineNumber = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    const size_t tab1 = line.find('\t');
    const size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
    // tab2 is npos when either tab is missing, tab1 == 0 rejects an empty first word, and adjacent
    // tabs reject an empty second word.
    if (tab2 == std::string_view::npos || tab1 == 0 || tab2 == tab1 + 1)
      ThrowAt(lineNumber, "expected FIRST<TAB>SECOND<TAB>count");
    pairs.push_back({line.substr(0, tab1), line.substr(tab1 + 1, tab2 - tab1 - 1),
                     ParseCount(line.substr(tab2 + 1), lineNumber)});
  }
  return pairs;
}

std::string_view PreviousWord(std::string_view text) {
  std::string_view last;
  bool followed = false; // by something other than white space and commas
  // Finds only the last run of letters; what follows it is checked below.
  ForEachWord(text, [&](std::string_view word, bool) {
    last = word;
    followed = false;
  });
  if (last.empty()) return {};
  // Scans from just past the last word and stops at the first character that is not a joiner.
  // "cat, " gives "cat", while "cat." or "cat\n" gives empty.
  for (size_t at = static_cast<size_t>(last.data() + last.size() - text.data());
       at < text.size() && !followed;) {
    uint32_t c = 0;
    at += static_cast<size_t>(UTF8DecodeAt(text, at, &c));
    followed = !JoinsWords(c);
  }
  return followed ? std::string_view() : last;
}

TWordPairCounter::TWordPairCounter(std::function<bool(std::string_view)> listed)
    : Listed(std::move(listed)) {}

void TWordPairCounter::CountText(std::string_view text) {
  std::string last; // upper-cased, empty when the word before is no listed word
  std::string key;
  ForEachWord(text, [&](std::string_view word, bool joined) {
    std::string upper = UTF8UpperCase(word);
    // An unlisted word breaks the chain: in "A X B" with X unlisted, no A-B pair is counted.
    if (!Listed(upper)) {
      last.clear();
      return;
    }
    if (joined && !last.empty()) {
      // The key is built in a reused string in the file's FIRST<TAB>SECOND form, so Format writes
      // it as it stands.
      key.assign(last).append(1, '\t').append(upper);
      ++Counts[key];
    }
    last = std::move(upper);
  });
}

std::string TWordPairCounter::Format() const {
  std::vector<std::pair<std::string_view, uint64_t>> pairs;
  for (const auto& [key, count] : Counts)
    if (count >= 2) pairs.emplace_back(key, count);
  // Sorts by count, highest first, and breaks ties by the key's byte order.
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  std::string out = "# FIRST<TAB>SECOND<TAB>count: how often SECOND followed FIRST\n";
  for (const auto& [key, count] : pairs) {
    out += key;
    out += '\t';
    out += std::to_string(count);
    out += '\n';
  }
  return out;
}

TWordContext::TWordContext(const TShapeDecoder& decoder, std::string_view pairsText)
    : Lexicon(&decoder) {
  std::vector<TWordPair> pairs = ParseWordPairs(pairsText);
  // The lexicon entry and prior of every second word; the index of all entries.
  struct TSecond {
    uint32_t Entry = UINT32_MAX;
    double Prior = 0;
  };
  // The views point into pairsText, which is alive only during the constructor; second words
  // missing from the lexicon keep Entry UINT32_MAX.
  std::unordered_map<std::string_view, TSecond> seconds;
  for (const TWordPair& p : pairs) seconds.emplace(p.Second, TSecond{});
  size_t slots = 1024;
  while (slots < 2 * static_cast<size_t>(decoder.Size())) slots *= 2;
  Index.assign(slots, 0);
  for (int32_t i = 0; i < decoder.Size(); ++i) {
    const TShapeCandidate word = decoder.Word(i);
    size_t slot = std::hash<std::string_view>()(word.Key) & (slots - 1);
    while (Index[slot] != 0) slot = (slot + 1) & (slots - 1);
    // Stores entry + 1 so that 0 can mean free; collisions probe linearly.
    Index[slot] = static_cast<uint32_t>(i) + 1;
    if (const auto it = seconds.find(word.Key); it != seconds.end())
      it->second = {static_cast<uint32_t>(i), std::exp(-word.Cost)};
  }

  // Groups the pairs by first word while keeping file order within each group.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const TWordPair& a, const TWordPair& b) { return a.First < b.First; });
  FollowerStart.push_back(0);
  for (size_t from = 0; from < pairs.size();) {
    size_t to = from;
    double total = 0;
    while (to < pairs.size() && pairs[to].First == pairs[from].First)
      total += static_cast<double>(pairs[to++].Count);
    // T(p) is the number of lines starting with p; total only decides whether the group counts at
    // all.
    const auto types = static_cast<double>(to - from);
    for (size_t i = from; i < to; ++i) {
      const TSecond& second = seconds[pairs[i].Second];
      if (second.Entry == UINT32_MAX || !(total > 0)) continue;
      // For example, count 20, T 4 and P 0.001 give a ratio of 5000 and a cost of -ln 5001 ≈
      // -8.52.
      const double ratio = static_cast<double>(pairs[i].Count) / (types * second.Prior);
      Followed.emplace_back(second.Entry, static_cast<float>(-std::log1p(ratio)));
    }
    // A first word is recorded only when at least one of its followers is in the lexicon.
    // FollowerStart thus stays one longer than Firsts, and Firsts maps to the group's start before
    // the end is pushed.
    if (Followed.size() > FollowerStart.back()) {
      Firsts.emplace(std::string(pairs[from].First),
                     static_cast<uint32_t>(FollowerStart.size() - 1));
      FollowerStart.push_back(static_cast<uint32_t>(Followed.size()));
    }
    from = to;
  }
  // Both vectors hold one zero per lexicon entry, so indexing by any entry is in range.
  Standing.assign(static_cast<size_t>(decoder.Size()), 0.0f);
  Bonuses = Standing;
}

int32_t TWordContext::Find(std::string_view word) const {
  const std::string key = UTF8UpperCase(word);
  const size_t mask = Index.size() - 1;
  // Probing always meets a free slot, since the table is at most half full.
  for (size_t slot = std::hash<std::string_view>()(key) & mask; Index[slot] != 0;
       slot = (slot + 1) & mask)
    if (Lexicon->Word(static_cast<int32_t>(Index[slot] - 1)).Key == key)
      return static_cast<int32_t>(Index[slot] - 1);
  return -1;
}

void TWordContext::SetStanding(const std::vector<std::pair<uint32_t, float>>& costs) {
  std::fill(Standing.begin(), Standing.end(), 0.0f);
  for (const auto& [entry, cost] : costs)
    if (entry < Standing.size()) Standing[entry] = cost;
  Bonuses = Standing;
  // Dropping Active together with Bonuses discards the previous word's costs, so SetTextBefore
  // must run again to restore them.
  Active.clear();
}

void TWordContext::SetTextBefore(std::string_view before) {
  // Only the entries touched last time are reset, so changing context costs the number of old
  // followers, not the size of the lexicon.
  for (const uint32_t entry : Active) Bonuses[entry] = Standing[entry];
  Active.clear();
  const std::string_view word = PreviousWord(before);
  if (word.empty()) return;
  const auto it = Firsts.find(UTF8UpperCase(word));
  if (it == Firsts.end()) return;
  // The followers of group i lie in Followed from FollowerStart[i] up to FollowerStart[i + 1], and
  // their costs add to the standing ones.
  for (uint32_t i = FollowerStart[it->second]; i < FollowerStart[it->second + 1]; ++i) {
    const auto [entry, cost] = Followed[i];
    Bonuses[entry] = Standing[entry] + cost;
    Active.push_back(entry);
  }
}

} // namespace glidra
