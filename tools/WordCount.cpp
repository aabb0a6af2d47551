/*
 * Turns text sources into word counts. A source expands to its files, and each file is read in 64
 * KiB chunks (gzip through zlib) and split into lines. When the first non-empty line is a troff
 * control line, the markup is stripped. The remaining text is split into runs of letters, and each
 * run whose upper-cased form is in the word list is counted under its own spelling. One
 * TSourceCounts is passed by reference to every file of a source, and FormatSection then sorts it
 * into that source's section.
 */
#include "tools/WordCount.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>

#include <zlib.h>

#include "text/UTF8.h"
#include "text/Unicode.h"

namespace glidra {

namespace fs = std::filesystem;

std::vector<std::string> SourceFiles(const std::string& source) {
  std::error_code error;
  // status follows symbolic links, so a source given as a link to a folder is still walked.
  const fs::file_status status = fs::status(source, error);
  if (error || !fs::exists(status))
    throw std::runtime_error("Cannot open \"" + source + "\". " +
                             (error ? error.message() : "No such file or directory"));
  if (!fs::is_directory(status)) return {source};
  std::vector<std::string> files;
  for (auto it = fs::recursive_directory_iterator(source, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_symlink(error)) continue;
    if (it->is_regular_file(error)) files.push_back(it->path().string());
  }
  if (error) throw std::runtime_error("Cannot read folder \"" + source + "\". " + error.message());
  // Sorting makes the file order, and so the report, independent of directory iteration order.
  std::sort(files.begin(), files.end());
  return files;
}

namespace {

constexpr size_t ChunkBytes = 65536;

// A file read in chunks, through zlib for ".gz".
class TChunkReader {
public:
  explicit TChunkReader(const std::string& path) : Path(path) {
    // The suffix test is case-sensitive and needs at least one byte before ".gz".
    const bool gz = path.size() > 3 && path.compare(path.size() - 3, 3, ".gz") == 0;
    if (gz) {
      Gz = gzopen(path.c_str(), "rb");
      // An errno of 0 makes Fail report an invalid compressed file.
      if (!Gz) Fail("Cannot open file", errno);
    } else {
      Plain = std::fopen(path.c_str(), "rb");
      if (!Plain) Fail("Cannot open file", errno);
    }
  }
  // Exactly one of the two handles is set; copying is deleted so that neither is closed twice.
  ~TChunkReader() {
    if (Gz) gzclose(Gz);
    if (Plain) std::fclose(Plain);
  }
  TChunkReader(const TChunkReader&) = delete;
  TChunkReader& operator=(const TChunkReader&) = delete;

  // Up to ChunkBytes into buffer; 0 at the end.
  size_t Read(char* buffer) {
    if (Gz) {
      // zlib's gzread also reads a file that is not gzip-compressed as it stands.
      const int n = gzread(Gz, buffer, static_cast<unsigned>(ChunkBytes));
      // A cut-off file ends without an error from gzread, but leaves one behind.
      int code = Z_OK;
      const char* message = gzerror(Gz, &code);
      if (n < 0 || (n == 0 && code != Z_OK))
        throw std::runtime_error("Cannot read file \"" + Path + "\". " + message);
      return static_cast<size_t>(n);
    }
    const size_t n = std::fread(buffer, 1, ChunkBytes, Plain);
    // A short read is either the end of the file or an error; ferror tells them apart.
    if (n < ChunkBytes && std::ferror(Plain)) Fail("Cannot read file", errno);
    return n;
  }

private:
  [[noreturn]] void Fail(const char* what, int code) const {
    throw std::runtime_error(std::string(what) + " \"" + Path + "\". " +
                             (code ? std::strerror(code) : "Not a valid compressed file"));
  }

