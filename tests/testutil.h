// Helpers for tests, benchmarks and fuzzers: a fresh temporary folder, removed with everything
// in it afterwards; small file helpers; building and reading the bytes of dictionary files.
#pragma once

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
  // A new empty folder prefix-<16 random hex digits> in the system's temporary folder, open to
  // its owner only. Throws when none can be made.
  explicit TTempFolder(const std::string& prefix = "glidra-test") {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path();
    std::random_device entropy;
    std::mt19937_64 random(uint64_t{entropy()} << 32 | entropy());
    for (int attempt = 0; attempt < 100; ++attempt) {
      static constexpr char Digits[] = "0123456789abcdef";
      std::string name = prefix + "-";
      for (uint64_t bits = random(), k = 0; k < 16; ++k, bits >>= 4) name += Digits[bits & 15];
      // false when the name is taken
      if (fs::create_directory(base / name)) {
        Path = base / name;
        fs::permissions(Path, fs::perms::owner_all);
        return;
      }
    }
    throw std::runtime_error("Cannot create a temporary folder in " + base.string());
  }
  ~TTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(Path, ignored);
  }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  // Names are UTF-8 on every system (a narrow path is in the code page on Windows).
  std::string operator/(const std::string& name) const {
    return Utf8((Path / std::u8string(name.begin(), name.end())).u8string());
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path))
      names.push_back(Utf8(entry.path().filename().u8string()));
    return names;
  }
  std::filesystem::path Path;

private:
  static std::string Utf8(const std::u8string& s) { return std::string(s.begin(), s.end()); }
};

// A path from a UTF-8 name, on every system.
inline std::filesystem::path Utf8Path(const std::string& name) {
  return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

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
