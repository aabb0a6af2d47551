// The glidra-dict commands kept in files of their own, and what they share with the tool.
#pragma once

#include <string>
#include <vector>

namespace glidra {

// A wrong command line: reported with the usage text, exit status 2.
struct TUsageError {
  std::string Message;
};

// glidra-dict count [--words WORDS] [--output FILE] [--pairs FILE] SOURCE...
int CountCommand(const std::vector<std::string>& args);

// glidra-dict decode [--dict DICT] [--words WORDS] [--freq FREQ] [--decoder corner|shape]
//                    [--top K] [STROKES]
int DecodeCommand(const std::vector<std::string>& args);

// The whole file as bytes; throws std::runtime_error "Cannot open file \"<name>\". <reason>".
std::string ReadWholeFile(const std::string& name);

} // namespace glidra
