// The names of one folder as a half learns them, every spelling kept, for
// a half whose system tells letter case apart: a name that exists as
// written is used as written, and only a missing one takes a variant that
// differs in ASCII letter case, the first in listing order.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace gobtools {

struct FolderNames {
  // By upper-cased form, the variant a case-insensitive listing shows first.
  std::unordered_map<std::string, std::string> byUpper;
  // The other spellings of names that have several; few folders have any.
  std::unordered_set<std::string> otherSpellings;
  void Remember(const std::string& name);
  // A name gone: the next spelling in listing order, if any, takes its place.
  void Forget(const std::string& name);
  // The spelling on disk of a name: itself when it exists as written,
  // otherwise the first variant that differs only in ASCII letter case.
  const std::string* Find(std::string_view name) const;
};

}  // namespace gobtools
