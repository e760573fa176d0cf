// gob mount through FUSE: the folder it shows against what gob extract
// writes, lookups in any letter case, hostile archives, and an unmount that
// leaves nothing behind. Everything that reads the mount runs in a child
// under a time limit, and every mount is detached at the end of its test,
// so that a dead server never holds the run.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include "fault_injection.h"
#include "gob_support.h"
#include "mount_service.h"

using namespace gobtools_test;

namespace {

constexpr int ReadSeconds = 60;  // for any one run that reads the mount

// Why mounts cannot be made here, or "" when they can: no /dev/fuse, or a
// system that refuses this process the right to mount (a container without
// it). Any other failure of a first mount is gob's own, and fails the tests.
std::string WhyNoMounts() {
  static const std::string why = [] {
    const int fuse = open("/dev/fuse", O_RDWR);
    if (fuse < 0) return std::string("/dev/fuse cannot be opened");
    close(fuse);
    if (geteuid() != 0 && access("/usr/bin/fusermount3", X_OK) != 0) {
      return std::string("not root, and no fusermount3");
    }
    TempFolder folder;
    WriteFile(folder / "A.GOB", BuildArchive({}));
    fs::create_directory(folder / "mnt");
    const RunResult probe =
        RunGob(folder.path(), {"mount", "A.GOB", "mnt"}, {.hangSeconds = ReadSeconds});
    if (probe.exitCode == 0) {
      umount2((folder / "mnt").c_str(), MNT_DETACH);
      return std::string();
    }
    const bool refused = probe.errors.find("not permitted") != std::string::npos ||
                         probe.errors.find("Permission denied") != std::string::npos;
    const std::string line = probe.errors.substr(0, probe.errors.find('\n'));
    return refused ? "the system refuses to mount: " + line : std::string();
  }();
  return why;
}

#define SKIP_WITHOUT_MOUNTS()                                \
  if (const std::string why = WhyNoMounts(); !why.empty()) { \
    GTEST_SKIP() << "no FUSE mounts here: " << why;          \
  }

RunResult RunTool(const fs::path& folder, const std::vector<std::string>& words) {
  return RunProgram(words.front(), folder, {words.begin() + 1, words.end()},
                    {.hangSeconds = ReadSeconds, .captureErrors = true});
}

// Whether the kernel's table of mounts names the folder.
bool IsMountPoint(const fs::path& folder) {
  const std::string mounts = ReadFile("/proc/self/mountinfo");
  std::string field = " ";
  field += folder.string();
  field += ' ';
  return mounts.find(field) != std::string::npos;
}

// The processes whose command line names the folder.
std::vector<int> ProcessesNaming(const fs::path& folder) {
  std::vector<int> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line;
    try {
      line = ReadFile(entry.path() / "cmdline");
    } catch (...) {
      continue;
    }
    std::replace(line.begin(), line.end(), '\0', ' ');
    if (line.find(folder.string()) != std::string::npos) found.push_back(std::stoi(name));
  }
  return found;
}

// An archive mounted on a fresh folder for the length of a test.
class Mount {
 public:
  explicit Mount(const fs::path& archive, std::vector<std::string> options = {})
      : point_(folder_ / "mnt") {
    fs::create_directory(point_);
    options.insert(options.begin(), "mount");
    options.push_back(archive.string());
    options.push_back(point_.string());
    run_ = RunGob(folder_.path(), options, {.hangSeconds = ReadSeconds});
  }
  ~Mount() {
    // Lazily: a server that hangs or has died cannot hold the test.
    if (IsMountPoint(point_)) umount2(point_.c_str(), MNT_DETACH);
  }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;

  const RunResult& run() const { return run_; }
  const fs::path& point() const { return point_; }
  fs::path operator/(const fs::path& relative) const { return point_ / relative; }

 private:
  TempFolder folder_;
  fs::path point_;
  RunResult run_;
};

