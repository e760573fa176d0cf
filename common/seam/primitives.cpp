/*
 * Each primitive asks the fault hook for a planned error of its kind before it forwards to the
 * platform call of the same name, and returns that error untouched instead of doing the work.
 * Reads, writes and copies go through the transfer form, where a planned short transfer halves the
 * count and the system call still runs. Close inverts the order so the platform close always
 * happens. ReleaseHandle has no hook, and a kept Seek never reaches the system. Every result is
 * the platform's int32_t code, zero meaning success.
 */
#include "primitives.h"

#include "fault_hook.h"

// The hook's one line at the top of each primitive: a planned error is
// answered instead of the primitive's work.
#define FAULT_HOOK(kind) \
  if (const int32_t fault = InjectedFault(Operation::kind); fault != 0) return fault
// For a transfer, a planned short transfer asks the system for half the bytes.
#define FAULT_HOOK_TRANSFER(kind, count)                                  \
  if (const int32_t fault = InjectedFault(Operation::kind); fault != 0) { \
    if (fault != ShortTransfer) return fault;                             \
    count /= 2;                                                           \
  }

namespace gobtools::primitives {

int32_t OpenForReading(platform::RootState& root, const std::string& name,
                       platform::OpenedFile& file) {
  FAULT_HOOK(Open);
  return platform::OpenForReading(root, name, file);
}

int32_t CreateExclusive(platform::RootState& root, const std::string& name,
                        platform::OpenedFile& file) {
  FAULT_HOOK(Open);
  return platform::CreateExclusive(root, name, file);
}

int32_t PrepareWriting(platform::RootState& root, const std::string& name,
                       platform::PreparedFile& prepared) {
  // The Open fault planned here also stands for FinishWriting, which has no hook of its own, so a
  // plan fails the opening before any half of it has begun.
  FAULT_HOOK(Open);
  return platform::PrepareWriting(root, name, prepared);
}

int32_t OpenPipe(platform::RootState& root, const std::string& name, platform::OpenedFile& file) {
  FAULT_HOOK(Open);
  return platform::OpenPipe(root, name, file);
}

int32_t OpenSpool(platform::OpenedFile& file) {
  FAULT_HOOK(Open);
  // Unlike the other openings this one takes no root or name, yet it still counts against the Open
  // kind.
  return platform::OpenSpool(file);
}

int32_t ReadAt(Handle handle, void* buffer, size_t count, int64_t position, size_t& done) {
  // Integer halving: a request of 4096 bytes asks the system for 2048, and a request of 1 asks for
  // 0, so the caller must handle a transfer that moves nothing.
  FAULT_HOOK_TRANSFER(Read, count);
  return platform::ReadAt(handle, buffer, count, position, done);
}

int32_t TakeReadAhead(size_t count, size_t& done) {
  FAULT_HOOK_TRANSFER(Read, count);
  // No system call: done reports the full count, or the halved one under a planned short transfer,
  // and the caller takes that many of the bytes it already holds.
  done = count;
  return 0;
}

int32_t ReadAhead(Handle handle, void* buffer, size_t count, int64_t position, size_t& done) {
  // The plain hook is used, so a planned short transfer of this kind is returned as an error code
  // rather than halving the count.
  FAULT_HOOK(ReadAhead);
  return platform::ReadAt(handle, buffer, count, position, done);
}

int32_t SizeOf(Handle handle, int64_t& size) {
  // With the plain hook, a Read plan's short transfer reaches a size query as an error code.
  FAULT_HOOK(Read);
  return platform::SizeOf(handle, size);
}

int32_t WriteAt(Handle handle, const void* buffer, size_t count, int64_t position, size_t& done) {
  FAULT_HOOK_TRANSFER(Write, count);
  return platform::WriteAt(handle, buffer, count, position, done);
}

int32_t CopyRange(Handle from, int64_t fromPosition, Handle to, int64_t toPosition, size_t count,
                  size_t& done) {
  // ShortTransfer equals NotSupported: returned, it would send the copy to
  // the buffer unseen, so it is a copy of half the count, as for a write.
  FAULT_HOOK_TRANSFER(Write, count);
  return platform::CopyRange(from, fromPosition, to, toPosition, count, done);
}

int32_t Seek(Handle handle, int64_t position, bool kept) {
  FAULT_HOOK(Seek);
  // The hook runs before kept is looked at, so a planned Seek fault also hits positions that would
  // need no system call.
  return kept ? 0 : platform::Seek(handle, position);
}

int32_t ReleaseHandle(Handle handle) {
  // No hook: a release cannot be made to fail by a plan, and the platform's own code is still
  // returned.
  return platform::Close(handle);
}

int32_t Close(Handle handle) {
  // Closed first: a failed close still releases the handle.
  const int32_t code = platform::Close(handle);
  // When the close succeeds, a planned fault replaces its zero. When both fail, the planned fault
  // is reported.
  FAULT_HOOK(Close);
  return code;
}

int32_t Rename(platform::RootState& root, const std::string& from, const std::string& to) {
  FAULT_HOOK(Rename);
  return platform::Rename(root, from, to);
}

int32_t Replace(platform::RootState& root, const std::string& from, const std::string& to,
                Handle held) {
  FAULT_HOOK(Rename);
  return platform::Replace(root, from, to, held);
}

int32_t RenameNew(platform::RootState& root, const std::string& from, const std::string& to) {
  FAULT_HOOK(Rename);
  return platform::RenameNew(root, from, to);
}

int32_t Exchange(platform::RootState& root, const std::string& first, const std::string& second) {
  FAULT_HOOK(Rename);
  return platform::Exchange(root, first, second);
}

int32_t PutInPlace(platform::RootState& root, const std::string& temporary, const std::string& name,
                   bool replace, bool& outside) {
  // Cleared before the hook, so a planned Rename failure returns with outside defined as false.
  outside = false;
  FAULT_HOOK(Rename);
  return platform::PutInPlace(root, temporary, name, replace, outside);
}

int32_t GiveAttributes(Handle handle, const platform::KeptAttributes& attributes) {
  FAULT_HOOK(Attributes);
  return platform::GiveAttributes(handle, attributes);
}

int32_t GiveUsualPermissions(Handle handle) {
  FAULT_HOOK(Attributes);
  return platform::GiveUsualPermissions(handle);
}

int32_t OpenInPlace(platform::RootState& root, const std::string& name, bool reading,
                    platform::OpenedFile& file, std::string& path) {
  // A kind of its own, so a plan can fail this opening without touching the ordinary Open count.
  FAULT_HOOK(OpenInPlace);
  return platform::OpenInPlace(root, name, reading, file, path);
}

int32_t CreateUnnamed(const std::string& folder, platform::OpenedFile& file) {
  FAULT_HOOK(Open);
  return platform::CreateUnnamed(folder, file);
}

int32_t LinkUnnamed(platform::RootState& root, Handle handle, const std::string& path) {
  FAULT_HOOK(Link);
  return platform::LinkUnnamed(root, handle, path);
}

int32_t Lock(Handle handle, bool wait) {
  FAULT_HOOK(Lock);
  return platform::Lock(handle, wait);
}

int32_t Sync(Handle handle) {
  FAULT_HOOK(Sync);
  return platform::Sync(handle);
}

int32_t MakeFolder(platform::RootState& root, const std::string& name) {
  FAULT_HOOK(MakeFolder);
  return platform::MakeFolder(root, name);
}

int32_t ListFolder(platform::RootState& root, const std::string& pattern,
                   const std::vector<platform::Identity>& listingsOpen,
                   platform::FolderListing& listing) {
  FAULT_HOOK(List);
  return platform::ListFolder(root, pattern, listingsOpen, listing);
}

int32_t ConsoleWrite(const char* data, size_t size) {
  // Standard output and standard error share the Console kind, so one plan counts writes to both.
  FAULT_HOOK(Console);
  return platform::ConsoleWrite(data, size);
}

int32_t ErrorWrite(const char* data, size_t size) {
  FAULT_HOOK(Console);
  return platform::ErrorWrite(data, size);
}

}  // namespace gobtools::primitives
