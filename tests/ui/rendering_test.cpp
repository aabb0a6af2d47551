// The keyboard's drawing logic with a recording painter: where the keys, labels and symbols go,
// the pressed Shift and Caps Lock keys, the stroke and its circles, and the picture cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/KeyboardRendering.h"
#include "engine/Glidra.h"
#include "tests/RecordingPainter.h"

using namespace glidra;

namespace {

using Op = TPaintOpKind;

std::vector<TPaintOp> OfKind(const std::vector<TPaintOp>& ops, TPaintOpKind kind) {
  std::vector<TPaintOp> result;
  std::copy_if(ops.begin(), ops.end(), std::back_inserter(result),
               [kind](const TPaintOp& op) { return op.Kind == kind; });
  return result;
}

class RenderingTest : public ::testing::Test {
protected:
  RenderingTest() {
    engine->SetLayout(DefaultLayout);
    picture.FrameBitmap = pictures.CreatePicture();
    picture.FrameBitmap->SetSize({1, 1}, 1);
    picture.KeyboardBitmap = pictures.CreatePicture();
  }

  // The keyboard alone, drawn into a recording painter of the 905 x 369 area.
  std::vector<TPaintOp> Keyboard(bool shiftOnce = false, bool capsLock = false) {
    TRecordingPainter painter;
    DrawKeyboard(painter, *engine, {905, 369}, shiftOnce, capsLock);
    return painter.Ops;
  }
  // The operations drawing key `index`: from its SetBrush to the next key's.
  std::vector<TPaintOp> KeyOps(const std::vector<TPaintOp>& ops, int index) {
    int key = -1;
    std::vector<TPaintOp> result;
    for (const TPaintOp& op : ops) {
      if (op.Kind == Op::SetBrush) ++key;
      if (key == index) result.push_back(op);
    }
    return result;
  }
  // Key `index`'s position in drawing order (rows top to bottom, left to right).
  int DrawingOrder(int index) const {
    int n = 0;
    for (const auto& row : engine->LayoutData.Rows)
      for (const int32_t k : row) {
        if (k == index) return n;
        ++n;
      }
    return -1;
  }
  std::vector<TPaintOp> Stroke(bool capturing) {
    TRecordingPainter painter;
    DrawStroke(painter, *engine, path, capturing);
    return painter.Ops;
  }
  bool Compose(bool shiftOnce = false, bool capsLock = false, bool capturing = false,
               TSize size = {905, 369}, double scale = 1) {
    return ComposeKeyboardFrame(picture, *engine, {path, capturing, capsLock, shiftOnce}, size,
                                scale);
  }
  const TRecordingPicture& Frame() const {
    return static_cast<const TRecordingPicture&>(*picture.FrameBitmap);
  }
  void AddPoint(double x, double y) {
    path.Points.push_back({x, y, 0});
    path.Count = static_cast<int32_t>(path.Points.size());
  }

  std::unique_ptr<TGlidra> engine = std::make_unique<TGlidra>();
  TRecordingPictureFactory pictures;
  TKeyboardPicture picture;
  TGlidraPath path;
};

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbour) {
  const struct {
    double v;
    int32_t expected;
  } cases[] = {{0.5, 0},
               {1.5, 2},
               {2.5, 2},
               {-0.5, 0},
               {-1.5, -2},
               {-2.5, -2},
               {2.49, 2},
               {2.51, 3},
               {122.33 * 0.0125, 2},
               {122.33 * 0.025, 3},
               {1e300, std::numeric_limits<int32_t>::max()},
               {std::numeric_limits<double>::quiet_NaN(), 0}};
  for (const auto& c : cases) EXPECT_EQ(RoundHalfEven(c.v), c.expected) << c.v;
}

