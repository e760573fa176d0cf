// Names resolved beneath the current folder while another program changes
// the tree under a run: spillet is let through one operation at a time by
// the fault seam's hook, which swaps folders and names for links at a chosen
// point. Whatever is swapped, and whether the kernel or the layer's own walk
// resolves the names, nothing is written outside. Also the cost of a run,
// counted in the layer's operations, per entry and per folder.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "fault_injection.h"
#include "gob.h"
#include "packer.h"
#include "test_support.h"
#include "unpacker.h"

using namespace gobtools;
using namespace gobtools_test;

namespace {

// The folder the hook's actions change: here/ receives the files, outside/
// must never change.
fs::path scene;

void SwapFolderForLinkOutside() {
  fs::rename(scene / "here/sub", scene / "here/sub.old");
  fs::create_directory_symlink("../outside", scene / "here/sub");
}

void SwapFileForLinkOutside() {
  fs::remove(scene / "here/sub/y.txt");
  fs::create_symlink("../../outside/victim", scene / "here/sub/y.txt");
}

void PutLinkWhereAFolderIsToBeMade() {
  fs::create_directory_symlink("../outside", scene / "here/new");
}

struct Swap {
  const char* what;
  Operation counted;  // the kind counted to reach the moment
  int64_t at;         // the counted operation before which the tree changes
  void (*change)();
  std::string lastLines;  // the run's last lines
  int exitCode;
};

// Entries: a.txt, sub\x.txt, b.txt, sub\y.txt, new\z.txt. Openings: the
// archive is the first, then each entry's file in turn, each before the
// entry's line; the folder new is made when z.txt's opening misses it.
const Swap Swaps[] = {
    {"a folder becomes a link between entries", Operation::Open, 4, SwapFolderForLinkOutside,
     "Splitting into b.txt - 1 bytes\r\n"
     "Skipping sub\\y.txt: it leads outside the current folder\r\n"
     "Splitting into new\\z.txt - 1 bytes\r\n",
     1},
    {"a folder becomes a link just before the entry's opening", Operation::Open, 5,
     SwapFolderForLinkOutside,
     "Skipping sub\\y.txt: it leads outside the current folder\r\n"
     "Splitting into new\\z.txt - 1 bytes\r\n",
     1},
    {"an existing file becomes a link just before the entry's opening", Operation::Open, 5,
     SwapFileForLinkOutside,
     "Skipping sub\\y.txt: it leads outside the current folder\r\n"
     "Splitting into new\\z.txt - 1 bytes\r\n",
     1},
    {"a link appears where a folder is to be made", Operation::MakeFolder, 1,
     PutLinkWhereAFolderIsToBeMade, "Skipping new\\z.txt: it leads outside the current folder\r\n",
     1},
};

struct Resolver {
  const char* name;
  bool walk;
};
const Resolver Resolvers[] = {{"the kernel", false}, {"the walk", true}};

TEST(NamesBeneath, NothingIsWrittenOutsideWhateverIsSwappedMidRun) {
  for (const Resolver& resolver : Resolvers) {
    for (const Swap& swap : Swaps) {
      TempFolder root;
      scene = root.path();
      WriteFile(root / "outside/victim", "must stay");
      WriteFile(root / "here/sub/y.txt", "old");
      WriteFile(root / "here/data.gob", BuildArchive({{"a.txt", "a"},
                                                      {"sub\\x.txt", "x"},
                                                      {"b.txt", "b"},
                                                      {"sub\\y.txt", "y"},
                                                      {"new\\z.txt", "z"}}));
      ResolveNamesByWalk(resolver.walk);
      SetFaultPlan({static_cast<uint32_t>(swap.counted), swap.at, 0, swap.change});
      const RunResult run =
          RunInProcess(RunUnpacker, {.folder = root / "here", .commandLine = {"spillet", "data"}});
      const bool hit = FaultHit();
      ClearFaultPlan();
      ResolveNamesByWalk(false);
      const std::string context = std::string(swap.what) + ", by " + resolver.name;
      EXPECT_TRUE(hit) << context;
      EXPECT_EQ(run.exitCode, swap.exitCode) << context << "\n" << run.output;
      EXPECT_NE(run.output.find(swap.lastLines), std::string::npos) << context << "\n"
                                                                    << run.output;
      EXPECT_EQ(TreeContents(root / "outside"),
                (std::vector<std::pair<std::string, std::string>>{{"victim", "must stay"}}))
          << context;
    }
  }
}

// The unpackers each in this process: spillet, and gob extract into a folder.
struct Unpacker {
  const char* name;
  int (*entry)();
  const char* folder;  // where it runs, beneath the scene
  std::vector<std::string> commandLine;
};
const Unpacker Unpackers[] = {
    {"spillet", RunUnpacker, "here", {"spillet", "data"}},
    {"gob extract -C", RunGob, "", {"gob", "extract", "-C", "here", "here/data.gob"}},
};

bool swappedForHardLink = false;
bool writtenBeforeSwap = false;

// Another program puts a second name of a file outside where an entry's
// existing file is, once, at whichever step of the run the sweep chose.
void SwapFileForHardLinkOutside() {
  if (swappedForHardLink) return;
  swappedForHardLink = true;
  writtenBeforeSwap = ReadFile(scene / "here/sub/y.txt") == "y";
  fs::remove(scene / "here/sub/y.txt");
  fs::create_hard_link(scene / "outside/victim", scene / "here/sub/y.txt");
}

// Whatever step the hard link appears before, the file outside keeps its
// bytes: the file is judged on the descriptor that was opened.
TEST(NamesBeneath, AHardLinkSwappedInAtAnyStepIsNeverWrittenThrough) {
  for (const Resolver& resolver : Resolvers) {
    for (const Unpacker& unpacker : Unpackers) {
      const FaultPlan plan = {static_cast<uint32_t>(Operation::Lookup), 0, 0,
                              SwapFileForHardLinkOutside};
      ForEachFault(plan, [&](FaultRun& fault) {
        const std::string context = std::string(unpacker.name) + ", by " + resolver.name +
                                    ", before lookup " + std::to_string(fault.n());
        TempFolder root;
        scene = root.path();
        swappedForHardLink = false;
        writtenBeforeSwap = false;
        WriteFile(root / "outside/victim", "must stay");
        WriteFile(root / "here/sub/y.txt", "old");
        WriteFile(root / "here/data.gob", BuildArchive({{"a.txt", "a"}, {"sub\\y.txt", "y"}}));
        ResolveNamesByWalk(resolver.walk);
        const RunResult run = fault.Run([&] {
          return RunInProcess(unpacker.entry, {.folder = root / unpacker.folder,
                                               .commandLine = unpacker.commandLine});
        });
        ResolveNamesByWalk(false);
        EXPECT_EQ(run.exitCode, 0) << context << "\n" << run.output << run.errors;
        EXPECT_EQ(ReadFile(root / "outside/victim"), "must stay") << context;
        // A link put in after the entry was written is left as it was put.
        if (!writtenBeforeSwap) {
          EXPECT_EQ(ReadFile(root / "here/sub/y.txt"), "y") << context;
        }
      });
    }
  }
}

// The links of the process test, unpacked in-process by each resolver.
TEST(NamesBeneath, LinksLeadOutsideAlikeByTheKernelAndByTheWalk) {
  for (const Resolver& resolver : Resolvers) {
    TempFolder root;
    WriteFile(root / "outside/a", "must stay");
    WriteFile(root / "here/inner/kept.txt", "old");
    fs::create_symlink("../outside/a", root / "here/A.TXT");
    fs::create_directory_symlink("../outside", root / "here/sub");
    fs::create_symlink("../outside/new", root / "here/broken");
    fs::create_directory_symlink("../here", root / "here/self");
    fs::create_directory_symlink(root / "here/inner", root / "here/absolute");
    fs::create_directory_symlink("inner", root / "here/alias");
    fs::create_symlink("inner/kept.txt", root / "here/kept-link");
    WriteFile(root / "here/data.gob", BuildArchive({{"A.TXT", "1"},
                                                    {"sub\\X", "2"},
                                                    {"broken", "3"},
                                                    {"self\\ok.txt", "4"},
                                                    {"absolute\\kept.txt", "5"},
                                                    {"alias\\KEPT.TXT", "6"},
                                                    {"kept-link", "7"}}));
    ResolveNamesByWalk(resolver.walk);
    const RunResult run =
        RunInProcess(RunUnpacker, {.folder = root / "here", .commandLine = {"spillet", "data"}});
    ResolveNamesByWalk(false);
    const auto skipped = [](const std::string& name) {
      std::string line = "Skipping ";
      line.append(name).append(": it leads outside the current folder\r\n");
      return line;
    };
    EXPECT_EQ(run.exitCode, 1) << resolver.name;
    EXPECT_EQ(run.output, SpilletBanner() + "Number of files in archive: 7\r\n\r\n" +
                              skipped("A.TXT") + skipped("sub\\X") + skipped("broken") +
                              skipped("self\\ok.txt") + skipped("absolute\\kept.txt") +
                              "Splitting into alias\\KEPT.TXT - 1 bytes\r\n"
                              "Splitting into kept-link - 1 bytes\r\n")
        << resolver.name;
    EXPECT_EQ(TreeContents(root / "outside"),
              (std::vector<std::pair<std::string, std::string>>{{"a", "must stay"}}));
    // Links whose every step stays beneath keep working.
    EXPECT_EQ(ReadFile(root / "here/inner/kept.txt"), "7") << resolver.name;
  }
}

// Counts the layer's operations of the given kinds in a whole run.
int64_t OperationsOf(uint32_t kinds, int (*program)(), const fs::path& folder,
                     const std::vector<std::string>& commandLine) {
  SetFaultPlan({kinds, 0, 0});
  const RunResult run = RunInProcess(program, {.folder = folder, .commandLine = commandLine});
  const int64_t counted = OperationsCounted();
  ClearFaultPlan();
  EXPECT_EQ(run.exitCode, 0) << run.output;
  return counted;
}

constexpr uint32_t NameWork =
    Operation::Lookup | Operation::List | Operation::Open | Operation::MakeFolder;

// Operations of unpacking count empty entries spread over nine folders,
// in folder order or round robin.
int64_t UnpackingOperations(int count, bool roundRobin) {
  constexpr int Folders = 9;
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < count; ++i) {
    const int folder = roundRobin ? i % Folders : i * Folders / count;
    std::string name = "f";
    name.append(std::to_string(folder)).append("\\e").append(std::to_string(i));
    files.emplace_back(name, "");
  }
  TempFolder root;
  WriteFile(root / "data.gob", BuildArchive(files));
  return OperationsOf(NameWork, RunUnpacker, root.path(), {"spillet", "data"});
}

