// Edit distances over the code points of two UTF-8 strings (decoded by the character rule of
// text/UTF8.h, so every undecodable byte is one U+FFFD). Both are symmetric and 0 exactly when
// the two strings decode to the same code point sequence. Memory stays linear in the shorter
// string; neither function fails.
#pragma once

#include <cstdint>
#include <string_view>

namespace glidra {

// Insert, delete and replace cost 1 each.
int32_t LevenshteinDistance(std::string_view a, std::string_view b);
// Optimal string alignment: as above, plus a swap of two neighbouring characters costs 1; no
// substring is edited twice.
int32_t DamerauLevenshteinDistance(std::string_view a, std::string_view b);

// LevenshteinDistance against one fixed query, for the many distance calls of a dictionary
// tree search: the query is decoded once here, and Distance() allocates nothing per call.
// Distance(w) == LevenshteinDistance(w, query) for every w.
class TLevenshteinQuery {
public:
  explicit TLevenshteinQuery(std::string_view query);
  int32_t Distance(std::string_view word) const;
  // (private members: chosen by the implementation)
};

} // namespace glidra
