// Folders: listing with an attribute filter, creation, and the questions the
// programs ask about names. These answer instead of failing. Names are
// relative to the root given, or to the run's own (RunRoot) where none is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "attributes.h"
#include "platform.h"
#include "root.h"

namespace gobtools {

struct SearchState;  // the listing in progress

struct TSearchRec {
  uint32_t attr = 0;
  int32_t size = 0;       // the low 32 bits of the size
  uint32_t sizeHigh = 0;  // the high 32 bits
  std::string name;
  uint32_t time = 0;
  uint32_t excludeAttr = 0;
  platform::Identity identity;  // a file's, where the listing tells it; all 0 where not
  std::unique_ptr<SearchState> listing;
  Root* root = nullptr;  // where the listing in progress is noted

  TSearchRec();
  ~TSearchRec();
  TSearchRec(const TSearchRec&) = delete;
  TSearchRec& operator=(const TSearchRec&) = delete;
};

// 0 when an entry was found, otherwise the system's error code.
int32_t SearchFirst(Root& root, std::string_view pattern, uint32_t attributes, TSearchRec& rec);
int32_t SearchFirst(std::string_view pattern, uint32_t attributes, TSearchRec& rec);
int32_t SearchNext(TSearchRec& rec);
void SearchClose(TSearchRec& rec);
// True when the folder was made; false when it existed or could not be made.
bool MakeFolder(Root& root, std::string_view name);
bool MakeFolder(std::string_view name);
// The same, with the outcome as a code: 0 when made, AlreadyExists when
// something of that name is there, otherwise the failure.
int32_t MakeFolderCode(Root& root, std::string_view name);
bool IsExistingFile(Root& root, std::string_view name);
bool IsExistingFile(std::string_view name);
// True when the name leads to an existing folder.
bool IsExistingFolder(Root& root, std::string_view name);
// True when both names lead to one existing folder, whatever the letter case
// or links on the way.
bool IsSameFolder(Root& root, std::string_view first, std::string_view second);
// The identity of the folder a name leads to; false when it leads to none.
bool FindFolderIdentity(Root& root, std::string_view name, platform::Identity& identity);
// True when a name leads to the folder of that identity.
bool IsFolderOf(Root& root, std::string_view name, const platform::Identity& identity);
// True when a file of that relative name, and the folders on its way, would
// be made below the root folder: false for an absolute name, a ".." part,
// or a link on the way (or at the end) that leads elsewhere.
bool WouldBeMadeBeneathRoot(Root& root, std::string_view name);
// The identity and size of the file a name leads to; false when it leads to none.
bool FindFileIdentity(Root& root, std::string_view name, platform::Identity& identity,
                      int64_t& size);
// True when a name leads to the file of that identity, whatever the name.
bool IsSameFile(Root& root, std::string_view name, const platform::Identity& identity);

}  // namespace gobtools
