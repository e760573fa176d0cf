// A folder that names are resolved beneath, and all that a run holds there.
#pragma once

#include <string>
#include <vector>

#include "platform.h"

namespace gobtools {

// A folder that names are resolved beneath ("" for the current folder), as
// one value: the platform half's state for it (its descriptor, what was
// learnt of the folders beneath it), the files open beneath it, the folders
// whose listing is in progress, and the temporaries not yet put in place.
// RunGuarded makes the run's own (RunRoot); a program makes another for
// each other folder it works in, and may hold several at once. Its end
// releases what was left there, as the end of the process would: the files
// still open are closed, then the temporaries removed.
class Root {
 public:
  explicit Root(std::string folder = {});
  ~Root();
  Root(const Root&) = delete;
  Root& operator=(const Root&) = delete;

  const std::string& Folder() const { return folder_; }
  platform::RootState& State() { return *state_; }

  // A file opened beneath the root: closed at the root's end unless let go
  // of before (closed by the run itself).
  void HoldFile(platform::Handle handle);
  void LetGoFile(platform::Handle handle);

  // A temporary's host path: removed at the root's end unless forgotten
  // before (put in place, or removed, by the run itself).
  void NoteTemporary(const std::string& path);
  void ForgetTemporary(const std::string& path);

  // The folders whose listing is in progress: a folder met again inside one
  // of them leads back into the tree.
  std::vector<platform::Identity>& ListingsOpen() { return listingsOpen_; }

 private:
  std::string folder_;
  platform::RootStateOwner state_;
  std::vector<platform::Handle> openFiles_;
  std::vector<std::string> temporaries_;
  std::vector<platform::Identity> listingsOpen_;
};

// The run's own root: the folder the program was started in, made by
// RunGuarded for each run and released at its end. Within a run only.
Root& RunRoot();

}  // namespace gobtools
