#include "dictionary/ViewGuard_posix.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <mutex>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace glidra {

namespace {

// A guard holds its view as one word, so that the handler never sees half of a change: the
// first page's number shifted left by PageCountBits, plus the number of pages; 0 when free.
// Views are below 2 GiB (2^19 pages of 4 KiB), and page numbers fit the 44 bits left.
constexpr int PageCountBits = 20;
constexpr int Guards = 64;

struct TGuard {
  std::atomic<uint64_t> View{0};
  std::atomic<bool> CutShort{false};
};

TGuard GuardTable[Guards];
std::mutex Taking; // guards are taken and freed under it; the handler only reads
uintptr_t PageSize = 4096;
struct sigaction Previous;

static_assert(std::atomic<uint64_t>::is_always_lock_free);

extern "C" void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto page = reinterpret_cast<uintptr_t>(info->si_addr) / PageSize;
  for (TGuard& guard : GuardTable) {
    const uint64_t view = guard.View.load(std::memory_order_acquire);
    const uint64_t first = view >> PageCountBits;
    const uint64_t end = first + (view & ((uint64_t{1} << PageCountBits) - 1));
    if (view == 0 || page < first || page >= end) continue;
    // The pages from here on become zeros; the access that faulted is made again and reads 0.
    void* const at = reinterpret_cast<void*>(page * PageSize);
    if (::mmap(at, (end - page) * PageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
               0) == MAP_FAILED)
      break;
    guard.CutShort.store(true, std::memory_order_release);
    return;
  }
  // Not a guarded view: what the signal did before.
  if (Previous.sa_flags & SA_SIGINFO) {
    Previous.sa_sigaction(signal, info, context);
  } else if (Previous.sa_handler != SIG_DFL && Previous.sa_handler != SIG_IGN) {
    Previous.sa_handler(signal);
  } else {
    // The faulting access is made again on return and ends the process as it would have.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(SIGBUS, &fallback, nullptr);
  }
}

void InstallHandler() {
  PageSize = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  ::sigaction(SIGBUS, &action, &Previous);
}

} // namespace

int GuardView(const void* start, size_t length) {
  static std::once_flag installed;
  std::call_once(installed, InstallHandler);
  const uint64_t first = reinterpret_cast<uintptr_t>(start) / PageSize;
  const uint64_t pages = (length + PageSize - 1) / PageSize;
  if (pages == 0 || pages >> PageCountBits != 0 || first >> (64 - PageCountBits) != 0) return -1;
  const std::lock_guard<std::mutex> lock(Taking);
  for (int k = 0; k < Guards; ++k) {
    if (GuardTable[k].View.load(std::memory_order_relaxed) != 0) continue;
    GuardTable[k].CutShort.store(false, std::memory_order_relaxed);
    GuardTable[k].View.store(first << PageCountBits | pages, std::memory_order_release);
    return k;
  }
  return -1;
}

bool ViewCutShort(int guard) {
  return guard >= 0 && GuardTable[guard].CutShort.load(std::memory_order_acquire);
}

void EndGuard(int guard) {
  if (guard < 0) return;
  const std::lock_guard<std::mutex> lock(Taking);
  GuardTable[guard].View.store(0, std::memory_order_release);
}

} // namespace glidra
