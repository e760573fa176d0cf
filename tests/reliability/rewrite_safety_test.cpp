// Rewriting an archive loses nothing: two runs of gob add on one archive
// keep both updates, a rewritten archive keeps its permissions, owner and
// link, the archive never packs itself, another user's archive is not
// replaced, a killed run leaves no temporary, and nothing is renamed before
// the new archive is on the disk. Concurrency and kills are driven by the
// fault seam or by a system call seen held, never by timing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fault_injection.h"
#include "gob.h"
#include "packer.h"
#include "system.h"
#include "test_support.h"

using namespace gobtools;
using namespace gobtools_test;

namespace {

RunResult RunGobHere(const fs::path& folder, std::vector<std::string> arguments,
                     int outputFd = -1) {
  arguments.insert(arguments.begin(), "gob");
  return RunInProcess(
      gobtools::RunGob,
      {.folder = folder, .commandLine = arguments, .outputFd = outputFd, .captureErrors = true});
}

RunResult RunBundraHere(const fs::path& folder) {
  return RunInProcess(RunPacker, {.folder = folder, .commandLine = {"bundra", "pack"}});
}

bool IsRoot() {
  return geteuid() == 0;
}

// The overlap of GobUpdate.ASecondAddWaits seen from the system: the second
// run waits in flock while the first holds the lock, and the archive after
// both holds every entry, the earlier one byte for byte.
TEST(RewriteSafety, ASecondAddWaitsForTheFirstAndKeepsBothUpdates) {
  if (TargetIsWindows()) GTEST_SKIP() << "GobUpdate.ASecondAddWaits covers the Windows build";
  TempFolder folder;
  WriteFile(folder / "A.TXT", PatternBytes(70000, 1));
  WriteFile(folder / "B.TXT", "second");
  const std::string kept = PatternBytes(100000, 2);
  WriteFile(folder / "X.GOB", BuildArchive({{"KEEP", kept}}));
  std::vector<std::pair<std::string, std::string>> expected = {{"KEEP", kept},
                                                               {"A.TXT", PatternBytes(70000, 1)}};
  // Enough -v lines to fill the pipe the first run writes them to.
  constexpr int Files = 1000;
  for (int i = 0; i < Files; ++i) {
    const std::string leaf = std::string(90, 'N') + std::to_string(10000 + i);
    WriteFile(folder / "DIR" / leaf, "");
    expected.emplace_back("DIR\\" + leaf, "");
  }
  expected.emplace_back("B.TXT", "second");

  bool seenWaiting = false;
  const OverlappingRuns runs =
      RunOverlapping(folder.path(), {"add", "-v", "X.GOB", "A.TXT", "DIR"},
                     {"add", "X.GOB", "B.TXT"}, "gob: waiting for X.GOB", [&](int processId) {
                       seenWaiting = AwaitHeld([processId] { return WaitsForALock(processId); });
                     });

  EXPECT_TRUE(seenWaiting) << "the second run never waited for the lock";
  EXPECT_EQ(runs.first.exitCode, 0) << runs.first.errors;
  EXPECT_EQ(runs.second.exitCode, 0) << runs.second.errors;
  EXPECT_EQ(runs.second.errors, "gob: waiting for X.GOB\n");
  // Both updates, and the kept entry byte for byte.
  EXPECT_TRUE(ReadFile(folder / "X.GOB") == BuildArchive(expected));
  EXPECT_EQ(RunGob(folder.path(), {"test", "X.GOB"}).exitCode, 0);
  EXPECT_EQ(FolderNames(folder.path()),
            (std::vector<std::string>{"A.TXT", "B.TXT", "DIR", "X.GOB"}));
}

// What another program does to the archive's name while gob writes the new one.
fs::path changedFolder;
void PutAnotherArchiveInPlace() {
  WriteFile(changedFolder / "OTHER.TMP", BuildArchive({{"OTHER", "o"}}));
  fs::rename(changedFolder / "OTHER.TMP", changedFolder / "X.GOB");
}
void RemoveTheArchive() {
  fs::remove(changedFolder / "X.GOB");
}

TEST(RewriteSafety, AnArchiveReplacedMeanwhileIsNeitherOverwrittenNorLost) {
  struct Case {
    const char* what;
    std::vector<std::string> command;
    bool earlier;  // an archive exists before the run
    // When the other program acts: just before the first write into the new
    // archive, or just before the commit's rename, after every check.
    Operation at;
    void (*change)();
    int32_t code;  // what that operation then answers
    std::string errors;
    int exitCode;
    std::string archive;  // what X.GOB holds after it
  };
  const std::string other = BuildArchive({{"OTHER", "o"}});
  const std::string changed =
      "gob: X.GOB: changed by another program while being updated; nothing was changed\n";
  const std::vector<Case> cases = {
      {"add to an archive replaced meanwhile",
       {"add", "X.GOB", "A.TXT"},
       true,
       Operation::Write,
       PutAnotherArchiveInPlace,
       0,
       changed,
       1,
       other},
      {"remove from an archive replaced meanwhile",
       {"rm", "X.GOB", "OLD"},
       true,
       Operation::Write,
       PutAnotherArchiveInPlace,
       0,
       changed,
       1,
       other},
      // A new archive never takes the place of one made meanwhile: that one is updated.
      {"add to an archive made meanwhile",
       {"add", "X.GOB", "A.TXT"},
       false,
       Operation::Write,
       PutAnotherArchiveInPlace,
       0,
       "",
       0,
       BuildArchive({{"OTHER", "o"}, {"A.TXT", "a"}})},
      {"add, the archive replaced just before the commit",
       {"add", "X.GOB", "A.TXT"},
       true,
       Operation::Rename,
       PutAnotherArchiveInPlace,
       0,
       changed,
       1,
       other},
      {"remove, the archive replaced just before the commit",
       {"rm", "X.GOB", "OLD"},
       true,
       Operation::Rename,
       PutAnotherArchiveInPlace,
       0,
       changed,
       1,
       other},
      {"add, the archive removed just before the commit",
       {"add", "X.GOB", "A.TXT"},
       true,
       Operation::Rename,
       RemoveTheArchive,
       0,
       "",
       0,
       BuildArchive({{"OLD", "old"}, {"A.TXT", "a"}})},
      {"add where the file system exchanges no names",
       {"add", "X.GOB", "A.TXT"},
       true,
       Operation::Rename,
       nullptr,
       platform::NotSupported,
       "",
       0,
       BuildArchive({{"OLD", "old"}, {"A.TXT", "a"}})},
  };
  for (const Case& c : cases) {
    TempFolder folder;
    changedFolder = folder.path();
    WriteFile(folder / "A.TXT", "a");
    if (c.earlier) WriteFile(folder / "X.GOB", BuildArchive({{"OLD", "old"}}));
    SetFaultPlan({.operations = static_cast<uint32_t>(c.at),
                  .failAt = 1,
                  .code = c.code,
                  .action = c.change});
    const RunResult run = RunGobHere(folder.path(), c.command);
    EXPECT_TRUE(FaultHit()) << c.what;
    ClearFaultPlan();
    EXPECT_EQ(run.exitCode, c.exitCode) << c.what << "\n" << run.errors;
    EXPECT_EQ(run.errors, c.errors) << c.what;
    EXPECT_TRUE(ReadFile(folder / "X.GOB") == c.archive) << c.what;
    EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"A.TXT", "X.GOB"})) << c.what;
  }
}