TEST_F(RenderingTest, BackgroundThenEveryKeyOverItsCellWithTwoPixelOutlines) {
  const std::vector<TPaintOp> ops = Keyboard();
  EXPECT_NEAR(engine->KeyWidth, 905.0 / 13, 1e-9);
  EXPECT_NEAR(engine->KeyHeight, 369.0 / 7, 1e-9);
  EXPECT_EQ(KeyOutlineWidth(*engine), 2);
  EXPECT_EQ(StrokeLineWidth(*engine), 3);
  ASSERT_GE(ops.size(), 2u);
  EXPECT_EQ(ops[0], TPaintOp::Fill(0, 0, 905, 369, KeyboardBackgroundColor));
  EXPECT_EQ(ops[1], TPaintOp::Font(32, false, KeyLabelColor));
  EXPECT_EQ(OfKind(ops, Op::Rectangle).size(), 91u);

  // Q (key 14, row 1, position 1) from (70, 53) to (139, 105); its label q is centred in the
  // cell by its extent (16 x 40 in the recording).
  const std::vector<TPaintOp> q = KeyOps(ops, DrawingOrder(14));
  const std::vector<TPaintOp> expected = {
      TPaintOp::Brush(KeyFaceColor), TPaintOp::Pen(KeyOutlineColor, 2),
      TPaintOp::Box(Op::Rectangle, 70, 53, 139, 105),
      TPaintOp::TextAt(RoundHalfEven(engine->LayoutData.Keys[14].Left + engine->KeyWidth / 2 - 8),
                       RoundHalfEven(engine->LayoutData.Keys[14].Top + engine->KeyHeight / 2 - 20),
                       u"q")};
  EXPECT_EQ(q, expected);
  // Neighbouring cells share their edge: W starts where Q ends.
  EXPECT_EQ(OfKind(KeyOps(ops, DrawingOrder(15)), Op::Rectangle)[0].Left, 139);
}

TEST_F(RenderingTest, ControlKeysShowTheirSymbolsInsteadOfLabels) {
  const std::vector<TPaintOp> ops = Keyboard();
  const auto symbol = [&](uint32_t cp) {
    return OfKind(KeyOps(ops, DrawingOrder(engine->KeyIndexOf(cp))), Op::Polyline);
  };
  for (const uint32_t cp : {0x01u, 0x02u, 0x08u, 0x09u, 0x0Du}) {
    const std::vector<TPaintOp> lines = symbol(cp);
    EXPECT_EQ(lines.size(), cp == 0x09 ? 4u : 1u) << cp;
    EXPECT_TRUE(OfKind(KeyOps(ops, DrawingOrder(engine->KeyIndexOf(cp))), Op::Text).empty()) << cp;
  }
  // The Shift arrow, point (a, b) at (round(x + a * KeyWidth), round(y + b * KeyHeight)).
  const TGlidraKey& shift = engine->LayoutData.Keys[engine->KeyIndexOf(1)];
  const auto at = [&](double a, double b) {
    return TPoint{RoundHalfEven(shift.Left + a * engine->KeyWidth),
                  RoundHalfEven(shift.Top + b * engine->KeyHeight)};
  };
  EXPECT_EQ(symbol(1)[0].Points, (std::vector<TPoint>{at(0.5, 0.75), at(0.5, 0.25), at(0.75, 0.5),
                                                      at(0.5, 0.25), at(0.25, 0.5)}));
  // Tab's second polyline: the bar of the upper arrow.
  const TGlidraKey& tab = engine->LayoutData.Keys[engine->KeyIndexOf(9)];
  EXPECT_EQ(symbol(9)[1].Points,
            (std::vector<TPoint>{{RoundHalfEven(tab.Left + 0.25 * engine->KeyWidth),
                                  RoundHalfEven(tab.Top + 0.125 * engine->KeyHeight)},
                                 {RoundHalfEven(tab.Left + 0.25 * engine->KeyWidth),
                                  RoundHalfEven(tab.Top + 0.375 * engine->KeyHeight)}}));
  // The space keys show blank labels.
  const std::vector<TPaintOp> space = KeyOps(ops, DrawingOrder(engine->KeyIndexOf(' ')));
  EXPECT_EQ(OfKind(space, Op::Text)[0].Text, u" ");
}

