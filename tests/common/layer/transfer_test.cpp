// The layer's checked files in-process, where the fast ways (copying in the
// kernel, positions kept by the layer, creating a new file with one call)
// must fail and leave files exactly as the plain ways do.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "fault_injection.h"
#include "gob_format.h"
#include "primitives.h"
#include "program.h"
#include "system.h"
#include "test_support.h"

using namespace gobtools;
using namespace gobtools_test;

namespace {

// Runs each test in a fresh current folder, beneath a root of its own.
class CheckedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(folder_.path());
    root_.emplace();
  }
  void TearDown() override {
    root_.reset();
    fs::current_path(previous_);
  }
  Root& root() { return *root_; }

  TempFolder folder_;
  fs::path previous_;
  std::optional<Root> root_;
};

// The code of the EInOutError that an operation raises, or 0.
template <typename Operation>
int32_t CodeOf(Operation operation) {
  try {
    operation();
  } catch (const EInOutError& failure) {
    return failure.Code();
  }
  return 0;
}

TEST_F(CheckedFiles, CopyDataMovesEveryByteFromEachPosition) {
  const std::string source = PatternBytes(300000, 7);
  WriteFile("SOURCE", source);
  const auto buffer = AllocateBuffer(TransferBlock);
  // Below, at and around the block, and whole blocks, from odd positions.
  const std::pair<int32_t, int32_t> cases[] = {{0, 1},       {5, 16383},   {5, 16384},
                                               {7, 63999},   {7, 64000},   {11, 64001},
                                               {13, 128000}, {17, 200001}, {0, 300000}};
  for (const auto& [position, size] : cases) {
    TCheckedFile from;
    TCheckedFile to;
    OpenExisting(root(), from, "SOURCE");
    SeekTo(from, position);
    CreateFresh(root(), to, "COPY");
    CopyData(from, to, size, buffer.get());
    CloseChecked(to);
    CloseChecked(from);
    EXPECT_EQ(ReadFile("COPY"), source.substr(position, size)) << position << " " << size;
  }
}

// The copy inside the system runs under a test's fault plan as in a shipped
// program: one counted call, a fault there fails as at a write, and a short
// copy (which ShortTransfer, equal to NotSupported, must not pass for) is resumed.
TEST_F(CheckedFiles, FaultsPlannedAtTheSystemCopyReachIt) {
  const std::string source = PatternBytes(100000, 6);
  WriteFile("SOURCE", source);
  const auto buffer = AllocateBuffer(TransferBlock);
  const std::string block = source.substr(0, TransferBlock);
  struct Case {
    const char* what;
    int32_t planned;  // at the first counted operation; 0 for none
    int32_t raised;
    int64_t counted;  // reads and writes
    std::string copied;
  };
  const Case cases[] = {
      {"no fault", 0, 0, 1, block},
      {"I/O error", ErrorCode::IoDevice, ErrorCode::IoDevice, 1, ""},
      {"disk full", ErrorCode::DiskFull, ErrorCode::DiskFull, 1, ""},
      {"short copy", ShortTransfer, 0, 2, block},
  };
  for (const Case& c : cases) {
    TCheckedFile from;
    TCheckedFile to;
    OpenExisting(root(), from, "SOURCE");
    CreateFresh(root(), to, "COPY");
    SetFaultPlan({.operations = static_cast<uint32_t>(Operation::Read) |
                                static_cast<uint32_t>(Operation::Write),
                  .failAt = c.planned == 0 ? 0 : 1,
                  .code = c.planned});
    const int32_t code = CodeOf([&] { CopyExact(from, to, buffer.get(), TransferBlock); });
    const int64_t counted = OperationsCounted();
    ClearFaultPlan();
    CloseChecked(to);
    CloseChecked(from);
    EXPECT_EQ(code, c.raised) << c.what;
    EXPECT_EQ(counted, c.counted) << c.what;
    EXPECT_EQ(ReadFile("COPY"), c.copied) << c.what;
  }
}

TEST_F(CheckedFiles, ShortSourceFailsWithNothingOfTheBlockWritten) {
  WriteFile("SOURCE", PatternBytes(100000, 3));
  const auto buffer = AllocateBuffer(TransferBlock);
  TCheckedFile from;
  TCheckedFile to;
  OpenExisting(root(), from, "SOURCE");
  CreateFresh(root(), to, "COPY");
  // The first block is there; the second reaches beyond the end.
  CopyExact(from, to, buffer.get(), TransferBlock);
  EXPECT_EQ(CodeOf([&] { CopyExact(from, to, buffer.get(), TransferBlock); }),
            ErrorCode::ReadPastEnd);
  CloseChecked(to);
  EXPECT_EQ(ReadFile("COPY"), PatternBytes(100000, 3).substr(0, TransferBlock));
}

