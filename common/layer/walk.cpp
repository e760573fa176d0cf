/*
 * Walks a folder tree depth first and hands each entry to a TreeVisitor, entering a folder as soon
 * as its entry is listed. WalkTree and VisitFolder call each other: WalkTree lists one folder, and
 * VisitFolder filters a subfolder before recursing. The same file holds helpers the visitors use:
 * skip reasons in words, spotting a known archive under any name, a file's 64-bit size, and the
 * format's limits.
 */
#include "walk.h"

#include "archive_index.h"
#include "system.h"

namespace gobtools {

namespace {

// Checked in this order: the archives folder, "." and "..", link loops, the archive's folder under
// another name, then bad names. A folder failing any check is never entered.
void VisitFolder(Root& root, const std::string& path, const TSearchRec& rec, TreeVisitor& visitor) {
  // The folder that receives archives, and the folder and its parent.
  if (rec.name == ArchivesFolder || rec.name == "." || rec.name == "..") return;
  if ((rec.attr & faLinkLoop) != 0) return visitor.Skipped(path, Skip::LinkLoop);
  // The archive's folder under another name (letter case, a link).
  if (visitor.IsArchiveFolder(path)) return visitor.Skipped(path, Skip::ArchiveFolder);
  if (const NameProblem problem = ProblemInName(rec.name); problem != NameProblem::None) {
    return visitor.BadName(path, problem);
  }
  WalkTree(root, path, visitor);
}

}  // namespace

std::string_view SkipReason(Skip skip) {
  switch (skip) {
    case Skip::NotRegular:
      return "not a regular file";
    case Skip::LinkLoop:
      return "a link back into the tree";
    case Skip::EarlierArchive:
      return "the earlier archive";
    case Skip::ArchiveFolder:
      break;
  }
  // Skip::ArchiveFolder falls through to here.
  return "the folder of the archive";
}

std::optional<KnownFile> FindKnownFile(Root& root, const std::string& name) {
  KnownFile file;
  if (!FindFileIdentity(root, name, file.identity, file.size)) return std::nullopt;
  return file;
}

bool IsKnownFile(Root& root, const std::string& path, const TSearchRec& rec,
                 const KnownFile& file) {
  // An identity from the listing decides alone; otherwise a size mismatch rules the file out
  // before IsSameFile is asked.
  if (rec.identity != platform::Identity{}) return rec.identity == file.identity;
  if (FullSize(rec) != file.size) return false;
  return IsSameFile(root, path, file.identity);
}

void WalkTree(Root& root, const std::string& folder, TreeVisitor& visitor) {
  TSearchRec rec;
  int32_t result = SearchFirst(root, folder.empty() ? "*.*" : folder + "\\*.*", faAnyFile, rec);
  // FileNotFound and NoMoreFiles mean an empty listing rather than a failure.
  if (result != 0 && result != ErrorCode::FileNotFound && result != ErrorCode::NoMoreFiles) {
    visitor.Unlistable(folder, result);
  }
  // Each entry's path in one string, the folder's part kept.
  std::string path = folder.empty() ? folder : folder + "\\";
  const size_t nameStart = path.size();
  while (result == 0) {
    path.resize(nameStart);
    path += rec.name;
    if ((rec.attr & faNotRegular) != 0) {
      visitor.Skipped(path, Skip::NotRegular);
    } else if ((rec.attr & faDirectory) != 0) {
      VisitFolder(root, path, rec, visitor);
    } else {
      visitor.File(path, rec, ProblemInName(rec.name));
    }
    result = SearchNext(rec);
  }
  SearchClose(rec);
}

int64_t FullSize(const TSearchRec& rec) {
  // sizeHigh 1 and size 16 give 4294967312; the uint32_t cast keeps a negative low half from
  // sign-extending.
  return static_cast<int64_t>((uint64_t{rec.sizeHigh} << 32) | static_cast<uint32_t>(rec.size));
}

LimitsPassed LimitsPassedBy(const ArchiveTally& archive) {
  return {
      .entryCount = archive.entries > MaxEntries,
      .pathLength = archive.lastPath.size() > static_cast<size_t>(MaxNameLength),
      .fileSize = archive.lastSize > MaxFileSize,
      .archiveSize = LayoutSize(archive.entries, archive.dataTotal) > MaxArchiveSize,
  };
}

}  // namespace gobtools
