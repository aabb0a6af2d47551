/*
 * Tests the human stroke model of StrokeSynth.h. Parameters written by FormatHumanOptions read
 * back unchanged through ParseHumanOptions, and a bad line is reported by its number. With every
 * spread set to zero, a synthetic stroke starts and ends on the key centres, has strictly rising
 * times and whole-pixel points, and is the same for the same seed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/decoder/StrokeSynth.h"

using namespace glidra;
using namespace glidra::synth;

namespace {

// The parameter names come from the formatted defaults (the first word of each line), so any
// parameter Format writes is covered.
TEST(HumanModel, ParametersRoundTrip) {
  // Every parameter changed: Format writes it and Parse reads back the same value.
  THumanOptions changed = ParseHumanOptions(FormatHumanOptions(THumanOptions{}));
  EXPECT_EQ(FormatHumanOptions(changed), FormatHumanOptions(THumanOptions{}));
  std::string text;
  double value = 0.01;
  for (size_t at = 0; at < FormatHumanOptions(changed).size();) {
    const std::string all = FormatHumanOptions(changed);
    const size_t end = all.find('\n', at);
    const std::string name = all.substr(at, all.find(' ', at) - at);
    text += name + " " + std::to_string(value) + "\n";
    value += 0.013;
    at = end + 1;
  }
  // A comment line, CR LF and a blank line must be skipped.
  changed = ParseHumanOptions("# a comment\r\n\n" + text);
  const std::string formatted = FormatHumanOptions(changed);
  EXPECT_NE(formatted, FormatHumanOptions(THumanOptions{}));
  EXPECT_EQ(FormatHumanOptions(ParseHumanOptions(formatted)), formatted);
  EXPECT_EQ(changed.StartMeanX, 0.01);
  EXPECT_DOUBLE_EQ(changed.Jitter, 0.01 + 25 * 0.013);
  // A parameter left out keeps its default.
  EXPECT_EQ(ParseHumanOptions("bow_sd 0.2\n").EndSdX, THumanOptions{}.EndSdX);
}

TEST(HumanModel, BadParametersNameTheirLine) {
  for (const char* bad :
       {"bow_sd 0.2\nbowsd 0.3\n", "bow_sd 0.2\nbow_sd\n", "bow_sd 0.2\nbow_sd x\n",
        "bow_sd 0.2\nbow_sd 0.3x\n", "bow_sd 0.2\nbow_sd nan\n", "bow_sd 0.2\nbow_sd 1e300\n"}) {
    try {
      ParseHumanOptions(bad);
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).substr(0, 7), "line 2:") << e.what();
    }
  }
  // These values lie outside the allowed range.
  EXPECT_THROW(ParseHumanOptions("min_interval 0\n"), std::runtime_error);
  EXPECT_THROW(ParseHumanOptions("max_overlap 1\n"), std::runtime_error);
}

TEST(HumanModel, StrokesAreCapturedLikeAFingerAndRepeatable) {
  const std::vector<TPathPoint> centres = {{100, 130, 0}, {580, 80, 0}, {240, 80, 0}};
  THumanOptions still; // no offsets, no bow, no jitter: the stroke runs from key to key
  still = ParseHumanOptions(
      "start_mean_x 0\nstart_sd_x 0\nstart_mean_y 0\nstart_sd_y 0\n"
      "end_along_sd 0\nend_lift_sd 0\nend_mean_x 0\nend_sd_x 0\nend_mean_y 0\nend_sd_y 0\n"
      "inner_sd 0\ninner_wide_sd 0\nbow_sd 0\njitter 0\n");
  TRandom random(5);
  // With no offsets, the ends land exactly on the first and last centres.
  const TGlidraPath path = SynthesiseHumanStroke(centres, 69.6, 52.7, still, random);
  ASSERT_GE(path.Count, 3);
  EXPECT_EQ(path.Points.front().X, 100);
  EXPECT_EQ(path.Points.front().Y, 130);
  EXPECT_EQ(path.Points.back().X, 240);
  EXPECT_EQ(path.Points.back().Y, 80);
  for (int32_t i = 1; i < path.Count; ++i) {
    EXPECT_GT(path.Points[i].Time, path.Points[i - 1].Time);
    // A point only when the pixel changes, in whole pixels.
    EXPECT_TRUE(path.Points[i].X != path.Points[i - 1].X ||
                path.Points[i].Y != path.Points[i - 1].Y);
    EXPECT_EQ(path.Points[i].X, std::round(path.Points[i].X));
  }
  // The same seed gives the same stroke; the default model moves the ends off the centres.
  TRandom a(9), b(9);
  const TGlidraPath first = SynthesiseHumanStroke(centres, 69.6, 52.7, THumanOptions{}, a);
  const TGlidraPath second = SynthesiseHumanStroke(centres, 69.6, 52.7, THumanOptions{}, b);
  ASSERT_EQ(first.Count, second.Count);
  for (int32_t i = 0; i < first.Count; ++i) EXPECT_EQ(first.Points[i].X, second.Points[i].X);
  // An empty key path gives an empty stroke.
  EXPECT_TRUE(SynthesiseHumanStroke({}, 69.6, 52.7, THumanOptions{}, a).Points.empty());
}

} // namespace
