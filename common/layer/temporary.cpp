// An archive written anew: the earlier one held open (and, for gob, locked)
// until the new one takes its place; the new one made without a name, or
// under a temporary name beside its target, and put in place only once it
// is complete and on the disk, so that a failed, interrupted or killed run
// leaves the earlier archive as it was.
#include <string>
#include <vector>

#include "checked_file.h"
#include "name_rules.h"
#include "primitives.h"
#include "run.h"

namespace gobtools {

namespace {

constexpr int MaxTemporaryAttempts = 1000;
// Rounds of opening the earlier archive while other programs keep putting
// new files in its place.
constexpr int MaxOpeningRounds = 100;
// Between two tries to lock an archive that another run holds, where the
// wait cannot be made in the lock itself.
constexpr int LockRetryMilliseconds = 20;
std::vector<std::string> temporaries;  // host paths not yet committed

// "~BUNDRA.N" beside the target: short, so that it fits wherever the
// target's own name fits.
std::string TemporaryName(const std::string& folder, int attempt) {
  return folder + "~BUNDRA." + std::to_string(attempt);
}

// The folder part of a host path, with its separator.
std::string FolderOf(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? "" : path.substr(0, separator + 1);
}

// Whether the target's name still leads to the earlier archive.
bool LeadsToEarlier(const TReplacement& replacement) {
  platform::Identity now;
  return primitives::IdentityAt(replacement.target, now) == 0 && now == replacement.identity;
}

void CloseUnchecked(TCheckedFile& file) {
  if (!file.open) return;
  file.open = false;
  opening::Forget(file.handle);
  primitives::ReleaseHandle(file.handle);
}

// Locks the earlier archive, waiting for a run that holds it (said once):
// false when the wait has to be made without the file, which the caller
// then closes and opens again after a pause.
bool LockEarlier(TReplacement& replacement, bool& saidWaiting, const Site& site) {
  const platform::Handle handle = replacement.earlier.handle;
  int32_t code = primitives::Lock(handle, false);
  if (code != platform::LockHeld) {
    Check(code, site);
    return true;
  }
  if (!saidWaiting && replacement.options.waiting != nullptr) replacement.options.waiting();
  saidWaiting = true;
  code = primitives::Lock(handle, true);
  if (code == platform::LockHeld) return false;
  Check(code, site);
  return true;
}

// The temporary's name, noted for removal before an interruption can
// come between the naming and the noting.
void NoteTemporary(TReplacement& replacement, const std::string& path) {
  temporaries.push_back(path);
  primitives::SetRemovedOnInterruption(path);
  replacement.temporaryPath = path;
}

void ForgetTemporary(TReplacement& replacement) {
  std::erase(temporaries, replacement.temporaryPath);
  primitives::SetRemovedOnInterruption("");
  replacement.temporaryPath.clear();
}

void CreateNamed(TReplacement& replacement, const Site& site) {
  for (int attempt = 1; attempt <= MaxTemporaryAttempts; ++attempt) {
    const std::string path = TemporaryName(replacement.folder, attempt);
    platform::OpenedFile opened;
    primitives::HoldInterruptions();
    const int32_t code = primitives::CreateExclusive("", path, opened);
    if (code == 0) NoteTemporary(replacement, path);
    primitives::ReleaseInterruptions();
    if (code == ErrorCode::AlreadyExists || code == ErrorCode::FileExists) continue;
    Check(code, site);
    opening::TakeOver(replacement.output, opened);
    return;
  }
  RaiseInOut(ErrorCode::GeneralFailure, site);
}

// Gives the unnamed new archive its temporary name beside the target.
void NameUnnamed(TReplacement& replacement, const Site& site) {
  for (int attempt = 1; attempt <= MaxTemporaryAttempts; ++attempt) {
    const std::string path = TemporaryName(replacement.folder, attempt);
    primitives::HoldInterruptions();
    const int32_t code = primitives::LinkUnnamed(replacement.output.handle, path);
    if (code == 0) NoteTemporary(replacement, path);
    primitives::ReleaseInterruptions();
    if (code == ErrorCode::AlreadyExists) continue;
    Check(code, site);
    return;
  }
  RaiseInOut(ErrorCode::GeneralFailure, site);
}

// The new archive, named, given up without taking any place.
void Discard(TReplacement& replacement) {
  primitives::Remove(replacement.temporaryPath);
  ForgetTemporary(replacement);
  CloseUnchecked(replacement.earlier);
}

}  // namespace

// Opened by its name, then (locking) locked, then checked to be what the
// name leads to still: a run that held the lock may have put a new archive
// in its place meanwhile, and then that one is opened instead.
void OpenEarlier(TReplacement& replacement, std::string_view name, const ReplaceOptions& options,
                 const Site& site) {
  const std::string used = opening::Begin(replacement.earlier, name);
  replacement.options = options;
  if (HasWildcard(used)) RaiseInOut(ErrorCode::InvalidName, site);
  const std::string& root = RootFolder();
  bool saidWaiting = false;
  for (int round = 0; round < MaxOpeningRounds; ++round) {
    platform::OpenedFile opened;
    std::string path;
    const int32_t code = primitives::OpenInPlace(root, used, options.reading, opened, path);
    if (code == ErrorCode::FileNotFound || code == ErrorCode::PathNotFound) {
      replacement.target = primitives::HostPath(root, used);
      replacement.folder = FolderOf(replacement.target);
      return;
    }
    Check(code, site);
    opening::TakeOver(replacement.earlier, opened);
    replacement.target = path;
    replacement.folder = FolderOf(path);
    Check(primitives::HandleIdentity(opened.handle, replacement.identity), site);
    if (options.locking && !LockEarlier(replacement, saidWaiting, site)) {
      // Waiting for another run, however long it takes, as a lock would.
      CloseUnchecked(replacement.earlier);
      primitives::Pause(LockRetryMilliseconds);
      --round;
      continue;
    }
    if (LeadsToEarlier(replacement)) {
      platform::KeptAttributes attributes;
      Check(primitives::AttributesOf(opened.handle, attributes), site);
      replacement.attributes = attributes;
      if (!options.reading && !options.locking) CloseUnchecked(replacement.earlier);
      return;
    }
    CloseUnchecked(replacement.earlier);
  }
  RaiseInOut(ErrorCode::AccessDenied, site);
}

void CreateReplacement(TReplacement& replacement, const Site& site) {
  opening::Begin(replacement.output, replacement.target);
  platform::OpenedFile opened;
  const int32_t code = primitives::CreateUnnamed(replacement.folder, opened);
  if (code == platform::NotSupported) {
    CreateNamed(replacement, site);
  } else {
    Check(code, site);
    opening::TakeOver(replacement.output, opened);
    replacement.unnamed = true;
  }
  // Before the first byte: a private archive never stands open to others.
  if (replacement.attributes) {
    Check(primitives::GiveAttributes(replacement.output.handle, *replacement.attributes), site);
  }
}

void BeginReplacement(TReplacement& replacement, std::string_view name,
                      const ReplaceOptions& options, const Site& site) {
  OpenEarlier(replacement, name, options, site);
  CreateReplacement(replacement, site);
}

// On the disk, then named, then closed, then put in place; then the folder
// on the disk, so that a power cut leaves the earlier archive or the new
// one whole, never an empty file under the name.
CommitOutcome CommitReplacement(TReplacement& replacement, const Site& site) {
  TCheckedFile& output = replacement.output;
  const platform::Handle handle = opening::HandleOf(output, site);
  Check(primitives::Sync(handle), site);
  if (replacement.unnamed) NameUnnamed(replacement, site);
  output.open = false;
  opening::Forget(handle);
  Check(primitives::Close(handle), site);
  const std::string& from = replacement.temporaryPath;
  if (replacement.earlier.open) {
    if (replacement.options.locking && !LeadsToEarlier(replacement)) {
      Discard(replacement);
      return CommitOutcome::Changed;
    }
    TCheckedFile& earlier = replacement.earlier;
    earlier.open = false;
    opening::Forget(earlier.handle);
    Check(primitives::Replace(from, replacement.target, earlier.handle), site);
  } else if (replacement.options.locking) {
    const int32_t code = primitives::RenameNew(from, replacement.target);
    if (code == ErrorCode::AlreadyExists) {
      Discard(replacement);
      return CommitOutcome::NameTaken;
    }
    Check(code, site);
  } else {
    Check(primitives::Rename(from, replacement.target), site);
  }
  ForgetTemporary(replacement);
  primitives::SyncFolder(replacement.folder);
  return CommitOutcome::Done;
}

void RemoveTemporaries() {
  primitives::SetRemovedOnInterruption("");
  for (const std::string& path : temporaries) primitives::Remove(path);
  temporaries.clear();
}

}  // namespace gobtools
