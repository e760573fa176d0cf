// Replacing a file on the volume: the earlier file held open, the new one
// made under a temporary name beside it and renamed into its place once
// complete. What a browser lacks has a stated answer here, each below.
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "error_codes.h"
#include "web.h"

namespace gobtools::platform {

using namespace web;

int32_t OpenInPlace(RootState& root, const std::string& name, bool, OpenedFile& file,
                    std::string& path) {
  path = web::HostPath(root, name);
  const Found found = Stat(path);
  if (found.kind == VolumeKind::Missing) return OpeningCode(found.error, path);
  // Only a file is an archive; a read-only one is refused, as Windows refuses it.
  if (found.kind != VolumeKind::File || found.status.readOnly != 0) return ErrorCode::AccessDenied;
  const int handle = web_open(path.data(), path.size(), static_cast<int>(Opening::Update));
  if (handle < 0) return OpeningCode(handle, path);
  WebStatus status{};
  const int answer = web_handle_status(handle, &status);
  if (answer < 0) {
    web_close(handle);
    return CodeOf(answer);
  }
  // Held open to be replaced, not to be shared: the run's other openings of
  // it read it.
  file = {handle, true, static_cast<int64_t>(status.size)};
  return 0;
}

int32_t HandleIdentity(Handle handle, Identity& identity) {
  WebStatus status{};
  const int answer = web_handle_status(static_cast<int>(handle), &status);
  if (answer < 0) return CodeOf(answer);
  identity = IdentityOf(status);
  return 0;
}

int32_t IdentityAt(const std::string& path, Identity& identity) {
  const Found found = Stat(path);
  if (found.kind == VolumeKind::Missing) return CodeOf(found.error);
  identity = IdentityOf(found.status);
  return 0;
}

// The volume holds no links.
bool IsDanglingLink(const std::string&) {
  return false;
}

int32_t FileIdentity(RootState& root, const std::string& name, Identity& identity, int64_t& size) {
  const Found found = Stat(web::HostPath(root, name));
  if (found.kind == VolumeKind::Missing) return CodeOf(found.error);
  identity = IdentityOf(found.status);
  size = static_cast<int64_t>(found.status.size);
  return 0;
}

// A file has a name from its start on the volume: the caller makes a named
// temporary, which nothing else sees before it is put in place.
int32_t CreateUnnamed(const std::string&, OpenedFile&) {
  return NotSupported;
}

int32_t LinkUnnamed(RootState&, Handle, const std::string&) {
  return NotSupported;
}

// The permission bits where the volume keeps them (node's); a browser's
// files have none, and answer 0666. Owner and group are never changed.
int32_t AttributesOf(Handle handle, KeptAttributes& attributes) {
  const int mode = web_mode(static_cast<int>(handle));
  if (mode < 0) return CodeOf(mode);
  attributes = {static_cast<uint32_t>(mode), 0, 0};
  return 0;
}

int32_t GiveAttributes(Handle handle, const KeptAttributes& attributes) {
  const int answer =
      web_set_mode(static_cast<int>(handle), static_cast<int>(attributes.permissions));
  return answer < 0 ? CodeOf(answer) : 0;
}

// The volume's usual permissions for a new file (node: 0666 less its umask).
int32_t GiveUsualPermissions(Handle handle) {
  constexpr int Usual = -1;
  const int answer = web_set_mode(static_cast<int>(handle), Usual);
  return answer < 0 ? CodeOf(answer) : 0;
}

// The run-time's getentropy: the host's crypto.getRandomValues.
void RandomBytes(uint8_t* bytes, size_t count) {
  constexpr size_t MaxEntropyCall = 256;
  for (size_t filled = 0; filled < count; filled += MaxEntropyCall) {
    const size_t part = count - filled < MaxEntropyCall ? count - filled : MaxEntropyCall;
    if (getentropy(bytes + filled, part) != 0) std::fill(bytes + filled, bytes + count, 0x5A);
  }
}

// A volume belongs to one run at a time (its owner runs them one after
// another), so no other run can hold a lock: the lock is always had.
int32_t Lock(Handle, bool) {
  return 0;
}

// Only a lock held elsewhere makes a run pause, and none is: a pause is a
// wait on the clock, which a worker may spend.
void Pause(int milliseconds) {
  const int64_t end = Milliseconds() + milliseconds;
  while (Milliseconds() < end) {
  }
}

// On node, fsync; a browser's file is written when its sink is closed.
int32_t Sync(Handle handle) {
  const int answer = web_sync(static_cast<int>(handle));
  return answer < 0 ? CodeOf(answer) : 0;
}

// Folders have no data of their own to write on the volume.
int32_t SyncFolder(const std::string&) {
  return 0;
}

int32_t Replace(RootState& root, const std::string& from, const std::string& to, Handle held) {
  Close(held);
  return Rename(root, from, to);
}

int32_t RenameNew(RootState&, const std::string& from, const std::string& to) {
  const int answer = web_rename(from.data(), from.size(), to.data(), to.size(), 0);
  if (IsError(answer, EEXIST)) return ErrorCode::AlreadyExists;
  if (answer < 0) return CodeOf(answer);
  NoteRemoved(from);
  NoteCreated(to);
  return 0;
}

// No volume swaps two names in one step; nothing else renames meanwhile.
int32_t Exchange(RootState&, const std::string&, const std::string&) {
  return NotSupported;
}

}  // namespace gobtools::platform
