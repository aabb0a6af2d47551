// A private folder for the files of the dictionary fuzz targets, one per process (libFuzzer's
// -fork and -jobs workers each get their own), removed when the process ends normally.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace glidra {

inline const std::filesystem::path& FuzzTempFolder() {
  struct TFolder {
    std::filesystem::path Path;
    TFolder() {
      const char* tmp = std::getenv("TMPDIR");
      std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/glidra-fuzz-XXXXXX";
      if (!mkdtemp(pattern.data())) throw std::runtime_error("Cannot create " + pattern);
      Path = pattern;
    }
    ~TFolder() {
      std::error_code ignored;
      std::filesystem::remove_all(Path, ignored);
    }
  };
  static const TFolder folder;
  return folder.Path;
}

} // namespace glidra