// Whether two trees hold the same folders and files, byte for byte.
testing::AssertionResult SameTree(const fs::path& expected, const fs::path& mounted) {
  const RunResult diff = RunTool("/", {"diff", "-r", expected.string(), mounted.string()});
  if (diff.exitCode == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "diff -r exit " << diff.exitCode << ":\n"
                                     << diff.output.substr(0, 2000) << diff.errors;
}

// Mounts the archive and compares the mount with gob extract's tree of it,
// extraction ending with the exit code given.
void ExpectMountShowsExtraction(const fs::path& archive, int extractExit = 0) {
  TempFolder extracted;
  ASSERT_EQ(RunGob(extracted.path(), {"extract", archive.string()}).exitCode, extractExit);
  Mount mount(archive);
  ASSERT_EQ(mount.run().exitCode, 0) << mount.run().errors;
  EXPECT_TRUE(SameTree(extracted.path(), mount.point()));
}

// Writes an archive from the bytes given.
fs::path ArchiveOf(const TempFolder& folder, const std::string& bytes, const char* name = "A.GOB") {
  WriteFile(folder / name, bytes);
  return folder / name;
}

TEST(GobMount, ShowsWhatExtractionWrites) {
  SKIP_WITHOUT_MOUNTS();
  TempFolder folder;
  // The sample tree, packed by gob add.
  fs::copy(SAMPLE_DIR, folder / "sample", fs::copy_options::recursive);
  ASSERT_EQ(RunGob(folder / "sample", {"add", (folder / "SAMPLE.GOB").string(), "."}).exitCode, 0);
  ExpectMountShowsExtraction(folder / "SAMPLE.GOB");

  // A full index: 8192 entries in 64 folders of three levels.
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 8192; ++i) {
    std::string path = "L";
    for (const std::string& part : {std::to_string(i % 4), "\\M" + std::to_string(i % 16),
                                    "\\N" + std::to_string(i % 64), "\\F" + std::to_string(i)}) {
      path += part;
    }
    path += ".DAT";
    files.emplace_back(path, PatternBytes(static_cast<size_t>(i % 97), static_cast<uint32_t>(i)));
  }
  ExpectMountShowsExtraction(ArchiveOf(folder, BuildArchive(files), "FULL.GOB"));

  // The index after the data, as another writer may put it.
  const std::string one = "first file", two = PatternBytes(70000);
  std::string after = ArchiveHeader(0);
  const auto dataStart = static_cast<uint32_t>(after.size());
  after += one + two;
  after.replace(8, 4, Le32(static_cast<uint32_t>(after.size())));
  after += Le32(2) + IndexEntryBytes({dataStart, static_cast<uint32_t>(one.size()), "DIR\\ONE"}) +
           IndexEntryBytes({dataStart + static_cast<uint32_t>(one.size()),
                            static_cast<uint32_t>(two.size()), "dir\\sub\\TWO.BIN"});
  ExpectMountShowsExtraction(ArchiveOf(folder, after, "AFTER.GOB"));
}

TEST(GobMount, ShowsNamesDecodedAndLooksThemUpInAnyCase) {
  SKIP_WITHOUT_MOUNTS();
  TempFolder folder;
  // Windows-1252 bytes, then UTF-8 bytes: shown as the same UTF-8 text.
  const fs::path archive = ArchiveOf(folder, BuildArchive({{"caf\xE9.txt", "latin"},
                                                           {"\xC3\xBC"
                                                            "ber\\na\xC3\xAFve",
                                                            "utf"},
                                                           {"Sounds\\Boom.voc", "boom"}}));
  WriteFile(folder / "expected" / "caf\xC3\xA9.txt", "latin");
  WriteFile(folder / "expected" /
                "\xC3\xBC"
                "ber" /
                "na\xC3\xAFve",
            "utf");
  WriteFile(folder / "expected" / "Sounds" / "Boom.voc", "boom");
  Mount mount(archive);
  ASSERT_EQ(mount.run().exitCode, 0) << mount.run().errors;
  EXPECT_TRUE(SameTree(folder / "expected", mount.point()));

  EXPECT_EQ(RunTool("/", {"cat", (mount / "sounds/BOOM.VOC").string()}).output, "boom");
  EXPECT_EQ(RunTool("/", {"cat", (mount / "SOUNDS/boom.VOC").string()}).output, "boom");
  // A spelling typed is a folder of its own to the kernel: pwd keeps it.
  const RunResult inside = RunTool(mount.point(), {"sh", "-c", "cd sounds && pwd && ls"});
  EXPECT_EQ(inside.output, (mount / "sounds").string() + "\nBoom.voc\n") << inside.errors;
  // Read-only, whatever the modes say to root.
  const RunResult write = RunTool("/", {"sh", "-c", "echo x > " + (mount / "NEW").string()});
  EXPECT_NE(write.exitCode, 0);
  EXPECT_NE(write.errors.find("Read-only file system"), std::string::npos) << write.errors;
}

