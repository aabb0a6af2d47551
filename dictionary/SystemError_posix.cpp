#include "dictionary/SystemError.h"

#include <cstring>

namespace glidra {

std::string SystemErrorText(int code) {
  return std::strerror(code);
}

} // namespace glidra
