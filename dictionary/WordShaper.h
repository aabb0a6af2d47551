// What the dictionary needs of a keyboard: the corner-key string of a word. The engine gives
// the one of its layout; a test or a benchmark can give any rule, without a layout.
#pragma once

#include <string>
#include <string_view>

namespace glidra {

class TWordShaper {
public:
  virtual ~TWordShaper() = default;
  // The corner-key string of an upper-cased word; any bytes are accepted. Must be safe to call
  // from several threads at once: the compiler may.
  virtual std::string WordToShape(std::string_view word) const = 0;
};

} // namespace glidra
