/*
 * Reads and writes the user's word list as a whole file. Reading gives an empty list of maxWords
 * capacity when the file is missing or too large to be a valid list, and throws when it exists but
 * cannot be opened or read in full. Writing replaces the file whole through ReplaceFileContents.
 */
#include "app/UserWordsFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <filesystem>

#include "dictionary/FileReplacement.h"

namespace glidra {

TUserWords ReadUserWords(const std::string& fileName, size_t maxWords) {
  std::error_code error;
  // With an error code, exists does not throw; a failed check returns false, so the file counts as
  // missing.
  if (!std::filesystem::exists(fileName, error)) return TUserWords(maxWords);
  std::ifstream in(fileName, std::ios::binary);
  if (!in)
    throw std::runtime_error("Cannot read file \"" + fileName + "\". " + std::strerror(errno));
  // A word, a tab, up to 7 digits and a line end.
  const auto largest = static_cast<std::streamoff>(maxWords * (TUserWords::MaxWordBytes + 9));
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw std::runtime_error("Cannot read file \"" + fileName + "\".");
  // A file larger than maxWords full lines is not read and gives the empty list.
  if (size > largest) return TUserWords(maxWords);
  in.seekg(0);
  std::string text(static_cast<size_t>(size), '\0');
  in.read(text.data(), size);
  if (in.gcount() != size) throw std::runtime_error("Cannot read file \"" + fileName + "\".");
  return TUserWords::Parse(text, maxWords);
}

void WriteUserWords(const std::string& fileName, const TUserWords& words) {
  ReplaceFileContents(fileName, words.Format());
}

} // namespace glidra
