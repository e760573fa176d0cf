// What a mounted archive shows, built from its index in-process, without
// FUSE: names decoded, letter case merged as extraction merges it, and
// nothing that extraction would skip.
#include <gtest/gtest.h>
#include <malloc.h>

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
// offset+size" for a file, or "path EIO" where its data cannot be read.
void Describe(const MountTree& tree, uint32_t at, const std::string& path,
              std::vector<std::string>& out) {
  const MountNode& folder = tree.Node(at);
  for (uint32_t index = folder.first; index < folder.first + folder.count; ++index) {
    const MountNode& node = tree.Node(index);
    const std::string below = path + std::string(tree.NameOf(node));
    const MountedData data = tree.DataOf(node);
    if (node.folder()) {
      out.push_back(below + "/");
      Describe(tree, index, below + "/", out);
    } else if (!data.readable) {
      out.push_back(below + " EIO");
    } else {
      out.push_back(below + " " + std::to_string(data.offset) + "+" + std::to_string(data.size));
    }
  }
}

std::vector<std::string> Shown(const std::vector<Stored>& stored) {
  std::vector<std::string> out;
  Describe(TreeOf(stored), MountTree::Top, "", out);
  return out;
}

std::string Repeated(const std::string& text, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += text;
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
      // Extraction writes the first of a file and a folder of one name, and
      // fails the other.
      {"a file before a folder of its name stays, with the later file's data",
       {{"A", 10, 1}, {"a\\B", 20, 2}, {"A", 30, 3}},
       {"A 30+3"}},
      {"a folder before a file of its name stays",
       {{"A\\B", 20, 2}, {"a", 10, 1}, {"a\\C", 30, 3}},
       {"A/", "A/B 20+2", "A/C 30+3"}},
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
      // Part by part: a UTF-8 part as stored; a Windows-1252 part decoded,
      // unless a name stored as that text is beside it: then as stored.
      {"names decoded part by part, none merged by decoding",
       {{"caf\xE9", 10, 1}, {"caf\xC3\xA9", 20, 2}, {"\x80\\\xC3\xBC", 30, 3}},
       {"caf\xC3\xA9 20+2", "caf\xE9 10+1", "\xE2\x82\xAC/", "\xE2\x82\xAC/\xC3\xBC 30+3"}},
      {"a name stored as that text keeps it, in any letter case",
       {{"CAF\xC3\xA9\\a", 10, 1}, {"caf\xE9\\b", 20, 2}, {"na\xC3\xAFve\\caf\xE9", 30, 3}},
       {"CAF\xC3\xA9/", "CAF\xC3\xA9/a 10+1", "caf\xE9/", "caf\xE9/b 20+2", "na\xC3\xAFve/",
        "na\xC3\xAFve/caf\xC3\xA9 30+3"}},
      {"a name too long for a folder entry once decoded shown as stored",
       {{std::string(128, '\xE9'), 10, 1}, {std::string(85, '\xE9'), 20, 2}},
       {Repeated("\xC3\xA9", 85) + " 20+2", std::string(128, '\xE9') + " 10+1"}},
      // A size below 0 cannot be read, as extraction refuses it.
      {"data that cannot be read fail",
       {{"NEG", 10, -5}, {"PAST", 990, 20}, {"BEFORE", -1, 1}, {"END", 990, 10}},
       {"BEFORE EIO", "END 990+10", "NEG EIO", "PAST EIO"}},
  };
  for (const TreeCase& c : cases) {
    EXPECT_EQ(Shown(c.stored), c.shown) << c.what;
  }
}

TEST(GobMountTree, FindsEveryPathInAnyLetterCase) {
  const MountTree tree = TreeOf({{"Sounds\\Boom.voc", 10, 4}, {"README.TXT", 20, 2}});
  const MountNode* top = tree.Find("/");
  ASSERT_NE(top, nullptr);
  EXPECT_TRUE(top->folder());
  for (const char* path : {"/Sounds/Boom.voc", "/SOUNDS/BOOM.VOC", "/sounds/boom.VOC"}) {
    const MountNode* found = tree.Find(path);
    ASSERT_NE(found, nullptr) << path;
    EXPECT_EQ(tree.NameOf(*found), "Boom.voc");
    EXPECT_EQ(tree.DataOf(*found).offset, 10);
  }
  ASSERT_NE(tree.Find("/sounds"), nullptr);
  EXPECT_TRUE(tree.Find("/sounds")->folder());
  for (const char* path : {"/SOUNDS/NONE", "/README.TXT/X", "/NONE/BOOM.VOC", "/Sound"}) {
    EXPECT_EQ(tree.Find(path), nullptr) << path;
  }
}

// A name from gob list --null finds its entry, as the text shown does.
TEST(GobMountTree, FindsWindows1252NamesByTheirStoredBytes) {
  const MountTree tree = TreeOf({{"caf\xE9\\na\xEFve", 10, 4}, {"caf\xC3\xA9", 20, 2}});
  const std::vector<std::pair<const char*, int64_t>> found = {
      {"/caf\xE9/na\xEFve", 10},
      {"/CAF\xE9/NA\xEFVE", 10},
      {"/caf\xE9/na\xC3\xAFve", 10},
      {"/caf\xC3\xA9", 20},
  };
  for (const auto& [path, offset] : found) {
    const MountNode* node = tree.Find(path);
    ASSERT_NE(node, nullptr) << HexBytes(path);
    EXPECT_EQ(tree.DataOf(*node).offset, offset) << HexBytes(path);
  }
  EXPECT_EQ(tree.Find("/caf\xE9/na\xEF"), nullptr);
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

// A small hostile index: 8192 names, each 64 parts deep, none sharing a
// folder below their third part, make half a million nodes. The tree holds
// them in a few bytes each (what the allocator says it handed out and has
// not had back), so that the mount stays small.
TEST(GobMountTree, DeepHostileIndexHoldsFewBytesPerNode) {
  if (UnderAddressSanitizer()) GTEST_SKIP() << "the allocator's figures are the sanitizer's";
  constexpr size_t MostBytesPerNode = 32;
  constexpr int Depth = 64;
  const std::string alphabet =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!#$%&'()+,-;=@[]^_`{}~\xA0\xA1\xA2\xA3\xA4\xA5";
  ASSERT_EQ(alphabet.size(), 64u);
  std::vector<TIndexEntry> entries(MaxEntries);
  for (int i = 0; i < MaxEntries; ++i) {
    std::string name = {alphabet[i >> 7], '\\', alphabet[(i >> 1) & 63], '\\', alphabet[i & 1]};
    for (int part = 3; part < Depth; ++part) name += "\\x";
    std::memcpy(entries[i].name.data(), name.data(), name.size());
  }
  // Large blocks are mapped apart from the heap: both count.
  const auto inUse = [] { return mallinfo2().uordblks + mallinfo2().hblkhd; };
  const size_t before = inUse();
  const MountTree tree = MountTreeOf(entries, ArchiveSize);
  const size_t held = inUse() - before;
  EXPECT_EQ(tree.NodeCount(), 1u + 64u + 4096u + 8192u * (Depth - 2));
  EXPECT_LE(held, MostBytesPerNode * tree.NodeCount()) << held / tree.NodeCount() << " per node";
}

}  // namespace
