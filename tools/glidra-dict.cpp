// glidra-dict: compiles a word list and queries dictionaries from the command line, with the
// same code as the keyboard window.
//
//   glidra-dict compile [WORDS [DICT]]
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
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/Dictionary.h"
#include "dictionary/DictionaryCheck.h"
#include "dictionary/MappedStreams.h"
#include "keyboard/Glidra.h"
#include "text/Unicode.h"
#include "tools/Commands.h"

using namespace glidra;

namespace {

constexpr const char* Usage =
    "Usage:\n"
    "  glidra-dict compile [WORDS [DICT]]\n"
    "      Compiles the word list WORDS (default words.txt) into the dictionary DICT\n"
    "      (default worddict.dat); prints the number of words and the time taken.\n"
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

int Compile(const std::vector<std::string>& args) {
  if (args.size() > 2) throw TUsageError{"compile takes at most two file names"};
  auto engine = MakeEngine();
  TGlidraDictionary& dictionary = *engine->Dictionary;
  if (args.size() >= 1) dictionary.WordListFileName = args[0];
  if (args.size() >= 2) dictionary.DictionaryFileName = args[1];

  const auto start = std::chrono::steady_clock::now();
  dictionary.Compile();
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - start;

  uint32_t count = 0;
  {
    TFileStreamEx stream(dictionary.DictionaryFileName, 0);
    unsigned char bytes[4] = {};
    if (stream.Read(bytes, 4) != 4) throw std::runtime_error("Read error");
    count = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24;
  }
  std::printf("%u words compiled into %s in %.3f s\n", count, dictionary.DictionaryFileName.c_str(),
              taken.count());
  return 0;
}

void FindLines(TGlidraDictionary& dictionary, std::istream& in) {
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    PrintLine(dictionary.FindWord(line));
  }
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
    FindLines(dictionary, in);
  } else {
    FindLines(dictionary, std::cin);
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
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "glidra-dict: %s\n", e.what());
    return 1;
  }
}
