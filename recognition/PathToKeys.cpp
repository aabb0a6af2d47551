// TEMPORARY stub until the recogniser lands.
#include "keyboard/Glidra.h"
namespace glidra {
void TGlidra::SimplifyPath(TGlidraPath&) const {}
std::string TGlidra::PathToKeys(const TGlidraPath&) const { return {}; }
} // namespace glidra