TEST(NamesBeneath, UnpackingCostsTheSamePerEntryWhateverTheOrderOrTheCount) {
  const int64_t sorted = UnpackingOperations(180, false);
  const int64_t cycling = UnpackingOperations(180, true);
  EXPECT_EQ(cycling, sorted);
  // Past the folders' first entries, each 180 entries more cost the same.
  const int64_t twice = UnpackingOperations(360, true);
  const int64_t thrice = UnpackingOperations(540, true);
  EXPECT_EQ(thrice - twice, twice - cycling);
}

// Operations of packing a chain of empty folders of the given depth.
int64_t PackingOperations(int depth) {
  TempFolder root;
  fs::path chain = root.path();
  for (int i = 0; i < depth; ++i) chain /= "d";
  fs::create_directories(chain);
  return OperationsOf(NameWork, RunPacker, root.path(), {"bundra", "x"});
}

TEST(NamesBeneath, PackingCostsTheSamePerFolderWhateverTheDepth) {
  const int64_t none = PackingOperations(0);
  const int64_t shallow = PackingOperations(60);
  const int64_t deep = PackingOperations(120);
  EXPECT_EQ(deep - shallow, shallow - none);
}

// Standard input, output and error, the archive, one file and one folder.
TEST(NamesBeneath, UnpackingHoldsTheArchiveOneFileAndOneFolder) {
  TempFolder root;
  WriteFile(root / "data.gob",
            BuildArchive({{"a\\b\\c\\one.txt", "1"}, {"a\\two.txt", "2"}, {"three.txt", "3"}}));
  const RunResult run = RunSpillet(root.path(), {"data"}, {.openFiles = 6});
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(ReadFile(root / "a/b/c/one.txt"), "1");
  EXPECT_EQ(ReadFile(root / "three.txt"), "3");
}

}  // namespace
