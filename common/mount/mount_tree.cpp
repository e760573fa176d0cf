#include "mount_tree.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <numeric>

#include "path_parts.h"

namespace gobtools {

namespace {

// The longest name a folder entry holds (NAME_MAX); a stored part is at
// most 128 bytes.
constexpr size_t LongestShownName = 255;

char Folded(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Names ordered ignoring ASCII letter case, byte by byte: <0, 0 or >0.
int CompareFolded(std::string_view a, std::string_view b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(Folded(a[i]));
    const auto y = static_cast<unsigned char>(Folded(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Paths ordered part by part ignoring case, a path before those below it.
bool PathBefore(const MountPath& a, const MountPath& b) {
  const size_t common = std::min(a.parts.size(), b.parts.size());
  for (size_t i = 0; i < common; ++i) {
    if (const int order = CompareFolded(a.parts[i].stored, b.parts[i].stored); order != 0) {
      return order < 0;
    }
  }
  return a.parts.size() < b.parts.size();
}

// One child of a folder being built: the paths (positions in the sorted
// order) that pass through it or end at it.
struct Group {
  size_t begin = 0;
  size_t end = 0;
  bool folder = false;
  const MountPart* spelling = nullptr;  // the first met
  std::string shown;
  MountedData data;  // a file's: the last met
};

// A folder whose children are still to be laid out: its node and the paths
// below it.
struct Pending {
  uint32_t node = 0;
  size_t begin = 0;
  size_t end = 0;
  size_t depth = 0;
};

}  // namespace

MountTree::MountTree() {
  nodes_.push_back(MountNode{});
}

MountTree MountTree::Built(const std::vector<MountPath>& paths, Decoder decode) {
  MountTree tree;
  tree.decode_ = decode;
  std::vector<size_t> order(paths.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Stable: within one name, index order decides the spelling and the data.
  std::stable_sort(order.begin(), order.end(),
                   [&paths](size_t a, size_t b) { return PathBefore(paths[a], paths[b]); });
  const auto partAt = [&](size_t position, size_t depth) -> const MountPart& {
    return paths[order[position]].parts[depth];
  };
  const auto lastDepth = [&](size_t position) { return paths[order[position]].parts.size() - 1; };

  // Breadth first, so that each folder's children are laid out side by side.
  std::deque<Pending> pending;
  size_t start = 0;
  while (start < order.size() && paths[order[start]].parts.empty()) ++start;
  pending.push_back({Top, start, order.size(), 0});
  while (!pending.empty()) {
    const Pending at = pending.front();
    pending.pop_front();
    std::vector<Group> groups;
    for (size_t begin = at.begin; begin < at.end;) {
      size_t end = begin + 1;
      while (end < at.end &&
             CompareFolded(partAt(end, at.depth).stored, partAt(begin, at.depth).stored) == 0) {
        ++end;
      }
      Group group;
      group.begin = begin;
      group.end = end;
      // Paths that end here sort before those going on below. The first
      // met decides, as on extraction: a file there leaves no way to the
      // paths below its name, a folder there no room for a file.
      size_t below = begin;
      while (below < end && lastDepth(below) == at.depth) ++below;
      const auto position = [&order](size_t p) {
        return order.begin() + static_cast<std::ptrdiff_t>(p);
      };
      const size_t firstMet = *std::min_element(position(begin), position(end));
      group.folder = paths[firstMet].parts.size() > at.depth + 1;
      group.spelling = &paths[firstMet].parts[at.depth];
      if (group.folder) {
        group.begin = below;
      } else {
        group.data = paths[*std::max_element(position(begin), position(below))].data;
      }
      groups.push_back(std::move(group));
      begin = end;
    }
    // A part shows decoded unless a part stored as that text is beside it.
    std::vector<std::string_view> storedAsText;
    for (const Group& group : groups) {
      if (group.spelling->decoded == group.spelling->stored) {
        storedAsText.push_back(group.spelling->stored);
      }
    }
    const auto textBefore = [](std::string_view a, std::string_view b) {
      return CompareFolded(a, b) < 0;
    };
    std::sort(storedAsText.begin(), storedAsText.end(), textBefore);
    for (Group& group : groups) {
      const MountPart& part = *group.spelling;
      const bool taken = part.decoded != part.stored &&
                         std::binary_search(storedAsText.begin(), storedAsText.end(),
                                            std::string_view(part.decoded), textBefore);
      // Decoding may triple a name's length, past what a folder entry holds.
      const bool tooLong = part.decoded.size() > LongestShownName;
      group.shown = taken || tooLong ? part.stored : part.decoded;
    }
    std::sort(groups.begin(), groups.end(), [&textBefore](const Group& a, const Group& b) {
      return textBefore(a.shown, b.shown);
    });
    tree.nodes_[at.node].first = static_cast<uint32_t>(tree.nodes_.size());
    tree.nodes_[at.node].count = static_cast<uint32_t>(groups.size());
    for (const Group& group : groups) {
      MountNode node;
      node.nameAt = static_cast<uint32_t>(tree.names_.size());
      node.nameLength = static_cast<uint16_t>(group.shown.size());
      tree.names_ += group.shown;
      if (group.folder) {
        pending.push_back(
            {static_cast<uint32_t>(tree.nodes_.size()), group.begin, group.end, at.depth + 1});
      } else {
        node.kind = group.data.readable ? MountKind::File : MountKind::Unreadable;
        node.first = static_cast<uint32_t>(group.data.offset);
        node.count = static_cast<uint32_t>(group.data.size);
      }
      tree.nodes_.push_back(node);
    }
  }
  tree.nodes_.shrink_to_fit();
  tree.names_.shrink_to_fit();
  return tree;
}

MountedData MountTree::DataOf(const MountNode& node) const {
  if (node.folder()) return {0, 0, false};
  return {static_cast<int64_t>(node.first), static_cast<int64_t>(node.count),
          node.kind == MountKind::File};
}

uint32_t MountTree::Search(const MountNode& folder, std::string_view name) const {
  const auto begin = nodes_.begin() + folder.first;
  const auto end = begin + folder.count;
  const auto found =
      std::lower_bound(begin, end, name, [this](const MountNode& node, std::string_view sought) {
        return CompareFolded(NameOf(node), sought) < 0;
      });
  if (found == end || CompareFolded(NameOf(*found), name) != 0) return None;
  return static_cast<uint32_t>(found - nodes_.begin());
}

uint32_t MountTree::Child(uint32_t folder, std::string_view name) const {
  const MountNode& node = nodes_[folder];
  if (!node.folder()) return None;
  if (const uint32_t found = Search(node, name); found != None) return found;
  // A stored spelling of a part shown decoded.
  if (decode_ == nullptr) return None;
  const std::string decoded = decode_(name);
  return decoded == name ? None : Search(node, decoded);
}

const MountNode* MountTree::Find(std::string_view path) const {
  uint32_t at = Top;
  const bool missing = AnyPart(path, "/", [this, &at](std::string_view part) {
    if (part.empty()) return false;
    at = Child(at, part);
    return at == None;
  });
  return missing ? nullptr : &nodes_[at];
}

}  // namespace gobtools