TEST_F(RenderingTest, ShiftAndCapsLockKeysDarkAndLettersUpperCase) {
  const std::vector<TPaintOp> plain = Keyboard(false, false);
  const std::vector<TPaintOp> shifted = Keyboard(true, false);
  const std::vector<TPaintOp> locked = Keyboard(false, true);
  const int shiftKey = DrawingOrder(engine->KeyIndexOf(1));
  const int capsKey = DrawingOrder(engine->KeyIndexOf(2));
  const auto colours = [&](const std::vector<TPaintOp>& ops, int key) {
    const std::vector<TPaintOp> k = KeyOps(ops, key);
    return std::pair{k[0].Color, k[1].Color}; // brush, pen
  };
  const std::pair<TColor, TColor> normal{KeyFaceColor, KeyOutlineColor};
  const std::pair<TColor, TColor> dark{KeyOutlineColor, KeyFaceColor};
  EXPECT_EQ(colours(plain, shiftKey), normal);
  EXPECT_EQ(colours(plain, capsKey), normal);
  EXPECT_EQ(colours(shifted, shiftKey), dark);
  EXPECT_EQ(colours(shifted, capsKey), normal);
  EXPECT_EQ(colours(locked, shiftKey), normal);
  EXPECT_EQ(colours(locked, capsKey), dark);

  // Letters change case (q/Q, ü/Ü); ß, digits, symbols and € look the same in every state.
  const struct {
    uint32_t cp;
    std::u16string lower, upper;
  } labels[] = {{U'Q', u"q", u"Q"},
                {U'\u00DC', u"\u00FC", u"\u00DC"},
                {U'\u00DF', u"\u00DF", u"\u00DF"},
                {U'1', u"1", u"1"},
                {U'@', u"@", u"@"},
                {U'\u20AC', u"\u20AC", u"\u20AC"}};
  for (const auto& l : labels) {
    const int key = DrawingOrder(engine->KeyIndexOf(l.cp));
    EXPECT_EQ(OfKind(KeyOps(plain, key), Op::Text)[0].Text, l.lower);
    EXPECT_EQ(OfKind(KeyOps(shifted, key), Op::Text)[0].Text, l.upper);
    EXPECT_EQ(OfKind(KeyOps(locked, key), Op::Text)[0].Text, l.upper);
  }
}

TEST_F(RenderingTest, StrokeLineStartCircleAndRedCirclesOfAnAbandonedStroke) {
  engine->LayOutKeys(905, 369); // pen width 3
  AddPoint(300.5, 200.4);
  AddPoint(420, 199.5);
  AddPoint(421.5, 180);
  const TPaintOp pen = TPaintOp::Pen(StrokeColor, 3);
  const TPaintOp line = TPaintOp::Line({{300, 200}, {420, 200}, {422, 180}});
  const TPaintOp white = TPaintOp::Brush(CircleFillColor);
  const auto circle = [](int x, int y) {
    return TPaintOp::Box(Op::Ellipse, x - 8, y - 8, x + 8, y + 8);
  };
  // Box (round(x - 8), round(y - 8))-(round(x + 8), round(y + 8)), halves to even.
  EXPECT_EQ(Stroke(true), (std::vector<TPaintOp>{pen, line, white, circle(300, 200)}));
  const TPaintOp red = TPaintOp::Pen(AbandonedPointColor, 3);
  const TPaintOp lastCircle = TPaintOp::Box(Op::Ellipse, 414, 172, 430, 188);
  EXPECT_EQ(Stroke(false), (std::vector<TPaintOp>{pen, line, white, red, circle(300, 200),
                                                  circle(420, 200), lastCircle}));

  // A press without movement shows the start circle only; an empty path shows nothing; a
  // count beyond the points held draws only what is there.
  path.Count = 1;
  EXPECT_EQ(Stroke(true), (std::vector<TPaintOp>{pen, white, circle(300, 200)}));
  path.Count = 0;
  EXPECT_EQ(Stroke(false), (std::vector<TPaintOp>{pen}));
  path.Count = 1000;
  EXPECT_EQ(OfKind(Stroke(false), Op::Ellipse).size(), 3u);
}

