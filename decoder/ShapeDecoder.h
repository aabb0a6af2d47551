// Whole-stroke decoder: compares a stroke with the ideal stroke (template) of every plausible
// word of the word list and ranks the words by shape, position and frequency.
//
// The lexicon holds one entry per distinct upper-cased word of the list with at least two
// characters that all have keys. Its template is the polyline through the centres of its keys
// (a doubled key counted once), resampled to PointCount equally spaced points. A stroke is
// resampled the same way and compared only with the entries whose first and last keys lie near
// its ends and whose template length fits its length. The cost of a word (lower is better) is
//   d_s / ShapeScale + d_l / LocationScale + d_m / OffsetScale + d_e / EndScale
//     + letters + length - ln p(word)
// with d_s the RMS distance of the two point sets after each is moved to its centroid and
// scaled to a larger bounding-box side of 1, d_m the distance of the centroids, d_l the RMS
// distance that remains once the centroids meet (over the best band-limited warping of the
// two point sequences), and d_e the mean distance of the first points
// and of the last points, all three in key widths. `letters` (see TShapeOptions) is the cost of
// the best alignment of the word's keys, in order, to points of the stroke, and `length` a
// normal channel of the log ratio of stroke and template length; each is the negative log of a
// likelihood whose width was measured on human strokes (docs/DECODER.md). p(word) is the mean
// of the word's relative frequencies over the
// sources of the frequency file plus a floor (without frequencies every word has the same
// prior). Equal costs go to the word of fewer characters, then to the smaller upper-cased word
// in code-point order.
#pragma once

#include <cstdint>
#include <span>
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
  // d_l over the best warping of stroke and template points (each point paired with one at
  // most LocationBand places away, in order); 0: point i with point i.
  int32_t LocationBand = 3;
  double OffsetScale = 0.15; // of d_m, in key widths
  double EndScale = 0;       // of d_e, in key widths; 0: not used
  double EndRadius = 1.5;    // key widths around the stroke's ends where words may start/end
  double PriorFloor = 1e-6;  // added to every word's relative frequency
  // The letter channel (0: not used): each key of the word aligned to a point of the stroke,
  // in order, the first key to the first point; and the last key also to the stroke's end.
  // Widths in key widths across, key heights down.
  double LetterScaleX = 0.30;
  double LetterScaleY = 0.25;
  int32_t LetterPoints = 64; // points of the stroke the keys are aligned to, 2 to 256
  // A key q = (dx / LetterScaleX)^2 / 2 + (dy / LetterScaleY)^2 / 2 off its point costs
  // LetterTail * ln(1 + q / LetterTail), a heavy-tailed likelihood that a letter now and then
  // passed wide does not rule out; 0: q itself (normal).
  double LetterTail = 2;
  // The widths of the last key at the stroke's end, times the letter widths (people lift early
  // or late); 0: the end is not scored apart.
  double LetterEndFactor = 1.7;
  // The width of the end's offset along the stroke's last direction, key widths (0: not apart).
  double LetterEndAlong = 0;
  // Where fingers touch a key, down from its centre, in key heights.
  double LetterOffsetY = 0;
  // Weight of -ln p(word) against the stroke's channels.
  double PriorWeight = 1;
  // The length channel (0: not used): the log of (stroke length + 1) / (template length + 1),
  // key widths, against its mean, over this width.
  double LengthScale = 0.15;
  double LengthMean = 0.08;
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
  // stroke or when no word fits; never fails on any coordinates. priorBonus: empty, or a cost
  // per lexicon entry (Word's order) added to its prior cost, e.g. from the word typed before
  // (TWordContext); other sizes are ignored.
  std::vector<TShapeCandidate> Decode(const TGlidraPath& path, int32_t count,
                                      std::span<const float> priorBonus = {}) const;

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
    uint32_t Path = 0;   // its keys in Paths
    uint8_t WordBytes = 0;
    uint8_t Characters = 0;
    uint8_t PathKeys = 0; // number of keys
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
  double KeyAspect = 1; // key height / key width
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
  std::vector<uint16_t> Paths; // the key path of every entry
};

} // namespace glidra
