#include "dictionary/LargeMemory.h"

#include <cstdint>
#include <limits>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/mman.h>

namespace glidra {

namespace {

constexpr size_t LargePage = size_t{2} << 20;

size_t LargeLength(size_t Bytes) {
  if (Bytes > std::numeric_limits<size_t>::max() - 2 * LargePage) throw std::bad_alloc();
  return (Bytes + LargePage - 1) & ~(LargePage - 1);
}

} // namespace

void* AllocateLarge(size_t Bytes) {
  // One large page more than needed, then the unaligned ends are given back.
  const size_t length = LargeLength(Bytes);
  void* const raw = ::mmap(nullptr, length + LargePage, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t first = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t start = (first + LargePage - 1) & ~(LargePage - 1);
  if (start > first) ::munmap(raw, start - first);
  const uintptr_t end = first + length + LargePage;
  if (end > start + length) ::munmap(reinterpret_cast<void*>(start + length), end - start - length);
  (void)::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

void FreeLarge(void* Address, size_t Bytes) noexcept {
  ::munmap(Address, (Bytes + LargePage - 1) & ~(LargePage - 1));
}

void ReleaseFreedMemory() {
#if defined(__GLIBC__)
  // The allocator keeps freed blocks below its dynamic threshold, and other threads' pools,
  // for reuse; a keyboard that compiled once would otherwise stay that much larger.
  (void)::malloc_trim(0);
#endif
}

} // namespace glidra
