// The largest file an archive can hold, as a sparse file: packed, unpacked,
// and one byte more refused. Writes about 4 GiB; labelled "large".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "test_support.h"

using namespace gobtools_test;

namespace {

constexpr int64_t MaxArchiveBytes = 0x7FFFFFFF;                // offsets are signed 32-bit
// The data start at offset 152, after the 12-byte header, the 4-byte count and one 136-byte index
// record, so the largest file is 2147483647 - 152 = 2147483495 bytes.
constexpr int64_t LargestFile = MaxArchiveBytes - (16 + 136);  // beside one index entry
const std::string Tail = "the last bytes";

// Reads only the requested span of a multi-gigabyte file; a failed read gives an empty string and
// a short read a shorter one.
std::string ReadAt(const fs::path& path, int64_t position, size_t count) {
  const int fd = open(path.c_str(), O_RDONLY);
  std::string bytes(count, '\0');
  const ssize_t got = pread(fd, bytes.data(), count, position);
  close(fd);
  bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return bytes;
}

TEST(LargeFile, TheLargestFileThatFitsPacksAndUnpacks) {
  TempFolder tree;
  WriteSparse(tree / "BIG.BIN", LargestFile, "", Tail);
  const RunResult packed = RunBundra(tree.path(), {"big"});
  ASSERT_EQ(packed.exitCode, 0) << packed.output;
  const fs::path archive = tree / "GOB/BIG.GOB";
  EXPECT_EQ(static_cast<int64_t>(fs::file_size(archive)), MaxArchiveBytes);
  // Bytes 12 to 23 hold the entry count 1, the data offset 152 and the file's size.
  EXPECT_EQ(ReadAt(archive, 12, 12), Le32(1) + Le32(152) + Le32(LargestFile));
  // The tail ends at the archive's last byte, so the data fill the archive exactly to its maximum.
  EXPECT_EQ(ReadAt(archive, MaxArchiveBytes - Tail.size(), Tail.size()), Tail);
  // Removed so that the size and tail checked below are what spillet wrote.
  fs::remove(tree / "BIG.BIN");

  // Unpacking writes another 2 GiB, so the test stops unless 5 GiB are free.
  if (fs::space(tree.path()).available < (uintmax_t{5} << 30)) {
    GTEST_SKIP() << "too little disk space to unpack 2 GiB";
  }
  const RunResult unpacked = RunSpillet(tree.path(), {"GOB/big"});
  ASSERT_EQ(unpacked.exitCode, 0) << unpacked.output;
  EXPECT_EQ(static_cast<int64_t>(fs::file_size(tree / "BIG.BIN")), LargestFile);
  EXPECT_EQ(ReadAt(tree / "BIG.BIN", LargestFile - Tail.size(), Tail.size()), Tail);
}

TEST(LargeFile, OneByteMoreIsRefusedBeforeAnythingIsWritten) {
  struct Case {
    int64_t size;
    std::string message;
  };
  // One byte over the largest file and the archive maximum itself both overflow the archive; one
  // byte beyond that is refused as a file of 2 GB or more.
  const Case cases[] = {
      {LargestFile + 1, "Error: Archive would pass 2147483647 bytes: BIG.BIN\r\n"},
      {MaxArchiveBytes, "Error: Archive would pass 2147483647 bytes: BIG.BIN\r\n"},
      {MaxArchiveBytes + 1, "Error: File of 2 GB or more: BIG.BIN\r\n"},
  };
  for (const Case& c : cases) {
    TempFolder tree;
    WriteSparse(tree / "BIG.BIN", c.size, "", Tail);
    const RunResult run = RunBundra(tree.path(), {"big"});
    EXPECT_EQ(run.exitCode, 1) << c.size;
    EXPECT_TRUE(run.output.ends_with(c.message)) << c.size << "\n" << run.output;
    // No archive appears, because the refusal comes before anything is written.
    EXPECT_FALSE(fs::exists(tree / "GOB/BIG.GOB")) << c.size;
  }
}

}  // namespace
