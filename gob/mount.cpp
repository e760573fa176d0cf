#include <algorithm>

#include "gob.h"
#include "mount_service.h"
#include "name_rules.h"
#include "path_parts.h"
#include "system.h"

namespace gobtools {

MountTree MountTreeOf(const std::vector<TIndexEntry>& entries, int64_t fileSize) {
  std::vector<MountPath> paths;
  for (const TIndexEntry& entry : entries) {
    const std::string name = NameOf(entry);
    // What extraction skips is not shown either.
    if (JudgeStoredName(name) != StoredName::File) continue;
    MountPath path;
    // Decoded part by part, as gob shows names; decoding makes no separator.
    for (std::string& part : PathParts(name)) {
      std::string decoded = DecodedPart(part);
      path.parts.push_back({std::move(part), std::move(decoded)});
    }
    // Data that cannot be read answer EIO, as extraction refuses them.
    path.data = {entry.offset, std::max(entry.size, 0), DataInside(entry, fileSize)};
    paths.push_back(std::move(path));
  }
  return MountTree::Built(paths, DecodedPart);
}

void MountArchive(const GobOptions& options) {
  if (!MountBuilt()) {
    Diagnose("this build has no FUSE: gob mount is not available");
    EndRun(ExitUnusable);
  }
  TCheckedFile archive;
  const TArchiveIndex index = ReadWholeIndex(archive);
  const MountTree tree = MountTreeOf(index.entries, index.fileSize);
  MountRequest request;
  request.archive = archive.handle;
  request.folder = options.names.front();
  request.foreground = options.foreground;
  request.allowOther = options.allowOther;
  // The archive stays open while mounted: replaced or removed, it is still
  // what the mount shows.
  if (const std::string failure = ServeMount(request, tree); !failure.empty()) {
    Diagnose(Shown(failure));
    EndRun(ExitUnusable);
  }
}

void UnmountFolder(const GobOptions& options) {
  // The command's one word, the folder, stands where an archive's would.
  if (const std::string failure = Unmount(options.archive); !failure.empty()) {
    Diagnose(Shown(failure));
    EndRun(ExitUnusable);
  }
}

}  // namespace gobtools
