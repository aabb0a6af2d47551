// glidra-dict count and decode, run as a user runs them: in a folder that holds the files.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "tests/testplatform.h"
#include "tests/testutil.h"

using glidra::testing::ReadFile;
using glidra::testing::TRun;
using glidra::testing::TTempFolder;
using glidra::testing::WriteFile;

namespace {

class DecoderTool : public ::testing::Test {
protected:
  void SetUp() override {
    WriteFile(folder / "words.txt", "Hallo\nHall\ndie\nDie\nder\n");
    WriteFile(folder / "wordfreq.txt", "#tokens\t100\ndie\t5\nDie\t2\nhallo\t1\nHall\t1\n");
    ASSERT_EQ(Run("compile").Status, 0);
    // H A L O, then D I E, then a tap on Q and one on Enter.
    WriteFile(folder / "strokes.txt",
              "# two strokes and two taps\n" + At(6, 2, 0) + " " + At(1, 2, 0.2) + " " +
                  At(9, 2, 0.5) + " " + At(9, 1, 0.6) + "\n\n" + At(3, 2, 0) + " " + At(8, 1, 0.2) +
                  " \t " + At(3, 1, 0.4) + "\r\n" + At(1, 1, 0) + "\n" + At(12, 1, 0) + "\n");
  }

  // Runs the tool in the folder with the words of arguments; "< FILE" is its standard input.
  TRun Run(const std::string& arguments) const {
    std::vector<std::string> words;
    std::string input;
    std::istringstream in(arguments);
    for (std::string word; in >> word;) {
      if (word == "<") {
        in >> input;
      } else {
        words.push_back(word);
      }
    }
    // Named in full before the folder changes (on Windows the build's drive may differ).
    static const std::string tool = std::filesystem::absolute(GLIDRA_DICT_TOOL).string();
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path);
    TRun run = glidra::testing::RunProgram(tool, words, input);
    std::filesystem::current_path(before);
    return run;
  }

  // The centre of the key in column c, row r of the 905 x 369 area, at t seconds.
  static std::string At(int c, int r, double t) {
    return std::to_string(905.0 / 13 * (c + 0.5)) + "," + std::to_string(369.0 / 7 * (r + 0.5)) +
           "," + std::to_string(t);
  }

  TTempFolder folder;
};

TEST_F(DecoderTool, DecodesWithEitherDecoder) {
  // The corner decoder types the dictionary word in upper case, and taps as their keys.
  EXPECT_EQ(Run("decode strokes.txt").Output, "HALLO\nDIE\nQ\n\r\n");
  EXPECT_EQ(Run("decode --decoder corner < strokes.txt").Output, "HALLO\nDIE\nQ\n\r\n");
  // The shape decoder types the most frequent spelling (die, not Die), up to K words of those
  // that fit (der is far too short for the D-I-E stroke); a tap on a key that starts no word
  // gives an empty line.
  EXPECT_EQ(Run("decode --decoder shape --top 2 strokes.txt").Output, "Hallo\tHall\ndie\n\n\n");
  // Without a frequency file every word is equally likely.
  std::filesystem::remove(folder / "wordfreq.txt");
  EXPECT_EQ(Run("decode --decoder shape strokes.txt").Output, "Hallo\ndie\n\n\n");
  const TRun missing = Run("decode --decoder shape --freq wordfreq.txt strokes.txt");
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Output.find("wordfreq.txt"), std::string::npos) << missing.Output;
  WriteFile(folder / "damaged.txt", "#tokens\t10\nHallo 3\n");
  const TRun damaged = Run("decode --decoder shape --freq damaged.txt strokes.txt");
  EXPECT_EQ(damaged.Status, 1);
  EXPECT_NE(damaged.Output.find("damaged.txt, line 2: expected WORD<TAB>count"), std::string::npos)
      << damaged.Output;
}

TEST_F(DecoderTool, MalformedStrokesNameTheirLine) {
  struct {
    const char* Line;
    const char* Message;
  } const cases[] = {
      {"10,20", "line 3: malformed point \"10,20\", expected x,y,t"},
      {"10,20,0 30,40", "line 3: malformed point \"30,40\", expected x,y,t"},
      {"10,20,0,1", "line 3: malformed point \"10,20,0,1\", expected x,y,t"},
      {"10;20;0", "line 3: malformed point \"10;20;0\", expected x,y,t"},
      {"1e999,20,0", "line 3: malformed point \"1e999,20,0\", expected x,y,t"},
      {"nan,20,0", "line 3: malformed point \"nan,20,0\", expected x,y,t"},
      {"10,,0", "line 3: malformed point \"10,,0\", expected x,y,t"},
      {"x10,20,0", "line 3: malformed point \"x10,20,0\", expected x,y,t"},
  };
  for (const char* decoder : {"corner", "shape"}) {
    for (const auto& c : cases) {
      WriteFile(folder / "bad.txt",
                At(1, 1, 0) + "\n# fine so far\n" + c.Line + "\n" + At(2, 1, 0) + "\n");
      const TRun run = Run(std::string("decode --decoder ") + decoder + " bad.txt");
      EXPECT_EQ(run.Status, 1) << c.Line;
      // The line before the damage is decoded; nothing after it.
      EXPECT_EQ(run.Output.substr(0, run.Output.find('\n') + 1), decoder[0] == 'c' ? "Q\n" : "\n");
      EXPECT_NE(run.Output.find(std::string("glidra-dict: bad.txt, ") + c.Message),
                std::string::npos)
          << run.Output;
    }
  }
  WriteFile(folder / "empty.txt", "");
  const TRun stdinRun = Run("decode < empty.txt");
  EXPECT_EQ(stdinRun.Status, 0);
  EXPECT_EQ(stdinRun.Output, "");
  WriteFile(folder / "bad.txt", "1,2,x\n");
  EXPECT_NE(Run("decode < bad.txt").Output.find("standard input, line 1:"), std::string::npos);
  EXPECT_EQ(Run("decode nothing.txt").Status, 1);
}

