// A hint to bring the cache line at an address into the cache ahead of its use; nothing where
// the compiler offers no such hint.
#pragma once

namespace glidra {

inline void Prefetch(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

} // namespace glidra
