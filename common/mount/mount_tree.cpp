#include "mount_tree.h"

#include "path_parts.h"

namespace gobtools {

std::string FoldedName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return folded;
}

namespace {

MountNode NewNode(const std::string& name, bool folder) {
  MountNode node;
  node.name = name;
  node.folder = folder;
  return node;
}

}  // namespace

MountTree::MountTree() {
  nodes_.push_back(NewNode("", true));
}

uint32_t MountTree::ChildOf(uint32_t folder, const std::string& name, bool asFolder) {
  std::string folded = FoldedName(name);
  if (const auto found = nodes_[folder].byFolded.find(folded);
      found != nodes_[folder].byFolded.end()) {
    MountNode& child = nodes_[found->second];
    // A file where a folder is needed gives way, and its spelling with it:
    // the file is not shown.
    if (asFolder && !child.folder) child = NewNode(name, true);
    return found->second;
  }
  const auto index = static_cast<uint32_t>(nodes_.size());
  nodes_.push_back(NewNode(name, asFolder));
  nodes_[folder].children.push_back(index);
  nodes_[folder].byFolded.emplace(std::move(folded), index);
  return index;
}

void MountTree::AddFile(const std::vector<std::string>& parts, const MountedData& data) {
  if (parts.empty()) return;
  uint32_t folder = Top;
  for (size_t i = 0; i + 1 < parts.size(); ++i) folder = ChildOf(folder, parts[i], true);
  MountNode& file = nodes_[ChildOf(folder, parts.back(), false)];
  if (!file.folder) file.data = data;  // a folder of that name wins
}

const MountNode* MountTree::Find(std::string_view path) const {
  uint32_t at = Top;
  const bool missing = AnyPart(path, "/", [this, &at](std::string_view part) {
    if (part.empty()) return false;
    const MountNode& node = nodes_[at];
    const auto found = node.byFolded.find(FoldedName(part));
    if (found == node.byFolded.end()) return true;
    at = found->second;
    return false;
  });
  return missing ? nullptr : &nodes_[at];
}

}  // namespace gobtools
