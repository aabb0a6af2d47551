// The path-to-keys recogniser: a drawn stroke reduced to the keys of a keyboard where it starts,
// turns, pauses and ends. Both run under their own floating-point settings and restore the
// caller's, also on throw. Neither fails on any stroke; a keyboard without keys gives no keys.
#pragma once

#include <string>

#include "keyboard/Keyboard.h"
#include "keyboard/PathTypes.h"

namespace glidra {

// Reduces path in place to the centres of the keys of keyboard at the stroke's corners.
void SimplifyPath(const TGlidraKeyboard& keyboard, TGlidraPath& path);
// The characters of those keys as UTF-8, no key twice in a row. path is not changed.
std::string PathToKeys(const TGlidraKeyboard& keyboard, const TGlidraPath& path);

} // namespace glidra