TEST(GobMount, KeepsShowingTheArchiveMountedAndFailsOnlyDataOutside) {
  SKIP_WITHOUT_MOUNTS();
  TempFolder folder;
  std::string bytes = BuildArchive({{"GOOD", "good data"}, {"PAST", "0123456789"}});
  // PAST's data reach beyond the end of the file.
  bytes.replace(16 + 136 + 4, 4, Le32(1000));
  const fs::path archive = ArchiveOf(folder, bytes);
  Mount mount(archive);
  ASSERT_EQ(mount.run().exitCode, 0) << mount.run().errors;
  const RunResult past = RunTool("/", {"cat", (mount / "PAST").string()});
  EXPECT_NE(past.exitCode, 0);
  EXPECT_NE(past.errors.find("Input/output error"), std::string::npos) << past.errors;
  EXPECT_EQ(RunTool("/", {"stat", "-c", "%s %a", (mount / "PAST").string()}).output, "1000 444\n");
  // Replaced, as gob add replaces it, then removed: the archive held open
  // is still what shows.
  WriteFile(folder / "NEW.GOB", BuildArchive({{"OTHER", "x"}}));
  fs::rename(folder / "NEW.GOB", archive);
  EXPECT_EQ(RunTool("/", {"cat", (mount / "good").string()}).output, "good data");
  fs::remove(archive);
  EXPECT_EQ(RunTool("/", {"cat", (mount / "good").string()}).output, "good data");
}

// Data that cannot be read answer EIO, whatever changed since the mount:
// the archive cut short under the mount, a size below 0.
TEST(GobMount, DataThatCannotBeReadFailWithAnInputOutputError) {
  SKIP_WITHOUT_MOUNTS();
  TempFolder folder;
  const std::string whole = "whole data", cut = PatternBytes(100000);
  std::string bytes = BuildArchive({{"WHOLE", whole}, {"CUT", cut}, {"NEG", "abc"}});
  bytes.replace(16 + 2 * 136 + 4, 4, Le32(0xFFFFFFFF));  // NEG's size: -1
  const fs::path archive = ArchiveOf(folder, bytes);
  Mount mount(archive);
  ASSERT_EQ(mount.run().exitCode, 0) << mount.run().errors;
  // Cut within CUT's data, in place: the server's descriptor sees it.
  const auto cutAt = static_cast<off_t>(16 + 3 * 136 + whole.size() + 49712);
  ASSERT_EQ(truncate(archive.c_str(), cutAt), 0);
  struct Case {
    const char* name;
    bool fails;
    std::string bytes;
  };
  for (const Case& c :
       std::vector<Case>{{"WHOLE", false, whole}, {"CUT", true, ""}, {"NEG", true, ""}}) {
    const RunResult read = RunTool("/", {"cat", (mount / c.name).string()});
    EXPECT_EQ(read.exitCode != 0, c.fails) << c.name;
    EXPECT_EQ(read.errors.find("Input/output error") != std::string::npos, c.fails)
        << c.name << ": " << read.errors;
    if (!c.fails) {
      EXPECT_EQ(read.output, c.bytes) << c.name;
    }
  }
}

// A tree of UTF-8, Windows-1252 and mixed names, with two that decode to
// one text: whatever extraction writes under a name valid as UTF-8, the
// mount shows under that name, and every entry is found by its stored name.
TEST(GobMount, MixedNamesShowWhatExtractionWritesAndEveryEntryIsReachable) {
  SKIP_WITHOUT_MOUNTS();
  const std::vector<std::string> utf8 = {"plain", "caf\xC3\xA9", "na\xC3\xAFve", "\xE2\x82\xAC"};
  const std::vector<std::string> windows = {"caf\xE9", "na\xEFve", "\x80",
                                            "\xFC"
                                            "ber"};
  const std::vector<std::vector<std::string>> kinds = {utf8, windows};
  std::vector<std::pair<std::string, std::string>> files;
  // Every pair of a folder and a file from both kinds under MIXED; UTF-8 alone under UTF8.
  for (const std::string top : {"UTF8", "MIXED"}) {
    const size_t kindCount = top == "UTF8" ? 1 : kinds.size();
    for (size_t folderKind = 0; folderKind < kindCount; ++folderKind) {
      for (size_t nameKind = 0; nameKind < kindCount; ++nameKind) {
        for (const std::string& folder : kinds[folderKind]) {
          for (const std::string& name : kinds[nameKind]) {
            const std::string path = top + "\\" + folder + "\\" + name + ".txt";
            files.emplace_back(path, "data of " + path);
          }
        }
      }
    }
  }
  TempFolder folder;
  const fs::path archive = ArchiveOf(folder, BuildArchive(files));
  TempFolder extracted;
  ASSERT_EQ(RunGob(extracted.path(), {"extract", archive.string()}).exitCode, 0);
  Mount mount(archive);
  ASSERT_EQ(mount.run().exitCode, 0) << mount.run().errors;
  // All names valid as UTF-8: the two trees are one.
  EXPECT_TRUE(SameTree(extracted / "UTF8", mount / "UTF8"));
  for (const auto& [stored, data] : files) {
    std::string path = stored;
    std::replace(path.begin(), path.end(), '\\', '/');
    EXPECT_EQ(ReadFile(extracted / path), data) << testing::PrintToString(stored);
    EXPECT_EQ(RunTool("/", {"cat", (mount / path).string()}).output, data)
        << testing::PrintToString(stored);
  }
  // Decoded, "caf\xE9.txt" would be "caf\xC3\xA9.txt": shown as stored instead.
  const std::vector<std::string> shown = FolderNames(mount / "MIXED" / "plain");
  EXPECT_NE(std::find(shown.begin(), shown.end(), "caf\xE9.txt"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(),
                      "\xC3\xBC"
                      "ber.txt"),
            shown.end());
}

