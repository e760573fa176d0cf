// Files on the volume with the rules of the programs' own system: a
// read-only file refuses writing, a folder is no file, and a file open here
// shares reading only. Standard input and output are the run's own streams.
#include <algorithm>
#include <cerrno>

#include "error_codes.h"
#include "name_rules.h"
#include "path_parts.h"
#include "web.h"

namespace gobtools::web {

namespace {

struct OpenRecord {
  int handle;
  platform::Identity identity;
  bool writing;
};
// The process's table, across every root, as the system keeps share modes.
std::vector<OpenRecord> shareTable;

bool IsStandard(platform::Handle handle) {
  return handle == StandardInput || handle == StandardOutput;
}

// The parts of a name before its last, joined again.
std::string FolderPart(const std::vector<std::string>& parts) {
  std::string folder;
  for (size_t i = 0; i + 1 < parts.size(); ++i) folder = Join(folder, parts[i]);
  return folder;
}

// A folder on a name's way that is missing, as the host says why: a file in
// its place, or nothing there.
int32_t MissingFolderCode(const std::string& hostFolder) {
  const Found found = Stat(hostFolder);
  if (found.kind != VolumeKind::Missing || IsError(found.error, ENOTDIR)) {
    return CodeOfErrno(ENOTDIR);
  }
  return ErrorCode::PathNotFound;
}

// A name that ends in a separator or a "." part names a folder: an existing
// folder there refuses to be opened as a file, a file in its place is a
// folder missing on the path, and nothing is made.
int32_t FolderNameRefusal(platform::RootState& root, const std::string& slashed) {
  const std::string path = web::HostPath(root, slashed);
  const Found found = Stat(path);
  if (found.kind == VolumeKind::Folder) return CodeOfErrno(EISDIR);
  return MissingFolderCode(path);
}

}  // namespace

bool IsShared(const platform::Identity& identity, bool writing) {
  return std::any_of(shareTable.begin(), shareTable.end(), [&](const OpenRecord& record) {
    return record.identity == identity && (writing || record.writing);
  });
}

int32_t Record(int handle, bool writing, platform::OpenedFile& file) {
  WebStatus status{};
  const int answer = web_handle_status(handle, &status);
  int32_t code = answer < 0 ? CodeOf(answer) : 0;
  const platform::Identity identity = IdentityOf(status);
  // Only a file is a file here: a folder is refused as Windows refuses it.
  if (code == 0 && static_cast<VolumeKind>(static_cast<int>(status.kind)) != VolumeKind::File) {
    code = ErrorCode::AccessDenied;
  }
  if (code == 0 && IsShared(identity, writing)) code = ErrorCode::SharingViolation;
  if (code != 0) {
    web_close(handle);
    return code;
  }
  shareTable.push_back({handle, identity, writing});
  file = {handle, true, static_cast<int64_t>(status.size)};
  return 0;
}

int32_t RefusalToEmpty(const Found& found) {
  if (found.kind == VolumeKind::Missing) return 0;
  if (IsShared(IdentityOf(found.status), true)) return ErrorCode::SharingViolation;
  if (found.kind == VolumeKind::Folder) return CodeOfErrno(EISDIR);
  if (found.kind != VolumeKind::File || found.status.readOnly != 0) return ErrorCode::AccessDenied;
  return 0;
}

}  // namespace gobtools::web

