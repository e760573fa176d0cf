// Whole runs of both programs in which the n-th system operation fails, for
// every n until a run ends without reaching n: every failure must end with
// the report and exit code 1, and nothing that existed may be lost.
#include "fault_injection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <iostream>

#include "packer.h"
#include "system.h"
#include "test_support.h"
#include "unpacker.h"

using namespace gobtools;
using namespace gobtools_test;

namespace {

struct FaultKind {
  const char* what;
  int32_t code;
  uint32_t operations;  // where this error can happen
};

const FaultKind FaultKinds[] = {
    {"no space", ErrorCode::DiskFull,
     Operation::Open | Operation::Write | Operation::Close | Operation::Rename |
         Operation::MakeFolder | Operation::Console},
    {"I/O error", ErrorCode::IoDevice, AllOperations},
    {"access denied", ErrorCode::AccessDenied,
     Operation::Open | Operation::Rename | Operation::MakeFolder | Operation::List},
    {"short read", ShortTransfer, static_cast<uint32_t>(Operation::Read)},
    {"short write", ShortTransfer, static_cast<uint32_t>(Operation::Write)},
};

// The report's message for a fault hit at an operation that raises it.
std::string ExpectedMessage(const FaultKind& kind, Operation at) {
  if (kind.code != ShortTransfer) return MessageFor(kind.code) + ".";
  return at == Operation::Read ? "Read beyond end of file." : "Disk full.";
}

// Compared without printing megabytes of bytes when they differ.
bool Same(const std::string& a, const std::string& b) {
  return a == b;
}

const std::vector<std::pair<std::string, std::string>> SourceFiles = {
    {"A.TXT", "hello"},
    {"ART/PAL/LEVEL.PAL", PatternBytes(64001, 3)},  // one block and a remainder
    {"b.bin", PatternBytes(100, 4)},
    {"EMPTY", ""},
};

std::vector<std::pair<std::string, std::string>> StoredEntries() {
  std::vector<std::pair<std::string, std::string>> entries;
  for (auto [path, data] : SourceFiles) {
    std::replace(path.begin(), path.end(), '/', '\\');
    entries.emplace_back(path, data);
  }
  return entries;
}

TEST(FaultInjection, BundraLosesNothingWhateverOperationFails) {
  TempFolder tree;
  for (const auto& [path, data] : SourceFiles) WriteFile(tree / path, data);
  const std::string earlier = "an earlier archive that must survive a failed run";
  WriteFile(tree / "GOB/PACK.GOB", earlier);
  const std::string complete = BuildArchive(StoredEntries());
  int64_t faults = 0;

  for (const FaultKind& kind : FaultKinds) {
    faults += ForEachFault({kind.operations, 0, kind.code}, [&](FaultRun& fault) {
      WriteFile(tree / "GOB/PACK.GOB", earlier);
      const RunResult run = fault.Run([&] {
        return RunInProcess(RunPacker, {.folder = tree.path(), .commandLine = {"bundra", "pack"}});
      });
      const Operation at = fault.at();
      const std::string context =
          std::string(kind.what) + ", operation " + std::to_string(fault.n());

      // Nothing but the archive in GOB: no temporary file left behind.
      EXPECT_EQ(FolderNames(tree / "GOB"), std::vector<std::string>{"PACK.GOB"}) << context;
      for (const auto& [path, data] : SourceFiles) {
        EXPECT_TRUE(Same(ReadFile(tree / path), data)) << context << " " << path;
      }
      const std::string archive = ReadFile(tree / "GOB/PACK.GOB");

      if (!fault.hit()) {
        EXPECT_EQ(run.exitCode, 0) << context << run.output;
        EXPECT_TRUE(Same(archive, complete)) << context;
        return;
      }
      if (run.exitCode != 0 && at != Operation::Console) {
        EXPECT_EQ(run.exitCode, 1) << context;
        EXPECT_TRUE(Same(archive, earlier)) << context;
      }
      switch (at) {
        case Operation::Console:
          // The last lines may fail after the archive was put in place.
          EXPECT_EQ(run.exitCode, 1) << context;
          EXPECT_TRUE(Same(archive, earlier) || Same(archive, complete)) << context;
          break;
        case Operation::MakeFolder:
          // GOB exists already: the failed creation changes nothing.
          EXPECT_EQ(run.exitCode, 0) << context << run.output;
          EXPECT_TRUE(Same(archive, complete)) << context;
          break;
        case Operation::List:
          // A folder that cannot be listed is named, and with files missing
          // nothing is written: the earlier archive stays.
          EXPECT_EQ(run.exitCode, 1) << context << run.output;
          EXPECT_NE(run.output.find(": the folder cannot be listed\r\n"), std::string::npos)
              << context << run.output;
          EXPECT_EQ(run.output.find("Adding "), std::string::npos) << context << run.output;
          EXPECT_TRUE(Same(archive, earlier)) << context;
          break;
        default:
          if (kind.code == ShortTransfer && run.exitCode == 0) {
            // A short copy inside the system is resumed.
            EXPECT_TRUE(Same(archive, complete)) << context;
            break;
          }
          EXPECT_EQ(run.exitCode, 1) << context;
          EXPECT_EQ(ReportMessage(run.output), ExpectedMessage(kind, at)) << context << "\n"
                                                                          << run.output;
      }
    });
  }
  std::cout << "[ faults  ] " << faults << " faults injected in bundra runs\n";
}

// A name that cannot be looked up for want of rights or through an I/O
// error, at any step: a run that ends well has packed every file, and any
// other leaves the earlier archive.
TEST(FaultInjection, BundraPacksEveryFileOrNothingWhateverLookupIsRefused) {
  TempFolder tree;
  for (const auto& [path, data] : SourceFiles) WriteFile(tree / path, data);
  const std::string earlier = "an earlier archive that must survive a failed run";
  const std::string complete = BuildArchive(StoredEntries());
  for (const int32_t code : {ErrorCode::AccessDenied, ErrorCode::IoDevice}) {
    ForEachFault({static_cast<uint32_t>(Operation::Lookup), 0, code}, [&](FaultRun& fault) {
      WriteFile(tree / "GOB/PACK.GOB", earlier);
      const RunResult run = fault.Run([&] {
        return RunInProcess(RunPacker, {.folder = tree.path(), .commandLine = {"bundra", "pack"}});
      });
      const std::string context = MessageFor(code) + " at lookup " + std::to_string(fault.n());
      const std::string archive = ReadFile(tree / "GOB/PACK.GOB");
      EXPECT_EQ(run.output.find(": not a regular file"), std::string::npos)
          << context << run.output;
      if (run.exitCode == 0) {
        EXPECT_TRUE(Same(archive, complete)) << context << run.output;
      } else {
        EXPECT_EQ(run.exitCode, 1) << context;
        EXPECT_TRUE(Same(archive, earlier)) << context << run.output;
      }
    });
  }
}

TEST(FaultInjection, SpilletLosesNothingWhateverOperationFails) {
  const auto entries = StoredEntries();
  const std::string archive = BuildArchive(entries);
  int64_t faults = 0;

  for (const FaultKind& kind : FaultKinds) {
    faults += ForEachFault({kind.operations, 0, kind.code}, [&](FaultRun& fault) {
      TempFolder folder;
      WriteFile(folder / "DATA.GOB", archive);
      const RunResult run = fault.Run([&] {
        return RunInProcess(RunUnpacker,
                            {.folder = folder.path(), .commandLine = {"spillet", "data"}});
      });
      const Operation at = fault.at();
      const std::string context =
          std::string(kind.what) + ", operation " + std::to_string(fault.n());

      EXPECT_TRUE(Same(ReadFile(folder / "DATA.GOB"), archive)) << context;
      if (!fault.hit()) {
        EXPECT_EQ(run.exitCode, 0) << context << run.output;
        for (const auto& [path, data] : SourceFiles) {
          EXPECT_TRUE(Same(ReadFile(folder / path), data)) << context << " " << path;
        }
        return;
      }
      EXPECT_EQ(run.exitCode == 0 ? 0 : 1, run.exitCode) << context;
      if (at == Operation::Console) {
        EXPECT_EQ(run.exitCode, 1) << context;
      } else if (at == Operation::MakeFolder) {
        // The folder is missing, so the file in it cannot be created.
        EXPECT_EQ(ReportMessage(run.output), "Invalid filename.") << context << run.output;
      } else if (at == Operation::List) {
        // Only the search for a name in another letter case lists folders.
        EXPECT_TRUE(run.exitCode == 0 || ReportMessage(run.output).ends_with("."))
            << context << run.output;
      } else if (kind.code == ShortTransfer && run.exitCode == 0) {
        // A short copy inside the system is resumed: the files are compared below.
      } else {
        EXPECT_EQ(run.exitCode, 1) << context;
        EXPECT_EQ(ReportMessage(run.output), ExpectedMessage(kind, at)) << context << "\n"
                                                                        << run.output;
      }
      // Each entry whose line was followed by another entry's line is complete;
      // the entry being written when the run failed holds a prefix of its data.
      size_t started = 0;
      for (size_t i = 0; i < entries.size(); ++i) {
        if (run.output.find("Splitting into " + entries[i].first + " ") != std::string::npos) {
          started = i + 1;
        }
      }
      for (size_t i = 0; i < SourceFiles.size(); ++i) {
        const auto& [path, data] = SourceFiles[i];
        if (!fs::exists(folder / path)) {
          EXPECT_TRUE(at == Operation::Console || i + 1 >= started) << context << " " << path;
          continue;
        }
        const std::string written = ReadFile(folder / path);
        if (i + 1 < started || run.exitCode == 0) {
          EXPECT_TRUE(Same(written, data)) << context << " " << path;
        } else {
          EXPECT_TRUE(Same(written, data.substr(0, written.size()))) << context << " " << path;
        }
      }
      // Nothing beyond the entries was created.
      for (const auto& file : TreeContents(folder.path())) {
        const std::string& path = file.first;
        const bool known = path == "DATA.GOB" || std::any_of(SourceFiles.begin(), SourceFiles.end(),
                                                             [&path](const auto& source) {
                                                               return source.first == path;
                                                             });
        EXPECT_TRUE(known) << context << " " << path;
      }
    });
  }
  std::cout << "[ faults  ] " << faults << " faults injected in spillet runs\n";
}

}  // namespace

