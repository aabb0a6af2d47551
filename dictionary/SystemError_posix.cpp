/*
 * POSIX error handling: strerror gives the message, and EWOULDBLOCK or EAGAIN count as in use.
 */
#include "dictionary/SystemError.h"

#include <cerrno>
#include <cstring>

namespace glidra {

std::string SystemErrorText(int code) {
  return std::strerror(code);
}

bool IsFileInUse(int code) {
  return code == EWOULDBLOCK || code == EAGAIN;
}

} // namespace glidra
