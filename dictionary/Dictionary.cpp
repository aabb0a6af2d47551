#include "dictionary/Dictionary.h"

namespace glidra {

TGlidraDictionary::TGlidraDictionary(TGlidra* engine) : Engine(engine) {}

TGlidraDictionary::~TGlidraDictionary() = default;

} // namespace glidra
