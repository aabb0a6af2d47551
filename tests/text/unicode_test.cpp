/*
 * Checks the generated Unicode property tables through their accessors: single characters with
 * their category, class, letter and space flags and case mappings, and counts over all 65,536 code
 * points of the first plane. It also checks UTF-8 upper-casing of well-formed and malformed text.
 * The table generator itself is run as a separate program in a temporary folder; it must reproduce
 * the committed table file and fail on broken input.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/testplatform.h"
#include "tests/testutil.h"
#include "text/Unicode.h"

using namespace glidra;
using namespace std::string_literals;

namespace {

uint32_t ClassOf(uint32_t c) {
  // Reads bits 16 to 18 of the property word.
  return (UnicodeGetProperties(c) >> 16) & 7;
}

struct TCharCase {
  uint32_t C;
  uint32_t Category, Class;
  bool Letter, WhiteSpace;
  uint32_t Upper, Lower;
};

TEST(UnicodeTest, Characters) {
  // Several rows mark both ends of a range and the first code point after it, where every property
  // drops to 0 and the mappings return the character itself. Code points above the first plane, up
  // to 0xFFFFFFFF, behave the same. A character with no single-character counterpart, such as ß or
  // ς going up, maps to itself.
  const TCharCase cases[] = {
      {0x0041, 1, 7, true, false, 0x0041, 0x0061},   // A
      {0x0061, 2, 7, true, false, 0x0041, 0x0061},   // a
      {0x00DF, 2, 7, true, false, 0x00DF, 0x00DF},   // ß
      {0x00FC, 2, 7, true, false, 0x00DC, 0x00FC},   // ü
      {0x00DC, 1, 7, true, false, 0x00DC, 0x00FC},   // Ü
      {0x00FF, 2, 7, true, false, 0x0178, 0x00FF},   // ÿ
      {0x0178, 1, 7, true, false, 0x0178, 0x00FF},   // Ÿ
      {0x1F00, 2, 7, true, false, 0x1F08, 0x1F00},   // ἀ
      {0x0131, 2, 7, true, false, 0x0049, 0x0131},   // ı
      {0x0130, 1, 7, true, false, 0x0130, 0x0069},   // İ
      {0x0049, 1, 7, true, false, 0x0049, 0x0069},   // I
      {0x03C2, 2, 7, true, false, 0x03C2, 0x03C2},   // ς
      {0x03C3, 2, 7, true, false, 0x03A3, 0x03C3},   // σ
      {0x01C5, 3, 7, true, false, 0x01C4, 0x01C6},   // Dž
      {0x018E, 1, 7, true, false, 0x018E, 0x0258},   //
      {0x10A0, 1, 7, true, false, 0x10A0, 0x10D0},   // Georgian capital
      {0x10C5, 1, 7, true, false, 0x10C5, 0x10F5},   //
      {0x10D0, 2, 7, true, false, 0x10D0, 0x10D0},   // no upper-case mapping
      {0x2160, 10, 7, true, false, 0x2160, 0x2170},  // Ⅰ
      {0x0030, 9, 3, false, false, 0x0030, 0x0030},  // 0
      {0x0024, 26, 6, false, false, 0x0024, 0x0024}, // $
      {0x005F, 23, 5, false, false, 0x005F, 0x005F}, // _
      {0x00AB, 21, 0, false, false, 0x00AB, 0x00AB}, // « quotation marks as Ps / Pe
      {0x00BB, 22, 0, false, false, 0x00BB, 0x00BB}, // »
      {0x0020, 12, 4, false, true, 0x0020, 0x0020},
      {0x0009, 15, 4, false, true, 0x0009, 0x0009},
      {0x000D, 15, 4, false, true, 0x000D, 0x000D},
      {0x00A0, 12, 4, false, true, 0x00A0, 0x00A0},
      {0x2028, 13, 4, false, true, 0x2028, 0x2028},
      {0x3000, 12, 4, false, true, 0x3000, 0x3000},
      {0x0000, 15, 1, false, false, 0x0000, 0x0000},
      {0x001B, 15, 1, false, false, 0x001B, 0x001B},
      {0xFEFF, 16, 1, false, false, 0xFEFF, 0xFEFF}, // Cf
      {0x4E00, 5, 7, true, false, 0x4E00, 0x4E00},   // first and last of the ranges
      {0x9FA5, 5, 7, true, false, 0x9FA5, 0x9FA5},
      {0x9FA6, 0, 0, false, false, 0x9FA6, 0x9FA6},
      {0xAC00, 5, 7, true, false, 0xAC00, 0xAC00},
      {0xD7A3, 5, 7, true, false, 0xD7A3, 0xD7A3},
      {0xD7A4, 0, 0, false, false, 0xD7A4, 0xD7A4},
      {0xD800, 19, 0, false, false, 0xD800, 0xD800},
      {0xDFFF, 19, 0, false, false, 0xDFFF, 0xDFFF},
      {0xE000, 18, 0, false, false, 0xE000, 0xE000},
      {0xF8FF, 18, 0, false, false, 0xF8FF, 0xF8FF},
      {0xFA2D, 5, 7, true, false, 0xFA2D, 0xFA2D},
      {0x20AC, 0, 0, false, false, 0x20AC, 0x20AC}, // € is not in this version
      {0xFFFC, 0, 0, false, false, 0xFFFC, 0xFFFC},
      {0xFFFF, 0, 0, false, false, 0xFFFF, 0xFFFF},
      {0x10061, 0, 0, false, false, 0x10061, 0x10061},
      {0x10000, 0, 0, false, false, 0x10000, 0x10000},
      {0xFFFFFFFF, 0, 0, false, false, 0xFFFFFFFF, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "U+" << std::hex << c.C);
    EXPECT_EQ(UnicodeGetCategory(c.C), c.Category);
    EXPECT_EQ(ClassOf(c.C), c.Class);
    EXPECT_EQ(UnicodeIsLetter(c.C), c.Letter);
    EXPECT_EQ(UnicodeIsWhiteSpace(c.C), c.WhiteSpace);
    EXPECT_EQ(UnicodeToUpper(c.C), c.Upper);
    EXPECT_EQ(UnicodeToLower(c.C), c.Lower);
  }
}

TEST(UnicodeTest, WholePlaneFigures) {
  int categorized = 0, controls = 0;
  std::set<std::vector<uint32_t>> blocks;
  std::vector<uint32_t> titleFlagged, bothMappings;
  // 1024 blocks of 64 code points cover 0 to 0xFFFF, the whole first plane.
  for (uint32_t block = 0; block < 1024; ++block) {
    std::vector<uint32_t> words;
    for (uint32_t c = block * 64; c < block * 64 + 64; ++c) {
      const uint32_t word = UnicodeGetProperties(c);
      words.push_back(word);
      // The category is the low 5 bits. The private-use and surrogate rows above carry 18 and 19,
      // and those are left out of the count together with 0.
      const uint32_t category = word & 0x1F;
      if (category != 0 && category != 18 && category != 19) ++categorized;
      if (category == 15) ++controls;
      if (word & (1u << 19)) titleFlagged.push_back(c);
      if ((word & (3u << 20)) == (3u << 20)) {
        bothMappings.push_back(c);
        // The cast to int32_t makes the shift keep the sign of the top bits, and they must read as
        // 1 for each such character.
        EXPECT_EQ(static_cast<int32_t>(word) >> 22, 1);
      }
      // A code point with category 0 must have an all-zero word, so no flag or mapping hides
      // behind an unassigned code point.
      EXPECT_TRUE(category != 0 || word == 0) << c;
      // Every mapping leads to an assigned character.
      EXPECT_NE(UnicodeGetCategory(UnicodeToUpper(c)) == 0, category != 0);
      EXPECT_NE(UnicodeGetCategory(UnicodeToLower(c)) == 0, category != 0);
    }
    blocks.insert(words);
  }
  EXPECT_EQ(categorized, 38950);
  EXPECT_EQ(controls, 65);
  // Only 122 of the 1024 blocks have distinct contents; data that splits or merges blocks changes
  // this figure.
  EXPECT_EQ(blocks.size(), 122u);
  EXPECT_EQ(titleFlagged, (std::vector<uint32_t>{0x1C4, 0x1C5, 0x1C6, 0x1C7, 0x1C8, 0x1C9, 0x1CA,
                                                 0x1CB, 0x1CC, 0x1F1, 0x1F2, 0x1F3}));
  EXPECT_EQ(bothMappings, (std::vector<uint32_t>{0x1C5, 0x1C8, 0x1CB, 0x1F2}));
}

TEST(UnicodeTest, UpperCase) {
  // ß stays because only single-character mappings are applied. Malformed bytes come out as
  // U+FFFD, two of them for the cut two-byte sequence, and overlong forms are re-encoded in
  // shortest form. The s suffix keeps the NUL inside a\0b.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"stra\xC3\x9F"
       "e",
       "STRA\xC3\x9F"
       "E"}, // ß stays
      {"gr\xC3\xBC\xC3\x9F"
       "e",
       "GR\xC3\x9C\xC3\x9F"
       "E"},
      {"\xC3\xBF", "\xC5\xB8"}, // ÿ -> Ÿ
      {"a\0b"s, "A\0B"s},
      {"\xFF", "\xEF\xBF\xBD"},
      {"\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\x80", "\0"s}, // overlong form comes out shortest
      {"\xC1\xA1", "A"},
      {"\xF0\x9F\x98\x80x", "\xF0\x9F\x98\x80X"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(UTF8UpperCase(in), out) << ::testing::PrintToString(in);
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // Opened in binary, so the files are compared byte for byte.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int RunGenerator(const std::filesystem::path& input, const std::filesystem::path& output) {
  // GEN_UNICODE_TABLES is the generator's path from the build. Only the exit status is used, and
  // it is -1 when the program did not end normally.
  return glidra::testing::RunProgram(GEN_UNICODE_TABLES, {input.string(), output.string()}).Status;
}

class GeneratorTest : public ::testing::Test {
protected:
  glidra::testing::TTempFolder temp{"glidra-unicode"};
  // Declared after temp, so it is initialised from the created folder; the folder and its files
  // are removed when each test ends.
  const std::filesystem::path dir = temp.Path;
};

TEST_F(GeneratorTest, ReproducesCommittedTables) {
  const std::filesystem::path source = GLIDRA_SOURCE_DIR;
  const auto output = dir / "UnicodeTables.inc";
  // A committed table file that differs from the generator's output fails here.
  ASSERT_EQ(RunGenerator(source / "text/ucd/UnicodeData-2.0.14.txt", output), 0);
  const std::string generated = ReadAll(output);
  ASSERT_FALSE(generated.empty());
  EXPECT_TRUE(generated == ReadAll(source / "text/UnicodeTables.inc"))
      << "text/UnicodeTables.inc differs from the generator's output";
}

TEST_F(GeneratorTest, RejectsBrokenData) {
  const std::string good = "0041;LATIN CAPITAL LETTER A;Lu;0;L;;;;;N;;;;0061;\n";
  // Each input is the good line plus one bad line, so a failure can only come from the added line.
  const std::string broken[] = {
      good + "4E00;<CJK Ideograph, First>;Lo;0;L;;;;;N;;;;;\n",     // no Last
      good + "9FA5;<CJK Ideograph, Last>;Lo;0;L;;;;;N;;;;;\n",      // no First
      good + "0042;LATIN CAPITAL LETTER B;Xx;0;L;;;;;N;;;;0062;\n", // category
      good + "0040;COMMERCIAL AT;Po;0;ON;;;;;N;;;;;\n",             // order
      good + "0042;B;Lu;0;L;;;;;N;;;;0462;\n",                      // delta range
      good + "0042;B;Lu\n",                                         // fields
      good + "00G2;B;Lu;0;L;;;;;N;;;;;\n",                          // hex
  };
  const auto input = dir / "UnicodeData.txt", output = dir / "out.inc";
  { std::ofstream(input, std::ios::binary) << good; }
  // The good line alone must pass first; without that, the failures below would prove nothing.
  ASSERT_EQ(RunGenerator(input, output), 0);
  for (const auto& text : broken) {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the generator reads it.
    std::ofstream(input, std::ios::binary | std::ios::trunc) << text;
    EXPECT_NE(RunGenerator(input, output), 0) << text;
  }
  // A missing input file must make the generator fail as well.
  EXPECT_NE(RunGenerator(dir / "missing.txt", output), 0);
}

} // namespace
