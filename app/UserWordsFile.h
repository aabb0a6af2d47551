// Reading and writing the user word file (TUserWords) in the working folder.
#pragma once

#include <string>

#include "decoder/UserWords.h"

namespace glidra {

inline constexpr const char* UserWordsName = "userwords.txt";

// The words of the file; none when it is missing or damaged (including a file larger than any
// that Format writes for maxWords words). Throws std::runtime_error "Cannot read file
// \"<fileName>\". <reason>" when an existing file cannot be read.
TUserWords ReadUserWords(const std::string& fileName,
                         size_t maxWords = TUserWords::DefaultMaxWords);

// Replaces the file with words as the dictionary is replaced (ReplaceFileContents): a failure
// leaves the old file as it was and throws what ReplaceFileContents throws.
void WriteUserWords(const std::string& fileName, const TUserWords& words);

} // namespace glidra
