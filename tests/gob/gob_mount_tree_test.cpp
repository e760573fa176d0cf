// What a mounted archive shows, built from its index in-process, without
// FUSE: names decoded, letter case merged as extraction merges it, and
// nothing that extraction would skip.
#include <gtest/gtest.h>

#include <cstring>

#include "gob.h"
#include "gob_support.h"
#include "mount_tree.h"

using namespace gobtools;
using namespace gobtools_test;

namespace {

struct Stored {
  std::string name;
  int32_t offset = 100;
  int32_t size = 1;
};

constexpr int64_t ArchiveSize = 1000;

MountTree TreeOf(const std::vector<Stored>& stored) {
  std::vector<TIndexEntry> entries;
  for (const Stored& entry : stored) {
    TIndexEntry index;
    index.offset = entry.offset;
    index.size = entry.size;
    std::memcpy(index.name.data(), entry.name.data(), std::min<size_t>(entry.name.size(), 128));
    entries.push_back(index);
  }
  return MountTreeOf(entries, ArchiveSize);
}

// Every node below a folder, depth first: "path/" for a folder, "path
// offset+size" for a file, with " EIO" where its data lie outside.
void Describe(const MountTree& tree, uint32_t at, const std::string& path,
              std::vector<std::string>& out) {
  for (const uint32_t index : tree.Node(at).children) {
    const MountNode& node = tree.Node(index);
    const std::string below = path + node.name;
    if (node.folder) {
      out.push_back(below + "/");
      Describe(tree, index, below + "/", out);
    } else {
      out.push_back(below + " " + std::to_string(node.data.offset) + "+" +
                    std::to_string(node.data.size) + (node.data.inside ? "" : " EIO"));
    }
  }
}

std::vector<std::string> Shown(const std::vector<Stored>& stored) {
  std::vector<std::string> out;
  Describe(TreeOf(stored), MountTree::Top, "", out);
  return out;
}

struct TreeCase {
  const char* what;
  std::vector<Stored> stored;
  std::vector<std::string> shown;
};

TEST(GobMountTree, ShowsWhatExtractionLeavesIgnoringCase) {
  const std::vector<TreeCase> cases = {
      {"folders from both separators",
       {{"A\\B.TXT", 10, 4}, {"A/C.TXT", 20, 5}, {"D.TXT", 30, 6}},
       {"A/", "A/B.TXT 10+4", "A/C.TXT 20+5", "D.TXT 30+6"}},
      {"a later entry's data under the earlier spelling",
       {{"x.txt", 10, 4}, {"X.TXT", 20, 5}},
       {"x.txt 20+5"}},
      {"folders that differ in case merge under the first spelling",
       {{"3DO\\A.3DO", 10, 1}, {"3do\\B.3DO", 20, 2}, {"3Do\\sub\\C", 30, 3}},
       {"3DO/", "3DO/A.3DO 10+1", "3DO/B.3DO 20+2", "3DO/sub/", "3DO/sub/C 30+3"}},
      {"a folder wins over an earlier file, and shows its own spelling",
       {{"A", 10, 1}, {"a\\B", 20, 2}, {"A", 30, 3}},
       {"a/", "a/B 20+2"}},
      {"a folder wins over a later file", {{"A\\B", 20, 2}, {"a", 10, 1}}, {"A/", "A/B 20+2"}},
      {"names extraction skips are not shown",
       {{"", 10, 1},
        {"..\\UP", 10, 1},
        {"\\ROOT", 10, 1},
        {"/ROOT", 10, 1},
        {"C:DRIVE", 10, 1},
        {"A\\..\\B", 10, 1},
        {"A\\...\\B", 10, 1},
        {".", 10, 1},
        {"\\\\", 10, 1},
        {"KEPT", 10, 1}},
       {"KEPT 10+1"}},
      {"empty and dot parts name the folder itself",
       {{"A\\\\B", 10, 1}, {"A\\.\\C", 20, 2}, {"A\\", 30, 3}},
       {"A/", "A/B 10+1", "A/C 20+2"}},
      {"names decoded as gob shows them, the same text merged",
       {{"caf\xE9", 10, 1}, {"caf\xC3\xA9", 20, 2}, {"\x80\\\xC3\xBC", 30, 3}},
       {"caf\xC3\xA9 20+2", "\xE2\x82\xAC/", "\xE2\x82\xAC/\xC3\x83\xC2\xBC 30+3"}},
      // A size below 0 is data outside too, as gob test says.
      {"sizes below 0 shown as 0, data outside failing",
       {{"NEG", 10, -5}, {"PAST", 990, 20}, {"BEFORE", -1, 1}, {"END", 990, 10}},
       {"NEG 10+0 EIO", "PAST 990+20 EIO", "BEFORE -1+1 EIO", "END 990+10"}},
  };
  for (const TreeCase& c : cases) {
    EXPECT_EQ(Shown(c.stored), c.shown) << c.what;
  }
}

TEST(GobMountTree, FindsEveryPathInAnyLetterCase) {
  const MountTree tree = TreeOf({{"Sounds\\Boom.voc", 10, 4}, {"README.TXT", 20, 2}});
  const MountNode* top = tree.Find("/");
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->folder);
  for (const char* path : {"/Sounds/Boom.voc", "/SOUNDS/BOOM.VOC", "/sounds/boom.VOC"}) {
    const MountNode* found = tree.Find(path);
    ASSERT_NE(found, nullptr) << path;
    EXPECT_EQ(found->name, "Boom.voc");
    EXPECT_EQ(found->data.offset, 10);
  }
  ASSERT_NE(tree.Find("/sounds"), nullptr);
  EXPECT_TRUE(tree.Find("/sounds")->folder);
  for (const char* path : {"/SOUNDS/NONE", "/README.TXT/X", "/NONE/BOOM.VOC", "/Sound"}) {
    EXPECT_EQ(tree.Find(path), nullptr) << path;
  }
}

TEST(GobMountTree, FullIndexStaysBoundedByIt) {
  std::vector<Stored> stored;
  for (int i = 0; i < MaxEntries; ++i) {
    stored.push_back({"DIR" + std::to_string(i % 64) + "\\FILE" + std::to_string(i), 10, 1});
  }
  const MountTree tree = TreeOf(stored);
  EXPECT_EQ(tree.NodeCount(), 1u + 64u + static_cast<size_t>(MaxEntries));
  EXPECT_NE(tree.Find("/dir63/file8191"), nullptr);
}

}  // namespace
