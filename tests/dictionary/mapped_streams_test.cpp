#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dictionary/FileReplacement.h"
#include "dictionary/MappedStreams.h"
#include "dictionary/NewFile.h"
#include "tests/testplatform.h"
#include "tests/testutil.h"

using namespace glidra;
using glidra::testing::ReadFile;
using glidra::testing::SystemErrorText;
using glidra::testing::TFileError;
using glidra::testing::TTempFolder;
using glidra::testing::WriteFile;

namespace {

template <typename TFn> std::string ErrorOf(TFn fn) {
  try {
    fn();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

class MappedStreamTest : public ::testing::Test {
protected:
  TTempFolder Folder;
  const std::string Name = Folder / "data.bin";
};

TEST_F(MappedStreamTest, EmptyFileMapsAsOneByte) {
  WriteFile(Name, "");
  {
    TFileStreamEx stream(Name, 0);
    EXPECT_EQ(stream.GetSize(), 1);
    char c = 'x';
    EXPECT_EQ(stream.Read(&c, 1), 1);
    EXPECT_EQ(c, '\0');
  }
  EXPECT_EQ(std::filesystem::file_size(Name), 0u) << "read-only must not grow the file";
  { TFileStreamEx stream(Name, 2); }
  EXPECT_EQ(std::filesystem::file_size(Name), 1u);
}

TEST_F(MappedStreamTest, CreateModesEmptyTheFileAndModeFourRemovesTheName) {
  for (uint16_t mode : {uint16_t{3}, uint16_t{0xFFFF}}) {
    WriteFile(Name, "old contents");
    {
      TFileStreamEx stream(Name, mode);
      EXPECT_EQ(stream.GetSize(), 1);
    }
    EXPECT_EQ(ReadFile(Name), std::string(1, '\0'));
  }
  {
    // The name goes at the latest when the stream closes (POSIX removes it at once).
    TFileStreamEx stream(Name, 4);
    EXPECT_EQ(stream.Write("abc", 3), 3);
  }
  EXPECT_FALSE(std::filesystem::exists(Name));
}

TEST_F(MappedStreamTest, ReadAndSeekAtTheEdges) {
  WriteFile(Name, "abcd");
  TFileStreamEx stream(Name, 0);
  char buffer[10] = {};
  EXPECT_EQ(stream.Read(buffer, 10), 4) << "short read";
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  EXPECT_EQ(stream.GetPosition(), 4);
  EXPECT_EQ(stream.Read(buffer, 1), 0) << "at the end";
  EXPECT_EQ(stream.GetPosition(), 4);

  EXPECT_EQ(stream.Seek(10, 0), 10) << "no clamping";
  EXPECT_EQ(stream.Read(buffer, 2), -6) << "beyond the end the count turns negative";
  EXPECT_EQ(stream.GetPosition(), 4);

  EXPECT_EQ(stream.Seek(-1, 0), -1);
  buffer[0] = 'z';
  EXPECT_EQ(stream.Read(buffer, 2), 0);
  EXPECT_EQ(buffer[0], 'z');
  EXPECT_EQ(stream.GetPosition(), -1);

  EXPECT_EQ(stream.Seek(-2, 2), 2);
  EXPECT_EQ(stream.Seek(1, 1), 3);
  EXPECT_EQ(stream.Seek((int64_t{1} << 32) + 5, TSeekOrigin::soBeginning), (int64_t{1} << 32) + 5);
  EXPECT_EQ(stream.Seek(0, 1), 5) << "the 32-bit form gives the low 32 bits";
}

TEST_F(MappedStreamTest, WriteGrowsTheFileAndIsRefusedReadOnly) {
  WriteFile(Name, "abcd");
  EXPECT_EQ(ErrorOf([&] {
              TFileStreamEx stream(Name, 0);
              stream.Write("x", 1);
            }),
            "Cannot access memory data.");
  EXPECT_EQ(ReadFile(Name), "abcd");

  {
    TFileStreamEx stream(Name, 2);
    stream.Seek(10, 0);
    EXPECT_EQ(stream.Write("xyz", 3), 3);
    EXPECT_EQ(stream.GetSize(), 13);
    EXPECT_EQ(stream.GetPosition(), 13);
    stream.Seek(-1, 0);
    EXPECT_EQ(stream.Write("q", 1), 0) << "negative position writes nothing";
    stream.Seek(0, 0);
    EXPECT_EQ(stream.Write("AB", 2), 2);
    stream.SetSize(int32_t{3});
    EXPECT_EQ(stream.GetSize(), 3);
  }
  EXPECT_EQ(ReadFile(Name), "ABc");
}

TEST_F(MappedStreamTest, OpenErrorsCarryTheSystemsMessage) {
  EXPECT_EQ(ErrorOf([&] { TFileStreamEx(Folder / "missing", 0); }),
            SystemErrorText(TFileError::Missing));
  WriteFile(Name, "abcd");
  EXPECT_EQ(ErrorOf([&] { TFileStreamEx(Name, 1); }), SystemErrorText(TFileError::WriteOnlyMapped))
      << "a read-write mapping of a write-only file is refused";
  EXPECT_EQ(ReadFile(Name), "abcd");
  EXPECT_EQ(ErrorOf([&] { TFileStreamEx(Folder.Path.string(), 0); }),
            SystemErrorText(TFileError::Folder));
  EXPECT_EQ(ErrorOf([&] { TFileStreamEx(Name, 5); }), "Invalid stream mode");
}

// Read-only opens share the file; any other open, and a replacement, wait a moment for the
// file to be free and then fail as busy, naming the program that holds it where the system
// tells.
TEST_F(MappedStreamTest, ReadersShareTheFileAndWritersHoldItAlone) {
  WriteFile(Name, "abcd");
  const auto busyError = [](auto open) {
    try {
      open();
    } catch (const TBusyError& e) {
      return std::string(e.what());
    } catch (const std::exception& e) {
      return std::string("not busy: ") + e.what();
    }
    return std::string("(no error)");
  };
  {
    TFileStreamEx first(Name, 0);
    TFileStreamEx second(Name, 0);
    EXPECT_EQ(second.View(), "abcd");
    for (uint16_t mode : {2, 3})
      EXPECT_EQ(busyError([&] { TFileStreamEx(Name, mode); }),
                SystemErrorText(TFileError::OpenElsewhere));
    EXPECT_EQ(busyError([&] { ReplaceFileContents(Name, "new"); }),
              "Cannot create file \"" + Name + "\". " +
                  SystemErrorText(TFileError::ReplacedWhileOpen));
  }
  EXPECT_EQ(ReadFile(Name), "abcd") << "refused opens change nothing";
  {
    TFileStreamEx writer(Name, 2);
    EXPECT_EQ(busyError([&] { TFileStreamEx(Name, 0); }),
              SystemErrorText(TFileError::OpenElsewhere));
  }
  TFileStreamEx again(Name, 0);
  EXPECT_EQ(again.GetSize(), 4);
}

TEST_F(MappedStreamTest, ReplacementWaitsForAReaderToLetGo) {
  WriteFile(Name, "old");
  auto reader = std::make_unique<TFileStreamEx>(Name, 0);
  std::thread letGo;
  // Once the new contents are written, the reader lets go a little later: the replacement
  // waits for it (up to ReplaceWaitMilliseconds) instead of failing at once.
  ReplaceFileContents(Name, [&](const TByteSink& sink) {
    sink("new");
    letGo = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      reader.reset();
    });
  });
  letGo.join();
  EXPECT_EQ(ReadFile(Name), "new");
}

// Another program may cut the file short while a stream has it mapped (copying another file
// over it in place): reading the lost part is a read error, never the end of the process. More
// streams than there are guards copy the file instead of mapping it.
TEST_F(MappedStreamTest, FileCutShortUnderTheViewIsAReadError) {
  constexpr size_t Piece = 65536;
  WriteFile(Name, std::string(3 * Piece, 'x'));
  std::vector<std::unique_ptr<TFileStreamEx>> streams;
  for (int k = 0; k < 70; ++k) streams.push_back(std::make_unique<TFileStreamEx>(Name, 0));
  std::error_code error;
  std::filesystem::resize_file(Name, 100, error);
  if (error) GTEST_SKIP() << "the system keeps a mapped file from being cut: " << error.message();
  int cutShort = 0;
  for (const auto& stream : streams) {
    char buffer[16];
    EXPECT_EQ(stream->Read(buffer, 16), 16) << "the first bytes are still there";
    EXPECT_TRUE(stream->ViewIntact());
    stream->Seek(int64_t{2 * Piece}, TSeekOrigin::soBeginning);
    const std::string result = ErrorOf([&] { stream->Read(buffer, 16); });
    if (result == "Read error") {
      ++cutShort;
      EXPECT_FALSE(stream->ViewIntact());
      EXPECT_EQ(stream->View()[2 * Piece], '\0') << "the lost part reads as zeros";
    } else {
      EXPECT_EQ(result, "(no error)");
      EXPECT_EQ(std::string(buffer, 16), std::string(16, 'x')) << "a copy keeps what it read";
    }
  }
  EXPECT_GE(cutShort, 1);
  EXPECT_LT(cutShort, 70);
}

// The lock belongs to the open file, which a forked child process (or a tool looking into
// /proc) can keep alive for a while after the stream has closed it: the next open must not be
// refused on that account.
TEST_F(MappedStreamTest, ClosedStreamLeavesNoLockBehindInAnotherProcess) {
  std::string whyNot;
  if (!glidra::testing::CanFork(&whyNot)) GTEST_SKIP() << whyNot;
  WriteFile(Name, "abcd");
  std::function<void()> releaseChild;
  {
    TFileStreamEx first(Name, 0);
    // The child holds every inherited file until the parent has tried again.
    releaseChild = glidra::testing::ForkHoldingFiles();
  }
  EXPECT_EQ(ErrorOf([&] { TFileStreamEx(Name, 0); }), "(no error)");
  EXPECT_EQ(ErrorOf([&] { ReplaceFileContents(Name, "new"); }), "(no error)");
  releaseChild();
  EXPECT_EQ(ReadFile(Name), "new");
}

TEST(MemoryStreamTest, WritesSeeksAndReads) {
  TMemoryStream stream;
  EXPECT_EQ(stream.Write("abc", 3), 3);
  EXPECT_EQ(stream.Seek(5, 0), 5);
  EXPECT_EQ(stream.Write("z", 1), 1);
  EXPECT_EQ(stream.View(), std::string("abc\0\0z", 6));
  stream.Seek(-1, 0);
  char c = 'q';
  EXPECT_EQ(stream.Write("x", 1), 0);
  EXPECT_EQ(stream.Read(&c, 1), 0);
  stream.Seek(1, 0);
  char buffer[8] = {};
  EXPECT_EQ(stream.Read(buffer, 8), 5);
  EXPECT_EQ(stream.GetSize(), 6);
}

TEST(WholeFileTest, ReadAndReplace) {
  TTempFolder folder;
  const std::string name = folder / "f.txt";
  EXPECT_EQ(ErrorOf([&] { ReadFileToString(name); }),
            "Cannot open file \"" + name + "\". " + SystemErrorText(TFileError::Missing));
  ReplaceFileContents(name, "first");
  ReplaceFileContents(name, "second");
  EXPECT_EQ(ReadFileToString(name), "second");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"f.txt"});

  ReplaceFileContents(name, [](const TByteSink& sink) {
    sink("pie");
    sink("");
    sink("ces");
  });
  EXPECT_EQ(ReadFileToString(name), "pieces");
  // A producer that fails half-way, such as a compile that runs out of memory.
  EXPECT_EQ(ErrorOf([&] {
              ReplaceFileContents(name, [](const TByteSink& sink) {
                sink("half");
                throw std::runtime_error("Out of memory");
              });
            }),
            "Out of memory");
  EXPECT_EQ(ReadFileToString(name), "pieces");
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"f.txt"});

  // A temporary name that is taken (a crashed compile's leftover) is passed over and kept.
  const std::string taken = name + ".tmp-" + std::to_string(CurrentProcessNumber()) + "-0";
  WriteFile(taken, "leftover");
  ReplaceFileContents(name, "third");
  EXPECT_EQ(ReadFileToString(name), "third");
  EXPECT_EQ(ReadFile(taken), "leftover");
}

} // namespace