TEST_F(RenderingTest, PaintHittingTheCacheDrawsNoKeyAndLeavesTheEngineAlone) {
  AddPoint(10, 10);
  AddPoint(20, 20);
  EXPECT_TRUE(Compose());
  const std::vector<TPaintOp> keyboard = Keyboard();
  const std::vector<TPaintOp> stroke = Stroke(false);
  std::vector<TPaintOp> expected = keyboard;
  expected.insert(expected.end(), stroke.begin(), stroke.end());
  EXPECT_EQ(Frame().Ops(), expected);
  const TGlidraKey original = engine->LayoutData.Keys[14];

  // Scribbled geometry survives paints of the same size and state; the frame is the cached
  // keyboard copied in, then the stroke.
  engine->LayoutData.Keys[14].X = -1;
  engine->KeyWidth = 7;
  path.Count = 1;
  EXPECT_FALSE(Compose(false, false, true));
  EXPECT_EQ(engine->LayoutData.Keys[14].X, -1);
  EXPECT_EQ(engine->KeyWidth, 7);
  expected = {TPaintOp::DrawAt(0, 0)};
  expected.insert(expected.end(), keyboard.begin(), keyboard.end());
  for (const TPaintOp& op : Stroke(true)) expected.push_back(op);
  EXPECT_EQ(Frame().Ops(), expected);

  // A changed Shift state lays the keys out again, at the same places, without a new size.
  const int sizes = pictures.Made[0]->SetSizeCount;
  EXPECT_TRUE(Compose(true));
  EXPECT_TRUE(picture.DrawnShiftOnce);
  EXPECT_EQ(pictures.Made[0]->SetSizeCount, sizes);
  EXPECT_EQ(engine->LayoutData.Keys[14].X, original.X);
  EXPECT_EQ(engine->LayoutData.Keys[14].Left, original.Left);
  EXPECT_EQ(engine->LayoutData.Keys[14].Bottom, original.Bottom);
  // So do a new size and a new scale, which also give the frame its new size.
  EXPECT_TRUE(Compose(true, false, false, {900, 369}));
  EXPECT_EQ(Frame().Size(), (TSize{900, 369}));
  EXPECT_TRUE(Compose(true, false, false, {900, 369}, 2));
  EXPECT_EQ(Frame().Scale(), 2);
  EXPECT_FALSE(Compose(true, false, false, {900, 369}, 2));
  EXPECT_EQ(pictures.Made[0]->SetSizeCount, sizes + 2);
  // The keyboard is always drawn in the area's own pixels, whatever the scale.
  EXPECT_NEAR(engine->KeyWidth, 900.0 / 13, 1e-9);
}

// With the recording's metrics at 20 pixels every UTF-16 unit is 10 pixels wide: a width of 55
// holds five units.
TEST(WrapTextTest, BreaksAtSpacesAndInsideWordsTooWideForALine) {
  const struct {
    std::u16string text;
    std::vector<std::u16string> lines;
  } cases[] = {
      {u"", {u""}},
      {u"ab cd", {u"ab cd"}},
      {u"ab cd ef", {u"ab cd", u"ef"}},
      {u"  ab", {u"ab"}},
      {u"abcdefghijkl mn", {u"abcde", u"fghij", u"kl mn"}},
      {u"abcd\U0001F600x", {u"abcd", u"\U0001F600x"}}, // the surrogate pair stays whole
      {u"\U0001F600\U0001F600\U0001F600", {u"\U0001F600\U0001F600", u"\U0001F600"}},
  };
  for (const auto& c : cases) {
    TRecordingPainter painter;
    painter.SetFont(20, false, {});
    EXPECT_EQ(WrapText(painter, c.text, 55), c.lines);
  }
}