namespace {

// An index of count records, of which only the first `present` are in the
// archive, and cut cutInto bytes into the last of them when cutInto > 0;
// each entry a file of one byte in one of four folders. The data come
// before the index, so that every entry present has its data.
std::string IndexOfManyEntries(uint32_t count, uint32_t present, size_t cutInto = 0) {
  std::string data;
  std::string index = Le32(count);
  for (uint32_t i = 0; i < present; ++i) {
    std::string name = "D";
    name.append(std::to_string(i % 4)).append("\\F").append(std::to_string(i)).append(".DAT");
    index += gobtools_test::IndexEntryBytes({12 + i, 1, name});
    data += static_cast<char>('a' + i % 26);
  }
  if (cutInto > 0) index.resize(4 + 136 * (present - 1) + cutInto);
  return ArchiveHeader(static_cast<uint32_t>(12 + data.size())) + data + index;
}

}  // namespace

// The index is read a block at a time; a run gives what reading it record by
// record gives (which a failing read ahead makes it do), whether the index
// is whole, lacks records past the first block, or ends inside one.
TEST(FaultInjection, SpilletReadsTheIndexInBlocksAsRecordByRecord) {
  const struct {
    const char* what;
    std::string archive;
  } cases[] = {
      {"a whole index of three blocks", IndexOfManyEntries(1200, 1200)},
      {"a count past the records, in the second block", IndexOfManyEntries(700, 600)},
      {"an index ending inside a record of the third block", IndexOfManyEntries(1100, 1000, 60)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<RunResult> runs;
    std::vector<std::vector<std::pair<std::string, std::string>>> trees;
    for (const bool readAheadFails : {false, true}) {
      TempFolder folder;
      WriteFile(folder / "DATA.GOB", c.archive);
      const FaultPlan plan{static_cast<uint32_t>(Operation::ReadAhead), readAheadFails ? 1 : 0,
                           ErrorCode::IoDevice};
      FaultRun fault(plan, plan.failAt);
      runs.push_back(fault.Run([&] {
        return RunInProcess(RunUnpacker,
                            {.folder = folder.path(), .commandLine = {"spillet", "data"}});
      }));
      EXPECT_EQ(fault.hit(), readAheadFails);
      trees.push_back(TreeContents(folder.path()));
    }
    EXPECT_EQ(runs[0].exitCode, runs[1].exitCode);
    EXPECT_TRUE(Same(runs[0].output, runs[1].output));
    EXPECT_TRUE(trees[0] == trees[1]);
  }
}

// Each entry's file is opened before its line, but nothing is emptied before
// the line is out: when the line cannot be written (the console fails), a
// file made for it is removed and an existing one keeps its bytes. Standard
// output is a character device, where each line is written at once.
TEST(FaultInjection, SpilletEmptiesNothingBeforeTheEntrysLineIsOut) {
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"NEW.TXT", "new"}, {"OLD.TXT", "replaced"}, {"SUB\\MADE.TXT", "made"}};
  const std::string archive = BuildArchive(entries);
  const auto run = [&](const FaultPlan& plan, const fs::path& folder) {
    const int device = open("/dev/null", O_WRONLY | O_CLOEXEC);
    FaultRun fault(plan, plan.failAt);
    const RunResult result = fault.Run([&] {
      return RunInProcess(
          RunUnpacker, {.folder = folder, .commandLine = {"spillet", "data"}, .outputFd = device});
    });
    close(device);
    return result;
  };
  const auto prepare = [&](const TempFolder& folder) {
    WriteFile(folder / "DATA.GOB", archive);
    WriteFile(folder / "OLD.TXT", "old");
  };
  const int64_t firstEntryLine = 8;  // after the banner's five lines, the count and an empty line
  for (size_t failing = 0; failing < entries.size(); ++failing) {
    SCOPED_TRACE(entries[failing].first);
    TempFolder folder;
    prepare(folder);
    const RunResult result =
        run({static_cast<uint32_t>(Operation::Console),
             firstEntryLine + static_cast<int64_t>(failing), ErrorCode::DiskFull},
            folder.path());
    EXPECT_EQ(result.exitCode, 1);
    std::vector<std::pair<std::string, std::string>> expected = {{"DATA.GOB", archive}};
    for (size_t i = 0; i < failing; ++i) {
      std::string path = entries[i].first;
      std::replace(path.begin(), path.end(), '\\', '/');
      expected.emplace_back(path, entries[i].second);
    }
    if (failing <= 1) expected.emplace_back("OLD.TXT", "old");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TreeContents(folder.path()), expected);
  }
}
