// The temporary archive: written under a name of its own beside its target,
// and put in place only once complete, so that a failed or interrupted run
// leaves an earlier archive as it was.
#include <string>
#include <vector>

#include "checked_file.h"
#include "primitives.h"
#include "run.h"

namespace bundra {

namespace {

constexpr int MaxTemporaryAttempts = 1000;
std::vector<std::string> temporaries;  // host paths not yet committed

// "~BUNDRA.N" beside the target: short, so that it fits wherever the
// target's own name fits.
std::string TemporaryName(const std::string& target, int attempt) {
  const size_t separator = target.find_last_of("\\/");
  const std::string folder = separator == std::string::npos ? "" : target.substr(0, separator + 1);
  return folder + "~BUNDRA." + std::to_string(attempt);
}

}  // namespace

void CreateTemporary(TCheckedFile& file, std::string_view target, const Site& site) {
  const std::string used = opening::Begin(file, target);
  if (opening::HasWildcard(used)) RaiseInOut(ErrorCode::InvalidName, site);
  const std::string& root = RootFolder();
  Check(platform::RefusesWriting(root, used), site);
  for (int attempt = 1; attempt <= MaxTemporaryAttempts; ++attempt) {
    const std::string name = TemporaryName(used, attempt);
    platform::OpenedFile opened;
    // Held until the new file is noted for removal.
    platform::HoldInterruptions();
    const int32_t code = primitives::CreateExclusive(root, name, opened);
    if (code == 0) {
      const std::string path = platform::HostPath(root, name);
      temporaries.push_back(path);
      platform::SetRemovedOnInterruption(path);
      file.temporaryPath = path;
    }
    platform::ReleaseInterruptions();
    if (code == ErrorCode::AlreadyExists || code == ErrorCode::FileExists) continue;
    Check(code, site);
    opening::Adopt(file, opened);
    file.targetPath = platform::HostPath(root, used);
    return;
  }
  RaiseInOut(ErrorCode::GeneralFailure, site);
}

void CommitTemporary(TCheckedFile& file, const Site& site) {
  const platform::Handle handle = opening::HandleOf(file, site);
  file.open = false;
  opening::Forget(handle);
  Check(primitives::Close(handle), site);
  Check(primitives::Rename(file.temporaryPath, file.targetPath), site);
  std::erase(temporaries, file.temporaryPath);
  platform::SetRemovedOnInterruption("");
  file.temporaryPath.clear();
}

void RemoveTemporaries() {
  platform::SetRemovedOnInterruption("");
  for (const std::string& path : temporaries) platform::Remove(path);
  temporaries.clear();
}

}  // namespace bundra
