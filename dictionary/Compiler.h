// The dictionary compiler's core, apart from the files it reads and writes: turns the bytes of
// a word list into the complete bytes of a dictionary file (layout: dictionary/FORMAT.md).
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace glidra {

class TGlidra;
class TMemoryStream;

// Makes the contents of out the dictionary for wordList, positioned at its end. wordList is
// UTF-8 with an optional byte-order mark, one word per line ending at CR LF, CR or LF; empty
// lines are skipped and nothing is trimmed. Words are upper-cased and given their corner-key
// string by engine, which must have a layout. Throws "Word list too large: the dictionary would
// reach 2 GiB" when the file would be larger than maxFileSize bytes (offsets are signed 32-bit);
// out is then left as it was.
void CompileDictionary(std::string_view wordList, const TGlidra& engine, TMemoryStream& out,
                       int64_t maxFileSize = std::numeric_limits<int32_t>::max());

} // namespace glidra
