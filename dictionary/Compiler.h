// The dictionary compiler's core, apart from the files it reads and writes: turns the bytes of
// a word list into the complete bytes of a dictionary file (layout: dictionary/FORMAT.md).
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

#include "dictionary/FileReplacement.h"
#include "dictionary/MappedStreams.h"
#include "dictionary/WordShaper.h"

namespace glidra {

// Hands the bytes of the dictionary for wordList to out, in order and in pieces. wordList is
// UTF-8 with an optional byte-order mark, one word per line ending at CR LF, CR or LF; empty
// lines are skipped and nothing is trimmed. Words are upper-cased and given their corner-key
// string by engine. Throws "Word list too large: the dictionary would
// reach 2 GiB" when the file would be larger than maxFileSize bytes (offsets are signed 32-bit);
// out then has been handed nothing. A failure of out passes through.
void CompileDictionary(std::string_view wordList, const TWordShaper& engine, const TByteSink& out,
                       int64_t maxFileSize = std::numeric_limits<int32_t>::max());
// The same into out, which then holds the whole file, positioned at its end; it is left as it
// was on any failure.
void CompileDictionary(std::string_view wordList, const TWordShaper& engine, TMemoryStream& out,
                       int64_t maxFileSize = std::numeric_limits<int32_t>::max());

} // namespace glidra
