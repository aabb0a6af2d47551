// A private folder for the files of the dictionary fuzz targets, one per process (libFuzzer's
// -fork and -jobs workers each get their own), removed when the process ends normally.
#pragma once

#include <filesystem>

#include "tests/testutil.h"

namespace glidra {

inline const std::filesystem::path& FuzzTempFolder() {
  static const testing::TTempFolder folder("glidra-fuzz");
  return folder.Path;
}

} // namespace glidra