// Another program that makes the archive anew, under its name, each time
// gob add is about to give its new archive that name, and removes it again.
int namesTakenLeft = 0;
void TakeTheNameEachTime() {
  if (--namesTakenLeft <= 0) return;
  SetFaultPlan({.operations = static_cast<uint32_t>(Operation::Rename),
                .failAt = 1,
                .code = ErrorCode::AlreadyExists,
                .action = TakeTheNameEachTime});
}

TEST(RewriteSafety, AnAddWhoseNameIsTakenAtEachTryGivesUp) {
  TempFolder folder;
  WriteFile(folder / "A.TXT", "a");
  namesTakenLeft = 1000;
  SetFaultPlan({.operations = static_cast<uint32_t>(Operation::Rename),
                .failAt = 1,
                .code = ErrorCode::AlreadyExists,
                .action = TakeTheNameEachTime});
  const RunResult run = RunGobHere(folder.path(), {"add", "X.GOB", "A.TXT"});
  ClearFaultPlan();
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_EQ(run.errors,
            "gob: X.GOB: made anew by other programs at each of 100 tries; nothing was changed\n");
  EXPECT_EQ(FolderNames(folder.path()), std::vector<std::string>{"A.TXT"});
}

// Another program that puts a new archive in the archive's place each time
// gob has opened it and is about to lock it.
int replacementsLeft = 0;
void ReplaceTheArchiveEachTime() {
  PutAnotherArchiveInPlace();
  if (--replacementsLeft <= 0) return;
  SetFaultPlan({.operations = static_cast<uint32_t>(Operation::Lock),
                .failAt = 1,
                .code = 0,
                .action = ReplaceTheArchiveEachTime});
}

