// Whole-stroke matching for the keyboard ("&Match whole stroke"): the whole-stroke decoder's
// lexicon, built from the word list and the word frequencies over the keyboard model alone, the
// words the last stroke matched, and the candidate strip's choice among them. It types nothing
// itself: the controller types the word Match gives and lets ReplaceFromStrip replace it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/Painter.h"
#include "decoder/ShapeDecoder.h"
#include "keyboard/PathTypes.h"

namespace glidra {

class TWholeStrokeMatcher {
public:
  // area: the keyboard area in pixels that the lexicon's key geometry is laid out in (the
  // paint box at 96 dpi); strokes are scaled to it from the paint box they were drawn in.
  explicit TWholeStrokeMatcher(TSize area);
  ~TWholeStrokeMatcher();

  // Builds the lexicon from the word list and the word frequency file (every word equally
  // likely when frequencyFile does not exist). The old lexicon and the candidates go first, so
  // that two lexicons never take memory at once; after a throw there is none. Throws
  // std::runtime_error: "Cannot open file "<name>". <cause>", "Cannot read file "<name>".",
  // "File too large: "<name>"" (over 256 MiB), and "<frequencyFile>, <what the decoder found>"
  // for a damaged line of the frequency file.
  void Build(const std::string& wordListFile, const std::string& frequencyFile);
  // Drops the lexicon and the candidates.
  void Clear();
  // Whether a lexicon is built: strokes are matched, and without one looked up.
  bool Built() const { return Lexicon != nullptr; }
  // The number of words in the lexicon; 0 without one.
  size_t LexiconSize() const { return Lexicon ? static_cast<size_t>(Lexicon->Size()) : 0; }

  // The best word for a stroke drawn in a paint box of size box, in its own spelling, the
  // others kept as the candidates; empty without a lexicon, for an empty box, or when no word
  // fits (the stroke is then looked up). Forgets the candidates of the stroke before.
  std::string Match(const TGlidraPath& path, TSize box);
  // Forgets the candidates: the strip empties.
  void ClearCandidates() { Candidates.clear(); }

  // The words of the last match, best first; empty after ClearCandidates, Build and Clear.
  const std::vector<std::string>& Words() const { return Candidates; }
  // The words the candidate strip shows, in order: the candidates but the one typed now, at most
  // CandidateCells.
  std::vector<std::string> StripWords() const;
  // A press on cell `cell` of the strip: replace(word) is to put that word in place of the one
  // typed now and say whether it did; when it did, that word is the typed one from then on.
  // Returns what replace returned; false, without calling it, for a cell with no word.
  bool ReplaceFromStrip(int32_t cell, const std::function<bool(const std::string&)>& replace);

private:
  TSize Area;
  std::unique_ptr<TShapeDecoder> Lexicon;
  std::vector<std::string> Candidates;
  size_t Typed = 0; // the index in Candidates of the word typed now
};

} // namespace glidra
