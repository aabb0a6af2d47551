// Which program holds a file that an open or a replacement found in use, for messages that tell
// the user what to wait for. One implementation per platform: FileHolder_posix.cpp (the locks
// the system lists), FileHolder_win32.cpp.
#pragma once

#include <string>

namespace glidra {

// "glidra-dict (process 4242)", the programs joined by ", " when several hold it, or "" when the
// system does not tell. Never throws.
std::string FileHolder(const std::string& fileName) noexcept;

} // namespace glidra
