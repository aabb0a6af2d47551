// A fresh temporary folder for one test, removed with everything in it afterwards, and small
// file helpers.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace glidra::testing {

class TTempFolder {
public:
  // A name nobody else holds: create_directory fails on an existing folder, so a clash with a
  // parallel test only costs another try.
  TTempFolder() {
    std::random_device random;
    std::mt19937_64 names(
        random() ^
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0;; ++attempt) {
      Path = std::filesystem::temp_directory_path() / ("glidra-test-" + std::to_string(names()));
      if (std::filesystem::create_directory(Path)) break;
      if (attempt == 100)
        throw std::runtime_error("Cannot make a temporary folder in " +
                                 std::filesystem::temp_directory_path().string());
    }
  }
  ~TTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  std::string operator/(const std::string& name) const { return (Path / name).string(); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path))
      names.push_back(entry.path().filename().string());
    return names;
  }
  std::filesystem::path Path;
};

inline void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// 32-bit little-endian integers followed by raw bytes, for building expected files.
class TBytes {
public:
  TBytes& Int(int32_t v) {
    for (int i = 0; i < 4; ++i) Data += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
    return *this;
  }
  TBytes& Ints(std::initializer_list<int32_t> vs) {
    for (int32_t v : vs) Int(v);
    return *this;
  }
  TBytes& Text(const std::string& s) {
    Data += s;
    return *this;
  }
  TBytes& Record(const std::string& s) { return Int(static_cast<int32_t>(s.size())).Text(s); }
  std::string Data;
};

// Reading such bytes back: the integer at, and the string record (length, then bytes) at.
inline int32_t ReadInt(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return static_cast<int32_t>(v);
}
inline std::string ReadRecord(const std::string& bytes, size_t at) {
  return bytes.substr(at + 4, static_cast<size_t>(ReadInt(bytes, at)));
}

} // namespace glidra::testing