TEST(ErrorLineTest, BandAcrossTheBottomAsHighAsItsLines) {
  TRecordingPainter painter;
  DrawErrorLine(painter, {905, 369}, u"worddict.dat not found");
  // 18-pixel text, lines 22 high, 6 pixels of padding.
  const std::vector<TPaintOp> expected = {
      TPaintOp::Font(ErrorTextPixelSize, false, ErrorTextColor), TPaintOp::Brush(ErrorLineColor),
      TPaintOp::Pen(ErrorLineOutlineColor, 2), TPaintOp::Box(Op::Rectangle, 0, 335, 905, 369),
      TPaintOp::TextAt(12, 341, u"worddict.dat not found")};
  EXPECT_EQ(painter.Ops, expected);

  // A long message: three lines at most, the last one ending in "...".
  painter.Ops.clear();
  DrawErrorLine(painter, {200, 369}, std::u16string(100, u'x') + u" end");
  const std::vector<TPaintOp> texts = OfKind(painter.Ops, Op::Text);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[2].Text.substr(texts[2].Text.size() - 3), u"...");
  for (const TPaintOp& t : texts)
    EXPECT_LE(TRecordingPainter::ExtentOf(t.Text, ErrorTextPixelSize).Width, 200 - 24);
  EXPECT_EQ(OfKind(painter.Ops, Op::Rectangle)[0].Top, 369 - 3 * 22 - 12);
}

TEST(CandidateStripTest, WordsCentredInEqualCellsAndLongOnesInASmallerFont) {
  TRecordingPainter painter;
  const std::u16string longWord(40, u'x'); // 440 pixels at 22, too wide for a 301-pixel cell
  DrawCandidateStrip(painter, {905, 40}, {u"wer", longWord, u"wert", u"beyond the cells"});
  EXPECT_EQ(painter.Ops[0], TPaintOp::Fill(0, 0, 905, 40, CandidateStripColor));
  const std::vector<TPaintOp> texts = OfKind(painter.Ops, Op::Text);
  ASSERT_EQ(texts.size(), 3u);
  // 22-pixel text: 11 pixels a character, 27 high.
  EXPECT_EQ(texts[0], TPaintOp::TextAt((301 - 33) / 2, (40 - 27) / 2, u"wer"));
  EXPECT_EQ(texts[2], TPaintOp::TextAt(603 + (302 - 44) / 2, (40 - 27) / 2, u"wert"));
  EXPECT_EQ(texts[1].Text, longWord);
  EXPECT_GE(texts[1].Left, 301);
  EXPECT_LE(texts[1].Left + TRecordingPainter::ExtentOf(longWord, 14).Width, 603);
  // Presses find the cells the words are drawn in; none outside the strip.
  const struct {
    int32_t x, cell;
  } cells[] = {{-1, -1}, {0, 0}, {300, 0}, {301, 1}, {602, 1}, {603, 2}, {904, 2}, {905, -1}};
  for (const auto& c : cells) EXPECT_EQ(CandidateCellAt(905, c.x), c.cell) << c.x;
}

TEST_F(RenderingTest, EmptyAreaGivesAnEmptyFrameAndTouchesNothing) {
  for (const TSize size : {TSize{0, 369}, TSize{905, 0}, TSize{-5, -5}}) {
    EXPECT_FALSE(Compose(false, false, false, size));
    EXPECT_EQ(Frame().Size(), (TSize{0, 0}));
    EXPECT_EQ(engine->KeyWidth, 0);
  }
  EXPECT_FALSE(Compose(false, false, false, {905, 369}, 0));
}

} // namespace