TEST(RewriteSafety, AnArchiveReplacedAtEachOpeningIsGivenUp) {
  TempFolder folder;
  changedFolder = folder.path();
  WriteFile(folder / "A.TXT", "a");
  WriteFile(folder / "X.GOB", BuildArchive({{"OLD", "old"}}));
  replacementsLeft = 1000;
  SetFaultPlan({.operations = static_cast<uint32_t>(Operation::Lock),
                .failAt = 1,
                .code = 0,
                .action = ReplaceTheArchiveEachTime});
  const RunResult run = RunGobHere(folder.path(), {"add", "X.GOB", "A.TXT"});
  ClearFaultPlan();
  EXPECT_EQ(run.exitCode, 1) << run.errors;
  EXPECT_EQ(run.errors,
            "gob: X.GOB: replaced by other programs at each try to open it; nothing was "
            "changed\n");
  EXPECT_TRUE(ReadFile(folder / "X.GOB") == BuildArchive({{"OTHER", "o"}}));
  EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"A.TXT", "X.GOB"}));
}

// Where the system makes no file without a name (NFS, many FUSE file
// systems), the temporary is named from its creation on: it must be the
// owner's alone before it is given the earlier archive's attributes, and a
// new archive still gets the permissions of any new file.
mode_t temporaryModeSeen = 0;
fs::path temporaryFolder;
void NoteTheTemporarysMode() {
  for (const fs::directory_entry& entry : fs::directory_iterator(temporaryFolder)) {
    if (entry.path().filename().string().starts_with("~BUNDRA.")) {
      struct stat status {};
      if (stat(entry.path().c_str(), &status) == 0) temporaryModeSeen = status.st_mode & 0777;
    }
  }
}
void RefuseAFileWithoutAName() {
  SetFaultPlan({.operations = static_cast<uint32_t>(Operation::Attributes),
                .failAt = 1,
                .code = 0,
                .action = NoteTheTemporarysMode});
}

TEST(RewriteSafety, ANamedTemporaryIsTheOwnersAloneFromItsCreation) {
  if (TargetIsWindows()) GTEST_SKIP() << "POSIX permissions";
  struct Case {
    const char* what;
    std::vector<std::string> gobCommand;  // empty: bundra packs the tree
    bool earlier;                         // GOB/PACK.GOB exists, of mode 0600
    mode_t finalMode;
  };
  const std::vector<Case> cases = {
      {"bundra over a private archive", {}, true, 0600},
      {"gob add to a private archive", {"add", "GOB/PACK.GOB", "A.TXT"}, true, 0600},
      {"gob remove from a private archive", {"rm", "GOB/PACK.GOB", "OLD"}, true, 0600},
      {"bundra making a new archive", {}, false, 0644},
      {"gob add making a new archive", {"add", "GOB/PACK.GOB", "A.TXT"}, false, 0644},
  };
  for (const Case& c : cases) {
    TempFolder tree;
    WriteFile(tree / "A.TXT", "a");
    fs::create_directory(tree / "GOB");
    if (c.earlier) {
      WriteFile(tree / "GOB" / "PACK.GOB", BuildArchive({{"OLD", "old"}}));
      ASSERT_EQ(chmod((tree / "GOB" / "PACK.GOB").c_str(), 0600), 0);
    }
    temporaryFolder = tree / "GOB";
    temporaryModeSeen = 0;
    const mode_t umaskWas = umask(022);
    // The first file made is the new archive, which the system then cannot make without a name.
    SetFaultPlan({.operations = static_cast<uint32_t>(Operation::Open),
                  .failAt = 1,
                  .code = platform::NotSupported,
                  .action = RefuseAFileWithoutAName});
    const RunResult run =
        c.gobCommand.empty() ? RunBundraHere(tree.path()) : RunGobHere(tree.path(), c.gobCommand);
    ClearFaultPlan();
    umask(umaskWas);
    EXPECT_EQ(run.exitCode, 0) << c.what << run.output << run.errors;
    EXPECT_EQ(temporaryModeSeen, 0600u) << c.what;
    struct stat status {};
    ASSERT_EQ(stat((tree / "GOB" / "PACK.GOB").c_str(), &status), 0) << c.what;
    EXPECT_EQ(status.st_mode & 0777, c.finalMode) << c.what;
    EXPECT_EQ(FolderNames(tree / "GOB"), std::vector<std::string>{"PACK.GOB"}) << c.what;
  }
}

