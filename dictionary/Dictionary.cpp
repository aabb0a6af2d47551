#include "dictionary/Dictionary.h"

#include <stdexcept>

namespace glidra {

TGlidraDictionary::TGlidraDictionary(TGlidra* engine) : Engine(engine) {}
TGlidraDictionary::~TGlidraDictionary() = default;

// TEMPORARY stubs until the compiler and the search land.
void TGlidraDictionary::Compile() { throw std::runtime_error("not implemented"); }
std::string TGlidraDictionary::FindWord(std::string_view) { throw std::runtime_error("not implemented"); }
std::string TGlidraDictionary::LookupToken(std::string_view) { return {}; }
int32_t TGlidraDictionary::FindWordIndex(std::string_view) { return -1; }
std::string TGlidraDictionary::FindByShape(std::string_view) { return {}; }
std::string TGlidraDictionary::SearchTree(std::string_view q, int32_t) { return std::string(q); }

} // namespace glidra
