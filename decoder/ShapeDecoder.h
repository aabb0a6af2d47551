// Whole-stroke decoder: compares a stroke with the ideal stroke (template) of every plausible
// word of the word list and ranks the words by shape, position and frequency.
//
// The lexicon holds one entry per distinct upper-cased word of the list with at least two
// characters that all have keys. Its template is the polyline through the centres of its keys
// (a doubled key counted once), resampled to PointCount equally spaced points. A stroke is
// resampled the same way and compared only with the entries whose first and last keys lie near
// its ends and whose template length fits its length. The cost of a word (lower is better) is
//   d_s / ShapeScale + d_l / LocationScale + d_m / OffsetScale + d_e / EndScale - ln p(word)
// with d_s the RMS distance of the two point sets after each is moved to its centroid and
// scaled to a larger bounding-box side of 1, d_m the distance of the centroids, d_l the RMS
// distance that remains once the centroids meet, and d_e the mean distance of the first points
// and of the last points, all three in key widths (a stroke starts and ends more exactly than
// it passes its middle keys). p(word) is the mean of the word's relative frequencies over the
// sources of the frequency file plus a floor (without frequencies every word has the same
// prior). Equal costs go to the word of fewer characters, then to the smaller upper-cased word
// in code-point order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keyboard/Keyboard.h"
#include "keyboard/PathTypes.h"

namespace glidra {

struct TShapeOptions {
  int32_t PointCount = 32;     // points of stroke and templates: a multiple of 4, 4 to 256
  double ShapeScale = 0.02;    // of d_s
  double LocationScale = 0.10; // of d_l, in key widths
  double OffsetScale = 0.15;   // of d_m, in key widths
  double EndScale = 0.10;      // of d_e, in key widths; 0: not used
  double EndRadius = 1.5;      // key widths around the stroke's ends where words may start/end
  double PriorFloor = 8e-6;    // added to every word's relative frequency
  // Lists of more words, or of more than 4 lines a word, are refused: memory stays bounded.
  int32_t MaxWords = 1'000'000;
};

struct TShapeCandidate {
  std::string Word; // the typed spelling: the list's most frequent spelling, e.g. "Straße"
  std::string Key;  // the upper-cased word, e.g. "STRAßE"
  double Cost = 0;  // lower is better
};

// The keys of an upper-cased word on the layout, a key repeated in a row counted once; empty
// when the word has a character without a key. Of keys with equal characters the last counts.
std::vector<int32_t> ShapeKeyPath(const TGlidraLayoutDataKeys& keys, std::string_view word);

class TShapeDecoder {
public:
  // keys: the layout's keys with their pixel centres (LayOutKeys has run); keyWidth: their
  // width in pixels. wordList: the text of words.txt (UTF-8, optional byte-order mark, one word
  // a line). frequencies: the text of wordfreq.txt, or empty for a uniform prior.
  // Throws std::invalid_argument for bad options or a key width that is not positive,
  // std::runtime_error "line N: ..." from ParseWordFrequencies, and std::length_error for a
  // list of more than MaxWords words.
  TShapeDecoder(const TGlidraLayoutDataKeys& keys, double keyWidth, std::string_view wordList,
                std::string_view frequencies = {}, const TShapeOptions& options = {});

  // The best `count` words for a stroke in pixel coordinates, best first. Empty for an empty
  // stroke or when no word fits; never fails on any coordinates.
  std::vector<TShapeCandidate> Decode(const TGlidraPath& path, int32_t count) const;

  const TShapeOptions& Options() const { return Settings; }
  // Number of words in the lexicon.
  int32_t Size() const { return static_cast<int32_t>(Entries.size()); }
  // Word i of the lexicon (in the decoder's own order) with its cost of -ln p.
  TShapeCandidate Word(int32_t i) const;

private:
  struct TEntry {
    float CentreX = 0; // centroid of the template, key widths
    float CentreY = 0;
    float Scale = 0;     // 1 / larger side of the bounding box, 0 for a single key
    float Length = 0;    // of the polyline, key widths
    float PriorCost = 0; // -ln p
    uint32_t Text = 0;   // the typed spelling in Texts; its upper-cased form is the key
    uint8_t WordBytes = 0;
    uint8_t Characters = 0;
  };
  struct TRanked {
    double Cost;
    uint32_t Entry;
  };

  bool Better(const TRanked& a, const TRanked& b) const;
  std::string_view WordOf(const TEntry& e) const { return {Texts.data() + e.Text, e.WordBytes}; }

  TShapeOptions Settings;
  double KeyWidth;
  std::vector<double> KeyX; // key centres in key widths
  std::vector<double> KeyY;
  int32_t KeyCount;
  // Entries sorted by first key, last key and template length; entries of the key pair (a, b)
  // are PairStart[a * KeyCount + b] up to PairStart[a * KeyCount + b + 1].
  std::vector<TEntry> Entries;
  std::vector<uint32_t> PairStart;
  // PointCount x, then PointCount y, per entry: the template moved to its centroid, in units
  // of 1 / Quantum key widths.
  std::vector<int16_t> Templates;
  double Quantum = 1;
  std::string Texts;
};

} // namespace glidra
