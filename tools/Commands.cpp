#include "tools/Commands.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace glidra {

std::string ReadWholeFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  // Binary mode keeps bytes and line ends unchanged; errno is read right after the failed open.
  if (!in) throw std::runtime_error("Cannot open file \"" + name + "\". " + std::strerror(errno));
  std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // bad() separates a read error from the normal end of the file.
  if (in.bad()) throw std::runtime_error("Cannot read file \"" + name + "\".");
  return data;
}

} // namespace glidra
