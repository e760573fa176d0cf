// The tree a mounted archive shows: folders and files by name, each file
// the place of its bytes in the archive. Built once before the mount, then
// only read, by the mount's one thread. Names are compared ignoring ASCII
// letter case, as the programs compare stored names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace gobtools {

// Where a file's bytes lie in the archive.
struct MountedData {
  int64_t offset = 0;
  int64_t size = 0;    // never negative
  bool inside = true;  // false: the bytes lie beyond the archive, and reading them fails
};

struct MountNode {
  std::string name;  // as shown: the first spelling met; "" for the top folder
  bool folder = false;
  MountedData data;                                    // a file's
  std::vector<uint32_t> children;                      // a folder's, in the order they were met
  std::unordered_map<std::string, uint32_t> byFolded;  // a folder's children by folded name
};

class MountTree {
 public:
  static constexpr uint32_t Top = 0;

  MountTree();
  // A file at the end of a path of parts (none empty, ".", "/" or ".."),
  // with the folders on its way. A name met again ignoring case keeps its
  // first spelling: a file takes the later data, folders merge. Where a
  // file and a folder meet under one name, in either order, the folder wins.
  void AddFile(const std::vector<std::string>& parts, const MountedData& data);
  // The node a path names ("/" between parts, any letter case), or none.
  const MountNode* Find(std::string_view path) const;
  const MountNode& Node(uint32_t index) const { return nodes_[index]; }
  size_t NodeCount() const { return nodes_.size(); }

 private:
  // The child of that name in a folder, made when missing, as a folder or a file.
  uint32_t ChildOf(uint32_t folder, const std::string& name, bool asFolder);

  std::vector<MountNode> nodes_;
};

// A name as MountTree compares it: ASCII letters upper-cased.
std::string FoldedName(std::string_view name);

}  // namespace gobtools