// A file size limit stands in for a disk that fills up: the write that
// passes it is cut short, the next one fails as on a full disk.
TEST_F(CheckedFiles, DiskFilledWithinABlockIsAShortWriteWhicheverWayItIsCopied) {
  constexpr rlim_t Limit = 100000;
  WriteFile("SOURCE", PatternBytes(200000, 5));
  const auto buffer = AllocateBuffer(TransferBlock);
  using Copy = std::function<void(TCheckedFile&, TCheckedFile&)>;
  const std::pair<const char*, Copy> ways[] = {
      {"in the kernel",
       [&](TCheckedFile& from, TCheckedFile& to) {
         CopyExact(from, to, buffer.get(), TransferBlock);
       }},
      {"through the buffer",
       [&](TCheckedFile& from, TCheckedFile& to) {
         ReadExact(from, buffer.get(), TransferBlock);
         WriteExact(to, buffer.get(), TransferBlock);
       }},
  };
  const auto previousSignal = signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  const rlimit limited{Limit, previous.rlim_max};
  for (const auto& entry : ways) {
    const char* way = entry.first;
    const Copy& copy = entry.second;  // a structured binding cannot be captured by clang 14
    TCheckedFile from;
    TCheckedFile to;
    OpenExisting(root(), from, "SOURCE");
    CreateFresh(root(), to, "COPY");
    setrlimit(RLIMIT_FSIZE, &limited);
    copy(from, to);
    const int32_t cut = CodeOf([&] { copy(from, to); });
    const int32_t full = CodeOf([&] { copy(from, to); });
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_EQ(cut, ErrorCode::ShortWrite) << way;
    EXPECT_EQ(full, ErrorCode::DiskFull) << way;
    CloseChecked(to);
    EXPECT_EQ(fs::file_size("COPY"), Limit) << way;
  }
  signal(SIGXFSZ, previousSignal);
}

// Whole blocks in one stretch end as block by block would: the whole blocks
// a short source holds are written, then the failed read; a disk that fills
// at a block's first byte gives the system's code, within a block a short write.
TEST_F(CheckedFiles, BlocksInOneStretchEndAsBlockByBlock) {
  constexpr int32_t Blocks = 3;
  struct Case {
    const char* what;
    size_t source;   // bytes in the source
    rlim_t limit;    // the largest file allowed
    int32_t code;    // what the copy fails with
    uintmax_t size;  // what the copy leaves
  };
  const Case cases[] = {
      {"all there", 3 * TransferBlock, RLIM_INFINITY, 0, 3 * TransferBlock},
      {"source ends in the third block", 2 * TransferBlock + 5, RLIM_INFINITY,
       ErrorCode::ReadPastEnd, 2 * TransferBlock},
      {"source ends at a block's end", 2 * TransferBlock, RLIM_INFINITY, ErrorCode::ReadPastEnd,
       2 * TransferBlock},
      {"disk full at the third block", 3 * TransferBlock, 2 * TransferBlock, ErrorCode::DiskFull,
       2 * TransferBlock},
      {"disk full within the second block", 3 * TransferBlock, 100000, ErrorCode::ShortWrite,
       100000},
  };
  const auto buffer = AllocateBuffer(TransferBlock);
  const auto previousSignal = signal(SIGXFSZ, SIG_IGN);
  rlimit previous{};
  getrlimit(RLIMIT_FSIZE, &previous);
  for (const Case& c : cases) {
    for (const bool stretch : {true, false}) {
      WriteFile("SOURCE", PatternBytes(c.source, 9));
      TCheckedFile from;
      TCheckedFile to;
      OpenExisting(root(), from, "SOURCE");
      CreateFresh(root(), to, "COPY");
      const rlimit limited{std::min(c.limit, previous.rlim_cur), previous.rlim_max};
      setrlimit(RLIMIT_FSIZE, &limited);
      const int32_t code = CodeOf([&] {
        if (stretch) {
          CopyBlocks(from, to, buffer.get(), TransferBlock, Blocks);
        } else {
          for (int32_t i = 0; i < Blocks; ++i) CopyExact(from, to, buffer.get(), TransferBlock);
        }
      });
      setrlimit(RLIMIT_FSIZE, &previous);
      CloseChecked(to);
      CloseChecked(from);
      const std::string way = std::string(c.what) + (stretch ? ", in one stretch" : ", by blocks");
      EXPECT_EQ(code, c.code) << way;
      EXPECT_EQ(fs::file_size("COPY"), c.size) << way;
      EXPECT_EQ(ReadFile("COPY"), PatternBytes(c.source, 9).substr(0, c.size)) << way;
    }
  }
  signal(SIGXFSZ, previousSignal);
}

TEST_F(CheckedFiles, SeekingSetsWhereTheNextTransferStarts) {
  WriteFile("DATA", "0123456789");
  TCheckedFile file;
  OpenExisting(root(), file, "DATA");
  char bytes[4] = {};
  SeekTo(file, 6);
  ReadExact(file, bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), "6789");
  SeekTo(file, 2);
  ReadExact(file, bytes, 2);
  ReadExact(file, bytes + 2, 2);
  EXPECT_EQ(std::string(bytes, 4), "2345");
  // A short read moves past the bytes it found.
  SeekTo(file, 8);
  EXPECT_EQ(CodeOf([&] { ReadExact(file, bytes, 4); }), ErrorCode::ReadPastEnd);
  EXPECT_EQ(CodeOf([&] { ReadExact(file, bytes, 1); }), ErrorCode::ReadPastEnd);
  SeekTo(file, 100);
  EXPECT_EQ(CodeOf([&] { ReadExact(file, bytes, 1); }), ErrorCode::ReadPastEnd);
  EXPECT_EQ(CodeOf([&] { SeekTo(file, -1); }), ErrorCode::NegativeSeek);
  CloseChecked(file);
}

