// The dictionary compiler's core, apart from the files it reads and writes: turns the bytes of
// a word list into the complete bytes of a dictionary file (layout: dictionary/FORMAT.md).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>

#include "dictionary/FileReplacement.h"
#include "dictionary/MappedStreams.h"
#include "dictionary/WordShaper.h"

namespace glidra {

// The longest line a word list may hold, in bytes, its line break not counted.
inline constexpr size_t MaxWordListLine = 4096;

// Told how far a compile has come, in percent from 0 to 100: only on the thread that compiles,
// only when the figure has changed, and at most about twenty times a second, so that a window
// can repaint from it.
using TCompileProgress = std::function<void(int32_t percent)>;

// Checks wordList (read as CompileDictionary reads it) before anything is built from it and
// returns its number of words. Throws "<listName>: line N is longer than 4096 bytes; a word
// list holds one word per line" (N counted from 1), and "Word list too large: the dictionary
// would reach 2 GiB" when even the smallest dictionary of that many words (25 bytes each) would
// be larger than maxFileSize. Stops at the first long line, however long the list.
int64_t CheckWordList(std::string_view wordList, std::string_view listName,
                      int64_t maxFileSize = std::numeric_limits<int32_t>::max());

// Hands the bytes of the dictionary for wordList to out, in order and in pieces, and returns
// its number of words. wordList is UTF-8 with an optional byte-order mark, one word per line
// ending at CR LF, CR or LF; empty lines are skipped and nothing is trimmed. Words are
// upper-cased and given their corner-key string by engine. Throws the errors of CheckWordList
// (naming the list "word list"), "Word list too large: the dictionary would reach 2 GiB" when
// the file would be larger than maxFileSize bytes (offsets are signed 32-bit), and "Not enough
// memory to compile N words" when memory runs out; out then has been handed nothing. A failure
// of out passes through.
int32_t CompileDictionary(std::string_view wordList, const TWordShaper& engine,
                          const TByteSink& out,
                          int64_t maxFileSize = std::numeric_limits<int32_t>::max(),
                          const TCompileProgress& progress = {});
// The same into out, which then holds the whole file, positioned at its end; it is left as it
// was on any failure.
int32_t CompileDictionary(std::string_view wordList, const TWordShaper& engine, TMemoryStream& out,
                          int64_t maxFileSize = std::numeric_limits<int32_t>::max());

} // namespace glidra
