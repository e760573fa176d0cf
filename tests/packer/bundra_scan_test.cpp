// Bundra's scan end to end: which files an archive holds, in which order,
// what links and special files do, and the limit on the number of files.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>

#include "test_support.h"

using namespace gobtools_test;

namespace {

TEST(BundraScan, SameTreeGivesTheSameArchiveWhateverOrderItWasMadeIn) {
  const std::vector<std::string> names = {"b.txt",     "A/1", "_X", "a/2",   "Z/1",  "z2",
                                          "\xE9t\xE9", "~",   "0",  "sub/B", "sub/a"};
  TempFolder forward;
  TempFolder backward;
  for (size_t i = 0; i < names.size(); ++i) {
    WriteFile(forward / HostName(names[i]), names[i]);
    const std::string& last = names[names.size() - 1 - i];
    WriteFile(backward / HostName(last), last);
  }
  const RunResult run = RunBundra(forward.path(), {"x"});
  ASSERT_EQ(run.exitCode, 0);
  ASSERT_EQ(RunBundra(backward.path(), {"x"}).exitCode, 0);
  EXPECT_EQ(ReadFile(forward / "GOB/X.GOB"), ReadFile(backward / "GOB/X.GOB"));
  // Upper-cased bytes first, raw bytes to break ties; bytes above 0x7F last.
  EXPECT_EQ(run.output, BundraBanner() +
                            "Adding 0...\r\nAdding A\\1...\r\nAdding a\\2...\r\n"
                            "Adding b.txt...\r\nAdding sub\\a...\r\nAdding sub\\B...\r\n"
                            "Adding Z\\1...\r\nAdding z2...\r\nAdding _X...\r\nAdding ~...\r\n"
                            "Adding \xE9t\xE9...\r\n");
}

// Folders whose names differ only in case are packed, each with its files.
TEST(BundraScan, ListingOrderIgnoresCaseThenRawBytes) {
  TempFolder tree;
  for (const char* name : {"_X", "B/1", "a/2", "b/3", "sub/z", "A/4"}) {
    WriteFile(tree / name, name);
  }
  const RunResult run = RunBundra(tree.path(), {"x"});
  EXPECT_EQ(run.output, BundraBanner() +
                            "Adding A\\4...\r\nAdding a\\2...\r\nAdding B\\1...\r\n"
                            "Adding b\\3...\r\nAdding sub\\z...\r\nAdding _X...\r\n");
}

TEST(BundraScan, SkipsFoldersNamedGobAtAnyDepth) {
  TempFolder tree;
  WriteFile(tree / "a/b/c/GOB/deep.txt", "no");
  WriteFile(tree / "a/b/c/kept.txt", "yes");
  WriteFile(tree / "a/gOB/kept.txt", "yes");
  const RunResult run = RunBundra(tree.path(), {"x"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFile(tree / "GOB/X.GOB"),
            BuildArchive({{"a\\b\\c\\kept.txt", "yes"}, {"a\\gOB\\kept.txt", "yes"}}));
}

TEST(BundraScan, PacksReadOnlyFilesInReadOnlyFolders) {
  TempFolder tree;
  WriteFile(tree / "ro/A.TXT", "read-only");
  fs::permissions(tree / "ro/A.TXT", fs::perms::owner_read | fs::perms::group_read);
  fs::permissions(tree / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  const RunResult run = RunBundra(tree.path(), {"x"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, BundraBanner() + "Adding ro\\A.TXT...\r\n");
  EXPECT_EQ(ReadFile(tree / "GOB/X.GOB"), BuildArchive({{"ro\\A.TXT", "read-only"}}));
}

TEST(BundraScan, SkipsEveryFolderNamedGobButPacksOtherCases) {
  TempFolder tree;
  WriteFile(tree / "ART/GOB/hidden.txt", "no");
  WriteFile(tree / "gob/kept.txt", "yes");
  WriteFile(tree / "Gob/also.txt", "yes");
  WriteFile(tree / "GOB/OLD.GOB", "old archive");
  const RunResult run = RunBundra(tree.path(), {"x"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, BundraBanner() + "Adding Gob\\also.txt...\r\nAdding gob\\kept.txt...\r\n");
}

TEST(BundraScan, PacksHiddenFilesAndFilesNamedGobButNoTraceOfEmptyFolders) {
  TempFolder tree;
  WriteFile(tree / ".hidden", "dot");
  WriteFile(tree / "ART/GOB", "a file, not the folder");
  WriteFile(tree / "ART/.cfg/x", "in a hidden folder");
  fs::create_directories(tree / "empty");
  fs::create_directories(tree / "ART/deep/er/still");
  const RunResult run = RunBundra(tree.path(), {"x"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(
      run.output,
      BundraBanner() + "Adding .hidden...\r\nAdding ART\\.cfg\\x...\r\nAdding ART\\GOB...\r\n");
  EXPECT_EQ(ReadFile(tree / "GOB/X.GOB"), BuildArchive({{".hidden", "dot"},
                                                        {"ART\\.cfg\\x", "in a hidden folder"},
                                                        {"ART\\GOB", "a file, not the folder"}}));
}

void MakeSocket(const fs::path& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(fd);
}

TEST(BundraScan, FollowsLinksAndSkipsLoopsAndWhatIsNoFileWithALine) {
  // Links, FIFOs and sockets are Linux's; under Wine they are what Wine makes of them.
  if (TargetIsWindows()) GTEST_SKIP() << "links and special files are Linux-only";
  TempFolder tree;
  WriteFile(tree / "real/data.txt", "linked content");
  fs::create_symlink("real/data.txt", tree / "link.txt");
  fs::create_directory_symlink("real", tree / "linkdir");
  fs::create_directory_symlink("..", tree / "real/up");   // back to the top
  fs::create_directory_symlink(".", tree / "real/self");  // back to itself
  fs::create_symlink("nowhere", tree / "broken");
  fs::create_symlink("/dev/null", tree / "device");
  ASSERT_EQ(mkfifo((tree / "fifo").c_str(), 0644), 0);
  MakeSocket(tree / "sock");

  // A FIFO that were opened would wait for a writer for ever; the test's timeout catches that.
  const RunResult run = RunBundra(tree.path(), {"x"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, BundraBanner() +
                            "Skipping broken: not a regular file\r\n"
                            "Skipping device: not a regular file\r\n"
                            "Skipping fifo: not a regular file\r\n"
                            "Skipping linkdir\\self: a link back into the tree\r\n"
                            "Skipping linkdir\\up: a link back into the tree\r\n"
                            "Skipping real\\self: a link back into the tree\r\n"
                            "Skipping real\\up: a link back into the tree\r\n"
                            "Skipping sock: not a regular file\r\n"
                            "Adding link.txt...\r\n"
                            "Adding linkdir\\data.txt...\r\n"
                            "Adding real\\data.txt...\r\n");
  EXPECT_EQ(ReadFile(tree / "GOB/X.GOB"), BuildArchive({{"link.txt", "linked content"},
                                                        {"linkdir\\data.txt", "linked content"},
                                                        {"real\\data.txt", "linked content"}}));
}

TEST(BundraScan, LinkToAFolderOutsideTheTreeIsPacked) {
  TempFolder outside;
  WriteFile(outside / "shared/tex.bmp", "pixels");
  TempFolder tree;
  fs::create_directory_symlink(outside / "shared", tree / "shared");
  ASSERT_EQ(RunBundra(tree.path(), {"x"}).exitCode, 0);
  EXPECT_EQ(ReadFile(tree / "GOB/X.GOB"), BuildArchive({{"shared\\tex.bmp", "pixels"}}));
}

// Makes count empty files in the folder, named so that they list in creation order.
void MakeEmptyFiles(const fs::path& folder, int count) {
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%05d", i);
    std::ofstream created(folder / name);
  }
}

TEST(BundraScan, Packs8192FilesAndRefusesOneMoreWithoutWritingAnArchive) {
  TempFolder tree;
  MakeEmptyFiles(tree / "many", 8192);
  const RunResult run = RunBundra(tree.path(), {"x"});
  ASSERT_EQ(run.exitCode, 0);
  const std::string archive = ReadFile(tree / "GOB/X.GOB");
  ASSERT_EQ(archive.size(), 16u + 136u * 8192u);
  EXPECT_EQ(archive.substr(12, 4), Le32(8192));
  // Every entry of size 0 points at the end of the index.
  EXPECT_EQ(archive.substr(16 + 136 * 8191, 12), Le32(16 + 136 * 8192) + Le32(0) + "many");
  const std::string lastLine = "Adding many\\F08191...\r\n";
  EXPECT_EQ(run.output.substr(run.output.size() - lastLine.size()), lastLine);

  // One file more, anywhere in the tree: the earlier archive stays as it was.
  WriteFile(tree / "one-more", "");
  const RunResult refused = RunBundra(tree.path(), {"x"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.output, BundraBanner() + "Error: To many files (8192) in BUNDRA archive\r\n");
  EXPECT_EQ(ReadFile(tree / "GOB/X.GOB"), archive);
  EXPECT_EQ(FolderNames(tree / "GOB"), std::vector<std::string>{"X.GOB"});
}

// When the archive's folder exists only as "gob", or is reached through a
// link, it is still the archive's folder: an earlier archive in it is never packed.
TEST(BundraScan, NeverPacksTheArchiveFolderUnderAnotherName) {
  TempFolder lowerCase;
  WriteFile(lowerCase / "gob/OLD.GOB", "earlier archive");
  WriteFile(lowerCase / "a.txt", "a");
  RunResult run = RunBundra(lowerCase.path(), {"x"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output,
            BundraBanner() + "Skipping gob: the folder of the archive\r\nAdding a.txt...\r\n");
  EXPECT_EQ(ReadFile(lowerCase / "gob/X.GOB"), BuildArchive({{"a.txt", "a"}}));

  TempFolder linked;
  WriteFile(linked / "GOB/OLD.GOB", "earlier archive");
  WriteFile(linked / "sub/a.txt", "a");
  fs::create_directory_symlink("../GOB", linked / "sub/out");
  run = RunBundra(linked.path(), {"x"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(
      run.output,
      BundraBanner() + "Skipping sub\\out: the folder of the archive\r\nAdding sub\\a.txt...\r\n");
}

// The earlier archive reached by another name in the tree is never packed:
// each file listed is compared with it by identity, not by name or bytes.
TEST(BundraScan, NeverPacksTheEarlierArchiveThroughALink) {
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> make;  // beside a.txt and the earlier GOB/X.GOB
    bool symbolic;                              // a symbolic link: Linux alone
    std::string lines;                          // between the banner and "Adding a.txt..."
    std::vector<std::pair<std::string, std::string>> packed;
  };
  const std::string earlier = "earlier archive";
  const std::vector<Case> cases = {
      {"a symbolic link",
       [](const fs::path& tree) { fs::create_symlink("GOB/X.GOB", tree / "old.gob"); },
       true,
       "Skipping old.gob: the earlier archive\r\n",
       {{"a.txt", "a"}}},
      {"a hard link",
       [](const fs::path& tree) {
         fs::create_directory(tree / "sub");
         fs::create_hard_link(tree / "GOB/X.GOB", tree / "sub/copy.gob");
       },
       false,
       "Skipping sub\\copy.gob: the earlier archive\r\n",
       {{"a.txt", "a"}}},
      {"the target of the archive's link",
       [&earlier](const fs::path& tree) {
         fs::remove(tree / "GOB/X.GOB");
         WriteFile(tree / "data/x.gob", earlier);
         fs::create_symlink("../data/x.gob", tree / "GOB/X.GOB");
       },
       true,
       "Skipping data\\x.gob: the earlier archive\r\n",
       {{"a.txt", "a"}}},
      {"a copy, the same bytes in another file",
       [&earlier](const fs::path& tree) { WriteFile(tree / "copy.gob", earlier); },
       false,
       "",
       {{"a.txt", "a"}, {"copy.gob", earlier}}},
      {"a link to another archive",
       [](const fs::path& tree) {
         WriteFile(tree / "GOB/OTHER.GOB", "other");
         fs::create_symlink("GOB/OTHER.GOB", tree / "other.gob");
       },
       true,
       "",
       {{"a.txt", "a"}, {"other.gob", "other"}}},
  };
  for (const Case& c : cases) {
    if (c.symbolic && TargetIsWindows()) continue;
    TempFolder tree;
    WriteFile(tree / "a.txt", "a");
    WriteFile(tree / "GOB/X.GOB", earlier);
    c.make(tree.path());
    const RunResult run = RunBundra(tree.path(), {"x"});
    EXPECT_EQ(run.exitCode, 0) << c.what;
    std::string adding;
    for (const auto& [path, contents] : c.packed) adding += "Adding " + path + "...\r\n";
    EXPECT_EQ(run.output, BundraBanner() + c.lines + adding) << c.what;
    EXPECT_EQ(ReadFile(tree / "GOB/X.GOB"), BuildArchive(c.packed)) << c.what;
  }
}

}  // namespace

namespace {

// A folder whose names can be read but not looked up (mode 0644): its files
// cannot be had, so it counts as a folder that cannot be listed rather than
// one holding files that are no regular files. Run as any user, since root
// may look up names in any folder.
TEST(BundraScan, AFolderThatCanBeReadButNotEnteredCannotBeListed) {
  if (TargetIsWindows()) GTEST_SKIP() << "folder modes are Linux's";
  TempFolder tree;
  WriteFile(tree / "a.txt", "a");
  WriteFile(tree / "locked/b.txt", "b");
  WriteFile(tree / "GOB/X.GOB", "earlier");
  fs::permissions(tree / "locked", fs::perms(0644));
  const RunResult packed = RunBundra(tree.path(), {"x"}, {.withoutFileRights = true});
  const RunResult added = RunGob(tree.path(), {"add", "NEW.GOB", "."}, {.withoutFileRights = true});
  fs::permissions(tree / "locked", fs::perms(0755));
  EXPECT_EQ(packed.exitCode, 1);
  EXPECT_EQ(packed.output, BundraBanner() + "Skipping locked: the folder cannot be listed\r\n");
  EXPECT_EQ(ReadFile(tree / "GOB/X.GOB"), "earlier");
  EXPECT_EQ(added.exitCode, 1);
  EXPECT_NE(added.errors.find("locked: the folder cannot be listed"), std::string::npos)
      << added.errors;
  EXPECT_FALSE(fs::exists(tree / "NEW.GOB"));
}

}  // namespace
