// glidra-dict count: counts the words of a word list in text sources and writes the word
// frequency file, one section per source.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tools/Commands.h"
#include "tools/WordCount.h"

namespace glidra {

namespace {

// "1 file", "2 files": a count with its noun.
std::string Counted(uint64_t n, const char* noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

// Writes data to name through a temporary file in the same folder, so that a failure leaves
// the old file as it was.
void WriteFileWhole(const std::string& name, const std::string& data) {
  // An existing file of this name is overwritten.
  const std::string part = name + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Closing flushes the stream, so a failed write shows in the stream state that is checked
    // next.
    out.close();
    if (!out) {
      std::error_code ignored;
      // The removal's own error is ignored so that the write failure is the one reported.
      std::filesystem::remove(part, ignored);
      throw std::runtime_error("Cannot write file \"" + part + "\".");
    }
  }
  std::error_code error;
  // The old file is replaced only once the whole new text is on disk.
  std::filesystem::rename(part, name, error);
  if (error) {
    std::filesystem::remove(part, error);
    throw std::runtime_error("Cannot write file \"" + name + "\". " + error.message());
  }
}

} // namespace

int CountCommand(const std::vector<std::string>& args) {
  std::string wordsFile = "words.txt", outputFile = "wordfreq.txt";
  std::vector<std::string> sources;
  // Options may come in any order and a later one overrides an earlier one; a single-dash argument
  // or "-" is taken as a source.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--words" || args[i] == "--output") {
      if (i + 1 >= args.size()) throw TUsageError{args[i] + " needs a file name"};
      (args[i] == "--words" ? wordsFile : outputFile) = args[i + 1];
      ++i;
    } else if (args[i] == "--") {
      // Everything after "--" is a source, even when it starts with "--".
      sources.insert(sources.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else if (args[i].size() > 1 && args[i][0] == '-' && args[i][1] == '-') {
      throw TUsageError{"unknown option " + args[i]};
    } else {
      sources.push_back(args[i]);
    }
  }
  if (sources.empty()) throw TUsageError{"count needs at least one SOURCE"};

  const auto start = std::chrono::steady_clock::now();
  // The word list is read before any source, so a missing list fails before any counting.
  const TWordCounter counter(ReadWholeFile(wordsFile));
  // All sections are gathered in memory and written once at the end, so an error in any source
  // leaves the old output file untouched.
  std::string output;
  for (const std::string& source : sources) {
    // Fresh counts per source keep each section independent of the others.
    TSourceCounts counts;
    size_t files = 0, skipped = 0;
    for (const std::string& file : SourceFiles(source)) {
      ++files;
      // A skipped binary file still counts among the files in the report.
      if (!counter.CountFile(file, counts)) ++skipped;
    }
    output += FormatSection(counts);
    const std::string binary =
        skipped == 0 ? std::string() : " (" + std::to_string(skipped) + " binary, skipped)";
    std::printf("%s: %s%s, %s, %s of listed words\n", source.c_str(),
                Counted(files, "file").c_str(), binary.c_str(),
                Counted(counts.Tokens, "token").c_str(),
                Counted(counts.Counts.size(), "spelling").c_str());
  }
  WriteFileWhole(outputFile, output);
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
  std::printf("%s counted into %s in %.2f s\n", Counted(sources.size(), "source").c_str(),
              outputFile.c_str(), taken.count());
  return 0;
}

} // namespace glidra