// A file and a folder of one name, in either order: extraction writes the
// earlier and fails the other (exit 1), and the mount shows what it left.
TEST(GobMount, AFileAndAFolderOfOneNameShowWhatExtractionLeaves) {
  SKIP_WITHOUT_MOUNTS();
  const std::vector<std::vector<std::pair<std::string, std::string>>> archives = {
      {{"A", "file"}, {"a\\B", "below"}, {"A", "again"}},
      {{"A\\B", "below"}, {"a", "file"}, {"a\\C", "c"}},
  };
  for (const auto& files : archives) {
    SCOPED_TRACE(files.front().first);
    TempFolder folder;
    ExpectMountShowsExtraction(ArchiveOf(folder, BuildArchive(files)), 1);
  }
}

// Root's unmount judges and unmounts one folder: a parent swapped for a
// link to a folder with another mount, between the check and the unmount,
// leaves that other mount alone.
fs::path swapFrom, swapTo;
void SwapParentForLink() {
  fs::rename(swapFrom, fs::path(swapFrom).concat(".old"));
  fs::create_directory_symlink(swapTo, swapFrom);
}

TEST(GobMount, RootUnmountsTheFolderItCheckedThoughItsParentIsSwapped) {
  SKIP_WITHOUT_MOUNTS();
  if (geteuid() != 0) GTEST_SKIP() << "root's unmount; others go through fusermount3";
  TempFolder folder;
  const fs::path archive = ArchiveOf(folder, BuildArchive({{"A", "a"}}));
  fs::create_directories(folder / "gob" / "mnt");
  fs::create_directories(folder / "other" / "mnt");
  ASSERT_EQ(
      RunGob(folder.path(), {"mount", "A.GOB", "gob/mnt"}, {.hangSeconds = ReadSeconds}).exitCode,
      0);
  ASSERT_EQ(mount("tmpfs", (folder / "other" / "mnt").c_str(), "tmpfs", 0, nullptr), 0);
  struct Detach {
    std::vector<fs::path> points;
    ~Detach() {
      for (const fs::path& point : points) {
        if (IsMountPoint(point)) umount2(point.c_str(), MNT_DETACH);
      }
    }
  } detach{{folder / "other" / "mnt", folder / "gob.old" / "mnt", folder / "gob" / "mnt"}};
  swapFrom = folder / "gob";
  swapTo = folder / "other";
  gobtools::SetFaultPlan(
      {static_cast<uint32_t>(gobtools::Operation::Unmount), 1, 0, SwapParentForLink});
  const std::string failure = gobtools::Unmount((folder / "gob" / "mnt").string());
  gobtools::ClearFaultPlan();
  EXPECT_EQ(failure, "");
  EXPECT_TRUE(fs::is_symlink(folder / "gob"));  // the swap happened
  EXPECT_TRUE(IsMountPoint(folder / "other" / "mnt"));
  EXPECT_FALSE(IsMountPoint(folder / "gob.old" / "mnt"));
}

