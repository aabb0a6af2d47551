// Memory for large buffers that are filled once, such as the word list, the compiler's arrays
// and the file image: tens of megabytes, where page faults on fresh memory cost more than the
// work itself on some virtual machines. Large pages cut the faults by a factor of 512.
#pragma once

#include <cstddef>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace glidra {

// A block of at least Bytes, aligned to the large page size and hinted to use large pages, so
// that all of it can. Throws std::bad_alloc. FreeLarge takes it back, given the same size.
void* AllocateLarge(size_t Bytes);
void FreeLarge(void* Address, size_t Bytes) noexcept;

// Hands memory that the program has freed but the allocator still holds back to the system,
// after a burst of large allocations such as a compile. Where the allocator offers no such
// call, nothing happens.
void ReleaseFreedMemory();

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool AddressesChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool AddressesChecked = true;
#else
inline constexpr bool AddressesChecked = false;
#endif
#else
inline constexpr bool AddressesChecked = false;
#endif

// An allocator for standard containers that takes its large blocks from AllocateLarge; these
// also go straight back to the system when freed. Under AddressSanitizer every block comes from
// operator new, whose bounds it checks.
template <typename T> struct TLargePageAllocator {
  using value_type = T;
  static constexpr size_t LargeBlock =
      AddressesChecked ? std::numeric_limits<size_t>::max() : size_t{1} << 20;

  TLargePageAllocator() = default;
  template <typename U> TLargePageAllocator(const TLargePageAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    const size_t bytes = n * sizeof(T);
    if (bytes >= LargeBlock) return static_cast<T*>(AllocateLarge(bytes));
    return static_cast<T*>(::operator new (bytes, std::align_val_t{alignof(T)}));
  }
  void deallocate(T* p, size_t n) noexcept {
    const size_t bytes = n * sizeof(T);
    if (bytes >= LargeBlock)
      FreeLarge(p, bytes);
    else // unsized: not every compiler has sized deallocation on by default
      ::operator delete (p, std::align_val_t{alignof(T)});
  }
  template <typename U> bool operator==(const TLargePageAllocator<U>&) const noexcept {
    return true;
  }
};

template <typename T> using TLargeVector = std::vector<T, TLargePageAllocator<T>>;
using TLargeString = std::basic_string<char, std::char_traits<char>, TLargePageAllocator<char>>;

// Bytes in large blocks, such as the compiler's output buffer and the memory stream.
using TLargeBuffer = TLargeVector<char>;

} // namespace glidra
