// TEMPORARY stub: replaced by the real distances.
#include "text/EditDistance.h"
namespace glidra {
int32_t LevenshteinDistance(std::string_view, std::string_view) { return 0; }
int32_t DamerauLevenshteinDistance(std::string_view, std::string_view) { return 0; }
TLevenshteinQuery::TLevenshteinQuery(std::string_view) {}
int32_t TLevenshteinQuery::Distance(std::string_view) const { return 0; }
} // namespace glidra
