// An archive written anew: the earlier one held open (and, for gob, locked)
// until the new one takes its place; the new one made without a name, or
// under a temporary name beside its target, and put in place only once it
// is complete and on the disk, so that a failed, interrupted or killed run
// leaves the earlier archive as it was.
#include <array>
#include <string>
#include <vector>

#include "checked_file.h"
#include "name_rules.h"
#include "path_parts.h"
#include "primitives.h"
#include "program.h"
#include "run.h"

namespace gobtools {

namespace {

// Tries at a temporary's name: each a new draw, so only a real failure
// (or a folder full of another program's files) ends them.
constexpr int MaxTemporaryAttempts = 100;
// Rounds of opening the earlier archive while other programs keep putting
// new files in its place.
constexpr int MaxOpeningRounds = 100;
// Between two tries to lock an archive that another run holds, where the
// wait cannot be made in the lock itself.
constexpr int LockRetryMilliseconds = 20;
// "~BUNDRA." and six letters or digits drawn at random: short, so that it
// fits wherever the target's own name fits, one letter case, so that it is
// one name where letter case is ignored, and unforeseeable, so that no set
// of names taken beforehand blocks a run.
constexpr std::string_view TemporaryStem = "~BUNDRA.";
constexpr size_t TemporaryRandomLetters = 6;
constexpr std::string_view TemporaryLetters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// A name for a temporary file in a folder (a path, "" or ending in a
// separator); the creation of the file, which must not find one, checks it.
// The system's random bytes are asked for once per process: each name then
// mixes them with a count (splitmix64's steps), which no other program can
// foresee without them, at no system call per name.
std::string TemporaryName(std::string_view folder) {
  static uint64_t seed = 0;
  static uint64_t drawn = 0;
  if (drawn == 0) {
    std::array<uint8_t, sizeof seed> bytes{};
    primitives::RandomBytes(bytes.data(), bytes.size());
    for (const uint8_t byte : bytes) seed = seed << 8 | byte;
  }
  uint64_t mixed = seed + ++drawn * 0x9E3779B97F4A7C15u;
  mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9u;
  mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBu;
  mixed ^= mixed >> 31;
  std::string name(folder);
  name += TemporaryStem;
  for (size_t i = 0; i < TemporaryRandomLetters; ++i) {
    name += TemporaryLetters[mixed % TemporaryLetters.size()];
    mixed /= TemporaryLetters.size();
  }
  return name;
}

// The folder part of a host path, with its separator.
std::string FolderOf(const std::string& path) {
  const size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? "" : path.substr(0, separator + 1);
}

// Whether a host path leads to the earlier archive.
bool IsEarlierAt(const TReplacement& replacement, const std::string& path) {
  platform::Identity now;
  return primitives::IdentityAt(path, now) == 0 && now == replacement.identity;
}

// Whether the target's name still leads to the earlier archive.
bool LeadsToEarlier(const TReplacement& replacement) {
  return IsEarlierAt(replacement, replacement.target);
}

void CloseUnchecked(TCheckedFile& file) {
  if (!file.open) return;
  file.open = false;
  opening::Forget(file);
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

// A temporary's host path, noted for removal before an interruption can
// come between the naming and the noting.
void NoteTemporaryPath(Root& root, const std::string& path) {
  root.NoteTemporary(path);
  primitives::SetRemovedOnInterruption(path);
}

void NoteTemporary(TReplacement& replacement, const std::string& path) {
  NoteTemporaryPath(*replacement.root, path);
  replacement.temporaryPath = path;
}

void NoteWhole(TWholeFile& whole, std::string hostPath) {
  whole.removed = std::move(hostPath);
  NoteTemporaryPath(*whole.root, whole.removed);
}

// A temporary that is no longer one (given its name, or removed): not
// removed again at the root's end or on an interruption.
void ForgetTemporaryPath(Root& root, std::string& path) {
  root.ForgetTemporary(path);
  primitives::SetRemovedOnInterruption("");
  path.clear();
}

void ForgetTemporary(TReplacement& replacement) {
  ForgetTemporaryPath(*replacement.root, replacement.temporaryPath);
}

// The folder part of an entry's name, with its last separator; "" for none.
std::string_view FolderPartOf(std::string_view name, std::string_view separators) {
  const size_t last = name.find_last_of(separators);
  return last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
}

// One try at the entry's temporary: false when the name drawn is taken.
bool TryCreatingWhole(TWholeFile& whole, std::string_view separators, bool& outside,
                      const Site& site) {
  TPreparedFile prepared;
  primitives::HoldInterruptions();
  Root& root = *whole.root;
  outside = !PrepareEntryFile(root, prepared, whole.temporary, separators);
  const platform::PreparedFile::Kind kind = prepared.onDisk.kind;
  if (kind == platform::PreparedFile::Kind::Created) {
    NoteWhole(whole, primitives::PreparedHostPath(root.State(), prepared.onDisk));
  }
  primitives::ReleaseInterruptions();
  if (outside) return true;
  if (kind == platform::PreparedFile::Kind::Created) {
    CreatePrepared(whole.file, prepared, site);
    return true;
  }
  AbandonPrepared(prepared);
  CheckPrepared(prepared, site);
  // A half that makes the file only when it is written: made here, exclusively.
  if (kind != platform::PreparedFile::Kind::Deferred) return false;
  platform::OpenedFile opened;
  primitives::HoldInterruptions();
  const int32_t code = primitives::CreateExclusive(root.State(), whole.temporary, opened);
  if (code == 0) NoteWhole(whole, primitives::HostPath(root.State(), whole.temporary));
  primitives::ReleaseInterruptions();
  if (code == ErrorCode::AlreadyExists || code == ErrorCode::FileExists) return false;
  Check(code, site);
  opening::Begin(whole.file, whole.temporary);
  opening::TakeOver(root, whole.file, opened);
  return true;
}

// The temporary's path is a host path: resolved from the current folder.
void CreateNamed(TReplacement& replacement, const Site& site) {
  Root& root = *replacement.root;
  Root hostPaths;
  int32_t code = 0;
  for (int attempt = 1; attempt <= MaxTemporaryAttempts; ++attempt) {
    const std::string path = TemporaryName(replacement.folder);
    platform::OpenedFile opened;
    primitives::HoldInterruptions();
    code = primitives::CreateExclusive(hostPaths.State(), path, opened);
    if (code == 0) NoteTemporary(replacement, path);
    primitives::ReleaseInterruptions();
    if (code == ErrorCode::AlreadyExists || code == ErrorCode::FileExists) continue;
    Check(code, site);
    opening::TakeOver(root, replacement.output, opened);
    return;
  }
  RaiseInOut(code, site);
}

// Gives the unnamed new archive its temporary name beside the target.
void NameUnnamed(TReplacement& replacement, const Site& site) {
  int32_t code = 0;
  for (int attempt = 1; attempt <= MaxTemporaryAttempts; ++attempt) {
    const std::string path = TemporaryName(replacement.folder);
    primitives::HoldInterruptions();
    code = primitives::LinkUnnamed(replacement.root->State(), replacement.output.handle, path);
    if (code == 0) NoteTemporary(replacement, path);
    primitives::ReleaseInterruptions();
    if (code == ErrorCode::AlreadyExists) continue;
    Check(code, site);
    return;
  }
  RaiseInOut(code, site);
}

// The new archive, named, given up without taking any place.
void Discard(TReplacement& replacement) {
  primitives::Remove(replacement.temporaryPath);
  ForgetTemporary(replacement);
  CloseUnchecked(replacement.earlier);
}

// Puts the new archive, named, in the place of the earlier one, which this
// run holds locked. The two names are exchanged in one step and what came
// out is looked at: the earlier archive is removed; a file another program
// put in its place meanwhile is given its name back and kept. Where the
// name has gone, the new archive takes it only while it is free; where the
// file system exchanges no names, the name is checked just before the
// rename instead.
CommitOutcome PutInPlaceOfLocked(TReplacement& replacement, const Site& site) {
  const std::string& from = replacement.temporaryPath;
  TCheckedFile& earlier = replacement.earlier;
  // Until the file that came out is removed or back in its place, an
  // interruption would remove it under the temporary's name.
  primitives::HoldInterruptions();
  int32_t code = primitives::Exchange(replacement.root->State(), from, replacement.target);
  if (code == 0 && IsEarlierAt(replacement, from)) {
    primitives::Remove(from);
    ForgetTemporary(replacement);
    primitives::ReleaseInterruptions();
    CloseUnchecked(earlier);
    return CommitOutcome::Done;
  }
  if (code == 0) {
    code = primitives::Exchange(replacement.root->State(), from, replacement.target);
    if (code != 0) {
      // The other program's file keeps the temporary's name, never removed.
      ForgetTemporary(replacement);
      primitives::ReleaseInterruptions();
      CloseUnchecked(earlier);
      RaiseInOut(code, site);
    }
    primitives::ReleaseInterruptions();
    Discard(replacement);
    return CommitOutcome::Changed;
  }
  primitives::ReleaseInterruptions();
  if (code == ErrorCode::FileNotFound) {
    CloseUnchecked(earlier);
    code = primitives::RenameNew(replacement.root->State(), from, replacement.target);
    if (code == ErrorCode::AlreadyExists) {
      Discard(replacement);
      return CommitOutcome::Changed;
    }
    Check(code, site);
    return CommitOutcome::Done;
  }
  if (code != platform::NotSupported) Check(code, site);
  if (!LeadsToEarlier(replacement)) {
    Discard(replacement);
    return CommitOutcome::Changed;
  }
  earlier.open = false;
  opening::Forget(earlier);
  Check(primitives::Replace(replacement.root->State(), from, replacement.target, earlier.handle),
        site);
  return CommitOutcome::Done;
}

}  // namespace

// Opened by its name, then (locking) locked, then checked to be what the
// name leads to still: a run that held the lock may have put a new archive
// in its place meanwhile, and then that one is opened instead.
void OpenEarlier(Root& root, TReplacement& replacement, std::string_view name,
                 const ReplaceOptions& options, const Site& site) {
  const std::string used = opening::Begin(replacement.earlier, name);
  replacement.root = &root;
  replacement.options = options;
  if (HasWildcard(used)) RaiseInOut(ErrorCode::InvalidName, site);
  bool saidWaiting = false;
  for (int round = 0; round < MaxOpeningRounds; ++round) {
    platform::OpenedFile opened;
    std::string path;
    const int32_t code = primitives::OpenInPlace(root.State(), used, options.reading, opened, path);
    if (code == ErrorCode::FileNotFound || code == ErrorCode::PathNotFound) {
      replacement.target = primitives::HostPath(root.State(), used);
      // Created through the link, the archive would be written in place;
      // replaced, the link would be lost.
      if (primitives::IsDanglingLink(replacement.target)) {
        replacement.refusal = TReplacement::Refusal::DanglingLink;
        RaiseInOut(code, site);
      }
      replacement.folder = FolderOf(replacement.target);
      return;
    }
    Check(code, site);
    opening::TakeOver(root, replacement.earlier, opened);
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
  replacement.refusal = TReplacement::Refusal::KeptChanging;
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
    opening::TakeOver(*replacement.root, replacement.output, opened);
    replacement.unnamed = true;
  }
  // Before the first byte: a private archive never stands open to others.
  // A named temporary is made open to its owner alone, and given the
  // permissions of any new file only where there is no earlier archive.
  if (replacement.attributes) {
    Check(primitives::GiveAttributes(replacement.output.handle, *replacement.attributes), site);
  } else if (!replacement.unnamed) {
    Check(primitives::GiveUsualPermissions(replacement.output.handle), site);
  }
}

void BeginReplacement(Root& root, TReplacement& replacement, std::string_view name,
                      const ReplaceOptions& options, const Site& site) {
  OpenEarlier(root, replacement, name, options, site);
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
  opening::Forget(output);
  Check(primitives::Close(handle), site);
  const std::string& from = replacement.temporaryPath;
  if (replacement.earlier.open && replacement.options.locking) {
    const CommitOutcome outcome = PutInPlaceOfLocked(replacement, site);
    if (outcome != CommitOutcome::Done) return outcome;
  } else if (replacement.earlier.open) {
    TCheckedFile& earlier = replacement.earlier;
    earlier.open = false;
    opening::Forget(earlier);
    Check(primitives::Replace(replacement.root->State(), from, replacement.target, earlier.handle),
          site);
  } else if (replacement.options.locking) {
    const int32_t code = primitives::RenameNew(replacement.root->State(), from, replacement.target);
    if (code == ErrorCode::AlreadyExists) {
      Discard(replacement);
      return CommitOutcome::NameTaken;
    }
    Check(code, site);
  } else {
    Check(primitives::Rename(replacement.root->State(), from, replacement.target), site);
  }
  ForgetTemporary(replacement);
  primitives::SyncFolder(replacement.folder);
  return CommitOutcome::Done;
}

bool CreateWhole(Root& root, TWholeFile& whole, std::string_view name, std::string_view separators,
                 const Site& site) {
  whole = TWholeFile{};
  whole.root = &root;
  whole.name = std::string(name);
  const std::string_view folder = FolderPartOf(name, separators);
  for (int attempt = 1; attempt <= MaxTemporaryAttempts; ++attempt) {
    whole.temporary = TemporaryName(folder);
    bool outside = false;
    if (TryCreatingWhole(whole, separators, outside, site)) return !outside;
  }
  RaiseInOut(ErrorCode::AlreadyExists, site);
}

PlaceOutcome PlaceWhole(TWholeFile& whole, bool replace, const Site& site) {
  CloseChecked(whole.file, site);
  bool outside = false;
  const int32_t code =
      primitives::PutInPlace(whole.root->State(), whole.temporary, whole.name, replace, outside);
  if (code == 0 && !outside) {
    ForgetTemporaryPath(*whole.root, whole.removed);
    return PlaceOutcome::Placed;
  }
  AbandonWhole(whole);
  if (outside) return PlaceOutcome::Outside;
  if (code == ErrorCode::AlreadyExists && !replace) return PlaceOutcome::Kept;
  RaiseInOut(code, site);
}

void AbandonWhole(TWholeFile& whole) {
  CloseUnchecked(whole.file);
  if (whole.root == nullptr) return;  // nothing made
  if (!whole.removed.empty()) primitives::Remove(whole.removed);
  ForgetTemporaryPath(*whole.root, whole.removed);
}

}  // namespace gobtools
