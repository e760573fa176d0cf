/*
 * Handles and temporary paths are noted and dropped during a run; the destructor releases whatever
 * remains.
 */
#include "root.h"

#include <algorithm>

#include "primitives.h"

namespace gobtools {

Root::Root(std::string folder)
    : folder_(std::move(folder)), state_(primitives::MakeRootState(folder_)) {}

Root::~Root() {
  // The files first: an open file cannot be removed everywhere.
  for (const platform::Handle handle : openFiles_) primitives::ReleaseHandle(handle);
  // The path kept for removal on an interruption is cleared before the temporaries are removed
  // here.
  if (!temporaries_.empty()) primitives::SetRemovedOnInterruption("");
  for (const std::string& path : temporaries_) primitives::Remove(path);
}

void Root::HoldFile(platform::Handle handle) {
  openFiles_.push_back(handle);
}

void Root::LetGoFile(platform::Handle handle) {
  // Every entry equal to the handle is dropped, not only the first.
  std::erase(openFiles_, handle);
}

void Root::NoteTemporary(const std::string& path) {
  temporaries_.push_back(path);
}

void Root::ForgetTemporary(const std::string& path) {
  std::erase(temporaries_, path);
}

}  // namespace gobtools
