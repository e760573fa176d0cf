// The walk of a folder tree that bundra packs and gob add takes: depth
// first, in the order each listing gives, a folder entered when its entry is
// met. What the walk meets goes to a visitor, which keeps its program's
// wording and order of checks; the limits of the format are judged once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gob_format.h"
#include "listing.h"
#include "name_rules.h"

namespace gobtools {

// The folder that receives archives: passed over at any depth.
constexpr std::string_view ArchivesFolder = "GOB";

// Why an entry of the tree is passed over.
enum class Skip { NotRegular, LinkLoop, ArchiveFolder, EarlierArchive };
// Its reason in words: "not a regular file", "a link back into the tree",
// "the folder of the archive", "the earlier archive".
std::string_view SkipReason(Skip skip);

// An archive that the walk may meet under another name (a link to it).
struct KnownFile {
  platform::Identity identity;
  int64_t size = 0;  // only files of this size can be it
};
// The file a name leads to, links followed, by its identity and size (no
// listing, which would fail as a folder's does); none when there is none.
std::optional<KnownFile> FindKnownFile(Root& root, const std::string& name);
// Whether a file listed is that one, whatever name reached it. Where the
// listing tells no identity (Win32), the file is asked, when its size could
// be that one's.
bool IsKnownFile(Root& root, const std::string& path, const TSearchRec& rec, const KnownFile& file);

class TreeVisitor {
 public:
  virtual ~TreeVisitor() = default;
  // A folder ("" for the top) whose listing failed with that error code.
  virtual void Unlistable(const std::string& folder, int32_t code) = 0;
  virtual void Skipped(const std::string& path, Skip why) = 0;
  // Whether a folder is the archive's, whatever name reaches it.
  virtual bool IsArchiveFolder(const std::string& path) = 0;
  // A folder whose name the format cannot hold: it is not entered.
  virtual void BadName(const std::string& path, NameProblem problem) = 0;
  // A file, and what its name holds that the format cannot, for the
  // visitor to judge in its own order.
  virtual void File(const std::string& path, const TSearchRec& rec, NameProblem problem) = 0;
};

// Walks the tree below folder ("" for the root itself), "\" between the
// parts of the paths reported.
void WalkTree(Root& root, const std::string& folder, TreeVisitor& visitor);

// The whole size of a file listed.
int64_t FullSize(const TSearchRec& rec);

// A file's size and an archive's: the format's sizes and offsets are
// signed 32-bit fields.
constexpr int64_t MaxFileSize = INT32_MAX;

// An archive to be written: its entry count and data bytes, and the last
// file counted in them (none when the whole is judged).
struct ArchiveTally {
  int64_t entries = 0;
  int64_t dataTotal = 0;
  std::string_view lastPath{};
  int64_t lastSize = 0;
};
// The limits of the format an archive passes, all found at once, so that
// each program reports them in its own order and words.
struct LimitsPassed {
  bool entryCount = false;   // more than MaxEntries entries
  bool pathLength = false;   // a path longer than MaxNameLength
  bool fileSize = false;     // a file of more than MaxFileSize bytes (2 GiB or more)
  bool archiveSize = false;  // more than MaxArchiveSize bytes
};
LimitsPassed LimitsPassedBy(const ArchiveTally& archive);

}  // namespace gobtools
