// Index entries fed to the tree a mount shows: whatever the names and
// fields, every node is found again by its own path in any letter case,
// no name is empty, ".", ".." or holds a "/", names in one folder differ
// ignoring case, and every entry extraction writes is found by its stored
// name.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "command_line.h"
#include "fuzz_support.h"
#include "gob.h"
#include "name_rules.h"
#include "path_parts.h"

using namespace gobtools;
using namespace gobtools_fuzz;

namespace {

std::string Flipped(const std::string& path) {
  std::string flipped = path;
  for (char& c : flipped) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return flipped;
}

void CheckFolder(const MountTree& tree, uint32_t at, const std::string& path, size_t& seen) {
  std::set<std::string> folded;
  const MountNode& folder = tree.Node(at);
  for (uint32_t index = folder.first; index < folder.first + folder.count; ++index) {
    ++seen;
    const MountNode& node = tree.Node(index);
    const std::string name(tree.NameOf(node));
    Check(!name.empty() && name != "." && name != "..");
    Check(name.find('/') == std::string::npos);
    Check(name.find('\\') == std::string::npos);
    Check(folded.insert(UpperAscii(name)).second);
    Check(tree.DataOf(node).size >= 0);
    const std::string below = path + "/" + name;
    Check(tree.Find(below) == &node);
    Check(tree.Find(Flipped(below)) == &node);
    if (node.folder()) CheckFolder(tree, index, below, seen);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Whole index entries, as many as an index holds.
  std::vector<TIndexEntry> entries;
  for (size_t at = 0; at + IndexEntrySize <= size && entries.size() < MaxEntries;
       at += IndexEntrySize) {
    IndexEntryBytes record{};
    std::copy_n(data + at, IndexEntrySize, record.begin());
    entries.push_back(DecodeIndexEntry(record));
  }
  const MountTree tree = MountTreeOf(entries, static_cast<int64_t>(size));
  size_t seen = 0;
  CheckFolder(tree, MountTree::Top, "", seen);
  // Every node is reachable, and the tree is bounded by the index.
  Check(seen + 1 == tree.NodeCount());
  // Every entry extraction writes is found by its stored name: each part
  // found, up to a file that an earlier entry left where this one needs a
  // folder (extraction fails this one there too).
  for (const TIndexEntry& entry : entries) {
    const std::string name = NameOf(entry);
    if (JudgeStoredName(name) != StoredName::File) continue;
    uint32_t at = MountTree::Top;
    for (const std::string& part : PathParts(name)) {
      if (!tree.Node(at).folder()) break;
      at = tree.Child(at, part);
      Check(at != MountTree::None);
    }
  }
  Check(tree.NodeCount() <= 1 + entries.size() * MaxNameLength);
  return 0;
}