// The bytes of the fuzz corpora, and a few made by hand.
std::vector<std::pair<std::string, std::string>> HostileArchives() {
  std::vector<std::pair<std::string, std::string>> archives;
  for (const char* corpus : {"gob_archive", "spillet_archive"}) {
    const fs::path seeds = fs::path(FUZZ_CORPUS_DIR) / corpus;
    if (!fs::exists(seeds)) continue;
    for (const auto& seed : fs::directory_iterator(seeds)) {
      archives.emplace_back(seed.path().filename().string(), ReadFile(seed.path()));
    }
  }
  std::string negative = BuildArchive({{"NEG", "abc"}, {"LOW", "def"}});
  negative.replace(16 + 4, 4, Le32(0xFFFFFFFF));    // size -1
  negative.replace(16 + 136, 4, Le32(0x80000000));  // offset far below 0
  archives.emplace_back("negative fields", negative);
  archives.emplace_back("unsafe names", BuildArchive({{"..\\..\\ESCAPE", "x"},
                                                      {"\\ROOT", "x"},
                                                      {"C:DRIVE", "x"},
                                                      {"A\\..\\..\\B", "x"},
                                                      {"", "empty name"},
                                                      {"SAFE", "kept"}}));
  archives.emplace_back("file and folder of one name",
                        BuildArchive({{"A", "file"}, {"a\\B", "below"}, {"A", "again"}}));
  archives.emplace_back("control characters", BuildArchive({{"A\n\x01\x7F", "x"}}));
  archives.emplace_back("count past the index", ArchiveHeader(12) + Le32(8193));
  return archives;
}

TEST(GobMount, HostileArchivesMountOrAreRefusedWithoutHarm) {
  SKIP_WITHOUT_MOUNTS();
  for (const auto& [what, bytes] : HostileArchives()) {
    SCOPED_TRACE(what);
    TempFolder folder;
    Mount mount(ArchiveOf(folder, bytes));
    if (mount.run().exitCode != 0) {
      EXPECT_EQ(mount.run().exitCode, 2);
      EXPECT_TRUE(mount.run().errors.starts_with("gob: ")) << mount.run().errors;
      EXPECT_FALSE(IsMountPoint(mount.point()));
      continue;
    }
    // Every file read, failing or not; the server must answer after it.
    const std::string point = mount.point().string();
    RunTool("/", {"sh", "-c", "find '" + point + "' -type f -exec cat {} + > /dev/null"});
    const RunResult listing = RunTool("/", {"find", point, "-print0"});
    ASSERT_EQ(listing.exitCode, 0) << listing.errors;
    std::istringstream lines(listing.output);
    for (std::string line; std::getline(lines, line, '\0');) {
      EXPECT_TRUE(line.starts_with(point)) << line;
      EXPECT_EQ(line.find("/.."), std::string::npos) << line;
    }
    EXPECT_EQ(RunGob("/", {"umount", point}).exitCode, 0);
  }
}

TEST(GobMount, UnmountLeavesNoMountAndNoProcess) {
  SKIP_WITHOUT_MOUNTS();
  TempFolder folder;
  Mount mount(ArchiveOf(folder, BuildArchive({{"A", "a"}})));
  ASSERT_EQ(mount.run().exitCode, 0) << mount.run().errors;
  EXPECT_TRUE(IsMountPoint(mount.point()));
  EXPECT_FALSE(ProcessesNaming(mount.point()).empty());
  const RunResult unmounted = RunGob("/", {"umount", mount.point().string()});
  EXPECT_EQ(unmounted.exitCode, 0) << unmounted.errors;
  EXPECT_FALSE(IsMountPoint(mount.point()));
  // The server ends once the kernel has let go of the mount.
  EXPECT_TRUE(AwaitHeld([&] { return ProcessesNaming(mount.point()).empty(); }));
  EXPECT_TRUE(FolderNames(mount.point()).empty());
}

TEST(GobMount, AnInterruptedServerUnmountsByTheFolderItWasGiven) {
  SKIP_WITHOUT_MOUNTS();
  TempFolder folder;
  // Named relative to gob's folder, which the server leaves; the archive's
  // name, unique to this test, finds the server.
  const std::string name = folder.path().filename().string() + ".GOB";
  WriteFile(folder / name, BuildArchive({{"A", "a"}}));
  fs::create_directory(folder / "mnt");
  const fs::path point = folder / "mnt";
  struct Detach {
    fs::path point;
    ~Detach() {
      if (IsMountPoint(point)) umount2(point.c_str(), MNT_DETACH);
    }
  } detach{point};
  ASSERT_EQ(RunGob(folder.path(), {"mount", name, "mnt"}, {.hangSeconds = ReadSeconds}).exitCode,
            0);
  const std::vector<int> servers = ProcessesNaming(name);
  ASSERT_EQ(servers.size(), 1u);
  kill(servers.front(), SIGTERM);
  EXPECT_TRUE(AwaitHeld([&] { return ProcessesNaming(name).empty(); }));
  EXPECT_FALSE(IsMountPoint(point));
}