// An archive name that is a symbolic link to a missing file: created through
// the link, the archive would be written in place, outside the rewrite that
// keeps an earlier archive whole; replaced, the link would be lost.
TEST(RewriteSafety, AnArchiveNameThatIsALinkToAMissingFileIsRefused) {
  if (TargetIsWindows()) GTEST_SKIP() << "POSIX links";
  struct Case {
    const char* what;
    std::vector<std::string> gobCommand;  // empty: bundra packs the tree
  };
  const std::vector<Case> cases = {
      {"bundra", {}},
      {"gob add", {"add", "GOB/PACK.GOB", "A.TXT"}},
      {"gob remove", {"rm", "GOB/PACK.GOB", "OLD"}},
  };
  // Where the link leads, and the code of bundra's failure report.
  struct Missing {
    const char* target;
    int32_t code;
  };
  const std::vector<Missing> targets = {
      {"nowhere.gob", ErrorCode::FileNotFound},
      {"../A.TXT/inside.gob", ErrorCode::PathNotFound},  // a file on the way
  };
  for (const Missing& missing : targets) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " through " + missing.target);
      TempFolder tree;
      WriteFile(tree / "A.TXT", "a");
      fs::create_directory(tree / "GOB");
      fs::create_symlink(missing.target, tree / "GOB" / "PACK.GOB");
      const RunResult run =
          c.gobCommand.empty() ? RunBundraHere(tree.path()) : RunGobHere(tree.path(), c.gobCommand);
      EXPECT_EQ(run.exitCode, 1);
      if (c.gobCommand.empty()) {
        EXPECT_EQ(ReportMessage(run.output), MessageFor(missing.code) + ".") << run.output;
      } else {
        EXPECT_EQ(run.errors, "gob: GOB/PACK.GOB: a link to a missing file\n");
      }
      EXPECT_TRUE(fs::is_symlink(tree / "GOB" / "PACK.GOB"));
      EXPECT_EQ(FolderNames(tree / "GOB"), std::vector<std::string>{"PACK.GOB"});
      EXPECT_EQ(ReadFile(tree / "A.TXT"), "a");
    }
  }
}

// The ways an archive is rewritten, each on a tree with A.TXT and an archive
// at GOB/PACK.GOB that holds OLD.
struct Rewrite {
  const char* what;
  std::vector<std::string> gobCommand;  // empty: bundra packs the tree
};
const std::vector<Rewrite> Rewrites = {
    {"bundra", {}},
    {"gob add", {"add", "GOB/PACK.GOB", "A.TXT"}},
    {"gob remove", {"rm", "GOB/PACK.GOB", "OLD"}},
};

RunResult Rewritten(const Rewrite& rewrite, const fs::path& tree) {
  if (rewrite.gobCommand.empty()) return RunBundraHere(tree);
  return RunGobHere(tree, rewrite.gobCommand);
}

