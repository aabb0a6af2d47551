// The engine: the keyboard model (keyboard/Keyboard.h) with the path-to-keys recogniser
// (recognition/) on top, and the word dictionary it owns (dictionary/). The engine supplies the
// dictionary with the corner-key strings of its layout. It is used from one thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "dictionary/WordShaper.h"
#include "keyboard/Keyboard.h"
#include "keyboard/PathTypes.h"

namespace glidra {

class TGlidraDictionary;

class TGlidra : public TGlidraKeyboard, public TWordShaper {
public:
  // Creates the engine with no keys and its (empty) dictionary object, which gets its
  // corner-key strings from this engine. Before SetLayout every operation gives the result for
  // no keys; recognition needs SetLayout and LayOutKeys to find any.
  TGlidra();
  ~TGlidra() override;
  TGlidra(const TGlidra&) = delete;
  TGlidra& operator=(const TGlidra&) = delete;

  // The keyboard's corner-key string (TGlidraKeyboard::WordToShape), for the dictionary.
  std::string WordToShape(std::string_view word) const override;

  // Reduces path in place to the centres of the keys where the stroke starts, turns, pauses and
  // ends. Runs under its own floating-point settings; the caller's are restored, also on throw.
  void SimplifyPath(TGlidraPath& path) const;
  // The characters of those keys as UTF-8, no key twice in a row. path is not changed.
  std::string PathToKeys(const TGlidraPath& path) const;

  std::unique_ptr<TGlidraDictionary> Dictionary;
};

} // namespace glidra