// The kernel's options of the mount on a folder ("" when none is there).
std::string MountOptions(const fs::path& folder) {
  std::istringstream lines(ReadFile("/proc/self/mountinfo"));
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point, options;
    fields >> id >> parent >> device >> root >> point >> options;
    if (point != folder.string()) continue;
    const size_t split = line.find(" - ");
    return options + " " + (split == std::string::npos ? "" : line.substr(split + 3));
  }
  return "";
}

TEST(GobMount, ForegroundServesUntilUnmountedAndOthersOnlyWhenAsked) {
  SKIP_WITHOUT_MOUNTS();
  TempFolder folder;
  const fs::path archive = ArchiveOf(folder, BuildArchive({{"A", "a"}}));
  fs::create_directory(folder / "mnt");
  const std::string point = (folder / "mnt").string();
  for (const bool others : {false, true}) {
    std::vector<std::string> words = {"mount", "-f", archive.string(), point};
    if (others) words.insert(words.begin() + 1, {"-o", "allow_other"});
    std::string options;
    RunOptions run = {.hangSeconds = ReadSeconds};
    // The mount is looked at while gob serves it, then unmounted.
    run.whileRunning = [&](int) {
      AwaitHeld([&] { return IsMountPoint(point); });
      options = MountOptions(point);
      RunGob("/", {"umount", point});
    };
    const RunResult served = RunGob(folder.path(), words, run);
    EXPECT_EQ(served.exitCode, 0) << served.errors;
    EXPECT_NE(options.find("ro,"), std::string::npos) << options;
    EXPECT_NE(options.find("fuse.gob"), std::string::npos) << options;
    EXPECT_EQ(options.find("allow_other") != std::string::npos, others) << options;
    EXPECT_EQ(options.find("default_permissions") != std::string::npos, others) << options;
    EXPECT_FALSE(IsMountPoint(point));
  }
}

TEST(GobMount, RefusesWhatItCannotMount) {
  SKIP_WITHOUT_MOUNTS();
  TempFolder folder;
  const fs::path archive = ArchiveOf(folder, BuildArchive({{"A", "a"}}));
  WriteFile(folder / "full" / "KEPT", "kept");
  struct Refusal {
    std::vector<std::string> words;
    std::string diagnostic;
  };
  const std::string full = (folder / "full").string();
  const std::vector<Refusal> refusals = {
      {{"mount", archive.string(), full},
       "gob: " + archive.string() + ": " + full + ": not an empty folder\n"},
      {{"mount", archive.string(), (folder / "none").string()},
       "gob: " + archive.string() + ": " + (folder / "none").string() +
           ": No such file or directory\n"},
      {{"mount", (folder / "NONE.GOB").string(), full},
       "gob: " + (folder / "NONE.GOB").string() + ": No such file or directory\n"},
      {{"mount", "-o", "rw", archive.string(), full},
       "gob: unknown mount option rw (only allow_other)\ngob: try 'gob mount --help'\n"},
      {{"mount", archive.string()}, "gob: no folder given\ngob: try 'gob mount --help'\n"},
      {{"umount", full}, "gob: " + full + ": not a FUSE mount\n"},
  };
  for (const Refusal& refusal : refusals) {
    const RunResult run = RunGob(folder.path(), refusal.words, {.hangSeconds = ReadSeconds});
    EXPECT_EQ(run.exitCode, 2) << refusal.words[1];
    EXPECT_EQ(run.errors, refusal.diagnostic);
  }
  EXPECT_EQ(ReadFile(folder / "full" / "KEPT"), "kept");
  EXPECT_FALSE(IsMountPoint(folder / "full"));
  // A folder that shows a mount already is said to be one, not just full.
  Mount earlier(archive);
  ASSERT_EQ(earlier.run().exitCode, 0) << earlier.run().errors;
  const RunResult again =
      RunGob(folder.path(), {"mount", archive.string(), earlier.point().string()},
             {.hangSeconds = ReadSeconds});
  EXPECT_EQ(again.exitCode, 2);
  EXPECT_EQ(again.errors, "gob: " + archive.string() + ": " + earlier.point().string() +
                              ": already a mount point: unmount it first\n");
}

}  // namespace
