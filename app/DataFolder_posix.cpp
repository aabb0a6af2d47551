// The data folder after the XDG base directory rules, and the word lists of a Debian system and
// of the installed program.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "app/DataFolder.h"

namespace glidra {

namespace fs = std::filesystem;

fs::path UserDataFolder() {
  // A relative XDG_DATA_HOME is invalid and ignored, as the XDG rules ask.
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && fs::path(dataHome).is_absolute()) return fs::path(dataHome) / "glidra";
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    const passwd* user = ::getpwuid(::getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || *home == '\0')
    throw std::runtime_error("No home folder: set HOME or XDG_DATA_HOME");
  return fs::path(home) / ".local" / "share" / "glidra";
}

fs::path ProgramDataFolder() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.parent_path() / GLIDRA_DATA_FROM_BINARY;
}

std::vector<fs::path> WordListSources() {
  std::vector<fs::path> sources{"/usr/share/dict/ngerman"}; // Debian package wngerman
  const fs::path installed = ProgramDataFolder();
  if (!installed.empty()) sources.push_back(installed / WordListName);
  return sources;
}

} // namespace glidra
