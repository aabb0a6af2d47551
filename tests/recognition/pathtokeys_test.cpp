/*
 * Checks that PathToKeys turns a pointer path on the default layout, laid out at 905 by 369, into
 * the keys where the path starts, turns, rests and ends, and that SimplifyPath shrinks a path in
 * place to those key centres. Strokes come from TStroke, which records whole pixels at a fixed
 * event interval, so each stroke case also runs at a second, denser capture rate. The fixture's
 * Key, Through and Keys helpers all read the laid-out keyboard, so SetUp must run before them.
 * Further cases feed taps, jitter, a Count that disagrees with the points, non-finite or huge
 * coordinates, and a layout with no keys.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "keyboard/Keyboard.h"
#include "recognition/PathToKeys.h"
#include "stroke.h"

using namespace glidra;
using glidra::testing::TStroke;

namespace {

class PathToKeysTest : public ::testing::Test {
protected:
  void SetUp() override {
    keyboard->SetLayout(DefaultLayout);
    keyboard->LayOutKeys(905, 369);
  }

  // Precondition: c must be on the layout, because the index from KeyIndexOf is cast straight to
  // size_t and used without a check.
  const TGlidraKey& Key(char c) const {
    return keyboard->LayoutData
        .Keys[static_cast<size_t>(keyboard->KeyIndexOf(static_cast<uint8_t>(c)))];
  }

  // A stroke through the centres of the keys of word, resting where a key is followed by '.'.
  TStroke Through(const std::string& word, double interval = 0.01) const {
    TStroke stroke(Key(word[0]).X, Key(word[0]).Y, interval);
    for (size_t i = 1; i < word.size(); ++i) {
      if (word[i] == '.') {
        // A rest adds time but no point, so the next move's first point comes 0.5 s plus one
        // interval after the last one, on a neighbouring pixel.
        stroke.Rest(0.5);
      } else {
        stroke.To(Key(word[i]).X, Key(word[i]).Y);
      }
    }
    return stroke;
  }

  std::string Keys(const TPoints& points) const {
    // Count is set to the number of points, so the whole vector is read.
    return PathToKeys(*keyboard, {points, static_cast<int32_t>(points.size())});
  }

  std::unique_ptr<TGlidraKeyboard> keyboard = std::make_unique<TGlidraKeyboard>();
};

TEST_F(PathToKeysTest, TapsAndTwoPointPaths) {
  const double qx = Key('Q').X, qy = Key('Q').Y;
  struct {
    const char* Name;
    TPoints Points;
    std::string Expected;
  } const cases[] = {
      {"tap on a key", {{qx, qy, 0}}, "Q"},
      {"tap on the strip between Q and W", {{139.0, qy, 0}}, "Q"},
      {"tap left of the keyboard", {{-40, qy, 0}}, "\t"},
      {"tap below the keyboard", {{Key('A').X, 1000, 0}}, ">"},
      {"two points on one key", {{qx - 5, qy, 0}, {qx + 5, qy + 3, 0.05}}, "Q"},
      {"two points on two keys", {{qx, qy, 0}, {Key('L').X, Key('L').Y, 0.3}}, "QL"},
      {"no points", {}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Keys(c.Points), c.Expected) << c.Name;
}

TEST_F(PathToKeysTest, StrokesGiveTheKeysWhereTheyStartTurnPauseAndEnd) {
  struct {
    const char* Stroke;
    std::string Expected;
  } const cases[] = {
      {"QP", "QP"},                      // along a row: the keys passed on the way are left out
      {"AL", "AL"},    {"HALO", "HALO"}, // turns at A (back along the row) and at L
      {"AFK", "AK"},                     // F lies on the way from A to K
      {"AF.K", "AFK"},                   // unless the pointer rests on it
      {"Q1", "Q1"},
  };
  for (const auto& c : cases) {
    // At the default 0.01 s and TStroke's 600 px/s, each event moves 6 px. At 0.001 s each event
    // moves 0.6 px, so most events round to the same pixel and are dropped, yet several times as
    // many points remain.
    EXPECT_EQ(Keys(Through(c.Stroke).Points), c.Expected) << c.Stroke;
    // Ten times the event rate gives the same keys: resampling removes the capture density.
    EXPECT_EQ(Keys(Through(c.Stroke, 0.001).Points), c.Expected) << c.Stroke << " dense";
  }
}

TEST_F(PathToKeysTest, JitterInsideOneKeyGivesItOnce) {
  const double x = Key('G').X, y = Key('G').Y;
  for (const size_t count : {3, 4, 7}) {
    TPoints points;
    for (size_t i = 0; i < count; ++i) {
      // Odd points sit 3 px right and even ones 2 px left, while y cycles through -1, 0 and +1.
      // For count 3 this gives (x-2, y-1), (x+3, y) and (x-2, y+1).
      points.push_back({x + (i % 2 ? 3 : -2), y + (i % 3) - 1.0, 0.01 * static_cast<double>(i)});
    }
    EXPECT_EQ(Keys(points), "G") << count;
  }
}

TEST_F(PathToKeysTest, SimplifyPathLeavesKeyCentresAndPathToKeysItsArgument) {
  const TGlidraPath captured = Through("HALO").Path();
  // Path() appends 17 spare points beyond Count, and the checks below rely on that tail being
  // there.
  ASSERT_GT(captured.Points.size(), static_cast<size_t>(captured.Count));

  const TGlidraPath before = captured;
  // PathToKeys gets the captured path with its spare tail, and the loop below checks that every
  // point, not only the first Count, comes back unchanged.
  EXPECT_EQ(PathToKeys(*keyboard, captured), "HALO");
  ASSERT_EQ(captured.Count, before.Count);
  ASSERT_EQ(captured.Points.size(), before.Points.size());
  for (size_t i = 0; i < before.Points.size(); ++i) {
    EXPECT_EQ(captured.Points[i].X, before.Points[i].X);
    EXPECT_EQ(captured.Points[i].Y, before.Points[i].Y);
    EXPECT_EQ(captured.Points[i].Time, before.Points[i].Time);
  }

  TGlidraPath path = captured;
  // SimplifyPath works in place: it cuts Points down to Count and replaces them with the centres
  // of H, A, L and O, each with time 0.
  SimplifyPath(*keyboard, path);
  ASSERT_EQ(path.Count, 4);
  ASSERT_EQ(path.Points.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const TGlidraKey& key = Key("HALO"[i]);
    EXPECT_EQ(path.Points[i].X, key.X);
    EXPECT_EQ(path.Points[i].Y, key.Y);
    EXPECT_EQ(path.Points[i].Time, 0);
  }
}

TEST_F(PathToKeysTest, CountIsTakenInsideThePoints) {
  TGlidraPath path = Through("QP").Path();
  // With Count 1, only the start point on Q is read.
  path.Count = 1;
  EXPECT_EQ(PathToKeys(*keyboard, path), "Q");
  // A negative Count reads no point at all.
  path.Count = -5;
  EXPECT_EQ(PathToKeys(*keyboard, path), "");
  // A Count far beyond the points is bounded by the vector's size, so once the spare tail is gone
  // the whole stroke is read.
  path.Count = std::numeric_limits<int32_t>::max();
  path.Points.resize(path.Points.size() - 17); // drop the spare tail of (-1, -1) points
  EXPECT_EQ(PathToKeys(*keyboard, path), "QP");
}

TEST_F(PathToKeysTest, DamagedStrokesEndWithKeysOrNothing) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<TPoints> damaged = {
      {{nan, nan, 0}},
      {{inf, 0, 0}, {-inf, 0, 0}},
      {{0, 0, 0}, {inf, 0, 0.1}, {5, 5, 0.2}, {9, 1, 0.3}},
      {{nan, 0, 0}, {1, nan, 0.1}, {5, 5, nan}, {9, 1, 0.3}},
      {{-1e300, 1e300, 0}, {1e300, -1e300, 1e300}, {0, 0, -1e300}, {1e-300, 0, 0.3}},
      {{1e17, 0, 0}, {1e17 + 64, 0, 0.1}, {1e17, 32, 0.2}, {1e17 + 1, 0, 0.3}},
  };
  for (const TPoints& points : damaged) {
    TGlidraPath path{points, static_cast<int32_t>(points.size())};
    SimplifyPath(*keyboard, path);
    // Whatever the input, SimplifyPath must leave Points and Count in agreement, with no more than
    // 200 points.
    EXPECT_EQ(path.Points.size(), static_cast<size_t>(path.Count));
    EXPECT_LE(path.Count, 200);
  }
}

TEST(PathToKeysNoKeysTest, EmptyLayoutGivesNothing) {
  auto keyboard = std::make_unique<TGlidraKeyboard>();
  // Three empty rows give a layout with no keys, so no point maps to a key and SimplifyPath
  // empties the path.
  keyboard->SetLayout({"", "", ""});
  keyboard->LayOutKeys(905, 369);
  TGlidraPath path{{{10, 10, 0}, {50, 10, 0.1}, {90, 40, 0.2}, {100, 100, 0.3}}, 4};
  EXPECT_EQ(PathToKeys(*keyboard, path), "");
  SimplifyPath(*keyboard, path);
  EXPECT_EQ(path.Count, 0);
  EXPECT_TRUE(path.Points.empty());
}

} // namespace
