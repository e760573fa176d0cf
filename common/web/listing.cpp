// Folder listings on the volume, in the fixed order of a case-insensitive
// file system, with the attribute bits the programs know.
#include <cerrno>

#include "attributes.h"
#include "error_codes.h"
#include "listing_order.h"
#include "path_parts.h"
#include "web.h"
#include "wildcard.h"

namespace gobtools::web {

namespace {

// "*.*" and "*" match every name, with a dot or without, as on Windows.
bool MatchesMask(std::string_view mask, std::string_view name) {
  return mask == "*.*" || mask == "*" || MatchesWildcard(mask, name);
}

// An entry's attribute bits, size and time from what the volume told.
platform::FolderEntry Describe(std::string name, const WebStatus& status) {
  platform::FolderEntry entry{std::move(name), 0, 0, 0, {}};
  if (entry.name.front() == '.') entry.attributes |= faHidden;
  entry.time = static_cast<uint32_t>(status.time);
  switch (static_cast<VolumeKind>(static_cast<int>(status.kind))) {
    case VolumeKind::Folder:
      // No links on the volume: a folder never leads back into a listing.
      entry.attributes |= faDirectory;
      break;
    case VolumeKind::File:
      entry.attributes |= faArchive;
      if (status.readOnly != 0) entry.attributes |= faReadOnly;
      entry.size = static_cast<uint64_t>(status.size);
      entry.identity = IdentityOf(status);
      break;
    default:
      entry.attributes |= faNotRegular;
      break;
  }
  return entry;
}

}  // namespace

}  // namespace gobtools::web

namespace gobtools::platform {

using namespace web;

int32_t ListFolder(RootState& root, const std::string& pattern, const std::vector<Identity>&,
                   FolderListing& listing) {
  const size_t separator = pattern.find_last_of("\\/");
  std::string folder = root.folder;
  std::string_view mask = pattern;
  if (separator != std::string::npos) {
    folder = separator == 0 ? "/" : web::HostPath(root, pattern.substr(0, separator));
    mask.remove_prefix(separator + 1);
  }
  const Found found = Stat(folder);
  if (found.kind != VolumeKind::Folder) {
    if (found.kind != VolumeKind::Missing) return ErrorCode::PathNotFound;
    return IsError(found.error, ENOENT) ? ErrorCode::PathNotFound : CodeOf(found.error);
  }
  listing.folder = IdentityOf(found.status);
  size_t nameBytes = 0;
  const int count = web_list(folder.data(), folder.size(), &nameBytes);
  if (count < 0) return IsError(count, ENOTDIR) ? ErrorCode::PathNotFound : CodeOf(count);
  std::string names(nameBytes, '\0');
  std::vector<uint32_t> lengths(static_cast<size_t>(count));
  std::vector<WebStatus> statuses(static_cast<size_t>(count));
  web_take_listing(names.data(), lengths.data(), statuses.data());
  // The names read here choose the spellings of later lookups in the folder.
  // The folder itself and its parent, as every listing on a disk gives them.
  for (const char* own : {".", ".."}) {
    if (MatchesMask(mask, own)) listing.entries.push_back({own, faDirectory, 0, 0, {}});
  }
  FolderNames known;
  size_t at = 0;
  for (size_t i = 0; i < lengths.size(); ++i) {
    std::string name = names.substr(at, lengths[i]);
    at += lengths[i];
    known.Remember(name);
    if (MatchesMask(mask, name)) listing.entries.push_back(Describe(std::move(name), statuses[i]));
  }
  root.names.insert_or_assign(folder, std::move(known));
  SortAsListed(listing.entries, mask);
  return listing.entries.empty() ? ErrorCode::FileNotFound : 0;
}

}  // namespace gobtools::platform