  std::string Path;
  gzFile Gz = nullptr;
  std::FILE* Plain = nullptr;
};

// Special characters of troff by name, those that can stand inside German words.
std::string SpecialCharacter(std::string_view name) {
  static const std::pair<std::string_view, std::string_view> Known[] = {
      {":a", "\xC3\xA4"}, {":o", "\xC3\xB6"}, {":u", "\xC3\xBC"}, {":A", "\xC3\x84"},
      {":O", "\xC3\x96"}, {":U", "\xC3\x9C"}, {"ss", "\xC3\x9F"}, {"hy", "-"}};
  // A name in the table gives its UTF-8 text.
  for (const auto& [n, text] : Known)
    if (n == name) return std::string(text);
  // \[uXXXX]: a code point in hexadecimal.
  if (name.size() >= 5 && name.size() <= 7 && name[0] == 'u' &&
      name.find_first_not_of("0123456789ABCDEFabcdef", 1) == std::string_view::npos)
    return CodePointToUTF8(
        static_cast<uint32_t>(std::stoul(std::string(name.substr(1)), nullptr, 16)));
  // An unknown character becomes a space, so it splits the word around it instead of joining the
  // two parts.
  return " ";
}

// The name after an escape character at line[at]: "(xx", "[name]" or one character. Moves at
// past it.
std::string_view EscapeName(std::string_view line, size_t& at) {
  if (at >= line.size()) return {};
  if (line[at] == '(') {
    // substr clips at the end of the line, so "(x" at the end gives a one-character name; at never
    // passes the line size.
    const std::string_view name = line.substr(at + 1, 2);
    at = std::min(line.size(), at + 3);
    return name;
  }
  if (line[at] == '[') {
    const size_t close = line.find(']', at);
    // An unclosed "[" takes the rest of the line as the name.
    const size_t end = close == std::string_view::npos ? line.size() : close;
    const std::string_view name = line.substr(at + 1, end - at - 1);
    at = std::min(line.size(), end + 1);
    return name;
  }
  return line.substr(at++, 1);
}

// Escapes with a delimited argument: \w'text', \h'1i', ...
bool TakesDelimitedArgument(char c) {
  // Membership test over the letters of the set.
  return std::strchr("ABbCDhLlNoRSvwXxZ", c) != nullptr;
}

// Macros whose arguments are running text.
bool IsTextMacro(std::string_view name) {
  static const std::string_view Names[] = {"B",  "I",  "R",  "SB", "SM", "BI", "BR", "IB", "IR",
                                           "RB", "RI", "SH", "SS", "IP", "Nd", "Sh", "Ss", "Em",
                                           "Dq", "Qq", "Sq", "Pq", "D1", "Dl", "It"};
  // Exact, case-sensitive match.
  return std::find(std::begin(Names), std::end(Names), name) != std::end(Names);
}

} // namespace

bool ReadTextLines(const std::string& path, const std::function<void(std::string_view)>& onLine) {
  TChunkReader reader(path);
  std::unique_ptr<char[]> buffer(new char[ChunkBytes]);
  std::string line;
  bool first = true;
  for (size_t n; (n = reader.Read(buffer.get())) > 0;) {
    const std::string_view chunk(buffer.get(), n);
    // Only the first chunk is checked for 0x00; for ".gz" files this means the decompressed bytes.
    if (first && chunk.find('\0') != std::string_view::npos) return false;
    first = false;
    for (size_t start = 0; start < chunk.size();) {
      const size_t end = chunk.find('\n', start);
      const size_t stop = end == std::string_view::npos ? chunk.size() : end;
      const std::string_view piece = chunk.substr(start, stop - start);
      // Invariant: line never exceeds ChunkBytes. With 65000 bytes held and a 1000-byte piece,
      // room is 536, so 65536 bytes are handed on and 464 are kept. The rest of a piece is always
      // shorter than a chunk.
      const size_t room = ChunkBytes - line.size();
      line.append(piece.substr(0, room));
      if (piece.size() > room) {
        onLine(line);
        line.assign(piece.substr(room));
      }
      if (end != std::string_view::npos) {
        // CR is removed only before an LF; empty lines are handed on too.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        onLine(line);
        line.clear();
      }
      // Without an LF, stop is the chunk size, so the loop ends and the partial line carries over
      // into the next chunk.
      start = stop + 1;
    }
  }
  // A last line without an LF is handed on when not empty.
  if (!line.empty()) onLine(line);
  return true;
}

bool IsTroffLine(std::string_view line) {
  return !line.empty() && (line[0] == '.' || line[0] == '\'');
}

std::string TroffText(std::string_view line) {
  if (IsTroffLine(line)) {
    // Blanks after the control character are skipped; an empty request, or a comment written as \"
    // or \#, yields no text.
    size_t at = line.find_first_not_of(" \t", 1);
    if (at == std::string_view::npos || line.substr(at, 2) == "\\\"" || line.substr(at, 2) == "\\#")
      return {};
    // npos is the largest size_t, so min turns a missing blank into the line end.
    const size_t end = std::min(line.find_first_of(" \t", at), line.size());
    if (!IsTextMacro(line.substr(at, end - at))) return {};
    // The arguments of a text macro go through the escape handling below; ".B bold word" yields "
    // bold word", and its leading blank separates words.
    line.remove_prefix(end);
  }
  std::string out;
  for (size_t at = 0; at < line.size();) {
    const char c = line[at++];
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash at the very end of the line is dropped.
    if (at >= line.size()) break;
    const char e = line[at++];
    switch (e) {
    case '"':
    case '#':
      return out; // a comment to the end of the line
    case '(':
    case '[':
      // Steps back so that EscapeName sees the "(" or "[" that opens the name.
      --at;
      out += SpecialCharacter(EscapeName(line, at));
      break;
    case 'f':
    case 'F':
    case '*':
    case 'g':
    case 'k':
    case 'm':
    case 'M':
    case 'n':
    case 'V':
    case 'Y':
    case '$':
      // Font, string, register and similar escapes are dropped together with their names; \n may
      // carry a sign before the name.
      if (e == 'n' && at < line.size() && (line[at] == '+' || line[at] == '-')) ++at;
      EscapeName(line, at);
      break;
    case 's':
      if (at < line.size() && (line[at] == '+' || line[at] == '-')) ++at;
      if (at < line.size() && line[at] != '(' && line[at] != '[') {
        // Size digits: "\s12" skips "12", "\s5" skips "5", "\s+2" skips "+2"; "\s(12" goes through
        // EscapeName.
        at += at + 1 < line.size() && line[at] >= '1' && line[at] <= '3' && line[at + 1] >= '0' &&
                      line[at + 1] <= '9'
                  ? 2
                  : 1;
      } else {
        EscapeName(line, at);
      }
      break;
    case 'e':
    case '\\':
      out += '\\';
      break;
    case '-':
      out += '-';
      break;
    case ' ':
    case '~':
    case '0':
      out += ' ';
      break;
    default:
      if (TakesDelimitedArgument(e) && at < line.size()) {
        // The character after the escape letter is the delimiter: "\w'abc'" skips through the
        // second quote. An unclosed argument drops the rest of the line.
        const size_t close = line.find(line[at], at + 1);
        at = close == std::string_view::npos ? line.size() : close + 1;
      }
      // Anything else (\&, \%, \|, \^, \c, ...) has no text of its own.
      break;
    }
  }
  return out;
}

TWordCounter::TWordCounter(std::string_view wordList) {
  // A UTF-8 byte order mark at the start is dropped.
  if (wordList.substr(0, 3) == "\xEF\xBB\xBF") wordList.remove_prefix(3);
  for (size_t start = 0; start < wordList.size();) {
    size_t end = wordList.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = wordList.size();
    // Splitting at CR or LF leaves empty pieces between CR and LF, which are skipped. Lines are
    // not trimmed, and duplicates collapse in the set.
    if (end > start) Words.insert(UTF8UpperCase(wordList.substr(start, end - start)));
    start = end + 1;
  }
}

void ForEachWordToken(std::string_view text, const std::function<void(std::string_view)>& onToken) {
  size_t start = 0, at = 0;
  while (at < text.size()) {
    uint32_t cp = 0;
    // Every step advances by at least one byte, so the loop ends on any input.
    const auto length = static_cast<size_t>(UTF8DecodeAt(text, at, &cp));
    if (!UnicodeIsLetter(cp)) {
      if (at > start) onToken(text.substr(start, at - start));
      // Starting after the non-letter makes consecutive non-letters produce no empty tokens; for
      // "ab,cd", where ',' is not a letter, the tokens are "ab" and "cd".
      start = at + length;
    }
    at += length;
  }
  if (at > start) onToken(text.substr(start, at - start));
}

void TWordCounter::CountText(std::string_view text, TSourceCounts& counts) const {
  ForEachWordToken(text, [&](std::string_view token) {
    // Every token counts toward the total, whether listed or not.
    ++counts.Tokens;
    // Looking up the exact spelling first means upper-casing runs only for spellings not yet seen.
    // "Haus" and "HAUS" are kept as separate entries.
    if (const auto it = counts.Counts.find(std::string(token)); it != counts.Counts.end()) {
      ++it->second;
    } else if (Words.count(UTF8UpperCase(token)) != 0) {
      counts.Counts.emplace(token, 1);
    }
  });
}

bool TWordCounter::CountFile(const std::string& path, TSourceCounts& counts,
                             const std::function<void(std::string_view)>& onText) const {
  // Empty lines before the first non-empty one leave the choice open and pass through as plain
  // text.
  int troff = -1; // decided by the first line
  // Returns false for a binary file, as ReadTextLines does.
  return ReadTextLines(path, [&](std::string_view line) {
    if (troff < 0 && !line.empty()) troff = IsTroffLine(line) ? 1 : 0;
    const std::string text = troff == 1 ? TroffText(line) : std::string(line);
    CountText(text, counts);
    if (onText) onText(text);
  });
}

std::string FormatSection(const TSourceCounts& counts) {
  // The views point into the keys of counts, which outlive this function's use of them.
  std::vector<std::pair<std::string_view, uint64_t>> words(counts.Counts.begin(),
                                                           counts.Counts.end());
  std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) {
    // Counts descending, then bytes ascending: {b:2, a:2, c:5} gives c, a, b.
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  std::string out = "#tokens\t" + std::to_string(counts.Tokens) + "\n";
  for (const auto& [word, count] : words) {
    out += word;
    out += '\t';
    out += std::to_string(count);
    out += '\n';
  }
  return out;
}

} // namespace glidra
