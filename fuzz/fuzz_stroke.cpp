// Arbitrary strokes through PathToKeys on the built-in layout laid out in 905 x 369 pixels.
//
// Input: byte 0 holds options (bit 0: run with floating-point traps enabled, bits 1-2: the
// caller's rounding mode); then 7 bytes per point: a mode byte, X, Y and a time value as 16-bit
// signed numbers. The mode's low two bits scale the coordinates (1/32 pixel, pixel, 1000 pixels,
// 1e150 pixels), the next two choose the time (ms after the previous point, ms since the start,
// 1e100 s, the previous time again). A last incomplete point fills spare room after Count with
// NaN points, which must be ignored.
//
// Properties: every character of the result is a key's character; a character that only one
// key carries never follows itself; the result does not depend on the caller's rounding mode or
// on the spare points; the caller's floating-point environment is the same afterwards; a stroke
// of points at ordinary distances yields at least one key.
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Glidra.h"
#include "fuzz/FuzzCheck.h"
#include "keyboard/PathTypes.h"
#include "text/UTF8.h"

using namespace glidra;

namespace {

struct TLaidOut {
  std::unique_ptr<TGlidra> Engine;
  std::map<uint32_t, int> KeysPerCharacter;
};

const TLaidOut& LaidOut() {
  static const TLaidOut laidOut = [] {
    TLaidOut l{std::make_unique<TGlidra>(), {}};
    l.Engine->SetLayout(DefaultLayout);
    l.Engine->LayOutKeys(905, 369);
    for (const TGlidraKey& key : l.Engine->LayoutData.Keys) ++l.KeysPerCharacter[key.CodePoint];
    return l;
  }();
  return laidOut;
}

int16_t Int16(const uint8_t* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

TGlidraPath MakePath(const uint8_t* data, size_t size) {
  static constexpr double Scale[4] = {1.0 / 32, 1, 1000, 1e150};
  constexpr size_t PointBytes = 7;
  TGlidraPath path;
  double time = 0;
  for (; size >= PointBytes; data += PointBytes, size -= PointBytes) {
    const uint8_t mode = data[0];
    const double x = Int16(data + 1) * Scale[mode & 3];
    const double y = Int16(data + 3) * Scale[mode & 3];
    const int16_t t = Int16(data + 5);
    switch ((mode >> 2) & 3) {
    case 0:
      time += static_cast<uint16_t>(t) * 0.001;
      break;
    case 1:
      time = t * 0.001;
      break;
    case 2:
      time = t * 1e100;
      break;
    default:
      break;
    }
    path.Points.push_back({x, y, time});
  }
  path.Count = static_cast<int32_t>(path.Points.size());
  const double nan = std::numeric_limits<double>::quiet_NaN();
  path.Points.resize(path.Points.size() + size, TPathPoint{nan, nan, nan});
  return path;
}

// Trap control is a glibc extension; elsewhere the run goes without traps.
#if defined(__GLIBC__)
int EnabledTraps() {
  return fegetexcept();
}
void EnableTraps(int traps) {
  feenableexcept(traps);
}
void DisableTraps() {
  fedisableexcept(FE_ALL_EXCEPT);
}
#else
int EnabledTraps() {
  return 0;
}
void EnableTraps(int) {}
void DisableTraps() {}
#endif

struct TFloatingPointSnapshot {
  int Rounding = std::fegetround();
  int Traps = EnabledTraps();
  int Flags = std::fetestexcept(FE_ALL_EXCEPT);
  bool operator==(const TFloatingPointSnapshot&) const = default;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const TLaidOut& laidOut = LaidOut();
  const TGlidra& engine = *laidOut.Engine;
  const TGlidraPath path = MakePath(data + 1, size - 1);
  const bool traps = data[0] & 1;
  static constexpr int Rounding[4] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};

  const std::string keys = engine.PathToKeys(path);

  // Once more under the caller's settings of the input, which must not show in the result.
  std::fesetround(Rounding[(data[0] >> 1) & 3]);
  std::feclearexcept(FE_ALL_EXCEPT);
  if (traps) EnableTraps(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
  const TFloatingPointSnapshot before;
  std::string again = engine.PathToKeys(path);
  const TFloatingPointSnapshot after;
  DisableTraps();
  std::fesetround(FE_TONEAREST);
  FUZZ_CHECK(before == after,
             "floating-point settings changed: rounding %d -> %d, traps %#x -> "
             "%#x, flags %#x -> %#x",
             before.Rounding, after.Rounding, before.Traps, after.Traps, before.Flags, after.Flags);
  FUZZ_CHECK(again == keys, "result depends on the caller's floating-point settings");

  TGlidraPath trimmed = path;
  trimmed.Points.resize(static_cast<size_t>(trimmed.Count));
  FUZZ_CHECK(engine.PathToKeys(trimmed) == keys, "spare points after Count change the result");

  // Every point has a nearest key unless its distances overflow.
  bool near = true;
  for (int32_t i = 0; i < path.Count; ++i)
    near = near && std::abs(path.Points[i].X) < 1e12 && std::abs(path.Points[i].Y) < 1e12;
  FUZZ_CHECK(path.Count == 0 || !near || !keys.empty(), "no key for a stroke of %d points",
             path.Count);
  uint32_t previous = 0;
  for (int32_t pos = 1; pos <= static_cast<int32_t>(keys.size());) {
    const uint32_t cp = UTF8ReadCodePoint(keys, pos);
    const auto it = laidOut.KeysPerCharacter.find(cp);
    FUZZ_CHECK(it != laidOut.KeysPerCharacter.end(), "%#x is no key's character", cp);
    FUZZ_CHECK(!(cp == previous && it->second == 1), "key %#x follows itself", cp);
    previous = cp;
  }
  return 0;
}
