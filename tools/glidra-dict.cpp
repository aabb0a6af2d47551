// glidra-dict: compiles a word list and queries dictionaries from the command line, with the
// same code as the keyboard window.
//
//   glidra-dict compile [--force] [WORDS [DICT]]
//   glidra-dict find [--dict DICT] [--tokens FILE] [TOKEN...]
//   glidra-dict shape WORD...
//   glidra-dict check [DICT]
//   glidra-dict count [--words WORDS] [--output FILE] SOURCE...
//   glidra-dict decode [--dict DICT] [--words WORDS] [--freq FREQ] [--decoder corner|shape]
//                      [--top K] [STROKES]
//
// Exit status: 0 on success, 1 on an error (its message on standard error; for check, the
// first damage found), 2 on a usage error.
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/Compiler.h"
#include "dictionary/Dictionary.h"
#include "dictionary/DictionaryCheck.h"
#include "dictionary/MappedStreams.h"
#include "dictionary/NewFile.h"
#include "engine/Glidra.h"
#include "text/Unicode.h"
#include "tools/Commands.h"

using namespace glidra;

namespace {

constexpr const char* Usage =
    "Usage:\n"
    "  glidra-dict compile [--force] [WORDS [DICT]]\n"
    "      Compiles the word list WORDS (default words.txt) into the dictionary DICT\n"
    "      (default worddict.dat); prints the number of words and the time taken. An\n"
    "      existing DICT is replaced only when it is laid out as a dictionary (damaged\n"
    "      or not), or with --force.\n"
    "  glidra-dict find [--dict DICT] [--tokens FILE] [TOKEN...]\n"
    "      Prints the word found for each token: the arguments, else each line of FILE,\n"
    "      else each line of standard input. DICT defaults to worddict.dat.\n"
    "  glidra-dict shape WORD...\n"
    "      Prints the corner-key string of each upper-cased word on the built-in layout.\n"
    "  glidra-dict check [DICT]\n"
    "      Checks the structure of the dictionary DICT (default worddict.dat); exits with 1\n"
    "      and names the first damage found, if any.\n"
    "  glidra-dict count [--words WORDS] [--output FILE] SOURCE...\n"
    "      Counts the words of WORDS (default words.txt) in each SOURCE (a text file, a\n"
    "      .gz file or a folder of them; man pages are read without their markup) and\n"
    "      writes one section per source to FILE (default wordfreq.txt).\n"
    "  glidra-dict decode [--dict DICT] [--words WORDS] [--freq FREQ]\n"
    "                     [--decoder corner|shape] [--top K] [STROKES]\n"
    "      Prints what the keyboard types for each stroke of STROKES (else standard input):\n"
    "      one stroke a line, points x,y,t separated by spaces, in the 905 x 369 keyboard\n"
    "      area. corner (the default): the key string or the word of DICT (default\n"
    "      worddict.dat); shape: the best K (default 1) words of WORDS, tab-separated,\n"
    "      weighted by FREQ (default wordfreq.txt, if present).\n"
    "  glidra-dict --help\n";

std::unique_ptr<TGlidra> MakeEngine() {
  auto engine = std::make_unique<TGlidra>();
  engine->SetLayout(DefaultLayout);
  return engine;
}

void PrintLine(std::string_view s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\n', stdout);
}

// What keeps file from being a dictionary, judged by its layout alone (header, entry table,
// the strings ending where the tree starts, the root record), or "" when it is laid out as one.
// A damaged dictionary may pass: a compile is its remedy. Reading the whole tree, as check
// does, would cost seconds for a large dictionary.
std::string NotADictionary(std::string_view file) {
  const auto at = [&](int64_t offset) -> int64_t {
    if (offset < 0 || offset + 4 > static_cast<int64_t>(file.size())) return -1;
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(file[offset + i]);
    return static_cast<int32_t>(v);
  };
  const int64_t size = static_cast<int64_t>(file.size()), n = at(0), treeOffset = at(4);
  if (n < 0 || 8 + 16 * n > size) return "its entry count does not fit its size";
  if (n == 0)
    return file == std::string_view("\0\0\0\0\x08\0\0\0\0\0\0\0\0\0\0\0", 16)
               ? ""
               : "it is not the empty dictionary";
  const int64_t table = 8 + 4 * n, lastWord = at(table + 12 * (n - 1) + 4);
  const int64_t lastLength = at(lastWord);
  if (at(table) != 8 + 16 * n || lastLength < 0 || lastWord + 4 + lastLength != treeOffset)
    return "its strings do not lie between the entry table and the tree";
  const int64_t slots = at(treeOffset + 4);
  if (at(treeOffset) != at(table + 4) || slots < 0 || treeOffset + 8 + 4 * slots > size)
    return "it has no root record";
  return "";
}

// Refuses a compile that would destroy a file the user did not mean to replace: the word list
// itself (the names swapped or repeated), or a file that is not a dictionary, unless forced.
void CheckDestination(const std::string& wordList, const std::string& dictionary, bool force) {
  std::error_code error;
  if (std::filesystem::equivalent(wordList, dictionary, error))
    throw std::runtime_error("\"" + wordList + "\" and \"" + dictionary +
                             "\" are the same file: a compile would overwrite the word list with "
                             "its dictionary");
  if (force || !std::filesystem::exists(dictionary, error)) return;
  // Opened as every search opens it: refused while another program holds it.
  const std::string problem = NotADictionary(TFileStreamEx(dictionary, 0).View());
  if (!problem.empty())
    throw std::runtime_error("\"" + dictionary + "\" is not a dictionary (" + problem +
                             "); it is left as it is: give --force to replace it");
}

int Compile(const std::vector<std::string>& args) {
  bool force = false;
  std::vector<std::string> names;
  for (const std::string& a : args) {
    if (a == "--force")
      force = true;
    else if (a.size() > 1 && a[0] == '-' && a[1] == '-')
      throw TUsageError{"unknown option " + a};
    else
      names.push_back(a);
  }
  if (names.size() > 2) throw TUsageError{"compile takes at most two file names"};
  auto engine = MakeEngine();
  TGlidraDictionary& dictionary = *engine->Dictionary;
  if (names.size() >= 1) dictionary.WordListFileName = names[0];
  if (names.size() >= 2) dictionary.DictionaryFileName = names[1];
  CheckDestination(dictionary.WordListFileName, dictionary.DictionaryFileName, force);

  // Ctrl-C or a kill leaves no temporary file behind.
  RemoveNewFileOnSignals();
  const auto start = std::chrono::steady_clock::now();
  // Counted by the compile itself: once the new file is in place, the command has succeeded,
  // whoever opens the file next.
  const int32_t count = dictionary.Compile(TCompileProgress());
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;
  std::printf("%d words compiled into %s in %.3f s\n", count, dictionary.DictionaryFileName.c_str(),
              taken.count());
  return 0;
}

// Prints the word found for each line of in (name: for errors), as it is read: a line ends at
// LF, a CR before it is dropped. A line may hold as many bytes as a word list's line; a longer
// one ends the command, so that an endless line (/dev/zero) cannot fill the memory.
void FindLines(TGlidraDictionary& dictionary, std::istream& in, const std::string& name) {
  std::streambuf& input = *in.rdbuf();
  std::string line;
  int64_t number = 1;
  for (int c; (c = input.sbumpc()) != std::char_traits<char>::eof();) {
    if (c != '\n') {
      // One byte more is taken when it may be the CR of a CR LF.
      if (line.size() > MaxWordListLine || (line.size() == MaxWordListLine && c != '\r'))
        throw std::runtime_error(name + ": line " + std::to_string(number) +
                                 " is longer than 4096 bytes; tokens come one per line");
      line += static_cast<char>(c);
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    PrintLine(dictionary.FindWord(line));
    line.clear();
    ++number;
  }
  if (line.empty()) return;
  if (line.back() == '\r') line.pop_back();
  PrintLine(dictionary.FindWord(line));
}

int Find(const std::vector<std::string>& args) {
  auto engine = MakeEngine();
  TGlidraDictionary& dictionary = *engine->Dictionary;
  std::string tokensFile;
  std::vector<std::string> tokens;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--dict" || args[i] == "--tokens") {
      if (i + 1 >= args.size()) throw TUsageError{args[i] + " needs a file name"};
      std::string& target = args[i] == "--dict" ? dictionary.DictionaryFileName : tokensFile;
      target = args[++i];
    } else if (args[i] == "--") {
      tokens.insert(tokens.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
      break;
    } else if (args[i].size() > 1 && args[i][0] == '-' && args[i][1] == '-') {
      throw TUsageError{"unknown option " + args[i]};
    } else {
      tokens.push_back(args[i]);
    }
  }
  if (!tokens.empty() && !tokensFile.empty())
    throw TUsageError{"give tokens either as arguments or with --tokens"};

  if (!tokens.empty()) {
    for (const std::string& token : tokens) PrintLine(dictionary.FindWord(token));
  } else if (!tokensFile.empty()) {
    std::ifstream in(tokensFile, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open file \"" + tokensFile + "\".");
    FindLines(dictionary, in, tokensFile);
  } else {
    FindLines(dictionary, std::cin, "standard input");
  }
  return 0;
}

int Shape(const std::vector<std::string>& args) {
  if (args.empty()) throw TUsageError{"shape needs at least one word"};
  auto engine = MakeEngine();
  for (const std::string& word : args) PrintLine(engine->WordToShape(UTF8UpperCase(word)));
  return 0;
}

int Check(const std::vector<std::string>& args) {
  if (args.size() > 1) throw TUsageError{"check takes at most one file name"};
  const std::string name = args.empty() ? "worddict.dat" : args[0];
  const size_t words = CheckDictionaryFile(ReadFileToString(name)).size();
  std::printf("%s: %zu words, no damage found\n", name.c_str(), words);
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> all(argv + 1, argv + argc);
  try {
    if (all.empty()) throw TUsageError{"no command given"};
    const std::string& command = all[0];
    const std::vector<std::string> args(all.begin() + 1, all.end());
    for (const std::string& a : all)
      if (a == "--help" || a == "-h") {
        std::fputs(Usage, stdout);
        return 0;
      }
    int status;
    if (command == "compile")
      status = Compile(args);
    else if (command == "find")
      status = Find(args);
    else if (command == "shape")
      status = Shape(args);
    else if (command == "check")
      status = Check(args);
    else if (command == "count")
      status = CountCommand(args);
    else if (command == "decode")
      status = DecodeCommand(args);
    else
      throw TUsageError{"unknown command " + command};
    if (std::fflush(stdout) != 0) throw std::runtime_error("Write error");
    return status;
  } catch (const TUsageError& e) {
    std::fprintf(stderr, "glidra-dict: %s\n%s", e.Message.c_str(), Usage);
    return 2;
  } catch (const TFileOpenError& e) {
    // Only dictionaries are opened this way.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(e.FileName, error);
    std::fflush(stdout);
    std::fprintf(stderr, "glidra-dict: Cannot open file \"%s\": %s%s\n",
                 (error ? e.FileName : path.string()).c_str(), e.what(),
                 e.InUse() ? " (the dictionary is in use by another program)" : "");
    return 1;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "glidra-dict: %s\n", e.what());
    return 1;
  }
}
