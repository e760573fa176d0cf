/*
 * Lists a folder by taking its whole listing from the platform at once, filtering it by attributes
 * and stepping through it in a SearchState the TSearchRec owns. While a search is open its
 * folder's identity sits in the root's ListingsOpen, which each later ListFolder call receives;
 * SearchClose, called by the next SearchFirst and by the destructor, takes it out again. The other
 * functions ask the platform's primitives about names and answer without raising.
 */
#include "listing.h"

#include <algorithm>
#include <vector>

#include "checked_file.h"
#include "failure.h"
#include "name_rules.h"
#include "primitives.h"

namespace gobtools {

// entries is the filtered listing, current the index Fill last copied, folder the identity noted
// in the root while the search is open.
struct SearchState {
  std::vector<platform::FolderEntry> entries;
  size_t current = 0;
  platform::Identity folder;
};

TSearchRec::TSearchRec() = default;
// Closing here takes the folder's note out of the root when a record goes away mid-search.
TSearchRec::~TSearchRec() {
  SearchClose(*this);
}

namespace {

void Fill(TSearchRec& rec) {
  const platform::FolderEntry& entry = rec.listing->entries[rec.listing->current];
  rec.attr = entry.attributes;
  // A 64-bit size splits in two: 5 GiB (0x140000000) gives sizeHigh 1 and size 0x40000000.
  rec.size = static_cast<int32_t>(static_cast<uint32_t>(entry.size));
  rec.sizeHigh = static_cast<uint32_t>(entry.size >> 32);
  rec.name = entry.name;
  rec.time = entry.time;
  rec.identity = entry.identity;
}

std::string Used(std::string_view name) {
  // Longer names are cut to MaxPathLength characters, not refused.
  return std::string(name.substr(0, MaxPathLength));
}

}  // namespace

int32_t SearchFirst(Root& root, std::string_view pattern, uint32_t attributes, TSearchRec& rec) {
  // A reused record would otherwise leave its previous folder noted as open.
  SearchClose(rec);
  // The read-only and archive bits never exclude.
  rec.excludeAttr = ~attributes & (faHidden | faSysFile | faVolumeId | faDirectory);
  platform::FolderListing listing;
  std::vector<platform::Identity>& listingsOpen = root.ListingsOpen();
  const int32_t code =
      primitives::ListFolder(root.State(), std::string(pattern), listingsOpen, listing);
  if (code != 0) return code;
  // An entry goes when it carries any excluded bit: asking for faDirectory alone keeps folders but
  // drops hidden, system and volume entries.
  std::erase_if(listing.entries, [&rec](const platform::FolderEntry& entry) {
    return (entry.attributes & rec.excludeAttr) != 0;
  });
  if (listing.entries.empty()) return ErrorCode::FileNotFound;
  // Noted only once entries were found, so a failed SearchFirst leaves the root unchanged and rec
  // closed.
  listingsOpen.push_back(listing.folder);
  rec.root = &root;
  // Braces: clang 14 cannot build an aggregate from parentheses.
  rec.listing =
      std::make_unique<SearchState>(SearchState{std::move(listing.entries), 0, listing.folder});
  Fill(rec);
  return 0;
}

int32_t SearchFirst(std::string_view pattern, uint32_t attributes, TSearchRec& rec) {
  return SearchFirst(RunRoot(), pattern, attributes, rec);
}

int32_t SearchNext(TSearchRec& rec) {
  if (!rec.listing) return ErrorCode::InvalidHandle;
  // At the last entry the record stays on it and keeps its note until SearchClose.
  if (rec.listing->current + 1 >= rec.listing->entries.size()) return ErrorCode::NoMoreFiles;
  ++rec.listing->current;
  Fill(rec);
  return 0;
}

void SearchClose(TSearchRec& rec) {
  if (!rec.listing) return;
  std::vector<platform::Identity>& listingsOpen = rec.root->ListingsOpen();
  // Only the first matching identity goes, so two open searches of one folder each take out their
  // own note.
  const auto it = std::find(listingsOpen.begin(), listingsOpen.end(), rec.listing->folder);
  if (it != listingsOpen.end()) listingsOpen.erase(it);
  rec.listing.reset();
  rec.root = nullptr;
}

bool MakeFolder(Root& root, std::string_view name) {
  return MakeFolderCode(root, name) == 0;
}

bool MakeFolder(std::string_view name) {
  return MakeFolder(RunRoot(), name);
}

int32_t MakeFolderCode(Root& root, std::string_view name) {
  if (name.empty() || HasWildcard(name)) return ErrorCode::InvalidName;
  return primitives::MakeFolder(root.State(), Used(name));
}

bool IsExistingFile(Root& root, std::string_view name) {
  if (name.empty()) return false;
  const std::string used = Used(name);
  if (!HasWildcard(used)) return primitives::FileKind(root.State(), used) == 0;
  // A pattern: true when the first entry it matches is a file.
  platform::FolderListing listing;
  // The pattern lists with no open folders passed and no attribute filter, so a hidden file can
  // answer true.
  if (primitives::ListFolder(root.State(), used, {}, listing) != 0 || listing.entries.empty()) {
    return false;
  }
  return (listing.entries.front().attributes & faDirectory) == 0;
}

bool IsExistingFile(std::string_view name) {
  return IsExistingFile(RunRoot(), name);
}

bool IsExistingFolder(Root& root, std::string_view name) {
  platform::Identity identity;
  return FindFolderIdentity(root, name, identity);
}

bool IsSameFolder(Root& root, std::string_view first, std::string_view second) {
  platform::Identity a;
  platform::Identity b;
  // Both names must resolve; a missing one makes the answer false.
  return primitives::FolderIdentity(root.State(), std::string(first), a) == 0 &&
         primitives::FolderIdentity(root.State(), std::string(second), b) == 0 && a == b;
}

bool FindFolderIdentity(Root& root, std::string_view name, platform::Identity& identity) {
  return primitives::FolderIdentity(root.State(), Used(name), identity) == 0;
}

bool IsFolderOf(Root& root, std::string_view name, const platform::Identity& identity) {
  platform::Identity found;
  return FindFolderIdentity(root, name, found) && found == identity;
}

bool FindFileIdentity(Root& root, std::string_view name, platform::Identity& identity,
                      int64_t& size) {
  return primitives::FileIdentity(root.State(), std::string(name), identity, size) == 0;
}

bool IsSameFile(Root& root, std::string_view name, const platform::Identity& identity) {
  platform::Identity found;
  int64_t size = 0;
  return FindFileIdentity(root, name, found, size) && found == identity;
}

bool WouldBeMadeBeneathRoot(Root& root, std::string_view name) {
  if (name.empty()) return true;  // names no file
  return primitives::IsBelowRoot(root.State(), Used(name));
}

}  // namespace gobtools