TEST(RewriteSafety, TheNewArchiveKeepsPermissionsOwnerAndLinkTarget) {
  if (TargetIsWindows()) GTEST_SKIP() << "POSIX permissions and links";
  for (const Rewrite& rewrite : Rewrites) {
    TempFolder folder;
    const fs::path tree = folder / "tree";
    WriteFile(tree / "A.TXT", "a");
    // The archive lives elsewhere and is reached through a link.
    WriteFile(folder / "real" / "PACK.GOB", BuildArchive({{"OLD", "old"}}));
    fs::create_directory(tree / "GOB");
    fs::create_symlink("../../real/PACK.GOB", tree / "GOB" / "PACK.GOB");
    const fs::path real = folder / "real" / "PACK.GOB";
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    const uid_t owner = IsRoot() ? 65534 : geteuid();
    if (IsRoot()) {
      ASSERT_EQ(chown(real.c_str(), owner, owner), 0);
    }
    // A second name of the archive keeps the earlier bytes.
    fs::create_hard_link(real, folder / "HARD.GOB");
    const mode_t umaskWas = umask(022);
    const RunResult run = Rewritten(rewrite, tree);
    umask(umaskWas);
    EXPECT_EQ(run.exitCode, 0) << rewrite.what << run.output << run.errors;

    EXPECT_TRUE(fs::is_symlink(tree / "GOB" / "PACK.GOB")) << rewrite.what;
    const std::string archive = ReadFile(real);
    EXPECT_NE(archive, BuildArchive({{"OLD", "old"}})) << rewrite.what;
    EXPECT_EQ(ReadFile(folder / "HARD.GOB"), BuildArchive({{"OLD", "old"}})) << rewrite.what;
    struct stat status {};
    ASSERT_EQ(stat(real.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << rewrite.what;
    EXPECT_EQ(status.st_uid, owner) << rewrite.what;
    EXPECT_EQ(status.st_gid, IsRoot() ? owner : getegid()) << rewrite.what;
    EXPECT_EQ(FolderNames(folder / "real"), std::vector<std::string>{"PACK.GOB"}) << rewrite.what;
    EXPECT_EQ(FolderNames(tree / "GOB"), std::vector<std::string>{"PACK.GOB"}) << rewrite.what;
  }
}

TEST(RewriteSafety, TheArchiveIsNeverAddedToItselfWhateverNameReachesIt) {
  TempFolder folder;
  const fs::path work = folder / "w";
  WriteFile(work / "A.TXT", "a");
  const std::string expected = BuildArchive({{"A.TXT", "a"}});
  for (const std::string& archive :
       {std::string("A.GOB"), std::string("../w/A.GOB"), (work / "A.GOB").string()}) {
    for (int run = 0; run < 2; ++run) {
      const RunResult added = RunGob(work, {"add", archive, "."});
      EXPECT_EQ(added.exitCode, 0) << archive << added.errors;
      EXPECT_TRUE(ReadFile(work / "A.GOB") == expected) << archive << ", run " << run;
    }
  }
  // Named alone, it adds nothing.
  EXPECT_EQ(RunGob(work, {"add", "A.GOB", "A.GOB"}).exitCode, 1);
  EXPECT_TRUE(ReadFile(work / "A.GOB") == expected);
}

TEST(RewriteSafety, AnotherUsersArchiveIsNotReplacedThroughTheFolder) {
  if (TargetIsWindows() || !IsRoot() || access("/usr/bin/setpriv", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv to run as nobody";
  }
  TempFolder folder;
  // A folder everyone may write to, as /tmp is, holding root's archive.
  WriteFile(folder / "A.TXT", "a");
  const std::string earlier = BuildArchive({{"ROOTS", "root's"}});
  WriteFile(folder / "GOB" / "PACK.GOB", earlier);
  for (const fs::path& open : {folder.path(), folder / "GOB"}) {
    fs::permissions(open, fs::perms::all | fs::perms::sticky_bit);
  }
  const std::vector<std::string> asNobody = {"--reuid=65534", "--regid=65534", "--clear-groups"};
  auto run = [&](const std::string& program, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), program);
    arguments.insert(arguments.begin(), asNobody.begin(), asNobody.end());
    return RunProgram("/usr/bin/setpriv", folder.path(), arguments, {.captureErrors = true});
  };
  const RunResult packed = run(BundraPath(), {"pack"});
  EXPECT_EQ(packed.exitCode, 1) << packed.output;
  EXPECT_TRUE(IsFailureReport(packed.output, BundraBanner(), ModuleFileName(BundraPath()),
                              "File access denied."))
      << packed.output;
  const RunResult added = run(GobPath(), {"add", "GOB/PACK.GOB", "A.TXT"});
  EXPECT_EQ(added.exitCode, 1);
  EXPECT_EQ(added.errors, "gob: GOB/PACK.GOB: " + HostMessageFor(ErrorCode::AccessDenied) + "\n");
  EXPECT_TRUE(ReadFile(folder / "GOB" / "PACK.GOB") == earlier);
  EXPECT_EQ(FolderNames(folder / "GOB"), std::vector<std::string>{"PACK.GOB"});
}

// Killed while its standard output, a pipe nobody reads, holds it in a
// write: bundra in the middle of its copy, gob add before the new archive
// has its name. Neither leaves a temporary, and the next gob add, whose
// archive lies in the folder it adds, stores only the files.
TEST(RewriteSafety, AKilledRunLeavesNoTemporaryForTheNextRunToPack) {
  if (TargetIsWindows()) GTEST_SKIP() << "SIGKILL and /proc";
  TempFolder folder;
  // Enough lines to fill a pipe: each file's name is long.
  constexpr int Files = 1000;
  for (int i = 0; i < Files; ++i) {
    WriteFile(folder / "F" / (std::to_string(i) + std::string(100, 'n')), "x");
  }
  const std::string earlier = BuildArchive({{"OLD", "old"}});
  WriteFile(folder / "GOB" / "PACK.GOB", earlier);
  WriteFile(folder / "A.GOB", earlier);
  const RunOptions killedInAWrite = {
      .output = Output::UnreadPipe, .whileRunning = [](int processId) {
        EXPECT_TRUE(AwaitHeld([processId] { return BlockedInWrite(processId); }));
        kill(processId, SIGKILL);
      }};
  const RunResult packed = RunBundra(folder.path(), {"pack"}, killedInAWrite);
  EXPECT_EQ(packed.signal, SIGKILL);
  EXPECT_EQ(FolderNames(folder / "GOB"), std::vector<std::string>{"PACK.GOB"});
  EXPECT_TRUE(ReadFile(folder / "GOB" / "PACK.GOB") == earlier);

  const RunResult added = RunGob(folder.path(), {"add", "-v", "A.GOB", "."}, killedInAWrite);
  EXPECT_EQ(added.signal, SIGKILL);
  EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"A.GOB", "F", "GOB"}));
  EXPECT_TRUE(ReadFile(folder / "A.GOB") == earlier);

  const RunResult again = RunGob(folder.path(), {"add", "A.GOB", "."});
  EXPECT_EQ(again.exitCode, 0) << again.errors;
  const RunResult list = RunGob(folder.path(), {"list", "A.GOB"});
  EXPECT_EQ(list.output.find("~BUNDRA"), std::string::npos);
  EXPECT_NE(list.output.find(std::to_string(Files + 1) + " entries"), std::string::npos)
      << list.output.substr(list.output.size() - 100);
}

