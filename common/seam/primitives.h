// The one way from the shared half into the platform. The primitives that
// act (open, move bytes, close, rename, make, list, write to the console)
// each sit behind the fault hook of their kind, which test builds use and
// shipped programs lack; the calls at the end have no fault kind, and say why.
#pragma once

#include "platform.h"

namespace gobtools::primitives {

using platform::Handle;

// Fault kind Open.
int32_t OpenForReading(platform::RootState& root, const std::string& name,
                       platform::OpenedFile& file);
int32_t CreateExclusive(platform::RootState& root, const std::string& name,
                        platform::OpenedFile& file);
int32_t PrepareWriting(platform::RootState& root, const std::string& name,
                       platform::PreparedFile& prepared);
int32_t OpenPipe(platform::RootState& root, const std::string& name, platform::OpenedFile& file);
int32_t OpenSpool(platform::OpenedFile& file);
// Fault kind Read; under a planned short transfer, half the count is asked.
int32_t ReadAt(Handle handle, void* buffer, size_t count, int64_t position, size_t& done);
int32_t SizeOf(Handle handle, int64_t& size);
// Fault kind Read, for bytes that ReadAhead already holds: the hook
// sees each part as it is taken, as if it were read only then, so that a
// plan counts the same reads whether or not they were read ahead. Under a
// planned short transfer, half the count is taken.
int32_t TakeReadAhead(size_t count, size_t& done);
// Fault kind ReadAhead: bytes read before they are needed.
int32_t ReadAhead(Handle handle, void* buffer, size_t count, int64_t position, size_t& done);
// Fault kind Write; under a planned short transfer, half the count is asked.
int32_t WriteAt(Handle handle, const void* buffer, size_t count, int64_t position, size_t& done);
int32_t CopyRange(Handle from, int64_t fromPosition, Handle to, int64_t toPosition, size_t count,
                  size_t& done);
// Fault kind Seek. A position the layer keeps itself (kept) needs no system call.
int32_t Seek(Handle handle, int64_t position, bool kept);
// Fault kind Close: the handle is released even when the close fails.
int32_t Close(Handle handle);
// Fault kind Rename.
int32_t Rename(platform::RootState& root, const std::string& from, const std::string& to);
// Fault kind Rename.
int32_t Replace(platform::RootState& root, const std::string& from, const std::string& to,
                Handle held);
int32_t RenameNew(platform::RootState& root, const std::string& from, const std::string& to);
int32_t Exchange(platform::RootState& root, const std::string& first, const std::string& second);
int32_t PutInPlace(platform::RootState& root, const std::string& temporary, const std::string& name,
                   bool replace, bool& outside);
// Fault kind OpenInPlace.
int32_t OpenInPlace(platform::RootState& root, const std::string& name, bool reading,
                    platform::OpenedFile& file, std::string& path);
// Fault kind Open.
int32_t CreateUnnamed(const std::string& folder, platform::OpenedFile& file);
// Fault kind Link.
int32_t LinkUnnamed(platform::RootState& root, Handle handle, const std::string& path);
// Fault kind Attributes.
int32_t GiveAttributes(Handle handle, const platform::KeptAttributes& attributes);
int32_t GiveUsualPermissions(Handle handle);
// Fault kind Lock.
int32_t Lock(Handle handle, bool wait);
// Fault kind Sync.
int32_t Sync(Handle handle);
// Fault kind MakeFolder.
int32_t MakeFolder(platform::RootState& root, const std::string& name);
// Fault kind List.
int32_t ListFolder(platform::RootState& root, const std::string& pattern,
                   const std::vector<platform::Identity>& listingsOpen,
                   platform::FolderListing& listing);
// Fault kind Console.
int32_t ConsoleWrite(const char* data, size_t size);
int32_t ErrorWrite(const char* data, size_t size);

// ---- Without a fault kind ----

// A root folder's state, which asks nothing of the system until a name is resolved.
using platform::MakeRootState;

// Lookups that change nothing: the operation that acts on what they found
// has its own fault kind.
using platform::FileIdentity;
using platform::FileKind;
using platform::FolderIdentity;
using platform::HandleIdentity;
using platform::HostPath;
using platform::IdentityAt;
using platform::IsBelowRoot;
using platform::IsDanglingLink;
using platform::PreparedHostPath;
using platform::StandardFile;
// Questions about the process and its host, which touch no file.
using platform::ConsoleOpen;
using platform::ErrorIsTerminal;
using platform::HostErrorFor;
using platform::HostErrorText;
using platform::Milliseconds;
using platform::ModulePath;
using platform::NativeLineEnd;
using platform::OutputIsTerminal;
using platform::UserTextIsUtf8;
// What the replaced file had: its permissions, owner and group.
using platform::AttributesOf;
// Bytes for a temporary's name, which the creation of that file checks.
using platform::RandomBytes;
// Writes only to a Win32 console, as UTF-16; the POSIX half writes nothing.
using platform::ConsoleWriteText;
// The second half of an opening that PrepareWriting began, whose fault kind
// Open stands for both.
using platform::FinishWriting;
// Comes after the new archive is in place, which it cannot undo: a hint only.
using platform::SyncFolder;
// The process's own settings: its start, its interruptions, its pauses.
using platform::HoldInterruptions;
using platform::Pause;
using platform::ReleaseInterruptions;
using platform::SetRemovedOnInterruption;
using platform::SetWrittenOnInterruption;
using platform::StartProcess;
// Clearing up after a failure or at the end of a run, where a failure
// changes nothing that follows: removing a temporary,
// and closing a handle the run gives up (Close above is the checked one).
using platform::AbandonWriting;
using platform::Remove;
int32_t ReleaseHandle(Handle handle);

}  // namespace gobtools::primitives
