// Failures of system calls in the dictionary's platform files, in one form on every platform.
#pragma once

#include <stdexcept>
#include <string>

namespace glidra {

// The system's message for an error code: errno on POSIX, GetLastError() on Windows. One
// implementation per platform: SystemError_posix.cpp, SystemError_win32.cpp.
std::string SystemErrorText(int code);

// Whether code says that another open of the file holds it (its lock, or no sharing).
bool IsFileInUse(int code);

// Throws std::runtime_error "what: <system message>", or the system message alone when what is
// empty (the form the streams promise).
[[noreturn]] inline void ThrowSystemError(int code, const std::string& what = {}) {
  throw std::runtime_error(what.empty() ? SystemErrorText(code)
                                        : what + ": " + SystemErrorText(code));
}

} // namespace glidra