TEST_F(DecoderTool, TextBeforeEachStrokeWeighsWhatFollowedItsLastWord) {
  // das and dass draw the same line; das is the more frequent, dass followed ich.
  WriteFile(folder / "words.txt", "das\ndass\nich\n");
  WriteFile(folder / "wordfreq.txt", "#tokens\t100\ndas\t5\ndass\t1\n");
  WriteFile(folder / "text.txt", "ich dass, Ich DASS. Ich das\nich\ndas\n");
  const TRun counted = Run("count --pairs pairs.txt text.txt");
  ASSERT_EQ(counted.Status, 0) << counted.Output;
  EXPECT_EQ(ReadFile(folder / "pairs.txt"),
            "# FIRST<TAB>SECOND<TAB>count: how often SECOND followed FIRST\nICH\tDASS\t2\n");
  // Line i is the text before stroke i (comment and empty stroke lines are no strokes).
  const std::string das = At(3, 2, 0) + " " + At(1, 2, 0.2) + " " + At(2, 2, 0.4) + "\n";
  WriteFile(folder / "strokes.txt", "# D A S\n" + das + "\n" + das + das + das);
  WriteFile(folder / "before.txt", "Ich \nich. \n\nweiß ich, \n");
  EXPECT_EQ(Run("decode --decoder shape --pairs pairs.txt --before before.txt strokes.txt").Output,
            "dass\ndas\ndas\ndass\n");
  EXPECT_EQ(Run("decode --decoder shape strokes.txt").Output, "das\ndas\ndas\ndas\n");

  struct {
    const char* Arguments;
    const char* Before; // written to before.txt
    const char* Message;
  } const errors[] = {
      {"--before before.txt", "a\nb\nc\n",
       "before.txt has no line 4 for the stroke on line 6 of strokes.txt"},
      {"--before before.txt", "a\nb\nc\nd\ne\n",
       "before.txt has more lines than the 4 strokes of strokes.txt"},
      {"--before before.txt --pairs none.txt", "",
       "Cannot open file \"none.txt\". Count the word pairs with: glidra-dict count --pairs"},
      {"--before before.txt --pairs damaged.txt", "", "damaged.txt, line 2: expected FIRST"},
      {"--before nowhere.txt", "", "Cannot open file \"nowhere.txt\""},
  };
  WriteFile(folder / "damaged.txt", "# x\nDIE DER 2\n");
  std::filesystem::copy_file(folder / "pairs.txt", folder / "wordpairs.txt");
  for (const auto& e : errors) {
    WriteFile(folder / "before.txt", e.Before);
    const TRun run = Run(std::string("decode --decoder shape ") + e.Arguments + " strokes.txt");
    EXPECT_EQ(run.Status, 1) << e.Arguments;
    EXPECT_NE(run.Output.find(e.Message), std::string::npos) << run.Output;
  }
}

TEST_F(DecoderTool, UsageErrors) {
  for (const char* arguments :
       {"decode --decoder best", "decode --top 0", "decode --top 3x", "decode --top 1001",
        "decode --frob", "decode a.txt b.txt", "decode --dict", "count", "count --words",
        "count --output x.txt", "decode --before", "decode --before b.txt strokes.txt",
        "count --pairs"})
    EXPECT_EQ(Run(arguments).Status, 2) << arguments;
}

TEST_F(DecoderTool, CountsSourcesIntoSections) {
  std::filesystem::create_directories(folder.Path / "man" / "man1");
  WriteFile(folder / "text.txt", "Die Hallo, die HALLO hall.");
  WriteFile(folder / "man/man1/a.1", ".TH DIE 1\n.SH DIE\nder \\fBder\\fP hallo\n");
  gzFile gz = gzopen((folder / "man/man1/b.1.gz").c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  gzputs(gz, ".\\\" die die die\nder Hallo\n");
  gzclose(gz);
  const TRun run = Run("count --words words.txt --output counted.txt text.txt man");
  ASSERT_EQ(run.Status, 0) << run.Output;
  EXPECT_EQ(ReadFile(folder / "counted.txt"), "#tokens\t5\nDie\t1\nHALLO\t1\nHallo\t1\ndie\t1\n"
                                              "hall\t1\n#tokens\t6\nder\t3\nDIE\t1\nHallo\t1\n"
                                              "hallo\t1\n");
  // The default output is wordfreq.txt; a missing source writes nothing.
  EXPECT_EQ(Run("count text.txt").Status, 0);
  EXPECT_EQ(ReadFile(folder / "wordfreq.txt").substr(0, 10), "#tokens\t5\n");
  const TRun missing = Run("count --output other.txt text.txt nowhere");
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Output.find("nowhere"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder / "other.txt"));
}

} // namespace