// A failed sync, or lines that cannot be written, come before the rename:
// the run fails and the earlier archive stays byte for byte.
TEST(RewriteSafety, FailuresBeforeTheRenameLeaveTheEarlierArchive) {
  for (const Rewrite& rewrite : Rewrites) {
    TempFolder tree;
    WriteFile(tree / "A.TXT", "a");
    const std::string earlier = BuildArchive({{"OLD", "old"}});
    WriteFile(tree / "GOB" / "PACK.GOB", earlier);
    SetFaultPlan({.operations = static_cast<uint32_t>(Operation::Sync),
                  .failAt = 1,
                  .code = ErrorCode::IoDevice});
    const RunResult run = Rewritten(rewrite, tree.path());
    EXPECT_TRUE(FaultHit()) << rewrite.what;
    ClearFaultPlan();
    EXPECT_EQ(run.exitCode, 1) << rewrite.what;
    if (rewrite.gobCommand.empty()) {
      EXPECT_EQ(ReportMessage(run.output), MessageFor(ErrorCode::IoDevice) + ".") << run.output;
    } else {
      EXPECT_EQ(run.errors, "gob: GOB/PACK.GOB: " + HostMessageFor(ErrorCode::IoDevice) + "\n");
    }
    EXPECT_TRUE(ReadFile(tree / "GOB" / "PACK.GOB") == earlier) << rewrite.what;
    EXPECT_EQ(FolderNames(tree / "GOB"), std::vector<std::string>{"PACK.GOB"}) << rewrite.what;
  }
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"add", "-v", "X.GOB", "A.TXT"},
        std::vector<std::string>{"rm", "-v", "X.GOB", "OLD"}}) {
    TempFolder folder;
    WriteFile(folder / "A.TXT", "a");
    const std::string earlier = BuildArchive({{"OLD", "old"}});
    WriteFile(folder / "X.GOB", earlier);
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    const RunResult run = RunGobHere(folder.path(), command, full);
    close(full);
    EXPECT_EQ(run.exitCode, 1) << command[0];
    EXPECT_NE(run.errors, "") << command[0];
    EXPECT_TRUE(ReadFile(folder / "X.GOB") == earlier) << command[0];
    EXPECT_EQ(FolderNames(folder.path()), (std::vector<std::string>{"A.TXT", "X.GOB"}))
        << command[0];
  }
}

}  // namespace
