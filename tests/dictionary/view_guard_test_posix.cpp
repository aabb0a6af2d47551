// The SIGBUS guard of mapped dictionary views leaves every other SIGBUS alone: a fault in a
// mapping that no stream guards still ends the process.
#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "dictionary/MappedStreams.h"
#include "tests/testutil.h"

using namespace glidra;

namespace {

TEST(ViewGuardDeathTest, FaultOutsideAGuardedViewStillEndsTheProcess) {
  glidra::testing::TTempFolder folder;
  const std::string name = folder / "data.bin";
  glidra::testing::WriteFile(name, std::string(3 * 65536, 'x'));
  EXPECT_DEATH(
      {
        // A guarded view first, so that the handler is in place.
        const TFileStreamEx guarded(name, 0);
        const int fd = ::open(name.c_str(), O_RDWR);
        void* const plain = ::mmap(nullptr, 3 * 65536, PROT_READ, MAP_SHARED, fd, 0);
        if (plain == MAP_FAILED || ::ftruncate(fd, 100) != 0) ::_exit(0);
        volatile const char* bytes = static_cast<const char*>(plain);
        (void)bytes[2 * 65536];
        ::_exit(0);
      },
      "");
}

} // namespace
