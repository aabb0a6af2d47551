/*
 * Forwards the engine's methods to the keyboard and recogniser, and builds the dictionary with
 * this engine as its shaper.
 */
#include "engine/Glidra.h"

#include "dictionary/Dictionary.h"
#include "recognition/PathToKeys.h"

namespace glidra {

TGlidra::TGlidra() : Dictionary(std::make_unique<TGlidraDictionary>(this)) {}

TGlidra::~TGlidra() = default;

std::string TGlidra::WordToShape(std::string_view word) const {
  // The qualified call runs the keyboard's version, not this override again.
  return TGlidraKeyboard::WordToShape(word);
}

void TGlidra::SimplifyPath(TGlidraPath& path) const {
  glidra::SimplifyPath(*this, path);
}

std::string TGlidra::PathToKeys(const TGlidraPath& path) const {
  return glidra::PathToKeys(*this, path);
}

} // namespace glidra