TEST_F(CheckedFiles, CreateFreshReplacesACaseVariantAndKeepsItsName) {
  fs::create_directory("sub");
  WriteFile("sub/ky.3do", "old contents");
  WriteFile("top.txt", "old");
  const struct {
    std::string_view folder;
    std::string_view name;
    fs::path onDisk;
  } cases[] = {
      {"SUB", "SUB\\KY.3DO", "sub/ky.3do"},
      {"", "TOP.TXT", "top.txt"},
  };
  for (const auto& c : cases) {
    if (!c.folder.empty()) {
      EXPECT_FALSE(MakeFolder(root(), c.folder));
    }
    TCheckedFile file;
    CreateFresh(root(), file, c.name);
    WriteExact(file, "new", 3);
    CloseChecked(file);
    EXPECT_EQ(ReadFile(c.onDisk), "new") << c.name;
  }
  EXPECT_EQ(TreeContents(".").size(), 2u);
}

TEST_F(CheckedFiles, CreateFreshSeesFilesMadeBehindItsBack) {
  // The folder's names are known to the layer before these files appear.
  fs::create_directory("sub");
  ASSERT_FALSE(MakeFolder(root(), "sub"));
  TCheckedFile file;
  CreateFresh(root(), file, "sub\\FIRST");
  CloseChecked(file);
  WriteFile("sub/LOCKED", "keep");
  chmod("sub/LOCKED", 0444);
  WriteFile("sub/FULL", "old contents");
  EXPECT_EQ(CodeOf([&] { CreateFresh(root(), file, "sub\\LOCKED"); }), ErrorCode::AccessDenied);
  EXPECT_EQ(ReadFile("sub/LOCKED"), "keep");
  CreateFresh(root(), file, "sub\\FULL");
  CloseChecked(file);
  EXPECT_EQ(ReadFile("sub/FULL"), "");
}

// A name beneath a root leads into that root, whichever root came first.
TEST_F(CheckedFiles, EachRootHoldsItsOwnNames) {
  fs::create_directory("A");
  fs::create_directory("B");
  for (const std::string folder : {"A", "B"}) {
    Root other(folder);
    platform::PreparedFile prepared;
    ASSERT_EQ(primitives::PrepareWriting(other.State(), "NEW.TXT", prepared), 0) << folder;
    ASSERT_FALSE(prepared.outside) << folder;
    platform::OpenedFile opened;
    ASSERT_EQ(primitives::FinishWriting(other.State(), prepared, opened), 0) << folder;
    primitives::Close(opened.handle);
  }
  EXPECT_TRUE(fs::exists("A/NEW.TXT"));
  EXPECT_TRUE(fs::exists("B/NEW.TXT"));
}

// Two roots at once, as gob add holds the archive's and -C's: what a root
// leaves behind (a file still open, a temporary never placed) is released
// when it ends, and the other root goes on unharmed.
TEST_F(CheckedFiles, ARootsEndReleasesWhatWasLeftBeneathIt) {
  fs::create_directory("sub");
  TCheckedFile kept;
  CreateFresh(root(), kept, "KEPT.DAT");
  std::string temporary;
  {
    Root other("sub");
    TCheckedFile left;
    CreateFresh(other, left, "LEFT.DAT");
    TCheckedFile again;
    EXPECT_EQ(CodeOf([&] { CreateFresh(root(), again, "sub\\left.dat"); }),
              ErrorCode::SharingViolation);
    TWholeFile whole;
    ASSERT_TRUE(CreateWhole(other, whole, "WHOLE.DAT", "\\"));
    temporary = whole.removed;
    ASSERT_TRUE(fs::exists(temporary));
  }
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_FALSE(fs::exists("sub/WHOLE.DAT"));
  TCheckedFile again;
  CreateFresh(root(), again, "sub\\left.dat");
  CloseChecked(again);
  EXPECT_TRUE(fs::exists("sub/LEFT.DAT"));
  WriteExact(kept, "still open", 10);
  CloseChecked(kept);
  EXPECT_EQ(ReadFile("KEPT.DAT"), "still open");
}

TEST_F(CheckedFiles, NewFileCannotBeOpenedWhileItIsWritten) {
  TCheckedFile written;
  TCheckedFile other;
  CreateFresh(root(), written, "NEW.DAT");
  EXPECT_EQ(CodeOf([&] { OpenExisting(root(), other, "NEW.DAT"); }), ErrorCode::SharingViolation);
  EXPECT_EQ(CodeOf([&] { CreateFresh(root(), other, "new.dat"); }), ErrorCode::SharingViolation);
  CloseChecked(written);
  OpenExisting(root(), other, "new.dat");
  CloseChecked(other);
}

}  // namespace