namespace gobtools::platform {

using namespace web;

int32_t OpenForReading(RootState& root, const std::string& name, OpenedFile& file) {
  const std::string path = web::HostPath(root, name);
  const int handle = web_open(path.data(), path.size(), static_cast<int>(Opening::Read));
  if (handle < 0) return OpeningCode(handle, path);
  return Record(handle, false, file);
}

// The folder's names choose the spelling; a new name is created
// exclusively, an existing one is judged before it is opened. Nothing is
// emptied here.
int32_t PrepareWriting(RootState& root, const std::string& name, PreparedFile& prepared) {
  prepared = PreparedFile{};
  const std::string slashed = Slashed(name);
  const std::vector<std::string> parts = PathParts(slashed, "/");
  if (parts.empty() || LeadsOutside(slashed, parts)) {
    prepared.outside = true;
    return 0;
  }
  if (JudgeStoredName(slashed) == StoredName::Folder) return FolderNameRefusal(root, slashed);
  const std::string folder = web::HostPath(root, FolderPart(parts));
  FolderNames* names = NamesAt(root, folder);
  if (names == nullptr) return MissingFolderCode(folder);
  const std::string* known = names->Find(parts.back());
  prepared.path = Join(folder, known != nullptr ? *known : parts.back());
  if (known == nullptr) {
    const int handle =
        web_open(prepared.path.data(), prepared.path.size(), static_cast<int>(Opening::CreateNew));
    if (handle < 0) return CodeOf(handle);
    names->Remember(parts.back());
    if (const int32_t code = Record(handle, true, prepared.file); code != 0) return code;
    prepared.kind = PreparedFile::Kind::Created;
    return 0;
  }
  if (const int32_t refusal = RefusalToEmpty(Stat(prepared.path)); refusal != 0) return refusal;
  const int handle =
      web_open(prepared.path.data(), prepared.path.size(), static_cast<int>(Opening::Update));
  if (handle < 0) return CodeOf(handle);
  if (const int32_t code = Record(handle, true, prepared.file); code != 0) return code;
  prepared.kind = PreparedFile::Kind::Existing;
  return 0;
}

int32_t FinishWriting(RootState&, PreparedFile& prepared, OpenedFile& file) {
  const PreparedFile::Kind kind = prepared.kind;
  prepared.kind = PreparedFile::Kind::None;
  if (kind == PreparedFile::Kind::Existing && prepared.file.size > 0) {
    const int answer = web_truncate(static_cast<int>(prepared.file.handle), 0);
    if (answer < 0) {
      const int32_t code = CodeOf(answer);
      Close(prepared.file.handle);
      return code;
    }
  }
  file = prepared.file;
  file.size = 0;
  return 0;
}

void AbandonWriting(RootState&, PreparedFile& prepared) {
  const PreparedFile::Kind kind = prepared.kind;
  prepared.kind = PreparedFile::Kind::None;
  if (kind != PreparedFile::Kind::Created && kind != PreparedFile::Kind::Existing) return;
  Close(prepared.file.handle);
  // Nothing else writes to the volume during a run: the name still leads to the file made.
  if (kind == PreparedFile::Kind::Created) Remove(prepared.path);
}

int32_t PutInPlace(RootState& root, const std::string& temporary, const std::string& name,
                   bool replace, bool& outside) {
  outside = false;
  const std::string slashed = Slashed(name);
  const std::vector<std::string> parts = PathParts(slashed, "/");
  if (parts.empty() || LeadsOutside(slashed, parts)) {
    outside = true;
    return 0;
  }
  const std::string folder = web::HostPath(root, FolderPart(parts));
  FolderNames* names = NamesAt(root, folder);
  if (names == nullptr) return ErrorCode::PathNotFound;
  const std::string* known = names->Find(parts.back());
  const std::string to = Join(folder, known != nullptr ? *known : parts.back());
  const std::string from = Join(folder, SplitLast(Slashed(temporary)).leaf);
  int answer = web_rename(from.data(), from.size(), to.data(), to.size(), 0);
  if (replace && IsError(answer, EEXIST)) {
    if (const int32_t refusal = RefusalToEmpty(Stat(to)); refusal != 0) return refusal;
    answer = web_rename(from.data(), from.size(), to.data(), to.size(), 1);
  }
  if (answer < 0) return CodeOf(answer);
  NoteRemoved(from);
  NoteCreated(to);
  return 0;
}

std::string PreparedHostPath(RootState&, const PreparedFile& prepared) {
  return prepared.path;
}

int32_t CreateExclusive(RootState& root, const std::string& name, OpenedFile& file) {
  const std::string path = web::HostPath(root, name);
  const int handle = web_open(path.data(), path.size(), static_cast<int>(Opening::CreateNew));
  if (IsError(handle, EEXIST)) return ErrorCode::AlreadyExists;
  if (handle < 0) return OpeningCode(handle, path);
  NoteCreated(path);
  // No other user's until the caller gives it its attributes.
  constexpr int OwnerOnly = 0600;
  web_set_mode(handle, OwnerOnly);
  return Record(handle, true, file);
}

int32_t StandardFile(int which, Handle& handle) {
  handle = which == 0 ? StandardInput : StandardOutput;
  return 0;
}

int32_t ReadAt(Handle handle, void* buffer, size_t count, int64_t position, size_t& done) {
  const double got = handle == StandardInput ? web_stream_read(buffer, count)
                                             : web_read(static_cast<int>(handle), buffer, count,
                                                        static_cast<double>(position));
  if (got < 0) return CodeOf(static_cast<int>(got));
  done = static_cast<size_t>(got);
  return 0;
}

int32_t WriteAt(Handle handle, const void* buffer, size_t count, int64_t position, size_t& done) {
  if (handle == StandardOutput) {
    const int answer = web_stream_write(1, static_cast<const char*>(buffer), count);
    if (answer < 0) return CodeOf(answer);
    done = count;
    return 0;
  }
  const double put =
      web_write(static_cast<int>(handle), buffer, count, static_cast<double>(position));
  if (put < 0) return CodeOf(static_cast<int>(put));
  done = static_cast<size_t>(put);
  return 0;
}

// Only the standard streams have a current position, and they are pipes.
int32_t Seek(Handle handle, int64_t) {
  return IsStandard(handle) ? CodeOfErrno(ESPIPE) : 0;
}

int32_t SizeOf(Handle handle, int64_t& size) {
  size = 0;
  if (IsStandard(handle)) return 0;
  WebStatus status{};
  const int answer = web_handle_status(static_cast<int>(handle), &status);
  if (answer < 0) return CodeOf(answer);
  size = static_cast<int64_t>(status.size);
  return 0;
}

// Between two files of the volume the bytes never enter the module's memory.
int32_t CopyRange(Handle from, int64_t fromPosition, Handle to, int64_t toPosition, size_t count,
                  size_t& done) {
  if (IsStandard(from) || IsStandard(to)) return NotSupported;
  const double moved =
      web_copy(static_cast<int>(from), static_cast<double>(fromPosition), static_cast<int>(to),
               static_cast<double>(toPosition), static_cast<double>(count));
  if (moved < 0) return CodeOf(static_cast<int>(moved));
  done = static_cast<size_t>(moved);
  return 0;
}

int32_t Close(Handle handle) {
  if (IsStandard(handle)) return 0;
  const int own = static_cast<int>(handle);
  std::erase_if(shareTable, [own](const OpenRecord& record) { return record.handle == own; });
  const int answer = web_close(own);
  return answer < 0 ? CodeOf(answer) : 0;
}

int32_t Rename(RootState&, const std::string& from, const std::string& to) {
  const int answer = web_rename(from.data(), from.size(), to.data(), to.size(), 1);
  if (answer < 0) return CodeOf(answer);
  NoteRemoved(from);
  NoteCreated(to);
  return 0;
}

int32_t Remove(const std::string& path) {
  const int answer = web_remove(path.data(), path.size());
  if (answer < 0) return CodeOf(answer);
  NoteRemoved(path);
  return 0;
}

}  // namespace gobtools::platform
