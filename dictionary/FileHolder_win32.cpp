#include "dictionary/FileHolder.h"

namespace glidra {

// Windows tells which process holds a file only through the Restart Manager, which is not
// worth a session for a message: the holder stays unnamed.
std::string FileHolder(const std::string&) noexcept {
  return "";
}

} // namespace glidra
