// The dictionary compiler's core, apart from the files it reads and writes: turns the bytes of
// a word list into the complete bytes of a dictionary file (layout: dictionary/FORMAT.md).
#pragma once

#include <cstdint>
#include <limits>
#include <string_view>

namespace glidra {

class TGlidra;
class TMemoryStream;

// Appends the dictionary for wordList (UTF-8, optional byte-order mark, one word per line
// ending at CR LF, CR or LF; empty lines skipped, nothing trimmed) to the empty stream out.
// Words are upper-cased and given their corner-key string by engine, which must have a layout.
// Throws "Word list too large: the dictionary would reach 2 GiB" when the file would be larger
// than maxFileSize bytes (offsets are signed 32-bit); out is then left unfinished.
void CompileDictionary(std::string_view wordList, const TGlidra& engine, TMemoryStream& out,
                       int64_t maxFileSize = std::numeric_limits<int32_t>::max());

} // namespace glidra
