// The tree a mounted archive shows: folders and files by name, each file
// the place of its bytes in the archive. Built once before the mount, then
// only read, by the mount's one thread. Names are compared ignoring ASCII
// letter case, as the programs compare stored names.
//
// A hostile index of 8192 names, each 64 folders deep, makes half a million
// nodes: so a node is 16 bytes, its name lies in one arena of names, and a
// folder's children are a range of nodes sorted by name, looked up by
// binary search, with no map per folder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gobtools {

// Where a file's bytes lie in the archive.
struct MountedData {
  int64_t offset = 0;
  int64_t size = 0;      // never negative
  bool readable = true;  // false: the entry's data cannot be read (below 0, beyond the end)
};

// One part of a stored path, and the text it is shown as where nothing
// else in its folder is shown so.
struct MountPart {
  std::string stored;
  std::string decoded;  // the same bytes where stored is valid UTF-8
};

// A file to show: its path's parts (none empty, ".", "/" or "..") and its data.
struct MountPath {
  std::vector<MountPart> parts;
  MountedData data;
};

enum class MountKind : uint8_t { Folder, File, Unreadable };

struct MountNode {
  uint32_t nameAt = 0;  // in the tree's arena of names
  uint16_t nameLength = 0;
  MountKind kind = MountKind::Folder;
  uint8_t unused = 0;
  // A folder's first child and count of children; a file's offset and size.
  uint32_t first = 0;
  uint32_t count = 0;

  bool folder() const { return kind == MountKind::Folder; }
};

class MountTree {
 public:
  static constexpr uint32_t Top = 0;
  static constexpr uint32_t None = UINT32_MAX;
  // Decodes one part of a name as it is typed, to find a stored spelling
  // that is shown decoded.
  using Decoder = std::string (*)(std::string_view part);

  MountTree();
  // The files of an index in its order. A name met again ignoring case
  // keeps its first spelling: a file takes the later data, folders merge.
  // Where a file and a folder meet under one name, the first met stays,
  // as extraction leaves it. A part is shown decoded unless another in its
  // folder is stored as that text: then it is shown as stored, so that
  // every file extraction writes stays reachable.
  static MountTree Built(const std::vector<MountPath>& paths, Decoder decode);

  // The child of a folder named so (shown or stored spelling, any letter
  // case), or None.
  uint32_t Child(uint32_t folder, std::string_view name) const;
  // The node a path names ("/" between parts), or none.
  const MountNode* Find(std::string_view path) const;
  const MountNode& Node(uint32_t index) const { return nodes_[index]; }
  std::string_view NameOf(const MountNode& node) const {
    return std::string_view(names_).substr(node.nameAt, node.nameLength);
  }
  MountedData DataOf(const MountNode& node) const;
  size_t NodeCount() const { return nodes_.size(); }

 private:
  uint32_t Search(const MountNode& folder, std::string_view name) const;

  std::vector<MountNode> nodes_;
  std::string names_;
  Decoder decode_ = nullptr;
};

}  // namespace gobtools
