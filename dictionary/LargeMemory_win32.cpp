#include "dictionary/LargeMemory.h"

#include <new>

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX // keep std::min and std::max usable
#endif
#include <windows.h>

namespace glidra {

// Large pages need a privilege on Windows: large blocks are plain committed memory, which
// VirtualFree gives straight back.
void* AllocateLarge(size_t Bytes) {
  void* const block = ::VirtualAlloc(nullptr, Bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (!block) throw std::bad_alloc();
  return block;
}

void FreeLarge(void* Address, size_t) noexcept {
  ::VirtualFree(Address, 0, MEM_RELEASE);
}

void ReleaseFreedMemory() {
  // Large blocks of the Windows heap go back to the system when they are freed.
}

} // namespace glidra
