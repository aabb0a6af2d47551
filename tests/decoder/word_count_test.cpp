/*
 * Tests the word counting tool. TroffText strips man-page markup down to running text.
 * TWordCounter counts the tokens of a text, keyed by their exact spelling, but only for words
 * whose spelling matches its list regardless of case; FormatSection writes those counts out as a
 * section. ReadTextLines delivers a plain or gzip file line by line and skips binary files.
 * SourceFiles expands a folder into its files without following links. The last test chains
 * SourceFiles and CountFile over a folder holding a man page.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <zlib.h>

#include "tests/testutil.h"
#include "tools/WordCount.h"

using namespace glidra;
using glidra::testing::TTempFolder;
using glidra::testing::WriteFile;

namespace {

// Compresses the data with zlib's gz interface; an ASSERT here ends only this helper, not the
// calling test.
void WriteGz(const std::string& path, const std::string& data) {
  gzFile gz = gzopen(path.c_str(), "wb");
  ASSERT_NE(gz, nullptr);
  ASSERT_EQ(gzwrite(gz, data.data(), static_cast<unsigned>(data.size())),
            static_cast<int>(data.size()));
  gzclose(gz);
}

// Collects each line the reader passes; when text is given it receives ReadTextLines' result,
// which is false for a binary file.
std::vector<std::string> Lines(const std::string& path, bool* text = nullptr) {
  std::vector<std::string> lines;
  const bool read = ReadTextLines(path, [&](std::string_view l) { lines.emplace_back(l); });
  if (text) *text = read;
  return lines;
}

TEST(WordCount, TroffTextKeepsTheRunningText) {
  struct {
    const char* Line;
    const char* Text;
  } const cases[] = {
      {"Einträge nicht ignorieren", "Einträge nicht ignorieren"},
      {".\\\" a comment", ""},
      {"'\\\" t", ""},
      {".TH LS 1 \"September 2022\"", ""},
      {".PP", ""},
      {".SH BESCHREIBUNG", " BESCHREIBUNG"},
      {".B  fett", "  fett"},
      {".BR ls (1),", " ls (1),"},
      {".  IR Datei x", " Datei x"},
      {"\\fB\\-\\-all\\fP, \\fI\\,DATEI\\/\\fP", "--all, DATEI"},
      {"Kurz\\- und Langform", "Kurz- und Langform"},
      {"Da\\%tei\\&en", "Dateien"},
      {"Gr\\(:o\\(sse und \\[:U]bel", "Größe und Übel"},
      {"\\[u00E4]rger \\(em Ende", "ärger   Ende"},
      {"Text \\\" Kommentar", "Text "},
      {"\\f(CWcode\\fR und \\f[B]fett\\f[]", "code und fett"},
      {"\\s-1klein\\s0 \\s+2gro\\(ss\\s(12", "klein groß"},
      {"\\*(lqZitat\\*(rq \\*[Aq]x\\*R", "Zitat x"},
      {"a\\h'1i'b\\w'xyz'c\\v'-1'd", "abcd"},
      {"\\e und \\\\ und \\ Raum\\~x", "\\ und \\ und  Raum x"},
      {"Ende\\", "Ende"},
      {"\\(", " "},
      {"\\[offen", " "},
  };
  for (const auto& c : cases) EXPECT_EQ(TroffText(c.Line), c.Text) << c.Line;
}

// Only Weg, weg, Straße and können are listed, so Der and Straßenbahn count as tokens but get no
// entry.
TEST(WordCount, CountsTokensByTheirSpelling) {
  const TWordCounter counter("Weg\nweg\nStraße\nkönnen\n");
  TSourceCounts counts;
  counter.CountText("Der Weg, weg! WEG2weg straße Straßenbahn können-Können «können»", counts);
  // The ten tokens are Der, Weg, weg, WEG, weg, straße, Straßenbahn, können, Können, können. The
  // digit in WEG2weg and the hyphen split tokens, and the guillemets are not part of the word.
  EXPECT_EQ(counts.Tokens, 10u);
  EXPECT_EQ(counts.Counts,
            (std::unordered_map<std::string, uint64_t>{
                {"Weg", 1}, {"weg", 2}, {"WEG", 1}, {"straße", 1}, {"können", 2}, {"Können", 1}}));
  // Sorted by count descending, then by bytes: können before weg, and uppercase before lowercase,
  // so Können, WEG, Weg, straße.
  EXPECT_EQ(FormatSection(counts), "#tokens\t10\nkönnen\t2\nweg\t2\nKönnen\t1\nWEG\t1\nWeg\t1\n"
                                   "straße\t1\n");
  // An empty count still writes its #tokens header.
  EXPECT_EQ(FormatSection(TSourceCounts{}), "#tokens\t0\n");
}

TEST(WordCount, ReadsPlainAndCompressedFilesByLines) {
  TTempFolder folder;
  const std::string long_(70000, 'x');
  // CRLF loses its CR, the blank line stays, and the last line needs no newline.
  WriteFile(folder / "plain.txt", "eins\r\nzwei\n\ndrei");
  WriteGz(folder / "packed.gz", "eins\nzwei\n" + long_ + "\n");
  EXPECT_EQ(Lines(folder / "plain.txt"), (std::vector<std::string>{"eins", "zwei", "", "drei"}));
  // Lines longer than 65536 bytes arrive in pieces: 70000 splits into 65536 and 4464.
  EXPECT_EQ(
      Lines(folder / "packed.gz"),
      (std::vector<std::string>{"eins", "zwei", long_.substr(0, 65536), long_.substr(65536)}));

  // A binary file is skipped whole; damaged or missing files are errors naming them.
  WriteFile(folder / "index.dat", std::string("\x00\x01\x02", 3) + "Wort\n");
  bool text = true;
  EXPECT_TRUE(Lines(folder / "index.dat", &text).empty());
  EXPECT_FALSE(text);
  std::string packed = glidra::testing::ReadFile(folder / "packed.gz");
  // Half of a gzip stream fails to decompress and throws.
  WriteFile(folder / "cut.gz", packed.substr(0, packed.size() / 2));
  EXPECT_THROW(Lines(folder / "cut.gz"), std::runtime_error);
  try {
    Lines(folder / "missing.txt");
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("missing.txt"), std::string::npos) << e.what();
  }
}

// The symlink is made with an error code, so on a system without links the call fails quietly and
// the link checks are skipped.
TEST(WordCount, SourcesAreFilesOrFoldersWithoutTheirLinks) {
  TTempFolder folder;
  std::filesystem::create_directories(folder.Path / "de" / "man1");
  WriteFile(folder / "de/b.txt", "Weg");
  WriteFile(folder / "de/man1/ls.1", ".\\\" Kopf\n.SH WEG\n\\fBWeg\\fP weg\n.TH WEG\n");
  std::error_code noLinks; // Wine has no symbolic links: the folder then holds none
  std::filesystem::create_symlink(folder.Path / "de" / "b.txt", folder.Path / "de" / "b.u8",
                                  noLinks);
  // Listing the folder descends into man1 and leaves out the link b.u8.
  EXPECT_EQ(SourceFiles(folder / "de"),
            (std::vector<std::string>{(folder.Path / "de" / "b.txt").string(),
                                      (folder.Path / "de" / "man1" / "ls.1").string()}));
  if (!noLinks) {
    // A link named directly is still returned as a source.
    EXPECT_EQ(SourceFiles(folder / "de/b.u8"), (std::vector<std::string>{folder / "de/b.u8"}));
  }
  EXPECT_THROW(SourceFiles(folder / "nothing"), std::runtime_error);

  // The man page loses its markup: its request names and comment count for nothing.
  const TWordCounter counter("weg\n");
  TSourceCounts counts;
  for (const std::string& file : SourceFiles(folder / "de"))
    EXPECT_TRUE(counter.CountFile(file, counts));
  EXPECT_EQ(counts.Tokens, 4u);
  EXPECT_EQ(counts.Counts,
            (std::unordered_map<std::string, uint64_t>{{"Weg", 2}, {"WEG", 1}, {"weg", 1}}));
}

} // namespace
